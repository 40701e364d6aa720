// The photo editor: a full-screen controller inside a navigation controller. It builds the canvas
// (KWEditingView), a custom navigation bar with Cancel and Done and the crop tool bar
// (KWClipToolbar, made on first use), turns its operation bits into the tools on offer, reads an
// optional dictionary of tool presets and hands the result over.
//
// Two ways out, never by removing itself:
// - The full editor reports to its delegate (KWPhotoEditingControllerDelegate) on the main queue
//   with a KWPhotoEdit built on the global queue, or with none when nothing was edited.
// - The crop-only editor (its `option` asks for a fixed crop size) crops from the start with the
//   ratio of that size and answers through the picker's asset manager: the success callback with
//   the rendered image and a failed render's failure callback on the global queue, the failure
//   callback of a crop without edit data and the cancel callback on the main thread.
//
// Crop-only behaviour follows this controller's own `option` (handed to the canvas, and through it
// to the clipping view, and to the crop bar), never the asset manager's, which keeps the options
// of the latest crop of the process.
//
// Every message other objects send it by selector (the canvas's "refreshViewController:", the
// bars' delegate messages, "initWithOrientation:" from the openers) is registered with the runtime.
// Main thread only, except where the finishing roads say otherwise.
#pragma once

#include "editor/KWBaseEditingController.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWMEDelayedCall.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWSafeAreaMaskView.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"
#include "plugins/capture/options/PGBaseOption.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

// KWPhotoEditingControllerDelegate: kw_PhotoEditingControllerDidCancel: (the controller),
// kw_PhotoEditingController:didFinishPhotoEdit: (the controller and a KWPhotoEdit or nothing) and
// the optional kw_PhotoEditingController:didCancelPhotoEdit:. Each is sent only when the delegate
// answers it.
rt::Protocol* KWPhotoEditingControllerDelegate();

// Operation bits: the tools a controller offers.
enum KWPhotoEditOperationType : uint64_t {
    KWPhotoEditOperationTypeDraw = 1,
    KWPhotoEditOperationTypeSticker = 2,
    KWPhotoEditOperationTypeText = 4,
    KWPhotoEditOperationTypeSplash = 8,
    KWPhotoEditOperationTypeFilter = 16,
    KWPhotoEditOperationTypeCrop = 32,
    KWPhotoEditOperationTypeAll = ~uint64_t { 0 },
};

// The tool presets' keys (operationAttrs).
inline constexpr std::string_view KWPhotoEditDrawColorAttributeName = "KWPhotoEditDrawColorAttributeName";
inline constexpr std::string_view KWPhotoEditDrawBrushAttributeName = "KWPhotoEditDrawBrushAttributeName";
inline constexpr std::string_view KWPhotoEditTextColorAttributeName = "KWPhotoEditTextColorAttributeName";
inline constexpr std::string_view KWPhotoEditSplashAttributeName = "KWPhotoEditSplashAttributeName";
inline constexpr std::string_view KWPhotoEditFilterAttributeName = "KWPhotoEditFilterAttributeName";
inline constexpr std::string_view KWPhotoEditCropAspectRatioAttributeName
    = "KWPhotoEditCropAspectRatioAttributeName";
inline constexpr std::string_view KWPhotoEditCropCanRotateAttributeName
    = "KWPhotoEditCropCanRotateAttributeName";
inline constexpr std::string_view KWPhotoEditCropCanAspectRatioAttributeName
    = "KWPhotoEditCropCanAspectRatioAttributeName";
inline constexpr std::string_view KWPhotoEditCropExtraAspectRatioAttributeName
    = "KWPhotoEditCropExtraAspectRatioAttributeName";
inline constexpr std::string_view KWPhotoEditStickerContentsAttributeName
    = "KWPhotoEditStickerContentsAttributeName";

class KWPhotoEditingController : public KWBaseEditingController {
    RT_CLASS(KWPhotoEditingController, KWBaseEditingController)
public:
    // Made as the base is: then `init` (portrait) or initWithOrientation:.
    KWPhotoEditingController() = default;
    ~KWPhotoEditingController() override;

    rt::Ref<KWPhotoEditingController> init() { return initWithOrientation(1); }
    // The base's construction, then every operation bit set.
    rt::Ref<KWPhotoEditingController> initWithOrientation(long orientation);

    // The bottom tool bar's bits for operation bits: crop 32 → 16, filter 16 → 128, draw, sticker,
    // text and splash unchanged, any other bit dropped.
    static uint64_t editToolbarTypeForOperationType(uint64_t operationType);

    const rt::Ref<UIImage>& editImage() const { return m_editImage; }
    void setEditImage(const rt::Ref<UIImage>& image) { setEditImage(image, nullptr); }
    // Keeps the image decoded for display; an animated image takes the splash tools away.
    void setEditImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);
    // Reopens a finished edit: its source image and durations, and its edit data for the canvas.
    void setPhotoEdit(const rt::Ref<KWPhotoEdit>& edit);

    uint64_t operationType() const { return m_operationType; }
    void setOperationType(uint64_t type) { m_operationType = type; }
    uint64_t defaultOperationType() const { return m_defaultOperationType; }
    // Also the tool bits still to open.
    void setDefaultOperationType(uint64_t type);
    uint64_t initSelectedOperationType() const { return m_initSelectedOperationType; }
    const rt::Ref<NSDictionary>& operationAttrs() const { return m_operationAttrs; }
    void setOperationAttrs(const rt::Ref<NSDictionary>& attrs) { m_operationAttrs = attrs; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    double naviHeight() const { return m_naviHeight; }
    void setNaviHeight(double height) { m_naviHeight = height; }
    const rt::Ref<PGBaseOption>& option() const { return m_option; }
    void setOption(const rt::Ref<PGBaseOption>& option) { m_option = option; }
    const rt::Ref<NSArray>& durations() const { return m_durations; }
    const rt::Ref<NSDictionary>& editData() const { return m_editData; }
    bool isHideNaviBar() const { return m_isHideNaviBar; }
    // Whether `option` asks for a fixed crop size: the crop-only editor.
    bool isCropMode() const { return m_option && m_option->hasFixedCropSize(); }

    // The preset getters. A value of the wrong type under one of the keys the presets table names
    // fails the assertion (file "KWPhotoEditingController"); the getter then answers 0, nothing or NO.
    int64_t operationSubTypeForKey(std::string_view key) const;
    rt::Ref<NSArray> operationArrayForKey(std::string_view key) const;
    // Absent: YES for the crop's rotate and ratio keys, NO for any other.
    bool operationBOOLForKey(std::string_view key) const;

    // The presets as the tools take them; a number outside its range gives the default.
    struct DrawBrushPreset final {
        long brushIndex { 0 };
        long subIndex { 0 };
        bool operator==(const DrawBrushPreset&) const = default;
    };
    long presetDrawColorIndex() const;
    DrawBrushPreset presetDrawBrush() const;
    long presetTextColorIndex() const;
    long presetSplashIndex() const;
    // -1: no filter.
    long presetFilterType() const;
    // The ratio the crop tool opens with: 0 (free), or preset − 499 when the canvas has no extra
    // ratios.
    uint64_t presetCropAspectRatioIndex(bool hasExtraRatios) const;

    // The text bar's tag: at most one such view in the controller's view.
    static constexpr long kTextBarTag = 32735;

    // The pieces; nothing before the view loads.
    const rt::Ref<KWEditingView>& EditingView() const { return m_editingView; }
    const rt::Ref<UIView>& edit_naviBar() const { return m_naviBar; }
    const rt::Ref<KWEditToolbar>& edit_toolBar() const { return m_toolBar; }
    // Made on first use. Every call first sets the bar's enableReset NO and selectAspectRatio from
    // the canvas's ratio.
    rt::Ref<KWClipToolbar> edit_clipping_toolBar();
    // The bar as it is, without the getter's side effects.
    const rt::Ref<KWClipToolbar>& clippingToolBarIfMade() const { return m_clippingToolBar; }
    const rt::Ref<KWSafeAreaMaskView>& edit_clipping_safeAreaMaskView() const { return m_safeAreaMaskView; }
    const rt::Ref<UITapGestureRecognizer>& singleTapRecognizer() const { return m_singleTapRecognizer; }

    void viewDidLoad() override;
    // Shows the tool bar's scrolling guide when it applies.
    void viewDidLayoutSubviews() override;

    // The navigation bar's buttons.
    void finishButtonClick();
    void cancelButtonClick();

    // Puts the turned image on the canvas in crop mode (the canvas sends it after a crop-only turn).
    void refreshViewController(const rt::Ref<UIImage>& image);

    // Bars and menus.
    void singlePressed() { singlePressedWithAnimated(true); }
    // Toggles the bars unless the canvas is drawing or splash painting.
    void singlePressedWithAnimated(bool animated);
    void changedBarState() { changedBarStateWithAnimated(true); }
    void changedBarStateWithAnimated(bool animated);
    void changeClipMenu(bool show) { changeClipMenu(show, true); }
    // Shows or hides the crop bar; hiding a bar that is not shown changes nothing at all.
    void changeClipMenu(bool show, bool animated);
    // The sticker panel (the sticker library's bar, found by name), made on first use: showing
    // adds it and slides it up to the bottom edge; hiding slides it below the screen, removes it
    // and keeps its cache (stickerBarCacheResource) for the next panel. No tool of this system
    // opens it.
    void changeStickerMenu(bool show, bool animated);
    // Made on first use: 370 points plus the bottom inset high, just below the view; nothing when
    // the sticker library is not loaded.
    rt::Ref<UIView> edit_sticker_toolBar();
    const rt::Id& stickerBarCacheResource() const { return m_stickerBarCacheResource; }
    void setStickerBarCacheResource(rt::Id cache) { m_stickerBarCacheResource = std::move(cache); }
    // KWStickerBarDelegate: the chosen image becomes a new item on the canvas.
    void kw_stickerBarDidSelectImage(const rt::Id& bar, const rt::Ref<UIImage>& image);
    // Slides the filter panel (edit_filter_toolBar) up to the bottom edge, or down below the screen
    // and drops it; hiding a panel that is not shown changes nothing.
    void changeFilterMenu(bool show, bool animated);
    // The filter panel, a JRFilterBar of the editing tools found by name (they sit above this
    // editor), made on first use; nothing when that library is not loaded.
    rt::Ref<UIView> edit_filter_toolBar();
    // The panel as it is, without making it.
    const rt::Ref<UIView>& filterToolBarIfMade() const { return m_filterToolBar; }
    const rt::Ref<UIImage>& filterSmallImage() const { return m_filterSmallImage; }
    // Opens the text bar for a new text (none) or an existing one; one bar at a time.
    void showTextBarController(const rt::Ref<KWText>& text);
    // The tool bar's scrolling guide; only ever for more than six tools, so never here.
    void configUserGuide();
    // Opens the default tool once; no opener here sets one.
    void configDefaultOperation();

    // KWEditToolbarDelegate.
    void kw_editToolbarMainDidSelectAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long tool);
    void kw_editToolbarSubDidRevokeAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long tool);
    void kw_editToolbarSubDidSelectAtIndex(
        const rt::Ref<KWEditToolbar>& bar, const rt::Ref<NSIndexPath>& path);
    bool kw_editToolbarCanRevokeAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long tool);
    void kw_editToolbarDrawColorDidChange(const rt::Ref<KWEditToolbar>& bar, const rt::Ref<UIColor>& color);
    void kw_editToolbarDrawBrushDidChange(const rt::Ref<KWEditToolbar>& bar, const rt::Ref<KWBrush>& brush);

    // JRFilterBarDelegate: the chosen effect goes to the canvas.
    void jr_filterBarDidSelectImage(const rt::Id& bar, const rt::Ref<UIImage>& image, long effectType);
    // JRFilterBarDataSource. The preview runs on the panel's queue and reads only the thumbnail
    // made before the panel was shown.
    rt::Ref<UIImage> jr_async_filterBarImageForEffectType(long effectType);
    rt::Ref<NSString> jr_filterBarNameForEffectType(long effectType);

    // KWTextBarDelegate.
    void kw_textBarControllerDidFinishText(const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text);
    void kw_textBarControllerDidCancel(const rt::Ref<KWTextBar>& bar);
    void kw_textBarControllerDidReachMaximumLimit(const rt::Ref<KWTextBar>& bar);

    // KWPhotoEditDelegate: the bars hide while a stroke or an item move lasts and come back a
    // second after the last stroke.
    void kw_photoEditDrawBegan();
    void kw_photoEditDrawEnded();
    void kw_photoEditStickerDidSelectViewIsActive(bool active);
    void kw_photoEditStickerMovingBegan();
    void kw_photoEditStickerMovingEnded();
    void kw_photoEditSplashBegan();
    void kw_photoEditSplashEnded();

    // Loads a splash kind's pattern (0 mosaic, 1 blur, 2 smear) when it is not ready, with the
    // spinner on its tool-bar button until it is; answers whether a load started.
    bool loadSplashPatternIfNeeded(unsigned long kind);

    // KWClipToolbarDelegate.
    void kw_clipToolbarDidCancel(const rt::Ref<KWClipToolbar>& bar);
    void kw_clipToolbarDidFinish(const rt::Ref<KWClipToolbar>& bar);
    void kw_clipToolbarDidReset(const rt::Ref<KWClipToolbar>& bar);
    void kw_clipToolbarDidRotate(const rt::Ref<KWClipToolbar>& bar);
    void kw_clipToolbarDidAspectRatio(const rt::Ref<KWClipToolbar>& bar);
    // KWEditToolbarDataSource.
    bool kw_clipToolbarCanRotate(const rt::Ref<KWClipToolbar>& bar) const;
    bool kw_clipToolbarCanAspectRatio(const rt::Ref<KWClipToolbar>& bar) const;

    // KWEditingViewDelegate.
    void kw_EditingViewWillBeginEditing(const rt::Ref<KWEditingView>& view);
    void kw_EditingViewDidEndEditing(const rt::Ref<KWEditingView>& view);
    void kw_EditingViewDidAppearClip(const rt::Ref<KWEditingView>& view);

    // The tap recogniser takes only touches inside the canvas, so taps on the bars never toggle them.
    bool gestureRecognizerShouldReceiveTouch(const rt::Id& recognizer, const rt::Id& touch) const;

private:
    void cleanKWPhotoEditSubViews();
    void configScrollView();
    void configCustomNaviBar();
    void configBottomToolBar();
    void configCropMode();
    // Sends the crop's rendered result (or its failure) to the asset manager's callbacks.
    void finishCrop();
    bool isCropOnlyDefault() const;
    // Leaves the crop tool of the full editor: back to the bars, the default tool and the guide.
    void afterCropToolEnded();
    void setBarsAlpha(double alpha, bool animated);
    // Brings the bars back a second from now, unless something else changes them first.
    void scheduleBarsReshow();
    // The canvas's size that the splash patterns are made for: the image fitted into it.
    CGSize splashCanvasSize() const;
    // Slides the panel held in `panel` up to the view's bottom edge, or below the view; once below,
    // `onGone` sees it, then it is removed and forgotten, unless it was shown again before the slide
    // ended (`shown` records the last call). Hiding a panel that is not shown changes nothing.
    void slidePanel(rt::Ref<UIView> KWPhotoEditingController::*panel, bool KWPhotoEditingController::*shown,
        bool show, bool animated, std::function<void(const rt::Ref<UIView>&)> onGone = nullptr);

    rt::Ref<KWEditingView> m_editingView;
    rt::Ref<UIView> m_naviBar;
    rt::Ref<KWEditToolbar> m_toolBar;
    rt::Ref<KWClipToolbar> m_clippingToolBar;
    rt::Ref<KWSafeAreaMaskView> m_safeAreaMaskView;
    rt::Ref<UITapGestureRecognizer> m_singleTapRecognizer;
    bool m_isHideNaviBar { false };
    rt::Ref<UIImage> m_editImage;
    uint64_t m_operationType { KWPhotoEditOperationTypeAll };
    uint64_t m_defaultOperationType { 0 };
    rt::Ref<NSDictionary> m_operationAttrs;
    rt::Weak<rt::Object> m_delegate;
    double m_naviHeight { 0 };
    rt::Ref<PGBaseOption> m_option;
    uint64_t m_initSelectedOperationType { 0 };
    KWMEDelayedHandle m_delayCancelBlock;
    rt::Ref<NSArray> m_durations;
    rt::Ref<NSDictionary> m_editData;
    // The splash kinds whose pattern is being loaded.
    std::array<bool, 3> m_splashLoading {};
    rt::Ref<UIView> m_stickerBar;
    rt::Id m_stickerBarCacheResource;
    // Whether each panel was last shown rather than hidden: a hide whose slide ends after the panel
    // was shown again leaves it in place.
    bool m_stickerBarShown { false };
    // The filter panel and the thumbnail its previews are made from.
    rt::Ref<UIView> m_filterToolBar;
    bool m_filterBarShown { false };
    rt::Ref<UIImage> m_filterSmallImage;
};
