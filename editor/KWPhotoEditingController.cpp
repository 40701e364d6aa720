#include "editor/KWPhotoEditingController.h"

#include "editor/JZScaleSizeModel.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWFilterEffects.h"
#include "editor/KWMEDelayedCall.h"
#include "editor/KWMEEditorPanels.h"
#include "editor/KWMEImageOutput.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWSafeAreaMaskView.h"
#include "editor/KWStickerItem.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/KWTipsGuideView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "picker/JZQPImageManager.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAssertion.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITouch.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kSourceFile = "KWPhotoEditingController";
constexpr double kBarAnimationDuration = 0.25;
// The filter panel: its row's height above the bottom inset, and the widest preview picture in
// points of the screen.
constexpr double kFilterPanelHeight = 100;
constexpr double kFilterThumbnailWidth = 100;
constexpr double kClipToolbarHeight = 44;
constexpr double kBarsReshowDelay = 1.0;
// Four rows of 80-point stickers with 10 points around each; the bottom inset comes on top.
constexpr double kStickerBarHeight = 4 * 80 + 5 * 10;
constexpr double kSplashMosaicScale = 15;
constexpr double kSplashBlurRadius = 5;

// The keys whose values are sub-type numbers, arrays and BOOLs: a value of another type under one
// of them is a programming error of whoever filled the presets.
constexpr std::array<std::string_view, 6> kSubTypeKeys { KWPhotoEditDrawColorAttributeName,
    KWPhotoEditDrawBrushAttributeName, KWPhotoEditTextColorAttributeName, KWPhotoEditSplashAttributeName,
    KWPhotoEditFilterAttributeName, KWPhotoEditCropAspectRatioAttributeName };
constexpr std::array<std::string_view, 2> kArrayKeys { KWPhotoEditStickerContentsAttributeName,
    KWPhotoEditCropExtraAspectRatioAttributeName };
constexpr std::array<std::string_view, 2> kBOOLKeys { KWPhotoEditCropCanRotateAttributeName,
    KWPhotoEditCropCanAspectRatioAttributeName };

template <size_t N> bool isOneOf(const std::array<std::string_view, N>& keys, std::string_view key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

rt::Ref<UIColor> rgb255(double red, double green, double blue, double alpha)
{
    return UIColor::colorWithRed(red / 255, green / 255, blue / 255, alpha);
}

// Applies `change` over the bars' duration, or at once, then `completion`.
void barChange(bool animated, std::function<void()> change, std::function<void(bool)> completion)
{
    if (!animated) {
        change();
        if (completion)
            completion(true);
        return;
    }
    UIView::animateWithDuration(kBarAnimationDuration, std::move(change), std::move(completion));
}

// Fades `view` to `alpha` (over the bars' duration, or at once).
void fade(
    const rt::Ref<UIView>& view, double alpha, bool animated, std::function<void(bool)> completion = nullptr)
{
    if (view)
        barChange(
            animated, [view, alpha] { view->setAlpha(alpha); }, std::move(completion));
}

// The two pages the sticker panel shows unless the presets name others: the bundle's stickers and
// the user's photos. The page class belongs to the sticker library, found by name.
rt::Ref<NSArray> defaultStickerPages()
{
    rt::Class* cls = rt::Class::named("KWStickerContent");
    if (!cls)
        return rt::make<NSArray>();
    const std::pair<std::string_view, std::string_view> pages[] = {
        { "默认", "KWStickerContentDefaultSticker" },
        { "相册", "KWStickerContentAllAlbum" },
    };
    std::vector<rt::Id> made;
    for (const auto& [title, source] : pages) {
        if (auto page = rt::send<rt::Id>(cls, rt::sel("stickerContentWithTitle:contents:"), nsstr(title),
                NSArray::array({ nsstr(source) })))
            made.push_back(page);
    }
    return rt::make<NSArray>(std::move(made));
}

} // namespace

rt::Protocol* KWPhotoEditingControllerDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWPhotoEditingControllerDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_PhotoEditingControllerDidCancel:"), "v@:@", true, true });
        made->addMethod({ rt::sel("kw_PhotoEditingController:didFinishPhotoEdit:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_PhotoEditingController:didCancelPhotoEdit:"), "v@:@@", false, true });
        return made;
    }();
    return protocol;
}

rt::Ref<KWPhotoEditingController> KWPhotoEditingController::initWithOrientation(long orientation)
{
    KWBaseEditingController::initWithOrientation(orientation);
    m_operationType = KWPhotoEditOperationTypeAll;
    return rt::Ref<KWPhotoEditingController>(this);
}

KWPhotoEditingController::~KWPhotoEditingController()
{
    KWMECancelDelayedBlock(m_delayCancelBlock);
}

uint64_t KWPhotoEditingController::editToolbarTypeForOperationType(uint64_t operationType)
{
    uint64_t bits = operationType
        & (KWPhotoEditOperationTypeDraw | KWPhotoEditOperationTypeSticker | KWPhotoEditOperationTypeText
            | KWPhotoEditOperationTypeSplash);
    if (operationType & KWPhotoEditOperationTypeFilter)
        bits |= 128;
    if (operationType & KWPhotoEditOperationTypeCrop)
        bits |= 16;
    return bits;
}

void KWPhotoEditingController::setEditImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations)
{
    m_editImage = image ? KWMEDecodedImage(image) : nullptr;
    m_durations = durations;
    // Mosaic, blur and smear paint on one still picture.
    if (m_editImage && !m_editImage->images().empty())
        m_operationType &= ~uint64_t { KWPhotoEditOperationTypeSplash };
}

void KWPhotoEditingController::setPhotoEdit(const rt::Ref<KWPhotoEdit>& edit)
{
    if (!edit)
        return;
    setEditImage(edit->editImage(), edit->durations());
    m_editData = edit->editData();
}

void KWPhotoEditingController::setDefaultOperationType(uint64_t type)
{
    m_defaultOperationType = type;
    m_initSelectedOperationType = type;
}

int64_t KWPhotoEditingController::operationSubTypeForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return number->longLongValue();
    if (value && isOneOf(kSubTypeKeys, key))
        NSAssertionFailure(kSourceFile,
            "The type corresponding to this key " + std::string(key) + " is KWPhotoEditOperationSubType");
    return 0;
}

rt::Ref<NSArray> KWPhotoEditingController::operationArrayForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto array = rt::dynamicCast<NSArray>(value))
        return array;
    if (value && isOneOf(kArrayKeys, key))
        NSAssertionFailure(
            kSourceFile, "The type corresponding to this key " + std::string(key) + " is NSArray");
    return nullptr;
}

bool KWPhotoEditingController::operationBOOLForKey(std::string_view key) const
{
    rt::Id value = m_operationAttrs ? m_operationAttrs->objectForKey(key) : nullptr;
    if (auto number = rt::dynamicCast<NSNumber>(value))
        return number->boolValue();
    if (!value)
        return isOneOf(kBOOLKeys, key);
    if (isOneOf(kBOOLKeys, key))
        NSAssertionFailure(
            kSourceFile, "The type corresponding to this key " + std::string(key) + " is BOOL");
    return false;
}

long KWPhotoEditingController::presetDrawColorIndex() const
{
    int64_t value = operationSubTypeForKey(KWPhotoEditDrawColorAttributeName);
    return value >= 1 && value <= 14 ? static_cast<long>(value - 1) : 2;
}

KWPhotoEditingController::DrawBrushPreset KWPhotoEditingController::presetDrawBrush() const
{
    switch (operationSubTypeForKey(KWPhotoEditDrawBrushAttributeName)) {
    case 51:
        return { 1, 0 };
    case 52:
        return { 2, 0 };
    case 53:
        return { 3, 0 };
    case 54:
        return { 4, 0 };
    case 55:
        return { 4, 1 };
    case 56:
        return { 4, 2 };
    default:
        return { 0, 0 };
    }
}

long KWPhotoEditingController::presetTextColorIndex() const
{
    int64_t value = operationSubTypeForKey(KWPhotoEditTextColorAttributeName);
    return value >= 101 && value <= 113 ? static_cast<long>(value - 100) : 0;
}

long KWPhotoEditingController::presetSplashIndex() const
{
    int64_t value = operationSubTypeForKey(KWPhotoEditSplashAttributeName);
    return value >= 300 && value <= 302 ? static_cast<long>(value - 300) : 0;
}

long KWPhotoEditingController::presetFilterType() const
{
    int64_t value = operationSubTypeForKey(KWPhotoEditFilterAttributeName);
    return value >= 400 && value <= 411 ? static_cast<long>(value - 399) : -1;
}

uint64_t KWPhotoEditingController::presetCropAspectRatioIndex(bool hasExtraRatios) const
{
    int64_t value = operationSubTypeForKey(KWPhotoEditCropAspectRatioAttributeName);
    if (hasExtraRatios || value < 500 || value > 507)
        return 0;
    return static_cast<uint64_t>(value - 499);
}

// MARK: View

void KWPhotoEditingController::viewDidLoad()
{
    KWBaseEditingController::viewDidLoad();
    cleanKWPhotoEditSubViews();
    configScrollView();
    configCustomNaviBar();
    configBottomToolBar();
    configDefaultOperation();
    if (isCropMode())
        configCropMode();
}

void KWPhotoEditingController::viewDidLayoutSubviews()
{
    KWBaseEditingController::viewDidLayoutSubviews();
    configUserGuide();
}

void KWPhotoEditingController::cleanKWPhotoEditSubViews()
{
    if (m_editingView)
        UIViewKWEditingProtocol::setEditDelegate(m_editingView.get(), nullptr);
    m_editingView = nullptr;
    m_naviBar = nullptr;
    m_toolBar = nullptr;
    m_clippingToolBar = nullptr;
    m_safeAreaMaskView = nullptr;
    auto root = view();
    if (m_singleTapRecognizer)
        root->removeGestureRecognizer(m_singleTapRecognizer);
    m_singleTapRecognizer = nullptr;
    auto subviews = root->subviews();
    for (auto& subview : subviews)
        subview->removeFromSuperview();
}

void KWPhotoEditingController::configScrollView()
{
    auto root = view();
    rt::Ref<KWPhotoEditingController> self(this);
    auto canvas = rt::make<KWEditingView>(root->bounds());
    canvas->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    UIViewKWEditingProtocol::setEditDelegate(canvas.get(), self);
    canvas->setClippingDelegate(self);
    // The canvas and its clipping view decide crop-only behaviour from this controller's options.
    canvas->setOption(m_option);
    canvas->setFixedAspectRatio(!operationBOOLForKey(KWPhotoEditCropCanAspectRatioAttributeName));
    canvas->setExtraAspectRatioList(operationArrayForKey(KWPhotoEditCropExtraAspectRatioAttributeName));
    m_editingView = canvas;

    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(self, rt::sel("singlePressed"));
    tap->setDelegate(self);
    root->addGestureRecognizer(tap);
    m_singleTapRecognizer = tap;
    root->setExclusiveTouch(true);
    root->addSubview(canvas);

    canvas->setImage(m_editImage, m_durations);
    if (m_editData) {
        canvas->setPhotoEditData(m_editData);
        m_editData = nullptr;
        return;
    }
    if (m_operationType & KWPhotoEditOperationTypeFilter) {
        long filter = presetFilterType();
        if (filter >= 0)
            UIViewKWEditingProtocol::changeFilterType(canvas.get(), filter);
    }
    if (m_operationType & KWPhotoEditOperationTypeCrop) {
        auto extra = canvas->extraAspectRatioList();
        canvas->setDefaultAspectRatioIndex(presetCropAspectRatioIndex(extra && extra->count() > 0));
    }
}

void KWPhotoEditingController::configCustomNaviBar()
{
    auto root = view();
    rt::Ref<KWPhotoEditingController> self(this);
    const double width = root->bounds().size.width;
    const double height = m_naviHeight;
    auto bar = rt::make<UIView>(CGRect { { 0, 0 }, { width, height } });
    bar->setBackgroundColor(rgb255(34, 34, 34, 0.9));

    std::string cancelTitle = KWMEEditorPanels::text("_KWME_cancelButtonTitle");
    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(16);
    double titleWidth = cg::measureText(cancelTitle, style).width;
    auto cancel = UIButton::buttonWithType(UIButtonTypeCustom);
    cancel->setFrame({ { 20, height / 2 - 17 }, { titleWidth + 30, 40 } });
    cancel->setTitle(cancelTitle, UIControlStateNormal);
    cancel->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cancel->setBackgroundColor(UIColor::clearColor());
    cancel->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    cancel->titleLabel()->setTextAlignment(NSTextAlignmentLeft);
    cancel->addTarget(self, rt::sel("cancelButtonClick"), UIControlEventTouchUpInside);
    bar->addSubview(cancel);

    auto done = UIButton::buttonWithType(UIButtonTypeCustom);
    done->setFrame({ { width - 72, height / 2 - 17 }, { 60, 34 } });
    done->setTitle(KWMEEditorPanels::text("_KWME_oKButtonTitle"), UIControlStateNormal);
    done->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    done->titleLabel()->setFont(UIFont::boldSystemFontOfSize(16));
    done->layer()->setCornerRadius(5);
    done->setBackgroundColor(rgb255(3, 184, 89, 1));
    done->addTarget(self, rt::sel("finishButtonClick"), UIControlEventTouchUpInside);
    bar->addSubview(done);

    root->addSubview(bar);
    // The crop-only editor has no way out but its crop bar.
    bar->setHidden(isCropMode());
    m_naviBar = bar;
}

void KWPhotoEditingController::configBottomToolBar()
{
    auto root = view();
    rt::Ref<KWPhotoEditingController> self(this);
    auto bar = rt::make<KWEditToolbar>(editToolbarTypeForOperationType(m_operationType));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    bar->setDelegate(self);
    m_toolBar = bar;
    const uint64_t tools = bar->type();
    if (tools & KWEditToolbarTypeSplash) {
        for (unsigned long kind = 0; kind < 3; ++kind)
            loadSplashPatternIfNeeded(kind);
    }
    if (tools & KWEditToolbarTypeDraw) {
        bar->setDrawSliderColorAtIndex(static_cast<unsigned long>(presetDrawColorIndex()));
        DrawBrushPreset brush = presetDrawBrush();
        bar->setDrawBrushAtIndex(
            static_cast<unsigned long>(brush.brushIndex), static_cast<unsigned long>(brush.subIndex));
    }
    if (tools & KWEditToolbarTypeSplash)
        bar->setSplashIndex(static_cast<unsigned long>(presetSplashIndex()));
    root->addSubview(bar);
}

CGSize KWPhotoEditingController::splashCanvasSize() const
{
    if (!m_editImage || !m_editingView)
        return CGSizeZero;
    return AVMakeRectWithAspectRatioInsideRect(m_editImage->size(), m_editingView->bounds()).size;
}

bool KWPhotoEditingController::loadSplashPatternIfNeeded(unsigned long kind)
{
    if (kind >= m_splashLoading.size() || m_splashLoading[kind] || !m_editImage)
        return false;
    const bool ready = kind == 0 ? KWMosaicBrush::mosaicBrushCache()
        : kind == 1              ? KWBlurryBrush::blurryBrushCache()
                                 : KWSmearBrush::smearBrushCache();
    if (ready)
        return false;
    m_splashLoading[kind] = true;
    if (m_toolBar)
        m_toolBar->setSplashWait(true, kind);
    rt::Weak<KWPhotoEditingController> weakSelf { rt::Ref<KWPhotoEditingController>(this) };
    rt::Weak<KWEditToolbar> weakBar { m_toolBar };
    auto done = [weakSelf, weakBar, kind](bool) {
        if (auto bar = weakBar.lock())
            bar->setSplashWait(false, kind);
        if (auto self = weakSelf.lock())
            self->m_splashLoading[kind] = false;
    };
    const CGSize size = splashCanvasSize();
    if (kind == 0)
        KWMosaicBrush::loadBrushImage(m_editImage, kSplashMosaicScale, size, true, done);
    else if (kind == 1)
        KWBlurryBrush::loadBrushImage(m_editImage, kSplashBlurRadius, size, true, done);
    else
        KWSmearBrush::loadBrushImage(m_editImage, size, true, done);
    return true;
}

void KWPhotoEditingController::configDefaultOperation()
{
    if (m_initSelectedOperationType == 0)
        return;
    auto wanted = [this](uint64_t bit) {
        bool want = (m_operationType & bit) && (m_initSelectedOperationType & bit);
        m_initSelectedOperationType &= ~bit;
        return want;
    };
    if (wanted(KWPhotoEditOperationTypeCrop)) {
        if (m_toolBar)
            m_toolBar->selectMainMenuIndex(KWEditToolbarTypeCrop);
        return;
    }
    for (uint64_t bit : { KWPhotoEditOperationTypeDraw, KWPhotoEditOperationTypeSticker,
             KWPhotoEditOperationTypeText, KWPhotoEditOperationTypeSplash, KWPhotoEditOperationTypeFilter }) {
        if (wanted(bit)) {
            if (m_toolBar)
                m_toolBar->selectMainMenuIndex(
                    static_cast<unsigned long>(editToolbarTypeForOperationType(bit)));
            break;
        }
    }
    m_initSelectedOperationType = 0;
}

void KWPhotoEditingController::configCropMode()
{
    auto canvas = m_editingView;
    canvas->setController(rt::Ref<KWPhotoEditingController>(this));
    auto model = rt::make<JZScaleSizeModel>();
    const int32_t width = m_option->cropWidth();
    const int32_t height = m_option->cropHeight();
    model->setJz_aspectWidth(JZScaleSizeModel::aspectWidth(width, height));
    model->setJz_aspectHeight(JZScaleSizeModel::aspectHeight(width, height));
    model->setJz_aspectDelimiter(NSString::string(":"));
    model->setJz_autoAspectRatio(false);
    canvas->setExtraAspectRatioList(NSArray::array({ model }));
    canvas->setAspectRatioIndex(1);
    canvas->setFixedAspectRatio(true);
    if (m_toolBar)
        m_toolBar->setHidden(true);
    changeClipMenu(true);
    canvas->setClipping(true, true);
}

void KWPhotoEditingController::configUserGuide()
{
    if ((m_defaultOperationType & KWPhotoEditOperationTypeCrop) && m_editingView
        && m_editingView->isClipping())
        return;
    KWMEEditorPanels::offerToolBarScrollTip(*this, m_toolBar);
}

rt::Ref<KWClipToolbar> KWPhotoEditingController::edit_clipping_toolBar()
{
    auto root = view();
    if (!m_clippingToolBar) {
        auto navigation = navigationController();
        UIEdgeInsets insets = navigation ? navigation->view()->safeAreaInsets() : UIEdgeInsets {};
        const double bottom = insets.bottom;
        CGRect bounds = root->bounds();
        rt::Ref<KWPhotoEditingController> self(this);
        auto bar = rt::make<KWClipToolbar>(CGRect { { 0, bounds.size.height - (bottom + kClipToolbarHeight) },
            { bounds.size.width, bottom + kClipToolbarHeight } });
        bar->setAlpha(0);
        bar->setDelegate(self);
        bar->setDataSource(self);
        bar->setOption(m_option);
        m_clippingToolBar = bar;
        if (insets.top != 0 || insets.left != 0 || insets.bottom != 0 || insets.right != 0) {
            auto mask = rt::make<KWSafeAreaMaskView>(bounds);
            if (m_editingView)
                mask->setMaskRect(m_editingView->frame());
            mask->setUserInteractionEnabled(false);
            if (m_editingView && m_editingView->superview() == root)
                root->insertSubviewBelowSubview(mask, m_editingView);
            else
                root->insertSubviewAtIndex(mask, 0);
            m_safeAreaMaskView = mask;
        }
    }
    m_clippingToolBar->setEnableReset(false);
    m_clippingToolBar->setSelectAspectRatio(m_editingView && m_editingView->aspectRatioIndex() != 0);
    return m_clippingToolBar;
}

// MARK: Bars and menus

void KWPhotoEditingController::singlePressedWithAnimated(bool animated)
{
    if (m_editingView
        && (UIViewKWEditingProtocol::isDrawing(m_editingView.get())
            || UIViewKWEditingProtocol::isSplashing(m_editingView.get())))
        return;
    m_isHideNaviBar = !m_isHideNaviBar;
    changedBarStateWithAnimated(animated);
}

void KWPhotoEditingController::changedBarStateWithAnimated(bool animated)
{
    KWMECancelDelayedBlock(m_delayCancelBlock);
    m_delayCancelBlock = nullptr;
    changeStickerMenu(false, animated);
    changeFilterMenu(false, animated);
    setBarsAlpha(m_isHideNaviBar ? 0 : 1, animated);
}

void KWPhotoEditingController::slidePanel(rt::Ref<UIView> KWPhotoEditingController::*panel,
    bool KWPhotoEditingController::*shown, bool show, bool animated,
    std::function<void(const rt::Ref<UIView>&)> onGone)
{
    auto root = view();
    auto bar = this->*panel;
    if (!root || !bar || (!show && !bar->superview()))
        return;
    this->*shown = show;
    if (show)
        root->addSubview(bar);
    const double rootHeight = root->bounds().size.height;
    CGRect frame = bar->frame();
    frame.origin.y = show ? rootHeight - frame.size.height : rootHeight;
    std::function<void(bool)> drop;
    if (!show) {
        drop = [self = rt::Ref<KWPhotoEditingController>(this), panel, shown, bar,
                   onGone = std::move(onGone)](bool) {
            KWPhotoEditingController& owner = *self;
            // Shown again before the slide ended: it stays.
            if (owner.*shown || owner.*panel != bar)
                return;
            if (onGone)
                onGone(bar);
            bar->removeFromSuperview();
            owner.*panel = nullptr;
        };
    }
    barChange(
        animated, [bar, frame] { bar->setFrame(frame); }, std::move(drop));
}

void KWPhotoEditingController::changeStickerMenu(bool show, bool animated)
{
    if (show && !edit_sticker_toolBar())
        return;
    // The next panel starts from the pages and loading states this one reached.
    slidePanel(&KWPhotoEditingController::m_stickerBar, &KWPhotoEditingController::m_stickerBarShown, show,
        animated, [this](const rt::Ref<UIView>& bar) {
            m_stickerBarCacheResource = rt::send<rt::Id>(bar, rt::sel("cacheResources"));
        });
}

rt::Ref<UIView> KWPhotoEditingController::edit_sticker_toolBar()
{
    if (m_stickerBar)
        return m_stickerBar;
    auto root = view();
    // The sticker library sits above this editor: its bar is found by name.
    rt::Class* cls = rt::Class::named("KWStickerBar");
    if (!root || !cls) {
        NSLog("The sticker bar is not available");
        return nullptr;
    }
    const CGSize size = root->bounds().size;
    const CGRect frame { { 0, size.height },
        { size.width, kStickerBarHeight + root->safeAreaInsets().bottom } };
    rt::Ref<UIView> bar;
    if (m_stickerBarCacheResource) {
        bar = rt::send<rt::Ref<UIView>>(
            cls->alloc(), rt::sel("initWithFrame:cacheResources:"), frame, m_stickerBarCacheResource);
    } else {
        auto pages = operationArrayForKey(KWPhotoEditStickerContentsAttributeName);
        if (!pages)
            pages = defaultStickerPages();
        bar = rt::send<rt::Ref<UIView>>(cls->alloc(), rt::sel("initWithFrame:resources:"), frame, pages);
    }
    if (!bar)
        return nullptr;
    rt::send<void>(bar, rt::sel("setDelegate:"), rt::Id(this));
    m_stickerBar = bar;
    return bar;
}

void KWPhotoEditingController::kw_stickerBarDidSelectImage(const rt::Id&, const rt::Ref<UIImage>& image)
{
    if (!image || !m_editingView)
        return;
    auto item = rt::make<KWStickerItem>();
    item->setImage(image);
    UIViewKWEditingProtocol::createSticker(m_editingView.get(), rt::Id(item));
    singlePressed();
}

rt::Ref<UIView> KWPhotoEditingController::edit_filter_toolBar()
{
    if (m_filterToolBar)
        return m_filterToolBar;
    rt::Class* cls = rt::Class::named("JRFilterBar");
    if (!cls) {
        NSLogf("The filter panel is not available");
        return nullptr;
    }
    auto root = view();
    // The previews' picture, made here on main before the panel's queue asks for any preview.
    if (!m_filterSmallImage && m_editImage) {
        const double widest = kFilterThumbnailWidth * UIScreen::mainScreen()->scale();
        CGSize size = m_editImage->size();
        double pixelsWide = size.width * m_editImage->scale();
        if (pixelsWide > widest && size.width > 0) {
            double scale = UIScreen::mainScreen()->scale();
            m_filterSmallImage = m_editImage->imageScaledToSize(
                { widest / scale, size.height * (widest / scale) / size.width }, scale);
        }
        if (!m_filterSmallImage)
            m_filterSmallImage = m_editImage;
    }
    const CGRect bounds = root->bounds();
    const double height = kFilterPanelHeight + root->safeAreaInsets().bottom;
    auto types = NSMutableArray::array();
    for (long type = 0; type <= kKWFilterLastEffectType; ++type)
        types->addObject(NSNumber::numberWithLongLong(type));
    const long current = m_editingView ? UIViewKWEditingProtocol::getFilterType(m_editingView.get()) : 0;
    auto bar = rt::dynamicCast<UIView>(
        rt::send<rt::Id>(cls->alloc(), rt::sel("initWithFrame:defalutEffectType:dataSource:"),
            CGRect { { 0, bounds.size.height }, { bounds.size.width, height } }, current,
            rt::Ref<NSArray>(types)));
    if (!bar)
        return nullptr;
    bar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85));
    rt::send<void>(bar, rt::sel("setDefaultColor:"), cancelButtonTitleColorNormal());
    rt::send<void>(bar, rt::sel("setSelectColor:"), oKButtonTitleColorNormal());
    rt::Id self(rt::Ref<KWPhotoEditingController>(this));
    rt::send<void>(bar, rt::sel("setDelegate:"), self);
    rt::send<void>(bar, rt::sel("setDataSource:"), self);
    m_filterToolBar = bar;
    return bar;
}

void KWPhotoEditingController::changeFilterMenu(bool show, bool animated)
{
    if (show && !edit_filter_toolBar())
        return;
    slidePanel(&KWPhotoEditingController::m_filterToolBar, &KWPhotoEditingController::m_filterBarShown, show,
        animated);
}

void KWPhotoEditingController::jr_filterBarDidSelectImage(
    const rt::Id&, const rt::Ref<UIImage>&, long effectType)
{
    if (m_editingView)
        UIViewKWEditingProtocol::changeFilterType(m_editingView.get(), effectType);
}

rt::Ref<UIImage> KWPhotoEditingController::jr_async_filterBarImageForEffectType(long effectType)
{
    return KWFilterImageForType(m_filterSmallImage, effectType);
}

rt::Ref<NSString> KWPhotoEditingController::jr_filterBarNameForEffectType(long effectType)
{
    std::string_view name = KWFilterNameForType(effectType);
    if (name.empty())
        return NSString::string("");
    return NSString::string(KWMEEditorPanels::text("_KWME_filter_" + std::string(name)));
}

void KWPhotoEditingController::scheduleBarsReshow()
{
    KWMECancelDelayedBlock(m_delayCancelBlock);
    rt::Weak<KWPhotoEditingController> weakSelf { rt::Ref<KWPhotoEditingController>(this) };
    m_delayCancelBlock = KWMEDispatchAfterCancellable(
        [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_isHideNaviBar = false;
            self->changedBarState();
        },
        kBarsReshowDelay);
}

// MARK: The edit delegate of the canvas

void KWPhotoEditingController::kw_photoEditDrawBegan()
{
    m_isHideNaviBar = true;
    changedBarState();
}

void KWPhotoEditingController::kw_photoEditDrawEnded()
{
    if (m_toolBar && m_editingView && UIViewKWEditingProtocol::drawCanUndo(m_editingView.get()))
        m_toolBar->setRevokeAtIndex(KWEditToolbarTypeDraw);
    scheduleBarsReshow();
}

void KWPhotoEditingController::kw_photoEditSplashBegan()
{
    m_isHideNaviBar = true;
    changedBarState();
}

void KWPhotoEditingController::kw_photoEditSplashEnded()
{
    if (m_toolBar && m_editingView && UIViewKWEditingProtocol::splashCanUndo(m_editingView.get()))
        m_toolBar->setRevokeAtIndex(KWEditToolbarTypeSplash);
    scheduleBarsReshow();
}

void KWPhotoEditingController::kw_photoEditStickerMovingBegan()
{
    m_isHideNaviBar = true;
    changedBarState();
}

void KWPhotoEditingController::kw_photoEditStickerMovingEnded()
{
    m_isHideNaviBar = false;
    changedBarStateWithAnimated(false);
}

void KWPhotoEditingController::kw_photoEditStickerDidSelectViewIsActive(bool active)
{
    m_isHideNaviBar = false;
    changedBarState();
    if (!active)
        return;
    if (auto text = KWMEEditorPanels::takeSelectedText(m_editingView.get()))
        showTextBarController(text);
}

// MARK: The bottom tool bar

void KWPhotoEditingController::kw_editToolbarMainDidSelectAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long tool)
{
    auto canvas = m_editingView;
    if (!canvas)
        return;
    UIView* surface = canvas.get();
    UIViewKWEditingProtocol::stickerDeactivated(surface);
    switch (tool) {
    case KWEditToolbarTypeDraw:
        UIViewKWEditingProtocol::setSplashEnable(surface, false);
        UIViewKWEditingProtocol::setDrawEnable(surface, !UIViewKWEditingProtocol::drawEnable(surface));
        break;
    case KWEditToolbarTypeSticker:
        singlePressed();
        changeStickerMenu(true, true);
        break;
    case KWEditToolbarTypeText:
        showTextBarController(nullptr);
        break;
    case KWEditToolbarTypeSplash:
        UIViewKWEditingProtocol::setDrawEnable(surface, false);
        UIViewKWEditingProtocol::setSplashEnable(surface, !UIViewKWEditingProtocol::splashEnable(surface));
        // A pattern freed since (a memory warning, another editor) is loaded again rather than
        // painting nothing.
        if (UIViewKWEditingProtocol::splashEnable(surface))
            loadSplashPatternIfNeeded(UIViewKWEditingProtocol::splashStateType(surface));
        break;
    case KWEditToolbarTypeCrop:
        canvas->setClipping(true, true);
        changeClipMenu(true);
        break;
    case KWEditToolbarTypeFilter:
        singlePressed();
        changeFilterMenu(true, true);
        break;
    default:
        break;
    }
}

void KWPhotoEditingController::kw_editToolbarSubDidRevokeAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long tool)
{
    if (!m_editingView)
        return;
    if (tool == KWEditToolbarTypeDraw)
        UIViewKWEditingProtocol::drawUndo(m_editingView.get());
    else if (tool == KWEditToolbarTypeSplash)
        UIViewKWEditingProtocol::splashUndo(m_editingView.get());
}

void KWPhotoEditingController::kw_editToolbarSubDidSelectAtIndex(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<NSIndexPath>& path)
{
    if (!m_editingView || !path || path->length() < 2
        || path->section() != static_cast<long>(KWEditToolbarTypeSplash))
        return;
    if (path->row() < 0)
        return;
    const auto kind = static_cast<unsigned long>(path->row());
    UIViewKWEditingProtocol::setSplashStateType(m_editingView.get(), kind);
    loadSplashPatternIfNeeded(kind);
}

bool KWPhotoEditingController::kw_editToolbarCanRevokeAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long tool)
{
    if (!m_editingView)
        return false;
    if (tool == KWEditToolbarTypeDraw)
        return UIViewKWEditingProtocol::drawCanUndo(m_editingView.get());
    if (tool == KWEditToolbarTypeSplash)
        return UIViewKWEditingProtocol::splashCanUndo(m_editingView.get());
    return false;
}

void KWPhotoEditingController::kw_editToolbarDrawColorDidChange(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<UIColor>& color)
{
    if (m_editingView)
        UIViewKWEditingProtocol::setDrawColor(m_editingView.get(), color);
}

void KWPhotoEditingController::kw_editToolbarDrawBrushDidChange(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<KWBrush>& brush)
{
    if (m_editingView)
        UIViewKWEditingProtocol::setDrawBrush(m_editingView.get(), rt::Id(brush));
}

// MARK: The text bar

void KWPhotoEditingController::showTextBarController(const rt::Ref<KWText>& text)
{
    rt::Weak<KWPhotoEditingController> weakSelf { rt::Ref<KWPhotoEditingController>(this) };
    KWMEEditorPanels::showTextBar(
        *this, m_naviBar, text, kTextBarTag, static_cast<unsigned long>(presetTextColorIndex()), [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_isHideNaviBar = true;
            self->changedBarState();
        });
}

void KWPhotoEditingController::kw_textBarControllerDidFinishText(
    const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text)
{
    KWMEEditorPanels::applyFinishedText(m_editingView.get(), bar, text);
    kw_textBarControllerDidCancel(bar);
}

void KWPhotoEditingController::kw_textBarControllerDidCancel(const rt::Ref<KWTextBar>& bar)
{
    m_isHideNaviBar = false;
    changedBarState();
    KWMEEditorPanels::dismissTextBar(m_editingView.get(), bar, view()->bounds().size.height);
}

void KWPhotoEditingController::kw_textBarControllerDidReachMaximumLimit(const rt::Ref<KWTextBar>&)
{
    showInfoMessage(NSString::string(KWMEEditorPanels::text("_KWME_reachMaximumLimitTitle")));
}

void KWPhotoEditingController::setBarsAlpha(double alpha, bool animated)
{
    fade(m_naviBar, alpha, animated);
    fade(m_toolBar, alpha, animated);
}

void KWPhotoEditingController::changeClipMenu(bool show, bool animated)
{
    auto canvas = m_editingView;
    if (show) {
        if (canvas)
            UIViewKWEditingProtocol::photoEditEnable(canvas.get(), false);
        auto bar = edit_clipping_toolBar();
        view()->addSubview(bar);
        fade(bar, 1, animated);
        if (m_safeAreaMaskView)
            m_safeAreaMaskView->setShowMaskLayer(true);
        if (m_singleTapRecognizer)
            m_singleTapRecognizer->setEnabled(false);
    } else {
        auto bar = m_clippingToolBar;
        if (!bar || !bar->superview())
            return;
        if (canvas)
            UIViewKWEditingProtocol::photoEditEnable(canvas.get(), true);
        if (m_singleTapRecognizer)
            m_singleTapRecognizer->setEnabled(true);
        if (m_safeAreaMaskView)
            m_safeAreaMaskView->setShowMaskLayer(false);
        fade(bar, 0, animated, [bar](bool) {
            // Shown again in the meantime: it stays.
            if (bar->alpha() < 0.01)
                bar->removeFromSuperview();
        });
    }
    singlePressedWithAnimated(animated);
}

// MARK: Cropping callbacks of the canvas

void KWPhotoEditingController::kw_EditingViewWillBeginEditing(const rt::Ref<KWEditingView>&)
{
    fade(edit_clipping_toolBar(), 0, true);
    if (m_safeAreaMaskView)
        m_safeAreaMaskView->setShowMaskLayer(false);
}

void KWPhotoEditingController::kw_EditingViewDidEndEditing(const rt::Ref<KWEditingView>&)
{
    auto bar = edit_clipping_toolBar();
    fade(bar, 1, true);
    if (m_safeAreaMaskView)
        m_safeAreaMaskView->setShowMaskLayer(true);
    bar->setEnableReset(m_editingView && m_editingView->canReset());
}

void KWPhotoEditingController::kw_EditingViewDidAppearClip(const rt::Ref<KWEditingView>&)
{
    if (m_clippingToolBar)
        m_clippingToolBar->setEnableReset(m_editingView && m_editingView->canReset());
}

bool KWPhotoEditingController::gestureRecognizerShouldReceiveTouch(const rt::Id&, const rt::Id& touch) const
{
    return KWMEEditorPanels::touchIsInside(touch, m_editingView.get());
}

// MARK: Finishing and cancelling

void KWPhotoEditingController::finishButtonClick()
{
    auto canvas = m_editingView;
    showProgressHUD();
    if (canvas)
        UIViewKWEditingProtocol::stickerDeactivated(canvas.get());
    rt::Ref<NSDictionary> data = canvas ? canvas->photoEditData() : nullptr;

    rt::Weak<KWPhotoEditingController> weakSelf { rt::Ref<KWPhotoEditingController>(this) };
    // The background step reads only these, so the controller is never touched (nor let go of)
    // off the main thread.
    auto deliver = [weakSelf, editImage = m_editImage, durations = m_durations, data](
                       const rt::Ref<UIImage>& rendered) {
        dsp::Queue::global().async([weakSelf, editImage, durations, data, rendered] {
            rt::Ref<KWPhotoEdit> result;
            if (data)
                result = rt::make<KWPhotoEdit>()->initWithEditImageDurations(
                    editImage, rendered ? KWMEDecodedImage(rendered) : nullptr, durations, data);
            dsp::Queue::main().async([weakSelf, result] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                auto delegate = self->delegate();
                auto finish = rt::sel("kw_PhotoEditingController:didFinishPhotoEdit:");
                if (delegate && rt::respondsTo(delegate, finish))
                    rt::send<void>(delegate, finish, rt::Id(self), rt::Id(result));
                self->hideProgressHUD();
            });
        });
    };
    if (data && canvas)
        canvas->createEditImage([deliver](const rt::Ref<UIImage>& image) { deliver(image); });
    else
        deliver(nullptr);
}

void KWPhotoEditingController::cancelButtonClick()
{
    KWMEEditorPanels::tellCancel(delegate(), rt::Id(rt::Ref<KWPhotoEditingController>(this)),
        "kw_PhotoEditingControllerDidCancel:", "kw_PhotoEditingController:didCancelPhotoEdit:");
}

bool KWPhotoEditingController::isCropOnlyDefault() const
{
    return m_initSelectedOperationType == 0 && m_operationType == KWPhotoEditOperationTypeCrop
        && m_defaultOperationType == KWPhotoEditOperationTypeCrop;
}

void KWPhotoEditingController::afterCropToolEnded()
{
    changeClipMenu(false);
    if (m_clippingToolBar)
        m_clippingToolBar->setSelectAspectRatio(m_editingView && m_editingView->aspectRatioIndex() != 0);
    configDefaultOperation();
    configUserGuide();
}

void KWPhotoEditingController::kw_clipToolbarDidCancel(const rt::Ref<KWClipToolbar>&)
{
    rt::Ref<KWPhotoEditingController> self(this);
    if (isCropMode()) {
        // The callback's owner takes the editor away; the callback stays for a later Cancel.
        if (auto callback = JZQPImageManager::manager()->cropCancelCallback())
            callback->call<void>(rt::Id(self));
        return;
    }
    if (isCropOnlyDefault()) {
        cancelButtonClick();
        return;
    }
    if (m_editingView)
        m_editingView->cancelClipping(true);
    afterCropToolEnded();
}

void KWPhotoEditingController::kw_clipToolbarDidFinish(const rt::Ref<KWClipToolbar>&)
{
    if (isCropMode()) {
        finishCrop();
        return;
    }
    if (isCropOnlyDefault()) {
        if (m_editingView)
            m_editingView->setClipping(false, false);
        finishButtonClick();
        return;
    }
    if (m_editingView)
        m_editingView->setClipping(false, true);
    afterCropToolEnded();
}

void KWPhotoEditingController::finishCrop()
{
    auto canvas = m_editingView;
    rt::Ref<NSDictionary> data = canvas ? canvas->photoEditData() : nullptr;
    if (!data) {
        // Nothing to render: reported at once, on the main thread.
        if (auto fail = JZQPImageManager::manager()->takeCropFailCallback())
            fail->call<void>(JZQPCropError());
        return;
    }
    // The crop's result goes to the manager's callbacks; the controller isn't needed past here.
    canvas->createEditImageReportingFailure(
        [editImage = m_editImage, durations = m_durations, data](const rt::Ref<UIImage>& image, bool failed) {
            dsp::Queue::global().async([editImage, durations, data, image, failed] {
                rt::Ref<UIImage> preview;
                if (!failed && image) {
                    auto result = rt::make<KWPhotoEdit>()->initWithEditImageDurations(
                        editImage, KWMEDecodedImage(image), durations, data);
                    preview = result ? result->editPreviewImage() : nullptr;
                }
                auto manager = JZQPImageManager::manager();
                if (preview) {
                    if (auto success = manager->takeCropSuccessCallback())
                        success->call<void>(preview);
                } else if (auto fail = manager->takeCropFailCallback()) {
                    fail->call<void>(JZQPCropError());
                }
            });
        });
}

void KWPhotoEditingController::kw_clipToolbarDidReset(const rt::Ref<KWClipToolbar>&)
{
    auto canvas = m_editingView;
    if (!canvas)
        return;
    // The manager's image belongs to the latest crop-only editor; a full editor must not put some
    // earlier crop's photo on its canvas.
    rt::Ref<UIImage> original = isCropMode() ? JZQPImageManager::manager()->originalEditImage() : nullptr;
    if (original) {
        canvas->setImage(original, nullptr);
        canvas->setClipping(false);
    }
    canvas->reset();
    auto bar = edit_clipping_toolBar();
    bar->setEnableReset(canvas->canReset());
    bar->setSelectAspectRatio(false);
    if (original)
        canvas->setClipping(true, true);
}

void KWPhotoEditingController::kw_clipToolbarDidRotate(const rt::Ref<KWClipToolbar>&)
{
    auto canvas = m_editingView;
    if (!canvas)
        return;
    // The canvas ignores a turn while its last reset or turn still runs.
    canvas->rotate();
    if (m_clippingToolBar)
        m_clippingToolBar->setEnableReset(canvas->canReset());
}

void KWPhotoEditingController::kw_clipToolbarDidAspectRatio(const rt::Ref<KWClipToolbar>& bar)
{
    auto canvas = m_editingView;
    if (!bar || !canvas)
        return;
    if (bar->selectAspectRatio()) {
        bar->setSelectAspectRatio(false);
        canvas->setAspectRatioIndex(0);
        return;
    }
    const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    // A popover needs its anchor: without the bar on screen there is nothing to point at.
    if (pad && !bar->window())
        return;
    rt::Weak<KWClipToolbar> weakBar { bar };
    rt::Weak<KWEditingView> weakCanvas { canvas };
    auto choose = [weakBar, weakCanvas](bool selected, uint64_t index) {
        if (auto chosenBar = weakBar.lock())
            chosenBar->setSelectAspectRatio(selected);
        if (auto chosenCanvas = weakCanvas.lock())
            chosenCanvas->setAspectRatioIndex(index);
    };
    auto sheet = UIAlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::action(KWMEEditorPanels::text("_KWME_cancelButtonTitle"),
        UIAlertActionStyleCancel, [choose](UIAlertAction*) { choose(false, 0); }));
    auto descriptions = canvas->aspectRatioDescs();
    const size_t count = descriptions ? descriptions->count() : 0;
    for (size_t i = 0; i < count; ++i) {
        auto description = rt::dynamicCast<NSString>(descriptions->objectAtIndex(i));
        std::string key = description ? description->utf8() : std::string();
        auto title = NSBundleKWME::KWME_localizedStringForKey(key, key);
        sheet->addAction(UIAlertAction::action(title ? title->utf8() : key, UIAlertActionStyleDefault,
            [choose, i](UIAlertAction*) { choose(true, i + 1); }));
    }
    if (pad) {
        sheet->setModalPresentationStyle(UIModalPresentationStyle::Popover);
        auto popover = sheet->popoverPresentationController();
        popover->setSourceView(bar);
        popover->setSourceRect(bar->clickViewRect());
    }
    presentViewController(sheet, true);
}

bool KWPhotoEditingController::kw_clipToolbarCanRotate(const rt::Ref<KWClipToolbar>&) const
{
    return operationBOOLForKey(KWPhotoEditCropCanRotateAttributeName);
}

bool KWPhotoEditingController::kw_clipToolbarCanAspectRatio(const rt::Ref<KWClipToolbar>&) const
{
    if (isCropMode())
        return false;
    return operationBOOLForKey(KWPhotoEditCropCanAspectRatioAttributeName);
}

void KWPhotoEditingController::refreshViewController(const rt::Ref<UIImage>& image)
{
    auto canvas = m_editingView;
    if (!canvas)
        return;
    canvas->setImage(image, nullptr);
    if (auto clipping = canvas->clippingView())
        clipping->reset();
    canvas->setClipping(true, true);
}

namespace {
void setEditImagePlain(KWPhotoEditingController* self, rt::Ref<UIImage> image)
{
    self->setEditImage(image);
}
void setEditImageDurations(KWPhotoEditingController* self, rt::Ref<UIImage> image, rt::Ref<NSArray> durations)
{
    self->setEditImage(image, durations);
}
int64_t operationSubTypeForKey(const KWPhotoEditingController* self, std::string key)
{
    return self->operationSubTypeForKey(key);
}
rt::Ref<NSArray> operationArrayForKey(const KWPhotoEditingController* self, std::string key)
{
    return self->operationArrayForKey(key);
}
bool operationBOOLForKey(const KWPhotoEditingController* self, std::string key)
{
    return self->operationBOOLForKey(key);
}
void changeClipMenuPlain(KWPhotoEditingController* self, bool show)
{
    self->changeClipMenu(show);
}
void changeClipMenuAnimated(KWPhotoEditingController* self, bool show, bool animated)
{
    self->changeClipMenu(show, animated);
}
void changeStickerMenu(KWPhotoEditingController* self, bool show, bool animated)
{
    self->changeStickerMenu(show, animated);
}
void changeFilterMenu(KWPhotoEditingController* self, bool show, bool animated)
{
    self->changeFilterMenu(show, animated);
}
rt::Ref<KWClipToolbar> clippingToolBar(KWPhotoEditingController* self)
{
    return self->edit_clipping_toolBar();
}
} // namespace

RT_IMPLEMENT(KWPhotoEditingController)
{
    KWPhotoEditingControllerDelegate();
    KWEditToolbarDelegate();
    KWTextBarDelegate();
    for (const char* protocol :
        { "KWEditToolbarDelegate", "KWClipToolbarDelegate", "KWEditToolbarDataSource", "KWTextBarDelegate",
            "KWEditingViewDelegate", "KWPhotoEditDelegate", "UIGestureRecognizerDelegate" })
        cls.protocol(protocol);
    cls.method<&KWPhotoEditingController::init>("init");
    cls.method<&KWPhotoEditingController::initWithOrientation>("initWithOrientation:");
    cls.method<&setEditImagePlain>("setEditImage:");
    cls.method<&setEditImageDurations>("setEditImage:durations:");
    cls.method<&KWPhotoEditingController::editImage>("editImage");
    cls.method<&KWPhotoEditingController::setPhotoEdit>("setPhotoEdit:");
    cls.property<&KWPhotoEditingController::operationType, &KWPhotoEditingController::setOperationType>(
        "operationType");
    cls.property<&KWPhotoEditingController::defaultOperationType,
        &KWPhotoEditingController::setDefaultOperationType>("defaultOperationType");
    cls.method<&KWPhotoEditingController::initSelectedOperationType>("initSelectedOperationType");
    cls.property<&KWPhotoEditingController::operationAttrs, &KWPhotoEditingController::setOperationAttrs>(
        "operationAttrs", rt::Ownership::Strong);
    cls.property<&KWPhotoEditingController::delegate, &KWPhotoEditingController::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.property<&KWPhotoEditingController::naviHeight, &KWPhotoEditingController::setNaviHeight>(
        "naviHeight");
    cls.property<&KWPhotoEditingController::option, &KWPhotoEditingController::setOption>(
        "option", rt::Ownership::Strong);
    cls.method<&KWPhotoEditingController::durations>("durations");
    cls.method<&KWPhotoEditingController::editData>("editData");
    cls.method<&KWPhotoEditingController::isHideNaviBar>("isHideNaviBar");
    cls.method<&operationSubTypeForKey>("operationSubTypeForKey:");
    cls.method<&operationArrayForKey>("operationArrayForKey:");
    cls.method<&operationBOOLForKey>("operationBOOLForKey:");
    cls.method<&KWPhotoEditingController::EditingView>("EditingView");
    cls.method<&KWPhotoEditingController::edit_naviBar>("edit_naviBar");
    cls.method<&KWPhotoEditingController::edit_toolBar>("edit_toolBar");
    cls.method<&clippingToolBar>("edit_clipping_toolBar");
    cls.method<&KWPhotoEditingController::finishButtonClick>("finishButtonClick");
    cls.method<&KWPhotoEditingController::cancelButtonClick>("cancelButtonClick");
    cls.method<&KWPhotoEditingController::refreshViewController>("refreshViewController:");
    cls.method<&KWPhotoEditingController::singlePressed>("singlePressed");
    cls.method<&KWPhotoEditingController::singlePressedWithAnimated>("singlePressedWithAnimated:");
    cls.method<&KWPhotoEditingController::changedBarState>("changedBarState");
    cls.method<&KWPhotoEditingController::changedBarStateWithAnimated>("changedBarStateWithAnimated:");
    cls.method<&changeClipMenuPlain>("changeClipMenu:");
    cls.method<&changeClipMenuAnimated>("changeClipMenu:animated:");
    cls.method<&KWPhotoEditingController::configUserGuide>("configUserGuide");
    cls.method<&KWPhotoEditingController::configDefaultOperation>("configDefaultOperation");
    cls.method<&changeStickerMenu>("changeStickerMenu:animated:");
    cls.method<&changeFilterMenu>("changeFilterMenu:animated:");
    cls.method<&KWPhotoEditingController::edit_sticker_toolBar>("edit_sticker_toolBar");
    cls.property<&KWPhotoEditingController::stickerBarCacheResource,
        &KWPhotoEditingController::setStickerBarCacheResource>(
        "stickerBarCacheResource", rt::Ownership::Strong);
    cls.method<&KWPhotoEditingController::kw_stickerBarDidSelectImage>("kw_stickerBar:didSelectImage:");
    cls.method<&KWPhotoEditingController::edit_filter_toolBar>("edit_filter_toolBar");
    cls.method<&KWPhotoEditingController::jr_filterBarDidSelectImage>(
        "jr_filterBar:didSelectImage:effectType:");
    cls.method<&KWPhotoEditingController::jr_async_filterBarImageForEffectType>(
        "jr_async_filterBarImageForEffectType:");
    cls.method<&KWPhotoEditingController::jr_filterBarNameForEffectType>("jr_filterBarNameForEffectType:");
    cls.method<&KWPhotoEditingController::showTextBarController>("showTextBarController:");
    cls.method<&KWPhotoEditingController::kw_editToolbarMainDidSelectAtIndex>(
        "kw_editToolbar:mainDidSelectAtIndex:");
    cls.method<&KWPhotoEditingController::kw_editToolbarSubDidRevokeAtIndex>(
        "kw_editToolbar:subDidRevokeAtIndex:");
    cls.method<&KWPhotoEditingController::kw_editToolbarSubDidSelectAtIndex>(
        "kw_editToolbar:subDidSelectAtIndex:");
    cls.method<&KWPhotoEditingController::kw_editToolbarCanRevokeAtIndex>("kw_editToolbar:canRevokeAtIndex:");
    cls.method<&KWPhotoEditingController::kw_editToolbarDrawColorDidChange>(
        "kw_editToolbar:drawColorDidChange:");
    cls.method<&KWPhotoEditingController::kw_editToolbarDrawBrushDidChange>(
        "kw_editToolbar:drawBrushDidChange:");
    cls.method<&KWPhotoEditingController::kw_textBarControllerDidFinishText>(
        "kw_textBarController:didFinishText:");
    cls.method<&KWPhotoEditingController::kw_textBarControllerDidCancel>("kw_textBarControllerDidCancel:");
    cls.method<&KWPhotoEditingController::kw_textBarControllerDidReachMaximumLimit>(
        "kw_textBarControllerDidReachMaximumLimit:");
    cls.method<&KWPhotoEditingController::kw_photoEditDrawBegan>("kw_photoEditDrawBegan");
    cls.method<&KWPhotoEditingController::kw_photoEditDrawEnded>("kw_photoEditDrawEnded");
    cls.method<&KWPhotoEditingController::kw_photoEditStickerDidSelectViewIsActive>(
        "kw_photoEditStickerDidSelectViewIsActive:");
    cls.method<&KWPhotoEditingController::kw_photoEditStickerMovingBegan>("kw_photoEditStickerMovingBegan");
    cls.method<&KWPhotoEditingController::kw_photoEditStickerMovingEnded>("kw_photoEditStickerMovingEnded");
    cls.method<&KWPhotoEditingController::kw_photoEditSplashBegan>("kw_photoEditSplashBegan");
    cls.method<&KWPhotoEditingController::kw_photoEditSplashEnded>("kw_photoEditSplashEnded");
    cls.method<&KWPhotoEditingController::kw_clipToolbarDidCancel>("kw_clipToolbarDidCancel:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarDidFinish>("kw_clipToolbarDidFinish:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarDidReset>("kw_clipToolbarDidReset:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarDidRotate>("kw_clipToolbarDidRotate:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarDidAspectRatio>("kw_clipToolbarDidAspectRatio:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarCanRotate>("kw_clipToolbarCanRotate:");
    cls.method<&KWPhotoEditingController::kw_clipToolbarCanAspectRatio>("kw_clipToolbarCanAspectRatio:");
    cls.method<&KWPhotoEditingController::kw_EditingViewWillBeginEditing>("kw_EditingViewWillBeginEditing:");
    cls.method<&KWPhotoEditingController::kw_EditingViewDidEndEditing>("kw_EditingViewDidEndEditing:");
    cls.method<&KWPhotoEditingController::kw_EditingViewDidAppearClip>("kw_EditingViewDidAppearClip:");
    cls.method<&KWPhotoEditingController::gestureRecognizerShouldReceiveTouch>(
        "gestureRecognizer:shouldReceiveTouch:");
}
