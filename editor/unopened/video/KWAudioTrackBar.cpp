#include "editor/unopened/video/KWAudioTrackBar.h"

#include "editor/KWLayoutBlock.h"
#include "editor/NSBundleKWME.h"
#include "editor/unopened/video/KWAudioTrackCell.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kAudioTrackTitleFontSize = 15;
constexpr double kAudioTrackButtonMargin = 8;
constexpr double kAudioTrackButtonPadding = 30;
constexpr double kAudioTrackToolButtonSide = 44;
constexpr double kAudioTrackHeaderHeight = 44;
constexpr double kAudioTrackHeaderInset = 10;
constexpr const char* kAudioTrackCellIdentifier = "audioTrackCellIdentifier";

double audioTrackHeight(double height)
{
    return std::isfinite(height) && height > 0 ? height : 0;
}

// The width of a top-bar button: its title on one line at the bar's font, plus room on both sides.
double audioTrackButtonWidth(const std::string& title, const rt::Ref<UIFont>& font, double height)
{
    if (title.empty())
        return kAudioTrackButtonPadding;
    auto text = NSAttributedString::attributedString(
        title, NSDictionary::dictionary({ { NSString::string(NSFontAttributeName), font } }));
    CGRect measured = cg::boundingRect(
        *text, { std::numeric_limits<double>::max(), height }, NSStringDrawingUsesFontLeading);
    return measured.size.width + kAudioTrackButtonPadding;
}

} // namespace

rt::Protocol* KWAudioTrackBarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWAudioTrackBarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_audioTrackBar:didFinishAudioUrls:"), "v@:@@", false, true });
        made->addMethod({ rt::sel("kw_audioTrackBarDidCancel:"), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWAudioTrackBar::KWAudioTrackBar() = default;

KWAudioTrackBar::KWAudioTrackBar(CGRect frame)
    : KWAudioTrackBar(frame, nullptr)
{
}

KWAudioTrackBar::KWAudioTrackBar(CGRect frame, const std::function<void(KWAudioTrackBar&)>& layout)
    : UIView(frame)
{
    build(layout);
}

rt::Ref<KWAudioTrackBar> KWAudioTrackBar::init()
{
    return initWithFrame({});
}

rt::Ref<KWAudioTrackBar> KWAudioTrackBar::initWithFrame(CGRect frame)
{
    rebuild(frame, nullptr);
    return rt::Ref<KWAudioTrackBar>(this);
}

rt::Ref<KWAudioTrackBar> KWAudioTrackBar::initWithFrameLayout(CGRect frame, const rt::Ref<rt::Block>& layout)
{
    rebuild(frame, KWLayoutBlockCall<KWAudioTrackBar>(layout));
    return rt::Ref<KWAudioTrackBar>(this);
}

void KWAudioTrackBar::rebuild(CGRect frame, const std::function<void(KWAudioTrackBar&)>& layout)
{
    if (m_built) {
        for (auto subview : std::vector<rt::Ref<UIView>>(subviews()))
            subview->removeFromSuperview();
    }
    setFrame(frame);
    build(layout);
}

void KWAudioTrackBar::build(const std::function<void(KWAudioTrackBar&)>& layout)
{
    m_customToolbarHeight = 44;
    m_customTopbarHeight = 64;
    m_naviHeight = 44;
    if (layout)
        layout(*this);
    customInit();
    m_built = true;
}

void KWAudioTrackBar::setCustomTopbarHeight(double height)
{
    m_customTopbarHeight = audioTrackHeight(height);
}

void KWAudioTrackBar::setNaviHeight(double height)
{
    m_naviHeight = audioTrackHeight(height);
}

void KWAudioTrackBar::setCustomToolbarHeight(double height)
{
    m_customToolbarHeight = audioTrackHeight(height);
}

void KWAudioTrackBar::customInit()
{
    setBackgroundColor(UIColor::colorWithWhite(0.2, 1.0));
    m_audioUrls.clear();
    m_selectCacheImage = NSBundleKWME::KWME_audioTrackImageNamed("EditImageSelectd.png");
    m_noSelectCacheImage = NSBundleKWME::KWME_audioTrackImageNamed("EditImageNoSelect.png");
    configCustomNaviBar();
    configTableView();
    configToolbar();
}

void KWAudioTrackBar::configCustomNaviBar()
{
    double w = bounds().size.width;
    auto topbar = rt::make<UIView>(CGRect { { 0, 0 }, { w, m_customTopbarHeight } });
    topbar->setBackgroundColor(UIColor::clearColor());
    topbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(topbar);

    auto font = UIFont::systemFontOfSize(kAudioTrackTitleFontSize);
    double y = m_customTopbarHeight - m_naviHeight;
    auto makeButton = [&](const std::string& title, const rt::Ref<UIColor>& color, const char* action) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setTitle(title, UIControlStateNormal);
        button->titleLabel()->setFont(font);
        button->setTitleColor(color, UIControlStateNormal);
        button->addTarget(rt::Id(this), rt::sel(action), UIControlEventTouchUpInside);
        return button;
    };

    double cancelWidth = audioTrackButtonWidth(m_cancelButtonTitle, font, m_naviHeight);
    auto cancel = makeButton(m_cancelButtonTitle, m_cancelButtonTitleColorNormal, "cancelButtonClick");
    cancel->setFrame({ { kAudioTrackButtonMargin, y }, { cancelWidth, m_naviHeight } });
    cancel->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin
        | UIViewAutoresizingFlexibleBottomMargin);
    topbar->addSubview(cancel);
    m_cancelButton = cancel;

    double finishWidth = audioTrackButtonWidth(m_oKButtonTitle, font, m_naviHeight);
    auto finish = makeButton(m_oKButtonTitle, m_oKButtonTitleColorNormal, "finishButtonClick");
    finish->setFrame({ { w - finishWidth - kAudioTrackButtonMargin, y }, { finishWidth, m_naviHeight } });
    finish->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin
        | UIViewAutoresizingFlexibleBottomMargin);
    topbar->addSubview(finish);
    m_finishButton = finish;
}

void KWAudioTrackBar::configTableView()
{
    CGSize size = bounds().size;
    double height = std::max(0.0, size.height - m_customTopbarHeight - m_customToolbarHeight);
    auto table = rt::make<UITableView>(
        CGRect { { 0, m_customTopbarHeight }, { size.width, height } }, UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    table->setDelegate(rt::Id(this));
    table->setDataSource(rt::Id(this));
    table->setBackgroundColor(UIColor::clearColor());
    table->setCellLayoutMarginsFollowReadableWidth(false);
    table->setSeparatorInset({});
    table->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentNever);
    table->setTableFooterView(rt::make<UIView>());
    table->setEstimatedRowHeight(0);
    table->setEstimatedSectionHeaderHeight(0);
    table->setEstimatedSectionFooterHeight(0);
    addSubview(table);
    m_tableView = table;
}

void KWAudioTrackBar::configToolbar()
{
    CGSize size = bounds().size;
    auto toolbar = rt::make<UIView>(
        CGRect { { 0, size.height - m_customToolbarHeight }, { size.width, m_customToolbarHeight } });
    toolbar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
    addSubview(toolbar);

    struct Images {
        const char* normal;
        const char* highlighted;
        const char* selected;
        const char* selectedHighlighted;
    };
    auto makeButton = [&](double x, const Images& images, const char* action) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame({ { x, 0 }, { kAudioTrackToolButtonSide, kAudioTrackToolButtonSide } });
        button->setImage(NSBundleKWME::KWME_audioTrackImageNamed(images.normal), UIControlStateNormal);
        button->setImage(
            NSBundleKWME::KWME_audioTrackImageNamed(images.highlighted), UIControlStateHighlighted);
        button->setImage(NSBundleKWME::KWME_audioTrackImageNamed(images.selected), UIControlStateSelected);
        if (images.selectedHighlighted)
            button->setImage(NSBundleKWME::KWME_audioTrackImageNamed(images.selectedHighlighted),
                UIControlStateSelected | UIControlStateHighlighted);
        button->addTarget(rt::Id(this), rt::sel(action), UIControlEventTouchUpInside);
        toolbar->addSubview(button);
        return button;
    };

    auto all = makeButton(10,
        { "EditImageAllSelect.png", "EditImageAllSelect_HL.png", "EditImageUnSelect.png",
            "EditImageUnSelect_HL.png" },
        "audioTrackAllSelect:");
    all->setEnabled(false);
    m_allSelectButton = all;

    auto inverse = makeButton(CGRectGetMaxX(all->frame()) + 20,
        { "EditImageInverseSelect.png", "EditImageInverseSelect_HL.png", "EditImageInverseSelect_HL.png",
            nullptr },
        "audioTrackInverseSelect");
    inverse->setEnabled(false);
    m_inverseSelectButton = inverse;

    auto add = makeButton(frame().size.width - 54,
        { "EditImageAddBtn.png", "EditImageAddBtn_HL.png", "EditImageAddBtn_HL.png", nullptr },
        "audioTrackAdd");
    m_addButton = add;
}

void KWAudioTrackBar::setAudioUrls(const std::vector<rt::Ref<KWAudioItem>>& items)
{
    Section original;
    Section others;
    for (const auto& item : items) {
        if (!item)
            continue;
        (item->isOriginal() ? original : others).push_back(item);
    }
    m_audioUrls.clear();
    if (!original.empty())
        m_audioUrls.push_back(std::move(original));
    if (!others.empty())
        m_audioUrls.push_back(std::move(others));
    checkAllSelectState();
}

std::vector<rt::Ref<KWAudioItem>> KWAudioTrackBar::audioUrls() const
{
    std::vector<rt::Ref<KWAudioItem>> all;
    all.reserve(5);
    for (const auto& section : m_audioUrls)
        all.insert(all.end(), section.begin(), section.end());
    return all;
}

void KWAudioTrackBar::checkAllSelectState()
{
    auto all = allSelectButton();
    auto inverse = inverseSelectButton();
    if (m_audioUrls.size() < 2) {
        if (all) {
            all->setSelected(false);
            all->setEnabled(false);
        }
        if (inverse)
            inverse->setEnabled(false);
        return;
    }
    const Section& last = m_audioUrls.back();
    bool everyOn = std::all_of(last.begin(), last.end(), [](const auto& item) { return item->isEnable(); });
    if (all) {
        all->setEnabled(true);
        all->setSelected(everyOn);
    }
    if (inverse)
        inverse->setEnabled(true);
}

rt::Ref<KWAudioItem> KWAudioTrackBar::itemAt(const NSIndexPath* path) const
{
    if (!path || path->section() < 0 || path->row() < 0 || size_t(path->section()) >= m_audioUrls.size())
        return nullptr;
    const Section& section = m_audioUrls[size_t(path->section())];
    return size_t(path->row()) < section.size() ? section[size_t(path->row())] : nullptr;
}

void KWAudioTrackBar::cancelButtonClick()
{
    static const rt::SEL cancelled = rt::sel("kw_audioTrackBarDidCancel:");
    auto delegate = this->delegate();
    if (delegate && rt::respondsTo(delegate, cancelled))
        rt::send<void>(delegate, cancelled, rt::Ref<KWAudioTrackBar>(this));
}

void KWAudioTrackBar::finishButtonClick()
{
    static const rt::SEL finished = rt::sel("kw_audioTrackBar:didFinishAudioUrls:");
    auto delegate = this->delegate();
    if (delegate && rt::respondsTo(delegate, finished)) {
        auto items = audioUrls();
        rt::send<void>(delegate, finished, rt::Ref<KWAudioTrackBar>(this),
            rt::make<NSArray>(std::vector<rt::Id>(items.begin(), items.end())));
    }
}

void KWAudioTrackBar::audioTrackAllSelect(const rt::Ref<UIButton>& button)
{
    // Without a button there is no selected state to turn on: every song is switched off.
    bool selected = false;
    if (button) {
        button->setSelected(!button->isSelected());
        selected = button->isSelected();
    }
    for (const auto& section : m_audioUrls) {
        for (const auto& item : section) {
            if (!item->isOriginal())
                item->setIsEnable(selected);
        }
    }
    if (auto table = tableView())
        table->reloadData();
}

void KWAudioTrackBar::audioTrackInverseSelect()
{
    for (const auto& section : m_audioUrls) {
        for (const auto& item : section) {
            if (!item->isOriginal())
                item->setIsEnable(!item->isEnable());
        }
    }
    if (auto table = tableView())
        table->reloadData();
    checkAllSelectState();
}

void KWAudioTrackBar::audioTrackTrash()
{
    bool removed = false;
    for (auto& section : m_audioUrls) {
        removed |= std::erase_if(section, [](const auto& item) {
            return !item->isOriginal() && item->isEnable();
        }) > 0;
    }
    if (!removed)
        return;
    if (auto table = tableView())
        table->reloadData();
    checkAllSelectState();
}

void KWAudioTrackBar::audioTrackAdd()
{
    auto delegate = this->delegate();
    if (!delegate)
        return;
    auto picker = rt::make<MPMediaPickerController>(MPMediaTypeAnyAudio);
    auto prompt = NSBundleKWME::KWME_localizedStringForKey("_KWME_MediaPicker_prompt");
    picker->setPrompt(prompt ? prompt->utf8() : std::string());
    picker->setShowsCloudItems(true);
    picker->setAllowsPickingMultipleItems(true);
    picker->setDelegate(rt::Id(this));
    delegate->presentViewController(picker, true);
}

void KWAudioTrackBar::mediaPickerDidPickMediaItems(
    MPMediaPickerController* picker, MPMediaItemCollection* collection)
{
    Section added;
    std::vector<rt::Ref<NSURL>> taken;
    if (collection) {
        for (const auto& item : collection->items()) {
            const auto& url = item->assetURL();
            if (!url)
                continue;
            bool seen = std::any_of(
                taken.begin(), taken.end(), [&](const auto& other) { return other->isEqual(url.get()); });
            if (seen)
                continue;
            taken.push_back(url);
            added.push_back(rt::make<KWAudioItem>(item->title(), url, true));
        }
    }
    // A pick that adds nothing leaves the sections as they were: an empty section the table was
    // never told of would make its next row update fail.
    if (!added.empty()) {
        if (m_audioUrls.size() < 2)
            m_audioUrls.emplace_back();
        Section& target = m_audioUrls.back();
        target.insert(target.end(), added.begin(), added.end());
        if (auto table = tableView())
            table->reloadData();
        checkAllSelectState();
    }
    if (picker)
        picker->dismissViewController(true);
}

void KWAudioTrackBar::mediaPickerDidCancel(MPMediaPickerController* picker)
{
    if (picker)
        picker->dismissViewController(true);
}

long KWAudioTrackBar::numberOfSectionsInTableView(UITableView*)
{
    return long(m_audioUrls.size());
}

long KWAudioTrackBar::numberOfRowsInSection(UITableView*, long section)
{
    if (section < 0 || size_t(section) >= m_audioUrls.size())
        return 0;
    return long(m_audioUrls[size_t(section)].size());
}

rt::Ref<UITableViewCell> KWAudioTrackBar::cellForRowAtIndexPath(UITableView* table, NSIndexPath* path)
{
    rt::Ref<UITableViewCell> cell;
    if (table)
        cell = table->dequeueReusableCellWithIdentifier(kAudioTrackCellIdentifier);
    if (!cell)
        cell = rt::Ref<UITableViewCell>(rt::make<KWAudioTrackCell>()->initWithStyle(
            UITableViewCellStyleDefault, kAudioTrackCellIdentifier));
    auto item = itemAt(path);
    cell->textLabel()->setText(item ? item->title() : std::string());
    cell->imageView()->setImage(item && item->isEnable() ? m_selectCacheImage : m_noSelectCacheImage);
    cell->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
    return cell;
}

double KWAudioTrackBar::heightForHeaderInSection(UITableView*, long section)
{
    return section == 0 ? 0 : kAudioTrackHeaderHeight;
}

rt::Ref<UIView> KWAudioTrackBar::viewForHeaderInSection(UITableView* table, long)
{
    double width = table ? table->bounds().size.width : 0;
    auto header = rt::make<UIView>(CGRect { { 0, 0 }, { width, kAudioTrackHeaderHeight } });
    header->setBackgroundColor(backgroundColor());
    auto label = rt::make<UILabel>(CGRect { { kAudioTrackHeaderInset, 0 },
        { std::max(0.0, width - 2 * kAudioTrackHeaderInset), kAudioTrackHeaderHeight } });
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    label->setTextColor(UIColor::whiteColor());
    label->setNumberOfLines(1);
    auto prompt = NSBundleKWME::KWME_localizedStringForKey("_KWME_AudioTackTitle_prompt");
    label->setText(prompt ? prompt->utf8() : std::string());
    header->addSubview(label);
    return header;
}

void KWAudioTrackBar::didSelectRowAtIndexPath(UITableView* table, NSIndexPath* path)
{
    auto item = itemAt(path);
    if (!item)
        return;
    item->setIsEnable(!item->isEnable());
    if (table) {
        table->beginUpdates();
        table->reloadRowsAtIndexPaths({ rt::Ref<NSIndexPath>(path) }, UITableViewRowAnimationNone);
        table->endUpdates();
    }
    checkAllSelectState();
}

bool KWAudioTrackBar::canEditRowAtIndexPath(UITableView*, NSIndexPath*)
{
    return true;
}

long KWAudioTrackBar::editingStyleForRowAtIndexPath(UITableView*, NSIndexPath*)
{
    return UITableViewCellEditingStyleDelete;
}

void KWAudioTrackBar::commitEditingStyle(UITableView* table, long style, NSIndexPath* path)
{
    if (style != UITableViewCellEditingStyleDelete || !itemAt(path))
        return;
    Section& section = m_audioUrls[size_t(path->section())];
    section.erase(section.begin() + path->row());
    if (table) {
        table->beginUpdates();
        table->deleteRowsAtIndexPaths({ rt::Ref<NSIndexPath>(path) }, UITableViewRowAnimationFade);
        table->endUpdates();
    }
    checkAllSelectState();
}

RT_IMPLEMENT(KWAudioTrackBar)
{
    KWAudioTrackBarDelegate();
    MPMediaPickerControllerDelegate();
    cls.protocol("UITableViewDelegate");
    cls.protocol("UITableViewDataSource");
    cls.protocol("MPMediaPickerControllerDelegate");
    cls.method<&KWAudioTrackBar::init>("init");
    cls.method<&KWAudioTrackBar::initWithFrame>("initWithFrame:");
    cls.method<&KWAudioTrackBar::initWithFrameLayout>("initWithFrame:layout:");
    cls.property<&KWAudioTrackBar::delegate, &KWAudioTrackBar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&KWAudioTrackBar::oKButtonTitleColorNormal, &KWAudioTrackBar::setOKButtonTitleColorNormal>(
        "oKButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWAudioTrackBar::cancelButtonTitleColorNormal,
        &KWAudioTrackBar::setCancelButtonTitleColorNormal>(
        "cancelButtonTitleColorNormal", rt::Ownership::Strong);
    cls.property<&KWAudioTrackBar::oKButtonTitle, &KWAudioTrackBar::setOKButtonTitle>(
        "oKButtonTitle", rt::Ownership::Copy);
    cls.property<&KWAudioTrackBar::cancelButtonTitle, &KWAudioTrackBar::setCancelButtonTitle>(
        "cancelButtonTitle", rt::Ownership::Copy);
    cls.property<&KWAudioTrackBar::customTopbarHeight, &KWAudioTrackBar::setCustomTopbarHeight>(
        "customTopbarHeight");
    cls.property<&KWAudioTrackBar::naviHeight, &KWAudioTrackBar::setNaviHeight>("naviHeight");
    cls.property<&KWAudioTrackBar::customToolbarHeight, &KWAudioTrackBar::setCustomToolbarHeight>(
        "customToolbarHeight");
    cls.method<&KWAudioTrackBar::setAudioUrls>("setAudioUrls:");
    cls.method<&KWAudioTrackBar::audioUrls>("audioUrls");
    cls.method<&KWAudioTrackBar::tableView>("tableView");
    cls.method<&KWAudioTrackBar::allSelectButton>("allSelectButton");
    cls.method<&KWAudioTrackBar::inverseSelectButton>("inverseSelectButton");
    cls.method<&KWAudioTrackBar::selectCacheImage>("selectCacheImage");
    cls.method<&KWAudioTrackBar::noSelectCacheImage>("noSelectCacheImage");
    cls.method<&KWAudioTrackBar::cancelButtonClick>("cancelButtonClick");
    cls.method<&KWAudioTrackBar::finishButtonClick>("finishButtonClick");
    cls.method<&KWAudioTrackBar::audioTrackAllSelect>("audioTrackAllSelect:");
    cls.method<&KWAudioTrackBar::audioTrackInverseSelect>("audioTrackInverseSelect");
    cls.method<&KWAudioTrackBar::audioTrackAdd>("audioTrackAdd");
    cls.method<&KWAudioTrackBar::audioTrackTrash>("audioTrackTrash");
    cls.method<&KWAudioTrackBar::numberOfSectionsInTableView>("numberOfSectionsInTableView:");
    cls.method<&KWAudioTrackBar::numberOfRowsInSection>("tableView:numberOfRowsInSection:");
    cls.method<&KWAudioTrackBar::cellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:");
    cls.method<&KWAudioTrackBar::heightForHeaderInSection>("tableView:heightForHeaderInSection:");
    cls.method<&KWAudioTrackBar::viewForHeaderInSection>("tableView:viewForHeaderInSection:");
    cls.method<&KWAudioTrackBar::didSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:");
    cls.method<&KWAudioTrackBar::canEditRowAtIndexPath>("tableView:canEditRowAtIndexPath:");
    cls.method<&KWAudioTrackBar::editingStyleForRowAtIndexPath>("tableView:editingStyleForRowAtIndexPath:");
    cls.method<&KWAudioTrackBar::commitEditingStyle>("tableView:commitEditingStyle:forRowAtIndexPath:");
    cls.method<&KWAudioTrackBar::mediaPickerDidPickMediaItems>("mediaPicker:didPickMediaItems:");
    cls.method<&KWAudioTrackBar::mediaPickerDidCancel>("mediaPickerDidCancel:");
}
