#include "editor/KWEditToolbar.h"

#include "editor/KWEditCollectionView.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITextInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kEditToolbarAnimationDuration = 0.25;
constexpr double kEditToolbarButtonWidth = 44;
constexpr double kEditToolbarEdge = 5;
constexpr double kEditToolbarSliderHeight = 34;
constexpr double kEditToolbarSelectorMaxWidth = 350;
constexpr long kEditToolbarSpinnerTagOffset = 100;

// The pictures of the nine tools, in image-index order: pen, emotion, text, mosaic, crop, audio,
// video crop, filter, rate.
constexpr std::array<const char*, 9> kEditToolbarImageNames { "EditImagePenToolBtn.png",
    "EditImageEmotionToolBtn.png", "EditImageTextToolBtn.png", "EditImageMosaicToolBtn.png",
    "EditImageCropToolBtn.png", "EditImageAudioToolBtn.png", "EditVideoCropToolBtn.png",
    "EditImageFilterToolBtn.png", "EditImageRateToolBtn.png" };

constexpr std::array<const char*, 3> kEditToolbarStampImages { "EditImageStampBrushAnimal.png",
    "EditImageStampBrushFruit.png", "EditImageStampBrushHeart.png" };
constexpr std::array<const char*, 3> kEditToolbarSplashImages { "EditImageTraditionalMosaicBtn.png",
    "EditImageBrushBlurryBtn.png", "EditImageBrushMosaicBtn.png" };

// The stamp kinds: the folder of their pictures, how many there are and the stamp's scale.
struct KWEditToolbarStampKind {
    const char* folder;
    int count;
    double scale;
};
constexpr std::array<KWEditToolbarStampKind, 3> kEditToolbarStampKinds { {
    { "animal", 5, 10 },
    { "fruit", 6, 8 },
    { "heart", 5, 4 },
} };

std::string editToolbarHighlightedName(std::string_view name)
{
    std::string result(name);
    auto dot = result.rfind(".png");
    if (dot != std::string::npos)
        result.insert(dot, "_HL");
    return result;
}

rt::Ref<UIColor> editToolbarRGB(int red, int green, int blue)
{
    return UIColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, 1);
}

rt::Ref<UIColor> editToolbarMenuColor()
{
    return UIColor::colorWithWhite(34 / 255.0, 0.85);
}

std::string editToolbarRateTitle(float rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "x %.1f", static_cast<double>(rate));
    return text;
}

void editToolbarStampBorder(const rt::Ref<UIButton>& button, bool selected)
{
    button->layer()->setBorderWidth(2);
    button->layer()->setBorderColor(
        (selected ? editToolbarRGB(26, 173, 25) : UIColor::whiteColor())->CGColor());
}

double editToolbarSpacing()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? 85 : 25;
}

} // namespace

rt::Protocol* KWEditToolbarDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWEditToolbarDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_editToolbar:mainDidSelectAtIndex:"), "v@:@Q", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:subDidRevokeAtIndex:"), "v@:@Q", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:subDidSelectAtIndex:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:canRevokeAtIndex:"), "B@:@Q", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:drawColorDidChange:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:drawBrushDidChange:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_editToolbar:rateDidChange:"), "v@:@f", false, true });
        return made;
    }();
    return protocol;
}

// MARK: Tables

const std::array<KWEditToolbar::Tool, 9>& KWEditToolbar::tools()
{
    static const std::array<Tool, 9> table { {
        { KWEditToolbarTypeDraw, 0 },
        { KWEditToolbarTypeSticker, 1 },
        { KWEditToolbarTypeText, 2 },
        { KWEditToolbarTypeSplash, 3 },
        { KWEditToolbarTypeFilter, 7 },
        { KWEditToolbarTypeCrop, 4 },
        { KWEditToolbarTypeAudio, 5 },
        { KWEditToolbarTypeRate, 8 },
        { KWEditToolbarTypeClip, 6 },
    } };
    return table;
}

std::vector<KWEditToolbar::Tool> KWEditToolbar::toolsForType(unsigned long type)
{
    std::vector<Tool> result;
    for (const Tool& tool : tools()) {
        if (type & tool.bit)
            result.push_back(tool);
    }
    return result;
}

std::string KWEditToolbar::brushImageName(unsigned long brushType)
{
    static constexpr std::array<const char*, 6> names { "EditImagePenTool_Paint.png",
        "EditImagePenTool_Highlight.png", "EditImagePenTool_Chalk.png", "EditImagePenTool_Fluorescent.png",
        "EditImagePenTool_Stamp.png", "EditImagePenTool_Eraser.png" };
    return brushType < names.size() ? names[brushType] : std::string();
}

std::vector<rt::Ref<UIColor>> KWEditToolbar::drawColors()
{
    return {
        UIColor::whiteColor(),
        UIColor::blackColor(),
        editToolbarRGB(235, 51, 16),
        editToolbarRGB(245, 181, 71),
        editToolbarRGB(248, 229, 7),
        editToolbarRGB(185, 243, 46),
        editToolbarRGB(4, 170, 11),
        editToolbarRGB(36, 199, 243),
        editToolbarRGB(24, 117, 243),
        editToolbarRGB(1, 53, 190),
        editToolbarRGB(141, 87, 240),
        editToolbarRGB(244, 147, 244),
        editToolbarRGB(242, 102, 139),
        editToolbarRGB(236, 36, 179),
    };
}

float KWEditToolbar::roundedRate(float rate)
{
    // As the label shows it, so the reported value is the one the user read.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(rate));
    return std::strtof(text, nullptr);
}

// MARK: Construction

KWEditToolbar::KWEditToolbar()
{
    initWithFrame(CGRectZero);
}

KWEditToolbar::KWEditToolbar(unsigned long type)
{
    initWithType(type);
}

rt::Ref<KWEditToolbar> KWEditToolbar::initWithFrame(CGRect)
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    const double height = kMainMenuHeight + kSubMenuHeight;
    setFrame({ { 0, screen.size.height - height }, { screen.size.width, height } });
    return rt::Ref<KWEditToolbar>(this);
}

rt::Ref<KWEditToolbar> KWEditToolbar::initWithType(unsigned long type)
{
    initWithFrame(CGRectZero);
    m_type = type;
    customInit();
    return rt::Ref<KWEditToolbar>(this);
}

void KWEditToolbar::customInit()
{
    m_mainImageNormals.clear();
    m_mainImageHighlighted.clear();
    for (const char* name : kEditToolbarImageNames) {
        m_mainImageNormals.emplace_back(name);
        m_mainImageHighlighted.push_back(editToolbarHighlightedName(name));
    }
    buildMainMenu();
    edit_drawMenu();
    edit_splashMenu();
    edit_rateMenu();
}

double KWEditToolbar::barHeight() const
{
    return kMainMenuHeight + kSubMenuHeight + safeAreaInsets().bottom;
}

double KWEditToolbar::menuWidth() const
{
    auto menu = edit_menu();
    return menu ? menu->frame().size.width : bounds().size.width;
}

void KWEditToolbar::layoutSubviews()
{
    UIView::layoutSubviews();
    const double height = barHeight();
    if (auto parent = superview()) {
        CGRect area = parent->bounds();
        setFrame({ { 0, area.size.height - height }, { area.size.width, height } });
    }
    if (auto menu = edit_menu())
        menu->setFrame({ { 0, kSubMenuHeight }, { bounds().size.width, height - kSubMenuHeight } });
}

void KWEditToolbar::buildMainMenu()
{
    const double width = bounds().size.width;
    auto menu = rt::make<UIView>(
        CGRect { { 0, kSubMenuHeight }, { width, kMainMenuHeight + safeAreaInsets().bottom } });
    menu->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    menu->setBackgroundColor(editToolbarMenuColor());
    addSubview(menu);
    m_menu = menu;

    auto line = rt::make<UIView>(CGRect { { 0, 0 }, { width, 1 } });
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    line->setBackgroundColor(UIColor::colorWithWhite(40 / 255.0, 1));
    menu->addSubview(line);

    m_toolItems.clear();
    for (const Tool& tool : toolsForType(m_type)) {
        auto item = rt::make<KWToolCollectionItem>();
        item->setTag(static_cast<long>(tool.bit));
        item->setIndex(tool.imageIndex);
        m_toolItems.push_back(item);
    }
    m_items = m_toolItems.size();
    if (m_items == 0)
        return;

    const double itemWidth = width / static_cast<double>(std::min(m_items, kToolsPerWidth));
    auto row = rt::make<KWEditCollectionView>(menu->bounds());
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    row->setBounces(false);
    row->setShowsHorizontalScrollIndicator(false);
    row->setShowsVerticalScrollIndicator(false);
    row->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    row->setBackgroundColor(UIColor::clearColor());
    row->setItemSize({ itemWidth, kMainMenuHeight });
    row->setSectionInset({});
    row->setMinimumLineSpacing(0);
    row->setMinimumInteritemSpacing(0);
    row->registerClassForCell(
        KWToolCollectionViewCell::staticClass(), KWToolCollectionViewCell::identifier());
    std::vector<rt::Id> section(m_toolItems.begin(), m_toolItems.end());
    row->setDataSources(NSArray::array({ rt::make<NSArray>(std::move(section)) }));
    row->setDelegate(rt::Id(this));
    rt::Weak<KWEditToolbar> weakSelf { rt::Ref<KWEditToolbar>(this) };
    row->callbackCellIdentifier(
        [](const rt::Ref<NSIndexPath>&) { return KWToolCollectionViewCell::identifier(); },
        [weakSelf](
            const rt::Ref<NSIndexPath>&, const rt::Id& item, const rt::Ref<UICollectionViewCell>& cell) {
            auto self = weakSelf.lock();
            auto toolCell = rt::dynamicCast<KWToolCollectionViewCell>(rt::Id(cell));
            auto toolItem = rt::dynamicCast<KWToolCollectionItem>(item);
            if (!self || !toolCell || !toolItem)
                return;
            toolCell->setItem(toolItem);
            toolCell->setDelegate(rt::Id(self));
            auto button = toolCell->kw_button();
            const auto index = static_cast<size_t>(toolItem->index());
            if (!button || index >= self->m_mainImageNormals.size())
                return;
            button->setImage(
                NSBundleKWME::KWME_imageNamed(self->m_mainImageNormals[index]), UIControlStateNormal);
            auto highlighted = NSBundleKWME::KWME_imageNamed(self->m_mainImageHighlighted[index]);
            button->setImage(highlighted, UIControlStateHighlighted);
            button->setImage(highlighted, UIControlStateSelected);
        },
        nullptr);
    menu->addSubview(row);
    m_scrollMenu = row;
}

rt::Ref<KWEditCollectionView> KWEditToolbar::edit_scrollMenu() const
{
    return m_scrollMenu.lock();
}

// MARK: Sub-menus

rt::Ref<UIView> KWEditToolbar::makeSubMenu()
{
    auto menu = edit_menu();
    CGRect main = menu ? menu->frame() : bounds();
    auto sub = rt::make<UIView>(CGRect { main.origin, { main.size.width, kSubMenuHeight } });
    sub->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    sub->setBackgroundColor(editToolbarMenuColor());
    sub->setAlpha(0);
    if (menu)
        insertSubviewBelowSubview(sub, menu);
    else
        addSubview(sub);
    // Touches on the menu's empty area end here rather than on the canvas behind.
    auto floor = UIButton::buttonWithType(UIButtonTypeCustom);
    floor->setFrame(sub->bounds());
    floor->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    sub->addSubview(floor);
    return sub;
}

rt::Ref<UIButton> KWEditToolbar::revokeButtonWithType(unsigned long type)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame({ { menuWidth() - kEditToolbarButtonWidth - kEditToolbarEdge, 0 },
        { kEditToolbarButtonWidth, kSubMenuHeight } });
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth
        | UIViewAutoresizingFlexibleRightMargin);
    button->setImage(NSBundleKWME::KWME_imageNamed("EditImageRevokeBtn.png"), UIControlStateNormal);
    auto highlighted = NSBundleKWME::KWME_imageNamed("EditImageRevokeBtn_HL.png");
    button->setImage(highlighted, UIControlStateHighlighted);
    button->setImage(highlighted, UIControlStateSelected);
    button->setTag(static_cast<long>(type));
    button->addTarget(rt::Id(this), rt::sel("revokeTapped:"), UIControlEventTouchUpInside);
    return button;
}

rt::Ref<UIImageView> KWEditToolbar::separateView()
{
    auto divider = rt::make<UIImageView>(NSBundleKWME::KWME_imageNamed("AlbumCommentLine.png"));
    const double undoX = menuWidth() - kEditToolbarButtonWidth - kEditToolbarEdge;
    divider->setFrame({ { undoX - 2 - kEditToolbarEdge, (kSubMenuHeight - 25) / 2 }, { 2, 25 } });
    return divider;
}

rt::Ref<UIView> KWEditToolbar::edit_drawMenu()
{
    if (auto made = m_drawMenu.lock())
        return made;
    if (!(m_type & KWEditToolbarTypeDraw))
        return nullptr;
    auto menu = makeSubMenu();
    m_drawMenu = menu;

    auto revoke = revokeButtonWithType(KWEditToolbarTypeDraw);
    menu->addSubview(revoke);
    m_drawRevoke = revoke;
    auto divider = separateView();
    menu->addSubview(divider);

    auto brush = UIButton::buttonWithType(UIButtonTypeCustom);
    brush->setFrame({ { kEditToolbarEdge, 0 }, { kEditToolbarButtonWidth, kSubMenuHeight } });
    auto brushImage = NSBundleKWME::KWME_imageNamed(brushImageName(m_brushType));
    brush->setImage(brushImage, UIControlStateNormal);
    brush->setImage(brushImage, UIControlStateDisabled);
    brush->setEnabled(false);
    menu->addSubview(brush);
    m_drawBrush = brush;

    const double spacing = editToolbarSpacing();
    const double indicatorRight = kEditToolbarEdge + kEditToolbarButtonWidth;
    const double room = divider->frame().origin.x - 2 * spacing - indicatorRight;
    const double width = std::min(room, kEditToolbarSelectorMaxWidth);
    CGRect selectorFrame { { indicatorRight + spacing + (room - width) / 2,
                               (kSubMenuHeight - kEditToolbarSliderHeight) / 2 },
        { std::max(0.0, width), kEditToolbarSliderHeight } };
    auto selector = rt::make<JRPickColorView>(selectorFrame, drawColors());
    selector->setAutoresizingMask(
        UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    selector->setDelegate(rt::Id(this));
    selector->setMagnifierMaskImage(NSBundleKWME::KWME_imageNamed("EditImageWaterDrop.png"));
    menu->addSubview(selector);
    m_colorSlider = selector;

    auto stamps = rt::make<UIView>(selectorFrame);
    stamps->setHidden(true);
    stamps->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    const CGSize area = stamps->bounds().size;
    for (size_t i = 0; i < kEditToolbarStampImages.size(); ++i) {
        auto stamp = UIButton::buttonWithType(UIButtonTypeCustom);
        stamp->setFrame(
            { { area.width / 4 * static_cast<double>(i + 1) - 16, (area.height - 30) / 2 }, { 33, 33 } });
        stamp->setTag(static_cast<long>(i + 1));
        stamp->setImage(NSBundleKWME::KWME_brushImageNamed(kEditToolbarStampImages[i]), UIControlStateNormal);
        const bool chosen = i == m_stampType;
        editToolbarStampBorder(stamp, chosen);
        if (chosen) {
            stamp->setSelected(true);
            m_drawActionButton = stamp;
        }
        stamp->addTarget(rt::Id(this), rt::sel("stampTapped:"), UIControlEventTouchUpInside);
        stamps->addSubview(stamp);
    }
    menu->addSubview(stamps);
    m_stampView = stamps;
    return menu;
}

rt::Ref<UIView> KWEditToolbar::edit_splashMenu()
{
    if (auto made = m_splashMenu.lock())
        return made;
    if (!(m_type & KWEditToolbarTypeSplash))
        return nullptr;
    auto menu = makeSubMenu();
    m_splashMenu = menu;

    auto revoke = revokeButtonWithType(KWEditToolbarTypeSplash);
    menu->addSubview(revoke);
    m_splashRevoke = revoke;
    menu->addSubview(separateView());

    const double undoX = revoke->frame().origin.x;
    for (size_t i = 0; i < kEditToolbarSplashImages.size(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(
            { { undoX / 4 * static_cast<double>(i + 1) - 22, (kSubMenuHeight - 30) / 2 }, { 44, 30 } });
        button->setAutoresizingMask(
            UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        button->setTag(static_cast<long>(i + 1));
        button->setImage(NSBundleKWME::KWME_imageNamed(kEditToolbarSplashImages[i]), UIControlStateNormal);
        auto highlighted
            = NSBundleKWME::KWME_imageNamed(editToolbarHighlightedName(kEditToolbarSplashImages[i]));
        button->setImage(highlighted, UIControlStateHighlighted);
        button->setImage(highlighted, UIControlStateSelected);
        button->addTarget(rt::Id(this), rt::sel("splashTapped:"), UIControlEventTouchUpInside);
        if (i == 0) {
            button->setSelected(true);
            m_splashActionButton = button;
        }
        menu->addSubview(button);
    }
    return menu;
}

rt::Ref<UIView> KWEditToolbar::edit_rateMenu()
{
    if (auto made = m_rateMenu.lock())
        return made;
    if (!(m_type & KWEditToolbarTypeRate))
        return nullptr;
    auto menu = makeSubMenu();
    m_rateMenu = menu;

    const double spacing = editToolbarSpacing();
    auto tips = UIButton::buttonWithType(UIButtonTypeCustom);
    tips->setFrame({ { spacing, 0 }, { 40, kSubMenuHeight } });
    tips->setTitle(editToolbarRateTitle(1.0F), UIControlStateNormal);
    tips->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    tips->addTarget(rt::Id(this), rt::sel("rateTipsTapped:"), UIControlEventTouchUpInside);
    menu->addSubview(tips);
    m_rateTips = tips;

    const double tipsRight = tips->frame().origin.x + tips->frame().size.width;
    auto slider = rt::make<UISlider>(CGRect {
        { spacing + tipsRight, (kSubMenuHeight - kEditToolbarSliderHeight) / 2 },
        { std::max(0.0, menu->bounds().size.width - tipsRight - 2 * spacing), kEditToolbarSliderHeight } });
    slider->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    slider->setMinimumValue(0.5F);
    slider->setMaximumValue(2.0F);
    slider->setValue(1.0F);
    slider->addTarget(rt::Id(this), rt::sel("rateChanging:"), UIControlEventValueChanged);
    slider->addTarget(
        rt::Id(this), rt::sel("rateReleased:"), UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
    menu->addSubview(slider);
    m_rateSlider = slider;
    return menu;
}

void KWEditToolbar::showMenuView(const rt::Ref<UIView>& menu)
{
    auto shown = selectMenu();
    if (shown)
        hidenMenuView();
    if (!menu || shown == menu) {
        m_selectMenu.reset();
        return;
    }
    m_selectMenu = menu;
    UIView::animateWithDuration(kEditToolbarAnimationDuration, [menu] {
        CGRect frame = menu->frame();
        menu->setFrame({ { frame.origin.x, 0 }, frame.size });
        menu->setAlpha(1);
    });
}

void KWEditToolbar::hidenMenuView()
{
    auto menu = selectMenu();
    if (!menu)
        return;
    sendSubviewToBack(menu);
    auto main = edit_menu();
    const double y = main ? main->frame().origin.y : kSubMenuHeight;
    UIView::animateWithDuration(kEditToolbarAnimationDuration, [menu, y] {
        CGRect frame = menu->frame();
        menu->setFrame({ { frame.origin.x, y }, frame.size });
        menu->setAlpha(0);
    });
}

// MARK: Choices

unsigned long KWEditToolbar::mainSelectAtIndex() const
{
    auto button = selectButton();
    return button ? static_cast<unsigned long>(button->tag()) : kNoSelection;
}

void KWEditToolbar::setRevokeAtIndex(unsigned long index)
{
    if (index == KWEditToolbarTypeDraw) {
        if (auto button = edit_drawMenu_revoke())
            button->setEnabled(true);
    } else if (index == KWEditToolbarTypeSplash) {
        if (auto button = edit_splashMenu_revoke())
            button->setEnabled(true);
    }
}

void KWEditToolbar::toggleSelection(const rt::Ref<UIButton>& button)
{
    button->setSelected(!button->isSelected());
    auto previous = selectButton();
    if (previous == button) {
        m_selectButton.reset();
        return;
    }
    if (previous)
        previous->setSelected(!previous->isSelected());
    m_selectButton = button;
    // The items remember what the buttons show, for cells made again later.
    for (auto& item : m_toolItems) {
        if (previous && item->tag() == previous->tag())
            item->setSelected(previous->isSelected());
    }
}

void KWEditToolbar::mainButtonTapped(const rt::Ref<UIButton>& button)
{
    if (!button)
        return;
    rt::Ref<KWEditToolbar> self(this);
    const auto tag = static_cast<unsigned long>(button->tag());
    if (tag == KWEditToolbarTypeRate) {
        showMenuView(edit_rateMenu());
        toggleSelection(button);
    } else if (tag == KWEditToolbarTypeDraw || tag == KWEditToolbarTypeSplash) {
        const bool draw = tag == KWEditToolbarTypeDraw;
        showMenuView(draw ? edit_drawMenu() : edit_splashMenu());
        if (!button->isSelected()) {
            auto revoke = draw ? edit_drawMenu_revoke() : edit_splashMenu_revoke();
            auto can = ui::askDelegate(delegate(), "kw_editToolbar:canRevokeAtIndex:", self, tag);
            if (revoke && can)
                revoke->setEnabled(*can);
        }
        toggleSelection(button);
    }
    ui::tellDelegate(delegate(), "kw_editToolbar:mainDidSelectAtIndex:", self, tag);
}

void KWEditToolbar::kw_edit_toolBar_buttonClick(const rt::Ref<KWToolCollectionViewCell>& cell)
{
    if (cell)
        mainButtonTapped(cell->kw_button());
}

void KWEditToolbar::selectMainMenuIndex(unsigned long bit)
{
    auto found = std::find_if(
        m_toolItems.begin(), m_toolItems.end(), [bit](const rt::Ref<KWToolCollectionItem>& item) {
            return static_cast<unsigned long>(item->tag()) == bit;
        });
    auto row = edit_scrollMenu();
    if (found == m_toolItems.end() || !row)
        return;
    auto path = NSIndexPath::indexPathForItem(found - m_toolItems.begin(), 0);
    row->scrollToItemAtIndexPath(path, UICollectionViewScrollPositionCenteredHorizontally, false);
    auto cell = row->cellForItemAtIndexPath(path);
    if (!cell) {
        row->layoutIfNeeded();
        if (auto inner = row->collectionView())
            inner->layoutIfNeeded();
        cell = row->cellForItemAtIndexPath(path);
    }
    if (auto toolCell = rt::dynamicCast<KWToolCollectionViewCell>(rt::Id(cell)))
        toolCell->kw_buttonClick(rt::Id(toolCell->kw_button()));
}

void KWEditToolbar::revokeTapped(const rt::Id& sender)
{
    auto button = rt::dynamicCast<UIButton>(sender);
    if (!button)
        return;
    rt::Ref<KWEditToolbar> self(this);
    const auto tag = static_cast<unsigned long>(button->tag());
    ui::tellDelegate(delegate(), "kw_editToolbar:subDidRevokeAtIndex:", self, tag);
    if (auto can = ui::askDelegate(delegate(), "kw_editToolbar:canRevokeAtIndex:", self, tag))
        button->setEnabled(*can);
}

void KWEditToolbar::setEdit_drawMenu_brushType(unsigned long type)
{
    if (type > 5 || (type == 4 && m_stampType > 2)) {
        setEdit_drawMenu_brushType(0);
        return;
    }
    m_brushType = type;
    if (auto selector = draw_colorSlider())
        selector->setHidden(type == 4);
    if (auto stamps = draw_stampView())
        stamps->setHidden(type != 4);

    rt::Ref<KWBrush> brush;
    switch (type) {
    case 0:
        brush = rt::make<KWPaintBrush>();
        break;
    case 1:
        brush = rt::make<KWHighlightBrush>();
        break;
    case 2:
        brush = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
        break;
    case 3:
        brush = rt::make<KWFluorescentBrush>();
        break;
    case 4: {
        const KWEditToolbarStampKind& kind = kEditToolbarStampKinds[m_stampType];
        std::vector<rt::Id> patterns;
        for (int i = 1; i <= kind.count; ++i)
            patterns.push_back(
                NSString::string(std::string("brush/") + kind.folder + "/" + std::to_string(i) + "@2x.png"));
        auto stamp = rt::make<KWStampBrush>();
        stamp->setPatterns(rt::make<NSArray>(std::move(patterns)));
        stamp->setScale(kind.scale);
        brush = stamp;
        break;
    }
    default:
        brush = rt::make<KWEraserBrush>();
        break;
    }
    brush->setBundle(NSBundleKWME::KW_mediaEditingBundle());
    if (auto indicator = edit_drawMenu_brush()) {
        // The indicator stays disabled unless a brush is waiting to load, so it shows its disabled
        // picture: both states follow the brush, or it would show the first brush for ever.
        auto image = NSBundleKWME::KWME_imageNamed(brushImageName(type));
        indicator->setImage(image, UIControlStateNormal);
        indicator->setImage(image, UIControlStateDisabled);
    }
    ui::tellDelegate(delegate(), "kw_editToolbar:drawBrushDidChange:", rt::Ref<KWEditToolbar>(this), brush);
}

void KWEditToolbar::stampTapped(const rt::Id& sender)
{
    auto button = rt::dynamicCast<UIButton>(sender);
    auto previous = edit_drawMenu_action_button();
    if (!button || button == previous)
        return;
    if (previous) {
        previous->setSelected(false);
        editToolbarStampBorder(previous, false);
    }
    button->setSelected(true);
    editToolbarStampBorder(button, true);
    m_drawActionButton = button;
    m_stampType = static_cast<unsigned long>(std::max(0L, button->tag() - 1));
    setEdit_drawMenu_brushType(m_brushType);
}

void KWEditToolbar::setDrawBrushAtIndex(unsigned long brush, unsigned long stampKind)
{
    if (brush >= 6)
        return;
    m_brushType = brush;
    auto stamps = draw_stampView();
    auto stamp = stamps && stampKind != m_stampType && stampKind < kEditToolbarStampKinds.size()
        ? rt::dynamicCast<UIButton>(rt::Id(stamps->viewWithTag(static_cast<long>(stampKind + 1))))
        : nullptr;
    if (stamp) {
        m_stampType = stampKind;
        stampTapped(rt::Id(stamp));
    } else {
        setEdit_drawMenu_brushType(m_brushType);
    }
}

void KWEditToolbar::setDrawSliderColorAtIndex(unsigned long index)
{
    auto selector = draw_colorSlider();
    if (!selector)
        return;
    selector->setIndex(index);
    ui::tellDelegate(
        delegate(), "kw_editToolbar:drawColorDidChange:", rt::Ref<KWEditToolbar>(this), selector->color());
}

void KWEditToolbar::pickColorViewDidSelectColor(const rt::Id&, const rt::Ref<UIColor>& color)
{
    ui::tellDelegate(delegate(), "kw_editToolbar:drawColorDidChange:", rt::Ref<KWEditToolbar>(this), color);
}

void KWEditToolbar::splashTapped(const rt::Id& sender)
{
    auto button = rt::dynamicCast<UIButton>(sender);
    auto previous = edit_splashMenu_action_button();
    if (!button || button == previous)
        return;
    if (previous)
        previous->setSelected(false);
    button->setSelected(true);
    m_splashActionButton = button;
    ui::tellDelegate(delegate(), "kw_editToolbar:subDidSelectAtIndex:", rt::Ref<KWEditToolbar>(this),
        NSIndexPath::indexPathForRow(button->tag() - 1, KWEditToolbarTypeSplash));
}

void KWEditToolbar::setSplashIndex(unsigned long index)
{
    auto menu = edit_splashMenu();
    if (!menu || index > 2)
        return;
    if (auto button = rt::dynamicCast<UIButton>(rt::Id(menu->viewWithTag(static_cast<long>(index + 1)))))
        splashTapped(rt::Id(button));
}

void KWEditToolbar::setDrawBrushWait(bool wait)
{
    if (auto indicator = edit_drawMenu_brush())
        indicator->setEnabled(!wait);
}

void KWEditToolbar::setSplashWait(bool wait, unsigned long index)
{
    auto menu = edit_splashMenu();
    if (!menu || index > 2)
        return;
    auto button = rt::dynamicCast<UIButton>(rt::Id(menu->viewWithTag(static_cast<long>(index + 1))));
    auto holder = button ? button->superview() : nullptr;
    if (!holder)
        return;
    const long spinnerTag = button->tag() + kEditToolbarSpinnerTagOffset;
    if (wait) {
        if (holder->viewWithTag(spinnerTag))
            return;
        auto spinner = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
        spinner->setFrame(button->frame());
        spinner->setTag(spinnerTag);
        spinner->startAnimating();
        holder->addSubview(spinner);
        button->setHidden(true);
        return;
    }
    while (auto spinner = holder->viewWithTag(spinnerTag))
        spinner->removeFromSuperview();
    button->setHidden(false);
}

float KWEditToolbar::rate() const
{
    auto slider = edit_rateMenu_slider();
    return slider ? slider->value() : 0.0F;
}

void KWEditToolbar::setRate(float rate)
{
    if (auto slider = edit_rateMenu_slider())
        slider->setValue(rate);
    if (auto tips = edit_rateMenu_tipsButton())
        tips->setTitle(editToolbarRateTitle(rate), UIControlStateNormal);
}

void KWEditToolbar::rateChanging(const rt::Id&)
{
    if (auto tips = edit_rateMenu_tipsButton())
        tips->setTitle(editToolbarRateTitle(rate()), UIControlStateNormal);
}

void KWEditToolbar::rateReleased(const rt::Id&)
{
    auto slider = edit_rateMenu_slider();
    if (!slider)
        return;
    const float value = roundedRate(slider->value());
    ui::tellDelegate(delegate(), "kw_editToolbar:rateDidChange:", rt::Ref<KWEditToolbar>(this), value);
    slider->setValue(value);
}

void KWEditToolbar::rateTipsTapped(const rt::Id&)
{
    if (auto tips = edit_rateMenu_tipsButton())
        tips->setTitle(editToolbarRateTitle(1.0F), UIControlStateNormal);
    auto slider = edit_rateMenu_slider();
    if (!slider)
        return;
    slider->setValue(1.0F);
    ui::tellDelegate(
        delegate(), "kw_editToolbar:rateDidChange:", rt::Ref<KWEditToolbar>(this), slider->value());
}

// MARK: Touches and scrolling

rt::Ref<UIView> KWEditToolbar::hitTest(CGPoint point, const rt::Id& event)
{
    auto hit = UIView::hitTest(point, event);
    // The empty background lets touches through to the canvas behind.
    return hit.get() == this ? nullptr : hit;
}

void KWEditToolbar::snapRow(const rt::Ref<UIScrollView>& scrollView)
{
    auto row = edit_scrollMenu();
    if (!scrollView || !row || scrollView->superview() != rt::Ref<UIView>(row))
        return;
    const double width = row->itemSize().width;
    if (!(width > 0))
        return;
    const double x = width * std::round(scrollView->contentOffset().x / width);
    scrollView->setContentOffsetAnimated({ x, 0 }, true);
}

void KWEditToolbar::scrollViewDidEndDragging(const rt::Ref<UIScrollView>& scrollView, bool)
{
    snapRow(scrollView);
}

void KWEditToolbar::scrollViewDidEndDecelerating(const rt::Ref<UIScrollView>& scrollView)
{
    snapRow(scrollView);
}

namespace {
void editToolbarSetSplashWait(KWEditToolbar* self, bool wait, unsigned long index)
{
    self->setSplashWait(wait, index);
}
void editToolbarSetDrawBrush(KWEditToolbar* self, unsigned long brush, unsigned long kind)
{
    self->setDrawBrushAtIndex(brush, kind);
}
} // namespace

RT_IMPLEMENT(KWEditToolbar)
{
    KWEditToolbarDelegate();
    for (const char* protocol :
        { "JRPickColorViewDelegate", "KWToolCollectionViewCellDelegate", "KWEditCollectionViewDelegate" })
        cls.protocol(protocol);
    cls.method<&KWEditToolbar::initWithType>("initWithType:");
    cls.method<&KWEditToolbar::initWithFrame>("initWithFrame:");
    cls.property<&KWEditToolbar::delegate, &KWEditToolbar::setDelegate>("delegate", rt::Ownership::Weak);
    cls.method<&KWEditToolbar::items>("items");
    cls.method<&KWEditToolbar::type>("type");
    cls.method<&KWEditToolbar::edit_menu>("edit_menu");
    cls.method<&KWEditToolbar::edit_scrollMenu>("edit_scrollMenu");
    cls.method<&KWEditToolbar::edit_drawMenu>("edit_drawMenu");
    cls.method<&KWEditToolbar::edit_splashMenu>("edit_splashMenu");
    cls.method<&KWEditToolbar::edit_rateMenu>("edit_rateMenu");
    cls.method<&KWEditToolbar::edit_drawMenu_revoke>("edit_drawMenu_revoke");
    cls.method<&KWEditToolbar::edit_drawMenu_brush>("edit_drawMenu_brush");
    cls.method<&KWEditToolbar::draw_colorSlider>("draw_colorSlider");
    cls.method<&KWEditToolbar::draw_stampView>("draw_stampView");
    cls.method<&KWEditToolbar::edit_splashMenu_revoke>("edit_splashMenu_revoke");
    cls.method<&KWEditToolbar::edit_rateMenu_slider>("edit_rateMenu_slider");
    cls.method<&KWEditToolbar::edit_rateMenu_tipsButton>("edit_rateMenu_tipsButton");
    cls.method<&KWEditToolbar::edit_drawMenu_action_button>("edit_drawMenu_action_button");
    cls.method<&KWEditToolbar::edit_splashMenu_action_button>("edit_splashMenu_action_button");
    cls.method<&KWEditToolbar::selectMenu>("selectMenu");
    cls.method<&KWEditToolbar::selectButton>("selectButton");
    cls.property<&KWEditToolbar::edit_drawMenu_brushType, &KWEditToolbar::setEdit_drawMenu_brushType>(
        "edit_drawMenu_brushType");
    cls.property<&KWEditToolbar::edit_drawMenu_stampBrushType,
        &KWEditToolbar::setEdit_drawMenu_stampBrushType>("edit_drawMenu_stampBrushType");
    cls.method<&KWEditToolbar::mainSelectAtIndex>("mainSelectAtIndex");
    cls.method<&KWEditToolbar::setRevokeAtIndex>("setRevokeAtIndex:");
    cls.method<&KWEditToolbar::selectMainMenuIndex>("selectMainMenuIndex:");
    cls.method<&KWEditToolbar::setDrawSliderColorAtIndex>("setDrawSliderColorAtIndex:");
    cls.method<&editToolbarSetDrawBrush>("setDrawBrushAtIndex:subIndex:");
    cls.method<&KWEditToolbar::setSplashIndex>("setSplashIndex:");
    cls.method<&KWEditToolbar::setDrawBrushWait>("setDrawBrushWait:");
    cls.method<&editToolbarSetSplashWait>("setSplashWait:index:");
    cls.property<&KWEditToolbar::rate, &KWEditToolbar::setRate>("rate");
    cls.method<&KWEditToolbar::revokeButtonWithType>("revokeButtonWithType:");
    cls.method<&KWEditToolbar::separateView>("separateView");
    cls.method<&KWEditToolbar::pickColorViewDidSelectColor>("JRPickColorView:didSelectColor:");
    cls.method<&KWEditToolbar::kw_edit_toolBar_buttonClick>("kw_edit_toolBar_buttonClick:");
    cls.method<&KWEditToolbar::scrollViewDidEndDragging>("scrollViewDidEndDragging:willDecelerate:");
    cls.method<&KWEditToolbar::scrollViewDidEndDecelerating>("scrollViewDidEndDecelerating:");
    cls.method<&KWEditToolbar::revokeTapped>("revokeTapped:");
    cls.method<&KWEditToolbar::stampTapped>("stampTapped:");
    cls.method<&KWEditToolbar::splashTapped>("splashTapped:");
    cls.method<&KWEditToolbar::rateChanging>("rateChanging:");
    cls.method<&KWEditToolbar::rateReleased>("rateReleased:");
    cls.method<&KWEditToolbar::rateTipsTapped>("rateTipsTapped:");
}
