// The video editor's panels and its answers to the tool bar, the panels and the canvas.
#include "editor/KWFilterEffects.h"
#include "editor/KWMEEditorPanels.h"
#include "editor/KWStickerItem.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/filters/JRFilterBar.h"
#include "editor/unopened/stickers/KWStickerBar.h"
#include "editor/unopened/stickers/KWStickerContent.h"
#include "editor/unopened/video/AVAssetKWAssetDegress.h"
#include "editor/unopened/video/KWVideoEditingController.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPanelSlide = 0.25;
// Four rows of 80-point stickers with 10 points around each, above the bottom inset.
constexpr double kVideoStickerBarHeight = 4 * 80 + 5 * 10;
constexpr double kVideoFilterBarHeight = 100;
constexpr double kVideoClipToolbarHeight = 44;
constexpr double kVideoAudioToolbarHeight = 44;
constexpr double kVideoThumbnailWidth = 100;
constexpr double kBarsRestoreDelay = 1.0;

// Slides `bar` to y `y` in 0.25 s on a linear curve, then `done`.
void slideLinear(const rt::Ref<UIView>& bar, double y, std::function<void(bool)> done)
{
    UIView::animateWithDuration(
        kPanelSlide, 0, UIViewAnimationOptionCurveLinear,
        [bar, y] {
            CGRect frame = bar->frame();
            bar->setFrame({ { frame.origin.x, y }, frame.size });
        },
        std::move(done));
}

} // namespace

// MARK: Tool bar

void KWVideoEditingController::kw_editToolbarMainDidSelectAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long index)
{
    auto canvas = m_editingView;
    if (!canvas)
        return;
    UIView* surface = canvas.get();
    UIViewKWEditingProtocol::stickerDeactivated(surface);
    switch (index) {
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
    case KWEditToolbarTypeAudio:
        showAudioTrackBar();
        break;
    case KWEditToolbarTypeClip:
        canvas->setIsClipping(true, true);
        changeClipMenu(true);
        break;
    case KWEditToolbarTypeFilter:
        singlePressed();
        changeFilterMenu(true, true);
        break;
    case KWEditToolbarTypeRate:
        if (m_toolBar)
            m_toolBar->setRate(canvas->rate());
        break;
    default:
        break;
    }
}

void KWVideoEditingController::kw_editToolbarSubDidRevokeAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long index)
{
    if (m_editingView && index == KWEditToolbarTypeDraw)
        UIViewKWEditingProtocol::drawUndo(m_editingView.get());
}

bool KWVideoEditingController::kw_editToolbarCanRevokeAtIndex(
    const rt::Ref<KWEditToolbar>&, unsigned long index)
{
    return m_editingView && index == KWEditToolbarTypeDraw
        && UIViewKWEditingProtocol::drawCanUndo(m_editingView.get());
}

void KWVideoEditingController::kw_editToolbarSubDidSelectAtIndex(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<NSIndexPath>&)
{
}

void KWVideoEditingController::kw_editToolbarDrawColorDidChange(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<UIColor>& color)
{
    if (m_editingView)
        UIViewKWEditingProtocol::setDrawColor(m_editingView.get(), color);
}

void KWVideoEditingController::kw_editToolbarDrawBrushDidChange(
    const rt::Ref<KWEditToolbar>&, const rt::Ref<KWBrush>& brush)
{
    if (m_editingView)
        UIViewKWEditingProtocol::setDrawBrush(m_editingView.get(), rt::Id(brush));
}

void KWVideoEditingController::kw_editToolbarRateDidChange(const rt::Ref<KWEditToolbar>&, float rate)
{
    if (m_editingView)
        m_editingView->setRate(rate);
}

// MARK: Sticker bar and filter bar

void KWVideoEditingController::slideBar(rt::Ref<UIView> KWVideoEditingController::*member, bool show,
    bool animated, std::function<void(const rt::Ref<UIView>&)> onGone)
{
    auto root = view();
    auto bar = this->*member;
    if (!root || !bar)
        return;
    const double height = root->bounds().size.height;
    CGRect frame = bar->frame();
    if (show) {
        root->addSubview(bar);
        frame.origin.y = height - frame.size.height;
    } else {
        if (!bar->superview())
            return;
        frame.origin.y = height;
        // Dropped now: opening again during the slide makes a new bar (from the cache just kept).
        if (onGone)
            onGone(bar);
        this->*member = nullptr;
    }
    auto change = [bar, frame] { bar->setFrame(frame); };
    std::function<void(bool)> done;
    if (!show)
        done = [bar](bool) { bar->removeFromSuperview(); };
    if (!animated) {
        change();
        if (done)
            done(true);
        return;
    }
    UIView::animateWithDuration(kPanelSlide, change, done);
}

rt::Ref<UIView> KWVideoEditingController::makeStickerBar()
{
    auto root = view();
    const CGSize size = root->bounds().size;
    const CGRect frame { { 0, size.height }, { size.width, kVideoStickerBarHeight + bottomInset() } };
    rt::Ref<KWStickerBar> bar;
    if (m_stickerBarCacheResource) {
        bar = rt::make<KWStickerBar>(frame, m_stickerBarCacheResource);
    } else {
        auto pages = operationArrayForKey(KWVideoEditStickerContentsAttributeName);
        if (!pages) {
            auto defaults = NSMutableArray::array();
            for (auto [title, source] : { std::pair { "默认", KWStickerContentDefaultSticker },
                     std::pair { "相册", KWStickerContentAllAlbum } }) {
                if (auto page = KWStickerContent::stickerContentWithTitle(
                        NSString::string(title), NSArray::array({ NSString::string(source) })))
                    defaults->addObject(page);
            }
            pages = defaults;
        }
        bar = rt::make<KWStickerBar>(frame, pages);
    }
    bar->setDelegate(rt::Id(rt::Ref<KWVideoEditingController>(this)));
    return bar;
}

void KWVideoEditingController::changeStickerMenu(bool show, bool animated)
{
    if (show && !m_stickerBar)
        m_stickerBar = makeStickerBar();
    slideBar(&KWVideoEditingController::m_stickerBar, show, animated, [this](const rt::Ref<UIView>& bar) {
        if (auto sticker = rt::dynamicCast<KWStickerBar>(bar))
            m_stickerBarCacheResource = sticker->cacheResources();
    });
}

void KWVideoEditingController::makeFilterSmallImage()
{
    if (m_filterSmallImage || !m_asset)
        return;
    const CGSize natural = AVAssetKWAssetDegress::videoNaturalSize(m_asset);
    if (!(natural.width > 0) || !(natural.height > 0))
        return;
    const double width = std::min(kVideoThumbnailWidth * UIScreen::mainScreen()->scale(), natural.width);
    const double height = std::trunc(natural.height * width / natural.width);
    m_filterSmallImage = AVAssetKWAssetDegress::kw_firstImageWithSize(m_asset, { width, height }, nullptr);
}

rt::Ref<UIView> KWVideoEditingController::makeFilterBar()
{
    // Made here, on the main thread, before the bar's queue asks for any thumbnail.
    makeFilterSmallImage();
    auto root = view();
    const CGSize size = root->bounds().size;
    auto types = NSMutableArray::array();
    for (long type = 0; type <= kKWFilterLastEffectType; ++type)
        types->addObject(NSNumber::numberWithLongLong(type));
    const long current = m_editingView ? UIViewKWEditingProtocol::getFilterType(m_editingView.get()) : 0;
    auto bar = rt::make<JRFilterBar>(
        CGRect { { 0, size.height }, { size.width, kVideoFilterBarHeight + bottomInset() } }, current,
        types.get());
    bar->setBackgroundColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.85));
    bar->setDefaultColor(cancelButtonTitleColorNormal());
    bar->setSelectColor(oKButtonTitleColorNormal());
    rt::Id self(rt::Ref<KWVideoEditingController>(this));
    bar->setDelegate(self);
    bar->setDataSource(self);
    return bar;
}

void KWVideoEditingController::changeFilterMenu(bool show, bool animated)
{
    if (show && !m_filterBar)
        m_filterBar = makeFilterBar();
    slideBar(&KWVideoEditingController::m_filterBar, show, animated, nullptr);
}

void KWVideoEditingController::kw_stickerBarDidSelectImage(const rt::Id&, const rt::Ref<UIImage>& image)
{
    if (!image || !m_editingView)
        return;
    auto item = rt::make<KWStickerItem>();
    item->setImage(image);
    UIViewKWEditingProtocol::createSticker(m_editingView.get(), rt::Id(item));
    singlePressed();
}

void KWVideoEditingController::jr_filterBarDidSelectImage(
    const rt::Id&, const rt::Ref<UIImage>&, long effectType)
{
    if (m_editingView)
        UIViewKWEditingProtocol::changeFilterType(m_editingView.get(), effectType);
}

rt::Ref<UIImage> KWVideoEditingController::jr_async_filterBarImageForEffectType(long effectType)
{
    return KWFilterImageForType(m_filterSmallImage, effectType);
}

rt::Ref<NSString> KWVideoEditingController::jr_filterBarNameForEffectType(long effectType)
{
    return NSString::string(
        KWMEEditorPanels::text("_KWME_filter_" + std::string(KWFilterNameForType(effectType))));
}

// MARK: Clip

bool KWVideoEditingController::isClipOnlyEditor() const
{
    return m_initSelectedOperationType == 0 && m_operationType == KWVideoEditOperationTypeClip
        && m_defaultOperationType == KWVideoEditOperationTypeClip;
}

void KWVideoEditingController::changeClipMenu(bool show, bool animated)
{
    auto root = view();
    auto canvas = m_editingView;
    if (show) {
        if (!m_clipToolBar) {
            const CGRect bounds = root->bounds();
            const double height = kVideoClipToolbarHeight + bottomInset();
            auto bar = rt::make<KWVideoClipToolbar>(
                CGRect { { 0, bounds.size.height - height }, { bounds.size.width, height } });
            bar->setAlpha(0);
            bar->setDelegate(rt::Id(rt::Ref<KWVideoEditingController>(this)));
            m_clipToolBar = bar;
        }
        if (canvas)
            UIViewKWEditingProtocol::photoEditEnable(canvas.get(), false);
        auto bar = m_clipToolBar;
        root->addSubview(bar);
        if (animated)
            UIView::animateWithDuration(
                kPanelSlide, [bar] { bar->setAlpha(1); }, nullptr);
        else
            bar->setAlpha(1);
        if (m_singleTapRecognizer)
            m_singleTapRecognizer->setEnabled(false);
    } else {
        auto bar = m_clipToolBar;
        if (!bar || !bar->superview())
            return;
        if (canvas)
            UIViewKWEditingProtocol::photoEditEnable(canvas.get(), true);
        if (m_singleTapRecognizer)
            m_singleTapRecognizer->setEnabled(true);
        auto remove = [bar](bool) {
            // Shown again in the meantime: it stays.
            if (bar->alpha() < 0.01)
                bar->removeFromSuperview();
        };
        if (animated) {
            UIView::animateWithDuration(
                kPanelSlide, [bar] { bar->setAlpha(0); }, remove);
        } else {
            bar->setAlpha(0);
            remove(true);
        }
    }
    singlePressedWithAnimated(animated);
}

void KWVideoEditingController::kw_videoClipToolbarDidCancel(const rt::Id&)
{
    if (isClipOnlyEditor()) {
        cancelButtonClick();
        return;
    }
    if (m_editingView)
        m_editingView->cancelClipping(true);
    changeClipMenu(false);
    configDefaultOperation();
    configUserGuide();
}

void KWVideoEditingController::kw_videoClipToolbarDidFinish(const rt::Id&)
{
    if (isClipOnlyEditor()) {
        finishButtonClick();
        return;
    }
    if (m_editingView)
        m_editingView->setIsClipping(false, true);
    changeClipMenu(false);
    configDefaultOperation();
    configUserGuide();
}

// MARK: Text

void KWVideoEditingController::showTextBarController(const rt::Ref<KWText>& text)
{
    rt::Weak<KWVideoEditingController> weakSelf { rt::Ref<KWVideoEditingController>(this) };
    KWMEEditorPanels::showTextBar(*this, m_naviBar, text, kTextBarTag, presetTextColorIndex(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->m_isHideNaviBar = true;
            self->changedBarState();
        }
    });
}

void KWVideoEditingController::kw_textBarControllerDidFinishText(
    const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text)
{
    KWMEEditorPanels::applyFinishedText(m_editingView.get(), bar, text);
    kw_textBarControllerDidCancel(bar);
}

void KWVideoEditingController::kw_textBarControllerDidCancel(const rt::Ref<KWTextBar>& bar)
{
    m_isHideNaviBar = false;
    changedBarState();
    KWMEEditorPanels::dismissTextBar(m_editingView.get(), bar, view()->bounds().size.height);
}

void KWVideoEditingController::kw_textBarControllerDidReachMaximumLimit(const rt::Ref<KWTextBar>&)
{
    showInfoMessage(NSString::string(KWMEEditorPanels::text("_KWME_reachMaximumLimitTitle")));
}

// MARK: Audio

void KWVideoEditingController::showAudioTrackBar()
{
    auto root = view();
    const CGRect bounds = root->bounds();
    rt::Weak<KWVideoEditingController> weakSelf { rt::Ref<KWVideoEditingController>(this) };
    auto bar = rt::make<KWAudioTrackBar>(
        CGRect { { 0, bounds.size.height }, bounds.size }, [weakSelf](KWAudioTrackBar& made) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            KWMEEditorPanels::dressBar(made, *self, self->m_naviBar.get());
            made.setCustomToolbarHeight(kVideoAudioToolbarHeight + self->bottomInset());
        });
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    bar->setDelegate(rt::Ref<UIViewController>(this));
    std::vector<rt::Ref<KWAudioItem>> items;
    if (auto list = m_editingView ? m_editingView->audioUrls() : nullptr) {
        for (size_t i = 0; i < list->count(); ++i) {
            if (auto item = rt::dynamicCast<KWAudioItem>(list->objectAtIndex(i)))
                items.push_back(item);
        }
    }
    bar->setAudioUrls(items);
    root->addSubview(bar);
    UIView::animateWithDuration(
        kPanelSlide,
        [bar] {
            CGRect frame = bar->frame();
            bar->setFrame({ { frame.origin.x, 0 }, frame.size });
        },
        [weakSelf](bool) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_isHideNaviBar = true;
            self->changedBarState();
            if (self->m_singleTapRecognizer)
                self->m_singleTapRecognizer->setEnabled(false);
            if (self->m_editingView)
                self->m_editingView->resetVideoDisplay();
        });
}

void KWVideoEditingController::kw_audioTrackBarDidFinishAudioUrls(
    const rt::Id& bar, const rt::Ref<NSArray>& items)
{
    if (m_editingView)
        m_editingView->setAudioUrls(items);
    kw_audioTrackBarDidCancel(bar);
}

void KWVideoEditingController::kw_audioTrackBarDidCancel(const rt::Id& sender)
{
    if (m_editingView)
        m_editingView->playVideo();
    m_isHideNaviBar = false;
    changedBarState();
    auto bar = rt::dynamicCast<UIView>(sender);
    if (!bar)
        return;
    rt::Weak<KWVideoEditingController> weakSelf { rt::Ref<KWVideoEditingController>(this) };
    slideLinear(bar, view()->bounds().size.height, [bar, weakSelf](bool) {
        bar->removeFromSuperview();
        auto self = weakSelf.lock();
        if (self && self->m_singleTapRecognizer)
            self->m_singleTapRecognizer->setEnabled(true);
    });
}

// MARK: The canvas's drawing and sticker callbacks

void KWVideoEditingController::kw_photoEditDrawBegan()
{
    m_isHideNaviBar = true;
    changedBarState();
}

void KWVideoEditingController::kw_photoEditDrawEnded()
{
    if (m_toolBar && m_editingView && UIViewKWEditingProtocol::drawCanUndo(m_editingView.get()))
        m_toolBar->setRevokeAtIndex(KWEditToolbarTypeDraw);
    KWMECancelDelayedBlock(m_delayCancelBlock);
    rt::Weak<KWVideoEditingController> weakSelf { rt::Ref<KWVideoEditingController>(this) };
    m_delayCancelBlock = KWMEDispatchAfterCancellable(
        [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->m_isHideNaviBar = false;
                self->changedBarState();
            }
        },
        kBarsRestoreDelay);
}

void KWVideoEditingController::kw_photoEditStickerMovingBegan()
{
    m_isHideNaviBar = true;
    changedBarState();
}

void KWVideoEditingController::kw_photoEditStickerMovingEnded()
{
    m_isHideNaviBar = false;
    changedBarState();
}

void KWVideoEditingController::kw_photoEditStickerDidSelectViewIsActive(bool active)
{
    m_isHideNaviBar = false;
    changedBarState();
    if (!active)
        return;
    if (auto text = KWMEEditorPanels::takeSelectedText(m_editingView.get()))
        showTextBarController(text);
}
