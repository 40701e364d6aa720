#include "editor/unopened/video/KWVideoEditingController.h"

#include "editor/KWMEEditorPanels.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

namespace {

// The attribute keys by the kind of value they take, with the description a wrong value logs.
enum class VideoAttrKind { SubType, Bool, Double, StickerPages, Urls };

struct VideoAttr final {
    std::string_view key;
    VideoAttrKind kind;
};

constexpr std::array<VideoAttr, 10> kVideoAttrs { {
    { KWVideoEditDrawColorAttributeName, VideoAttrKind::SubType },
    { KWVideoEditDrawBrushAttributeName, VideoAttrKind::SubType },
    { KWVideoEditTextColorAttributeName, VideoAttrKind::SubType },
    { KWVideoEditFilterAttributeName, VideoAttrKind::SubType },
    { KWVideoEditAudioMuteAttributeName, VideoAttrKind::Bool },
    { KWVideoEditAudioUrlsAttributeName, VideoAttrKind::Urls },
    { KWVideoEditStickerContentsAttributeName, VideoAttrKind::StickerPages },
    { KWVideoEditRateAttributeName, VideoAttrKind::Double },
    { KWVideoEditClipMinDurationAttributeName, VideoAttrKind::Double },
    { KWVideoEditClipMaxDurationAttributeName, VideoAttrKind::Double },
} };

std::optional<VideoAttrKind> videoAttrKind(std::string_view key)
{
    for (const auto& attr : kVideoAttrs) {
        if (attr.key == key)
            return attr.kind;
    }
    return std::nullopt;
}

// One developer-log line for a caller's mistake; the editor goes on with the reader's default.
void logVideoAttrMistake(std::string_view key, VideoAttrKind kind)
{
    std::string name(key);
    switch (kind) {
    case VideoAttrKind::SubType:
        NSLog("The type corresponding to this key " + name + " is KWVideoEditOperationSubType");
        break;
    case VideoAttrKind::Bool:
        NSLog("The type corresponding to this key " + name + " is BOOL");
        break;
    case VideoAttrKind::Double:
        NSLog("The type corresponding to this key " + name + " is double");
        break;
    case VideoAttrKind::StickerPages:
        NSLog("The type corresponding to this key " + name + " is NSArray");
        break;
    case VideoAttrKind::Urls:
        NSLog("The type corresponding to this key " + name + " is NSArray<NSURL *>*");
        break;
    }
}

// Only the keys of the attributes table have a type to check against.
void checkVideoAttr(std::string_view key)
{
    if (auto kind = videoAttrKind(key))
        logVideoAttrMistake(key, *kind);
}

constexpr double kVideoBarsFade = 0.25;
constexpr double kVideoNaviButtonMargin = 5;
constexpr double kVideoNaviButtonPadding = 30;
constexpr double kVideoNaviFontSize = 15;

} // namespace

rt::Protocol* KWVideoEditingControllerDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoEditingControllerDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_VideoEditingControllerDidCancel:"), "v@:@", false, true });
        made->addMethod({ rt::sel("kw_VideoEditingController:didCancelPhotoEdit:"), "v@:@@", false, true });
        made->addMethod({ rt::sel("kw_VideoEditingController:didFinishPhotoEdit:"), "v@:@@", false, true });
        return made;
    }();
    return protocol;
}

rt::Ref<KWVideoEditingController> KWVideoEditingController::initWithOrientation(long orientation)
{
    KWBaseEditingController::initWithOrientation(orientation);
    m_operationType = KWVideoEditOperationTypeAll;
    m_minClippingDuration = 1.0;
    return rt::Ref<KWVideoEditingController>(this);
}

KWVideoEditingController::~KWVideoEditingController()
{
    KWMECancelDelayedBlock(m_delayCancelBlock);
}

uint64_t KWVideoEditingController::editToolbarTypeForOperationType(uint64_t operationType)
{
    uint64_t bits = operationType
        & (KWVideoEditOperationTypeDraw | KWVideoEditOperationTypeSticker | KWVideoEditOperationTypeText
            | KWVideoEditOperationTypeClip);
    if (operationType & KWVideoEditOperationTypeAudio)
        bits |= KWEditToolbarTypeAudio;
    if (operationType & KWVideoEditOperationTypeFilter)
        bits |= KWEditToolbarTypeFilter;
    if (operationType & KWVideoEditOperationTypeRate)
        bits |= KWEditToolbarTypeRate;
    return bits;
}

void KWVideoEditingController::setVideoURL(const rt::Ref<NSURL>& url, const rt::Ref<UIImage>& placeholder)
{
    setVideoAsset(url ? rt::Ref<AVAsset>(AVURLAsset::URLAssetWithURL(url)) : nullptr, placeholder);
}

void KWVideoEditingController::setVideoAsset(
    const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder)
{
    m_asset = asset;
    m_placeholderImage = placeholder;
}

void KWVideoEditingController::setVideoEdit(const rt::Ref<KWVideoEdit>& edit)
{
    if (!edit)
        return;
    setVideoAsset(edit->editAsset(), edit->editPreviewImage());
    m_editData = edit->editData();
}

void KWVideoEditingController::setDefaultOperationType(uint64_t type)
{
    m_defaultOperationType = type;
    m_initSelectedOperationType = type;
}

void KWVideoEditingController::setMinClippingDuration(double seconds)
{
    if (!(seconds > 0.999) || !std::isfinite(seconds))
        return;
    m_minClippingDuration = seconds;
    if (m_editingView)
        m_editingView->setMinClippingDuration(seconds);
}

// MARK: Attribute readers

int64_t KWVideoEditingController::operationSubTypeForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto number = rt::dynamicCast<NSNumber>(value)) {
        // A huge or non-finite number is no sub-type; reading it as one must not overflow.
        double asDouble = number->doubleValue();
        if (!std::isfinite(asDouble) || std::fabs(asDouble) > 9.0e18)
            return 0;
        return number->longLongValue();
    }
    if (value)
        checkVideoAttr(key);
    return 0;
}

bool KWVideoEditingController::operationBOOLForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return number->boolValue();
    if (value)
        checkVideoAttr(key);
    return false;
}

double KWVideoEditingController::operationDoubleForKey(std::string_view key) const
{
    const bool rateKey = key == KWVideoEditRateAttributeName;
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (!value)
        return rateKey || key == KWVideoEditClipMinDurationAttributeName ? 1.0 : 0;
    auto number = rt::dynamicCast<NSNumber>(value);
    if (!number) {
        checkVideoAttr(key);
        return 0;
    }
    double result = number->doubleValue();
    if (!std::isfinite(result))
        return rateKey ? 1.0 : 0;
    if (rateKey && (result < 0.5 || result > 2.0))
        return 1.0;
    return result;
}

rt::Ref<NSArray> KWVideoEditingController::operationArrayForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto array = rt::dynamicCast<NSArray>(value))
        return array;
    if (value)
        checkVideoAttr(key);
    return nullptr;
}

rt::Ref<NSArray> KWVideoEditingController::operationArrayURLForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    auto array = rt::dynamicCast<NSArray>(value);
    if (!array) {
        if (value)
            checkVideoAttr(key);
        return nullptr;
    }
    for (size_t i = 0; i < array->count(); ++i) {
        if (!rt::dynamicCast<NSURL>(array->objectAtIndex(i))) {
            NSLog("The value of key " + std::string(key) + " can only contain NSURL.");
            break;
        }
    }
    return array;
}

unsigned long KWVideoEditingController::presetDrawColorIndex() const
{
    int64_t value = operationSubTypeForKey(KWVideoEditDrawColorAttributeName);
    return value >= 1 && value <= 14 ? static_cast<unsigned long>(value - 1) : 2;
}

KWVideoEditingController::DrawBrushPreset KWVideoEditingController::presetDrawBrush() const
{
    static constexpr std::array<DrawBrushPreset, 7> kBrushes { {
        { 0, 0 },
        { 1, 0 },
        { 2, 0 },
        { 3, 0 },
        { 4, 0 },
        { 4, 1 },
        { 4, 2 },
    } };
    int64_t value = operationSubTypeForKey(KWVideoEditDrawBrushAttributeName);
    if (value < 50 || value > 56)
        return {};
    return kBrushes[static_cast<size_t>(value - 50)];
}

unsigned long KWVideoEditingController::presetTextColorIndex() const
{
    int64_t value = operationSubTypeForKey(KWVideoEditTextColorAttributeName);
    return value >= 101 && value <= 113 ? static_cast<unsigned long>(value - 100) : 0;
}

long KWVideoEditingController::presetFilterType() const
{
    int64_t value = operationSubTypeForKey(KWVideoEditFilterAttributeName);
    return value >= 400 && value <= 411 ? static_cast<long>(value - 399) : 0;
}

// MARK: Set-up

void KWVideoEditingController::viewDidLoad()
{
    KWBaseEditingController::viewDidLoad();
    auto navigation = navigationController();
    const auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
    const bool phone = idiom == UIUserInterfaceIdiom::Phone || idiom == UIUserInterfaceIdiom::Unspecified;
    // A page sheet on a phone is measured once it is about to appear.
    if (phone && navigation && navigation->modalPresentationStyle() == UIModalPresentationStyle::PageSheet)
        return;
    runSetUp();
}

void KWVideoEditingController::viewWillAppear(bool animated)
{
    KWBaseEditingController::viewWillAppear(animated);
    if (!m_editingView)
        runSetUp();
}

void KWVideoEditingController::runSetUp()
{
    configEditingView();
    configCustomNaviBar();
    configBottomToolBar();
    configDefaultOperation();
}

void KWVideoEditingController::configEditingView()
{
    auto root = view();
    rt::Ref<KWVideoEditingController> self(this);
    auto canvas = rt::make<KWVideoEditingView>(root->bounds());
    canvas->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    UIViewKWEditingProtocol::setEditDelegate(canvas.get(), rt::Id(self));
    canvas->setPlayerDelegate(rt::Id(self));
    m_editingView = canvas;

    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(self, rt::sel("singlePressed"));
    tap->setDelegate(self);
    root->addGestureRecognizer(tap);
    m_singleTapRecognizer = tap;
    root->addSubview(canvas);

    double minimum = operationDoubleForKey(KWVideoEditClipMinDurationAttributeName);
    double maximum = operationDoubleForKey(KWVideoEditClipMaxDurationAttributeName);
    // Durations out of order are the caller's mistake: logged, and the canvas takes them as read.
    if (!(minimum > 0))
        NSLog("Must be greater than 0 and less than KWVideoEditClipMaxDurationAttributeName");
    else if (maximum != 0 && !(minimum < maximum))
        NSLog("Must be greater than KWVideoEditClipMinDurationAttributeName");
    canvas->setMinClippingDuration(minimum);
    canvas->setMaxClippingDuration(maximum);
    canvas->setVideoAsset(m_asset, m_placeholderImage);

    if (m_editData) {
        canvas->setPhotoEditData(m_editData);
        m_editData = nullptr;
        return;
    }

    auto items = NSMutableArray::array();
    if (auto list = canvas->audioUrls()) {
        for (size_t i = 0; i < list->count(); ++i)
            items->addObject(list->objectAtIndex(i));
    }
    for (size_t i = 0; i < items->count(); ++i) {
        auto item = rt::dynamicCast<KWAudioItem>(items->objectAtIndex(i));
        if (item && item->isOriginal()) {
            item->setIsEnable(!operationBOOLForKey(KWVideoEditAudioMuteAttributeName));
            break;
        }
    }
    auto urls = operationArrayURLForKey(KWVideoEditAudioUrlsAttributeName);
    if (urls && urls->count() > 0) {
        for (size_t i = 0; i < urls->count(); ++i) {
            auto url = rt::dynamicCast<NSURL>(urls->objectAtIndex(i));
            if (!url)
                continue;
            std::string title(NSURL::deletingPathExtension(url->lastPathComponent()));
            items->addObject(rt::make<KWAudioItem>(title, url, true));
        }
        canvas->setAudioUrls(rt::Ref<NSArray>(items));
    }

    if (m_operationType & KWVideoEditOperationTypeFilter) {
        long filter = presetFilterType();
        if (filter > 0)
            UIViewKWEditingProtocol::changeFilterType(canvas.get(), filter);
    }
}

void KWVideoEditingController::configCustomNaviBar()
{
    auto root = view();
    rt::Ref<KWVideoEditingController> self(this);
    // Plain names: the button lambda below takes the bar's height, and lambdas of some compilers
    // cannot take a structured binding.
    const std::pair<double, double> heights = naviBarHeights();
    const double naviHeight = heights.first;
    const double height = heights.second;
    const double width = root->bounds().size.width;

    auto bar = rt::make<UIView>(CGRect { { 0, 0 }, { width, height } });
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    bar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
    root->addSubview(bar);

    auto content = rt::make<UIView>(CGRect { { 0, height - naviHeight }, { width, naviHeight } });
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bar->addSubview(content);

    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(kVideoNaviFontSize);
    auto makeButton = [&](std::string_view key, const rt::Ref<UIColor>& color, const char* action) {
        std::string title = KWMEEditorPanels::text(key);
        const double buttonWidth = std::ceil(cg::measureText(title, style).width) + kVideoNaviButtonPadding;
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame({ { 0, 0 }, { buttonWidth, naviHeight } });
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(color, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(kVideoNaviFontSize));
        button->addTarget(self, rt::sel(action), UIControlEventTouchUpInside);
        content->addSubview(button);
        return button;
    };
    auto cancel = makeButton("_KWME_cancelButtonTitle", cancelButtonTitleColorNormal(), "cancelButtonClick");
    cancel->setFrame({ { kVideoNaviButtonMargin, 0 }, cancel->frame().size });
    cancel->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    auto finish = makeButton("_KWME_oKButtonTitle", oKButtonTitleColorNormal(), "finishButtonClick");
    finish->setFrame(
        { { width - finish->frame().size.width - kVideoNaviButtonMargin, 0 }, finish->frame().size });
    finish->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_naviBar = bar;
}

std::pair<double, double> KWVideoEditingController::naviBarHeights() const
{
    auto navigation = navigationController();
    auto navigationBar = navigation ? navigation->navigationBar() : nullptr;
    const double naviHeight = navigationBar ? navigationBar->frame().size.height : 44;
    const double top = navigation ? navigation->view()->safeAreaInsets().top : 0;
    return { naviHeight, naviHeight + top };
}

void KWVideoEditingController::viewWillLayoutSubviews()
{
    KWBaseEditingController::viewWillLayoutSubviews();
    if (!m_naviBar)
        return;
    CGRect frame = m_naviBar->frame();
    frame.size.height = naviBarHeights().second;
    m_naviBar->setFrame(frame);
}

void KWVideoEditingController::viewDidLayoutSubviews()
{
    KWBaseEditingController::viewDidLayoutSubviews();
    configUserGuide();
}

void KWVideoEditingController::configBottomToolBar()
{
    auto root = view();
    auto bar = rt::make<KWEditToolbar>(editToolbarTypeForOperationType(m_operationType));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bar->setDelegate(rt::Id(rt::Ref<KWVideoEditingController>(this)));
    m_toolBar = bar;
    if (m_operationType & KWVideoEditOperationTypeDraw) {
        bar->setDrawSliderColorAtIndex(presetDrawColorIndex());
        DrawBrushPreset brush = presetDrawBrush();
        bar->setDrawBrushAtIndex(brush.brushIndex, brush.subIndex);
    }
    // A restored edit keeps its own rate.
    if ((m_operationType & KWVideoEditOperationTypeRate) && m_editingView && m_editingView->rate() == 1.0f) {
        const auto rate = static_cast<float>(operationDoubleForKey(KWVideoEditRateAttributeName));
        bar->setRate(rate);
        m_editingView->setRate(rate);
    }
    root->addSubview(bar);
}

void KWVideoEditingController::configDefaultOperation()
{
    if (m_initSelectedOperationType == 0)
        return;
    auto due = [this](uint64_t bit) {
        const bool wanted = (m_operationType & bit) && (m_initSelectedOperationType & bit);
        m_initSelectedOperationType &= ~bit;
        return wanted;
    };
    if (due(KWVideoEditOperationTypeClip)) {
        if (m_toolBar)
            m_toolBar->selectMainMenuIndex(KWEditToolbarTypeClip);
        return;
    }
    for (uint64_t bit :
        { KWVideoEditOperationTypeDraw, KWVideoEditOperationTypeSticker, KWVideoEditOperationTypeText,
            KWVideoEditOperationTypeAudio, KWVideoEditOperationTypeFilter, KWVideoEditOperationTypeRate }) {
        if (due(bit)) {
            if (m_toolBar)
                m_toolBar->selectMainMenuIndex(
                    static_cast<unsigned long>(editToolbarTypeForOperationType(bit)));
            break;
        }
    }
    m_initSelectedOperationType = 0;
}

void KWVideoEditingController::configUserGuide()
{
    if ((m_defaultOperationType & KWVideoEditOperationTypeClip) && m_editingView
        && m_editingView->isClipping())
        return;
    KWMEEditorPanels::offerToolBarScrollTip(*this, m_toolBar);
}

double KWVideoEditingController::bottomInset() const
{
    auto navigation = navigationController();
    return navigation ? navigation->view()->safeAreaInsets().bottom : 0;
}

// MARK: Bars

void KWVideoEditingController::singlePressedWithAnimated(bool animated)
{
    if (m_editingView && UIViewKWEditingProtocol::isDrawing(m_editingView.get()))
        return;
    m_isHideNaviBar = !m_isHideNaviBar;
    changedBarStateWithAnimated(animated);
}

void KWVideoEditingController::changedBarStateWithAnimated(bool animated)
{
    KWMECancelDelayedBlock(m_delayCancelBlock);
    m_delayCancelBlock = nullptr;
    changeStickerMenu(false, animated);
    changeFilterMenu(false, animated);
    setBarsAlpha(m_isHideNaviBar ? 0 : 1, animated);
}

void KWVideoEditingController::setBarsAlpha(double alpha, bool animated)
{
    auto naviBar = m_naviBar;
    auto toolBar = m_toolBar;
    auto apply = [naviBar, toolBar, alpha] {
        if (naviBar)
            naviBar->setAlpha(alpha);
        if (toolBar)
            toolBar->setAlpha(alpha);
    };
    if (animated)
        UIView::animateWithDuration(kVideoBarsFade, apply, nullptr);
    else
        apply();
}

// MARK: Finishing and cancelling

void KWVideoEditingController::deactivateAudioSession()
{
    // Other apps' sound may resume once the editor lets go.
    AVAudioSession::sharedInstance()->setActiveWithOptions(false, 1);
}

void KWVideoEditingController::finishButtonClick()
{
    // A second export would cancel this one, whose completion would then take the overlay down
    // while the second still runs.
    if (m_finishPending)
        return;
    m_finishPending = true;
    showProgressVideoHUD();
    auto canvas = m_editingView;
    if (canvas)
        UIViewKWEditingProtocol::stickerDeactivated(canvas.get());
    rt::Ref<NSDictionary> data = canvas ? canvas->photoEditData() : nullptr;
    rt::Weak<KWVideoEditingController> weakSelf { rt::Ref<KWVideoEditingController>(this) };
    dsp::Queue::global().async([weakSelf, data] {
        dsp::Queue::main().async([weakSelf, data] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            auto canvas = self->m_editingView;
            auto tellFinished
                = [](const rt::Ref<KWVideoEditingController>& editor, const rt::Ref<KWVideoEdit>& edit) {
                      auto delegate = editor->delegate();
                      auto selector = rt::sel("kw_VideoEditingController:didFinishPhotoEdit:");
                      if (delegate && rt::respondsTo(delegate, selector))
                          rt::send<void>(delegate, selector, rt::Id(editor), rt::Id(edit));
                  };
            if (!data || !canvas) {
                self->m_finishPending = false;
                if (canvas)
                    canvas->pauseVideo();
                self->deactivateAudioSession();
                tellFinished(self, nullptr);
                self->hideProgressHUD();
                return;
            }
            canvas->exportAsynchronouslyWithTrimVideo(
                [weakSelf, data, tellFinished](const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error) {
                    auto self = weakSelf.lock();
                    if (!self)
                        return;
                    self->m_finishPending = false;
                    // No record of a file that was not written reaches the delegate.
                    std::error_code missing;
                    if (error || !url || !std::filesystem::exists(url->path(), missing)) {
                        self->showErrorMessage(
                            NSString::string(error ? error->describe() : std::string("Export failed")));
                    } else {
                        auto edit = KWVideoEdit::initWithEditAsset(self->m_asset, url, data);
                        self->deactivateAudioSession();
                        tellFinished(self, edit);
                    }
                    self->hideProgressHUD();
                },
                [weakSelf](float progress) {
                    if (auto self = weakSelf.lock())
                        self->setProgress(progress);
                });
        });
    });
}

void KWVideoEditingController::cancelButtonClick()
{
    if (m_editingView)
        m_editingView->pauseVideo();
    deactivateAudioSession();
    KWMEEditorPanels::tellCancel(delegate(), rt::Id(rt::Ref<KWVideoEditingController>(this)),
        "kw_VideoEditingControllerDidCancel:", "kw_VideoEditingController:didCancelPhotoEdit:");
}

void KWVideoEditingController::kw_videoEditingViewFailedToPrepare(
    const rt::Id&, const rt::Ref<NSError>& error)
{
    showErrorMessage(error ? error->localizedDescription() : NSString::string(""));
}

bool KWVideoEditingController::gestureRecognizerShouldReceiveTouch(const rt::Id&, const rt::Id& touch) const
{
    return KWMEEditorPanels::touchIsInside(touch, m_editingView.get());
}

// MARK: Runtime

namespace {
void videoEditorSetURL(KWVideoEditingController* self, rt::Ref<NSURL> url, rt::Ref<UIImage> image)
{
    self->setVideoURL(url, image);
}
void videoEditorSetAsset(KWVideoEditingController* self, rt::Ref<AVAsset> asset, rt::Ref<UIImage> image)
{
    self->setVideoAsset(asset, image);
}
int64_t videoEditorSubType(const KWVideoEditingController* self, std::string key)
{
    return self->operationSubTypeForKey(key);
}
bool videoEditorBOOL(const KWVideoEditingController* self, std::string key)
{
    return self->operationBOOLForKey(key);
}
double videoEditorDouble(const KWVideoEditingController* self, std::string key)
{
    return self->operationDoubleForKey(key);
}
rt::Ref<NSArray> videoEditorArray(const KWVideoEditingController* self, std::string key)
{
    return self->operationArrayForKey(key);
}
rt::Ref<NSArray> videoEditorArrayURL(const KWVideoEditingController* self, std::string key)
{
    return self->operationArrayURLForKey(key);
}
void videoEditorChangeClipMenu(KWVideoEditingController* self, bool show)
{
    self->changeClipMenu(show);
}
void videoEditorChangeClipMenuAnimated(KWVideoEditingController* self, bool show, bool animated)
{
    self->changeClipMenu(show, animated);
}
void videoEditorChangeStickerMenu(KWVideoEditingController* self, bool show, bool animated)
{
    self->changeStickerMenu(show, animated);
}
void videoEditorChangeFilterMenu(KWVideoEditingController* self, bool show, bool animated)
{
    self->changeFilterMenu(show, animated);
}
} // namespace

RT_IMPLEMENT(KWVideoEditingController)
{
    KWVideoEditingControllerDelegate();
    KWEditToolbarDelegate();
    KWTextBarDelegate();
    KWAudioTrackBarDelegate();
    KWVideoClipToolbarDelegate();
    for (const char* protocol :
        { "KWEditToolbarDelegate", "KWStickerBarDelegate", "KWTextBarDelegate", "JRFilterBarDelegate",
            "JRFilterBarDataSource", "KWAudioTrackBarDelegate", "KWVideoClipToolbarDelegate",
            "KWPhotoEditDelegate", "UIGestureRecognizerDelegate", "KWVideoEditingPlayerDelegate" })
        cls.protocol(protocol);
    using C = KWVideoEditingController;
    cls.method<&C::initWithOrientation>("initWithOrientation:");
    cls.method<&C::asset>("asset");
    cls.method<&C::placeholderImage>("placeholderImage");
    cls.method<&videoEditorSetURL>("setVideoURL:placeholderImage:");
    cls.method<&videoEditorSetAsset>("setVideoAsset:placeholderImage:");
    cls.method<&C::setVideoEdit>("setVideoEdit:");
    cls.property<&C::operationType, &C::setOperationType>("operationType");
    cls.property<&C::defaultOperationType, &C::setDefaultOperationType>("defaultOperationType");
    cls.method<&C::initSelectedOperationType>("initSelectedOperationType");
    cls.property<&C::operationAttrs, &C::setOperationAttrs>("operationAttrs", rt::Ownership::Strong);
    cls.property<&C::delegate, &C::setDelegate>("delegate", rt::Ownership::Weak);
    cls.property<&C::minClippingDuration, &C::setMinClippingDuration>("minClippingDuration");
    cls.method<&C::isHideNaviBar>("isHideNaviBar");
    cls.method<&videoEditorSubType>("operationSubTypeForKey:");
    cls.method<&videoEditorBOOL>("operationBOOLForKey:");
    cls.method<&videoEditorDouble>("operationDoubleForKey:");
    cls.method<&videoEditorArray>("operationArrayForKey:");
    cls.method<&videoEditorArrayURL>("operationArrayURLForKey:");
    cls.method<&C::configEditingView>("configEditingView");
    cls.method<&C::configCustomNaviBar>("configCustomNaviBar");
    cls.method<&C::configBottomToolBar>("configBottomToolBar");
    cls.method<&C::configDefaultOperation>("configDefaultOperation");
    cls.method<&C::configUserGuide>("configUserGuide");
    cls.method<&C::finishButtonClick>("finishButtonClick");
    cls.method<&C::cancelButtonClick>("cancelButtonClick");
    cls.method<&C::singlePressed>("singlePressed");
    cls.method<&C::singlePressedWithAnimated>("singlePressedWithAnimated:");
    cls.method<&C::changedBarState>("changedBarState");
    cls.method<&C::changedBarStateWithAnimated>("changedBarStateWithAnimated:");
    cls.method<&videoEditorChangeClipMenu>("changeClipMenu:");
    cls.method<&videoEditorChangeClipMenuAnimated>("changeClipMenu:animated:");
    cls.method<&videoEditorChangeStickerMenu>("changeStickerMenu:animated:");
    cls.method<&videoEditorChangeFilterMenu>("changeFilterMenu:animated:");
    cls.method<&C::showTextBarController>("showTextBarController:");
    cls.method<&C::showAudioTrackBar>("showAudioTrackBar");
    cls.method<&C::kw_editToolbarMainDidSelectAtIndex>("kw_editToolbar:mainDidSelectAtIndex:");
    cls.method<&C::kw_editToolbarSubDidRevokeAtIndex>("kw_editToolbar:subDidRevokeAtIndex:");
    cls.method<&C::kw_editToolbarCanRevokeAtIndex>("kw_editToolbar:canRevokeAtIndex:");
    cls.method<&C::kw_editToolbarSubDidSelectAtIndex>("kw_editToolbar:subDidSelectAtIndex:");
    cls.method<&C::kw_editToolbarDrawColorDidChange>("kw_editToolbar:drawColorDidChange:");
    cls.method<&C::kw_editToolbarDrawBrushDidChange>("kw_editToolbar:drawBrushDidChange:");
    cls.method<&C::kw_editToolbarRateDidChange>("kw_editToolbar:rateDidChange:");
    cls.method<&C::kw_stickerBarDidSelectImage>("kw_stickerBar:didSelectImage:");
    cls.method<&C::kw_textBarControllerDidFinishText>("kw_textBarController:didFinishText:");
    cls.method<&C::kw_textBarControllerDidCancel>("kw_textBarControllerDidCancel:");
    cls.method<&C::kw_textBarControllerDidReachMaximumLimit>("kw_textBarControllerDidReachMaximumLimit:");
    cls.method<&C::kw_audioTrackBarDidFinishAudioUrls>("kw_audioTrackBar:didFinishAudioUrls:");
    cls.method<&C::kw_audioTrackBarDidCancel>("kw_audioTrackBarDidCancel:");
    cls.method<&C::kw_videoClipToolbarDidCancel>("kw_videoClipToolbarDidCancel:");
    cls.method<&C::kw_videoClipToolbarDidFinish>("kw_videoClipToolbarDidFinish:");
    cls.method<&C::jr_filterBarDidSelectImage>("jr_filterBar:didSelectImage:effectType:");
    cls.method<&C::jr_async_filterBarImageForEffectType>("jr_async_filterBarImageForEffectType:");
    cls.method<&C::jr_filterBarNameForEffectType>("jr_filterBarNameForEffectType:");
    cls.method<&C::kw_photoEditDrawBegan>("kw_photoEditDrawBegan");
    cls.method<&C::kw_photoEditDrawEnded>("kw_photoEditDrawEnded");
    cls.method<&C::kw_photoEditStickerMovingBegan>("kw_photoEditStickerMovingBegan");
    cls.method<&C::kw_photoEditStickerMovingEnded>("kw_photoEditStickerMovingEnded");
    cls.method<&C::kw_photoEditStickerDidSelectViewIsActive>("kw_photoEditStickerDidSelectViewIsActive:");
    cls.method<&C::kw_videoEditingViewFailedToPrepare>("kw_videoEditingViewFailedToPrepare:error:");
    cls.method<&C::gestureRecognizerShouldReceiveTouch>("gestureRecognizer:shouldReceiveTouch:");
}
