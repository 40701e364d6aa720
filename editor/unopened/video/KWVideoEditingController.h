// The full-screen video editor: one video on a black canvas (KWVideoEditingView) with up to seven
// tools (draw, stickers, text, music, effect, rate, trimming), a custom navigation bar with Cancel
// and Done, and the editing tool bar at the bottom. Done exports the trimmed, filtered,
// rate-changed, re-sounded video with the drawing and stickers burned in and hands the delegate a
// KWVideoEdit; the caller can give that record back (setVideoEdit:) to reopen the same edit.
//
// The caller creates it (initWithOrientation:), sets the video, the tools, the attributes and the
// delegate, then pushes it in a navigation controller. Neither finishing nor cancelling takes the
// editor away: the delegate decides. A failed export leaves the editor open for another try.
//
// The panels (sticker bar, filter bar, clip tool bar, text bar, audio track bar) and the answers to
// the tool bar, the panels and the canvas live in KWVideoEditingControllerPanels.cpp.
//
// Attributes of the wrong type, and clip durations out of order, are the caller's mistakes: each
// writes one log line with its description and the editor goes on with what the readers answer.
// Main thread only.
#pragma once

#include "editor/KWBaseEditingController.h"
#include "editor/KWEditToolbar.h"
#include "editor/KWMEDelayedCall.h"
#include "editor/KWText.h"
#include "editor/KWTextBar.h"
#include "editor/unopened/video/KWAudioItem.h"
#include "editor/unopened/video/KWAudioTrackBar.h"
#include "editor/unopened/video/KWVideoClipToolbar.h"
#include "editor/unopened/video/KWVideoEdit.h"
#include "editor/unopened/video/KWVideoEditingView.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

// KWVideoEditingControllerDelegate, every method optional and asked before it is sent:
//   kw_VideoEditingControllerDidCancel:                 (the controller)
//   kw_VideoEditingController:didCancelPhotoEdit:       (the controller, always nothing) when the
//                                                       delegate lacks the first
//   kw_VideoEditingController:didFinishPhotoEdit:       (the controller, a KWVideoEdit or nothing)
rt::Protocol* KWVideoEditingControllerDelegate();

// Operation bits: the tools on offer.
enum KWVideoEditOperationType : uint64_t {
    KWVideoEditOperationTypeDraw = 1,
    KWVideoEditOperationTypeSticker = 2,
    KWVideoEditOperationTypeText = 4,
    KWVideoEditOperationTypeAudio = 8,
    KWVideoEditOperationTypeFilter = 16,
    KWVideoEditOperationTypeRate = 32,
    KWVideoEditOperationTypeClip = 64,
    KWVideoEditOperationTypeAll = ~uint64_t { 0 },
};

// The attribute keys (operationAttrs); each one's value is its own name.
inline constexpr std::string_view KWVideoEditDrawColorAttributeName = "KWVideoEditDrawColorAttributeName";
inline constexpr std::string_view KWVideoEditDrawBrushAttributeName = "KWVideoEditDrawBrushAttributeName";
inline constexpr std::string_view KWVideoEditTextColorAttributeName = "KWVideoEditTextColorAttributeName";
inline constexpr std::string_view KWVideoEditFilterAttributeName = "KWVideoEditFilterAttributeName";
inline constexpr std::string_view KWVideoEditAudioMuteAttributeName = "KWVideoEditAudioMuteAttributeName";
inline constexpr std::string_view KWVideoEditAudioUrlsAttributeName = "KWVideoEditAudioUrlsAttributeName";
inline constexpr std::string_view KWVideoEditStickerContentsAttributeName
    = "KWVideoEditStickerContentsAttributeName";
inline constexpr std::string_view KWVideoEditRateAttributeName = "KWVideoEditRateAttributeName";
inline constexpr std::string_view KWVideoEditClipMinDurationAttributeName
    = "KWVideoEditClipMinDurationAttributeName";
inline constexpr std::string_view KWVideoEditClipMaxDurationAttributeName
    = "KWVideoEditClipMaxDurationAttributeName";

class KWVideoEditingController : public KWBaseEditingController {
    RT_CLASS(KWVideoEditingController, KWBaseEditingController)
public:
    KWVideoEditingController() = default;
    ~KWVideoEditingController() override;

    // The base's construction, every operation bit, a shortest clip of 1.0 s.
    rt::Ref<KWVideoEditingController> initWithOrientation(long orientation);

    // The tool bar's item bits for operation bits: draw, sticker, text and clip keep their value,
    // audio 8 → 32, filter 16 → 128, rate 32 → 256; other bits are dropped.
    static uint64_t editToolbarTypeForOperationType(uint64_t operationType);

    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    const rt::Ref<UIImage>& placeholderImage() const { return m_placeholderImage; }
    // A file URL made into an asset (no options).
    void setVideoURL(const rt::Ref<NSURL>& url, const rt::Ref<UIImage>& placeholder);
    void setVideoAsset(const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder);
    // Reopens a finished edit: its source asset (not the exported file), its preview, and its edit
    // data, which the set-up applies instead of the music, mute and effect attributes.
    void setVideoEdit(const rt::Ref<KWVideoEdit>& edit);

    uint64_t operationType() const { return m_operationType; }
    void setOperationType(uint64_t type) { m_operationType = type; }
    uint64_t defaultOperationType() const { return m_defaultOperationType; }
    // Also the default tools still to open.
    void setDefaultOperationType(uint64_t type);
    uint64_t initSelectedOperationType() const { return m_initSelectedOperationType; }
    const rt::Ref<NSDictionary>& operationAttrs() const { return m_operationAttrs; }
    void setOperationAttrs(const rt::Ref<NSDictionary>& attrs) { m_operationAttrs = attrs; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    double minClippingDuration() const { return m_minClippingDuration; }
    // Values of 0.999 and below are ignored; the canvas takes it once it exists.
    void setMinClippingDuration(double seconds);
    bool isHideNaviBar() const { return m_isHideNaviBar; }

    // The attribute readers. A value of another type than the attributes table names for its key
    // writes one log line with the key's description; the reader then answers its default.
    // The number's integer value; 0 when absent or not a number.
    int64_t operationSubTypeForKey(std::string_view key) const;
    bool operationBOOLForKey(std::string_view key) const;
    // Absent: 1.0 for the rate and the minimum-duration keys, else 0; a rate outside 0.5 to 2.0
    // answers 1.0; not a number (or not finite) answers 0.
    double operationDoubleForKey(std::string_view key) const;
    rt::Ref<NSArray> operationArrayForKey(std::string_view key) const;
    // The array as it is, also with elements that are not URLs (each such array logs once).
    rt::Ref<NSArray> operationArrayURLForKey(std::string_view key) const;

    // The attributes as the tools take them; a number outside its range gives the default.
    struct DrawBrushPreset final {
        unsigned long brushIndex { 0 };
        unsigned long subIndex { 0 };
        bool operator==(const DrawBrushPreset&) const = default;
    };
    unsigned long presetDrawColorIndex() const;
    DrawBrushPreset presetDrawBrush() const;
    unsigned long presetTextColorIndex() const;
    // 1 to 12, or 0 for no effect.
    long presetFilterType() const;

    // The tag of the one text bar that may exist at a time.
    static constexpr long kTextBarTag = 32735;

    // The pieces; nothing before the set-up.
    const rt::Ref<KWVideoEditingView>& editingView() const { return m_editingView; }
    const rt::Ref<UIView>& edit_naviBar() const { return m_naviBar; }
    const rt::Ref<KWEditToolbar>& edit_toolBar() const { return m_toolBar; }
    const rt::Ref<UITapGestureRecognizer>& singleTapRecognizer() const { return m_singleTapRecognizer; }
    // The panels as they are (the sticker and filter bars exist only while open).
    const rt::Ref<UIView>& stickerBarIfMade() const { return m_stickerBar; }
    const rt::Ref<UIView>& filterBarIfMade() const { return m_filterBar; }
    const rt::Ref<KWVideoClipToolbar>& clipToolBarIfMade() const { return m_clipToolBar; }
    const rt::Id& stickerBarCacheResource() const { return m_stickerBarCacheResource; }
    const rt::Ref<UIImage>& filterSmallImage() const { return m_filterSmallImage; }

    void viewDidLoad() override;
    // A page sheet on a phone is set up here, once, rather than in viewDidLoad.
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;

    // The four steps of the set-up, in order.
    void configEditingView();
    void configCustomNaviBar();
    void configBottomToolBar();
    // Opens the due default tool: trimming first, the others once trimming closes.
    void configDefaultOperation();
    // The tool bar's scroll tip, for more than six tools.
    void configUserGuide();

    // The navigation bar's buttons.
    void finishButtonClick();
    void cancelButtonClick();

    // Bars.
    void singlePressed() { singlePressedWithAnimated(true); }
    // Flips the bars unless the canvas is drawing.
    void singlePressedWithAnimated(bool animated);
    void changedBarState() { changedBarStateWithAnimated(true); }
    // Cancels a pending restore, closes the sticker and filter bars and fades the two bars.
    void changedBarStateWithAnimated(bool animated);

    // Panels (KWVideoEditingControllerPanels.cpp).
    void changeStickerMenu(bool show, bool animated);
    void changeFilterMenu(bool show, bool animated);
    void changeClipMenu(bool show) { changeClipMenu(show, true); }
    void changeClipMenu(bool show, bool animated);
    // Opens the text bar for a new text (nothing) or an existing one; one bar at a time.
    void showTextBarController(const rt::Ref<KWText>& text);
    void showAudioTrackBar();

    // KWEditToolbarDelegate.
    void kw_editToolbarMainDidSelectAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long index);
    void kw_editToolbarSubDidRevokeAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long index);
    bool kw_editToolbarCanRevokeAtIndex(const rt::Ref<KWEditToolbar>& bar, unsigned long index);
    void kw_editToolbarSubDidSelectAtIndex(
        const rt::Ref<KWEditToolbar>& bar, const rt::Ref<NSIndexPath>& path);
    void kw_editToolbarDrawColorDidChange(const rt::Ref<KWEditToolbar>& bar, const rt::Ref<UIColor>& color);
    void kw_editToolbarDrawBrushDidChange(const rt::Ref<KWEditToolbar>& bar, const rt::Ref<KWBrush>& brush);
    void kw_editToolbarRateDidChange(const rt::Ref<KWEditToolbar>& bar, float rate);
    // KWStickerBarDelegate.
    void kw_stickerBarDidSelectImage(const rt::Id& bar, const rt::Ref<UIImage>& image);
    // KWTextBarDelegate.
    void kw_textBarControllerDidFinishText(const rt::Ref<KWTextBar>& bar, const rt::Ref<KWText>& text);
    void kw_textBarControllerDidCancel(const rt::Ref<KWTextBar>& bar);
    void kw_textBarControllerDidReachMaximumLimit(const rt::Ref<KWTextBar>& bar);
    // KWAudioTrackBarDelegate.
    void kw_audioTrackBarDidFinishAudioUrls(const rt::Id& bar, const rt::Ref<NSArray>& items);
    void kw_audioTrackBarDidCancel(const rt::Id& bar);
    // KWVideoClipToolbarDelegate.
    void kw_videoClipToolbarDidCancel(const rt::Id& bar);
    void kw_videoClipToolbarDidFinish(const rt::Id& bar);
    // JRFilterBarDelegate and JRFilterBarDataSource. The thumbnail is read on the filter bar's
    // queue: it is made on the main thread before the bar asks (when the bar is made).
    void jr_filterBarDidSelectImage(const rt::Id& bar, const rt::Ref<UIImage>& image, long effectType);
    rt::Ref<UIImage> jr_async_filterBarImageForEffectType(long effectType);
    rt::Ref<NSString> jr_filterBarNameForEffectType(long effectType);
    // KWPhotoEditDelegate of the canvas.
    void kw_photoEditDrawBegan();
    void kw_photoEditDrawEnded();
    void kw_photoEditStickerMovingBegan();
    void kw_photoEditStickerMovingEnded();
    void kw_photoEditStickerDidSelectViewIsActive(bool active);
    // KWVideoEditingPlayerDelegate: a video that cannot play shows the error; the editor stays.
    void kw_videoEditingViewFailedToPrepare(const rt::Id& view, const rt::Ref<NSError>& error);
    // The single tap takes only touches inside the canvas, so taps on the bars never flip them.
    bool gestureRecognizerShouldReceiveTouch(const rt::Id& recognizer, const rt::Id& touch) const;

private:
    // Both bars at `alpha`, faded in 0.25 s when animated.
    void setBarsAlpha(double alpha, bool animated);
    // The bottom safe-area inset of the navigation controller's view.
    double bottomInset() const;
    // The navigation bar's own height (44 without one) and that plus the top safe-area inset: the
    // custom bar's content and the whole custom bar.
    std::pair<double, double> naviBarHeights() const;
    // The only tool, opened by itself: the clip tool bar's buttons end the whole editor.
    bool isClipOnlyEditor() const;
    // Slides a sticker or filter bar up to the bottom edge, or down and away (`onGone` sees it just
    // before it is dropped).
    void slideBar(rt::Ref<UIView> KWVideoEditingController::*bar, bool show, bool animated,
        std::function<void(const rt::Ref<UIView>&)> onGone);
    rt::Ref<UIView> makeStickerBar();
    rt::Ref<UIView> makeFilterBar();
    // The filter bar's thumbnail source, made once.
    void makeFilterSmallImage();
    void deactivateAudioSession();
    void runSetUp();

    rt::Ref<AVAsset> m_asset;
    rt::Ref<UIImage> m_placeholderImage;
    uint64_t m_operationType { KWVideoEditOperationTypeAll };
    uint64_t m_defaultOperationType { 0 };
    uint64_t m_initSelectedOperationType { 0 };
    rt::Ref<NSDictionary> m_operationAttrs;
    rt::Weak<rt::Object> m_delegate;
    double m_minClippingDuration { 1.0 };
    rt::Ref<NSDictionary> m_editData;

    rt::Ref<KWVideoEditingView> m_editingView;
    rt::Ref<UIView> m_naviBar;
    rt::Ref<KWEditToolbar> m_toolBar;
    rt::Ref<UITapGestureRecognizer> m_singleTapRecognizer;
    bool m_isHideNaviBar { false };
    KWMEDelayedHandle m_delayCancelBlock;
    rt::Ref<UIView> m_stickerBar;
    rt::Id m_stickerBarCacheResource;
    rt::Ref<UIView> m_filterBar;
    rt::Ref<KWVideoClipToolbar> m_clipToolBar;
    rt::Ref<UIImage> m_filterSmallImage;
    // Done was tapped and its export has not finished yet.
    bool m_finishPending { false };
};
