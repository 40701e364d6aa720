// The photo editor's canvas: the one view the editor controller places full screen and talks to.
// It shows the image with its editing layers (through the clipping view inside its zoom container),
// lets the user zoom the whole canvas while drawing or placing text, and switches into a crop mode
// in which the crop grid frames a crop rectangle over the clipping view: pan, pinch, handle drags,
// an aspect ratio and quarter turns. It keeps the grid and the clipping view in step, tells its
// delegate when a crop gesture begins and ends, shows the crop's size in pixels ("%dx%d"), saves and
// restores its edit state and renders the final image.
//
// Crop-only behaviour (the ratio forced on the size label, the image itself turned by a rotation)
// follows `option`, the capture options of the controller that owns the canvas; the canvas hands
// the same options to its clipping view. With no options (the full editor) there is none of it.
// The size label is on screen only when the options don't ask the plug-in to resize the result.
//
// Geometry is in points of the canvas; `clippingRect` is in the canvas's own coordinates.
// Main thread only, except the pixel work of createEditImage, which runs on the global queue.
#pragma once

#include "editor/KWClippingView.h"
#include "editor/KWGridView.h"
#include "editor/KWScrollView.h"
#include "editor/KWZoomingView.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/uikit/UILabel.h"
#include "plugins/capture/options/PGBaseOption.h"

#include <cstdint>
#include <functional>

// KWEditingViewDelegate, each message taking the editing view and sent only when the delegate
// answers it: kw_EditingViewWillBeginEditing: (a crop gesture starts while none is in progress
// and the previous edit's end was told), kw_EditingViewDidEndEditing: (0.25 s after the last crop
// gesture ended; one for each will-begin), and the optional
// kw_EditingViewWillAppearClip:, kw_EditingViewDidAppearClip:, kw_EditingViewWillDisappearClip:,
// kw_EditingViewDidDisappearClip: around entering and leaving crop mode.
rt::Protocol* KWEditingViewDelegate();

// Bits of `editedOperation`: the crop gestures in progress.
enum KWEditedOperation : uint64_t {
    KWEditedOperationPan = 1, // the content is panned, until its deceleration ends
    KWEditedOperationZoom = 2, // the content is zoomed or animated by the clipping view
    KWEditedOperationGrid = 4, // the grid is resized or changes its ratio
};

class KWEditingView final : public KWScrollView {
    RT_CLASS(KWEditingView, KWScrollView)
public:
    // The completion of createEditImage: the rendered image.
    using EditImageCompletion = std::function<void(const rt::Ref<UIImage>& image)>;
    // The completion of createEditImageReportingFailure: the rendered image and NO, or nothing and
    // YES when the image could not be rendered.
    using EditImageResultCompletion = std::function<void(const rt::Ref<UIImage>& image, bool failed)>;

    KWEditingView();
    explicit KWEditingView(CGRect frame);
    ~KWEditingView() override;

    bool isClipping() const { return m_clipping; }
    void setClipping(bool clipping) { setClipping(clipping, false); }
    // Enters crop mode (the grid and the label fade in, the crop fits the crop area) or leaves it
    // keeping the crop. Nothing without an image.
    void setClipping(bool clipping, bool animated);
    // Leaves crop mode restoring the crop and the ratio from before it was entered.
    void cancelClipping(bool animated);
    // Restores the crop from the clipping view's snapshot.
    void cancel();
    // In crop mode: the crop back to the whole image (with a fixed ratio, to the grid's rectangle).
    void reset();
    // NO outside crop mode, else whether reset would change anything.
    bool canReset() const;
    // In crop mode a quarter turn of the crop; with fixed crop options the image itself is turned
    // (jz_rotate:angle:), and such a turn is ignored while the previous reset, turn or animated
    // entry into crop mode still runs.
    void rotate();

    bool fixedAspectRatio() const { return m_fixedAspectRatio; }
    void setFixedAspectRatio(bool fixed) { m_fixedAspectRatio = fixed; }
    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(const rt::Ref<UIImage>& image) { setImage(image, nullptr); }
    void setImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);
    // The delegate (KWEditingViewDelegate), held weakly.
    rt::Id clippingDelegate() const { return m_clippingDelegate.lock(); }
    void setClippingDelegate(const rt::Id& delegate) { m_clippingDelegate = delegate; }
    // The crop-only controller, held weakly: it hears "refreshViewController:" with the turned
    // image after a rotation, when it answers that message.
    rt::Id controller() const { return m_controller.lock(); }
    void setController(const rt::Id& controller) { m_controller = controller; }
    // The controller's capture options; also handed to the clipping view.
    const rt::Ref<PGBaseOption>& option() const { return m_option; }
    void setOption(rt::Ref<PGBaseOption> option);

    rt::Ref<KWClippingView> clippingView() const { return m_clippingView; }
    rt::Ref<KWGridView> gridView() const { return m_gridView.lock(); }
    rt::Ref<UIView> clipZoomView() const { return m_clipZoomView.lock(); }
    // The size label; kept (and kept up to date) also while it isn't on screen.
    rt::Ref<UILabel> imagePixel() const { return m_imagePixel; }

    uint64_t defaultAspectRatioIndex() const { return m_defaultAspectRatioIndex; }
    // Also selects the ratio the next time crop mode is entered.
    void setDefaultAspectRatioIndex(uint64_t index);
    int64_t onceDefaultAspectRatioIndex() const { return m_onceDefaultAspectRatioIndex; }
    uint64_t old_aspectRatio() const { return m_oldAspectRatio; }
    rt::Ref<NSArray> extraAspectRatioList() const;
    void setExtraAspectRatioList(const rt::Ref<NSArray>& list);
    // Ignored with a fixed ratio; otherwise the grid's ratio (animated, telling the delegate).
    void setAspectRatioIndex(uint64_t index);
    // 0 with a fixed ratio, else the grid's ratio.
    uint64_t aspectRatioIndex() const;
    // Nothing with a fixed ratio, else the grid's ratio texts.
    rt::Ref<NSArray> aspectRatioDescs() const;

    double editToolbarDefaultHeight() const { return m_editToolbarDefaultHeight; }
    uint64_t editedOperation() const { return m_editedOperation; }
    // The handle of the pending end-of-edit step, or nothing.
    const rt::Ref<rt::Block>& maskViewBlock() const { return m_maskViewBlock; }
    double defaultMaximumZoomScale() const { return m_defaultMaximumZoomScale; }

    CGSize clippingMinSize() const { return m_clippingMinSize; }
    // Capped to what the image fits into the crop area either way round; ignored when it doesn't fit
    // inside clippingMaxRect.
    void setClippingMinSize(CGSize size);
    CGRect clippingMaxRect() const { return m_clippingMaxRect; }
    // Cut to the crop area; ignored when it can't hold clippingMinSize.
    void setClippingMaxRect(CGRect rect);
    CGRect clippingRect() const { return m_clippingRect; }
    // Makes the rectangle the crop: the grid, the clipping view and the label follow.
    void setClippingRect(CGRect rect);
    // The crop's size in pixels as the label last showed it.
    CGSize cropSize() const { return m_cropSize; }
    CGSize referenceSize() const { return m_referenceSize; }
    CGSize imageSize() const { return m_imageSize; }
    UIEdgeInsets extraSafeAreaInsets() const { return m_extraSafeAreaInsets; }

    // The crop area: the bounds less the parts of the safe area the content doesn't clear, a margin
    // of 20 and the crop bar's height below.
    UIEdgeInsets refer_clippingInsets() const;
    CGRect refer_clippingRect() const;

    // Renders the final image: the crop cut from the displayed image, turned, with the drawing and
    // item layers on top; the completion runs on the main queue. An image that can't be processed
    // gives, as the completion's image, a snapshot of the crop on screen (a still image) or the
    // unedited image (an animated one).
    void createEditImage(EditImageCompletion completion);
    // The same render without those stand-ins: a failure answers (nothing, YES), so that the crop-only
    // editor can report it instead of handing back a snapshot.
    // By selector: "createEditImage:" takes a block "v@?@" (the image), and
    // "createEditImageReportingFailure:" a block "v@?@B" (the image or nothing, failed).
    void createEditImageReportingFailure(EditImageResultCompletion completion);

    // The crop-only rotation: the image redrawn upright and turned by `angle` degrees goes to the
    // controller's refreshViewController:.
    void jz_rotate(const rt::Ref<KWClippingView>& clippingView, int64_t angle);

    // The edit state: "KWClippingViewData" (the grid's ratio) and "kKWEditingViewData_clippingView";
    // nothing when neither has a value.
    rt::Ref<NSDictionary> photoEditData() const;
    void setPhotoEditData(const rt::Ref<NSDictionary>& data);

    void resetContentSize();
    void refreshImageZoomViewCenter();
    void setSubViewData();
    void fixedLongImage();
    void supplementHandle();
    void updateImagePixelText();

    // The clipping view's callbacks.
    rt::Ref<rt::Block> kw_clippingViewWillBeginZooming(const rt::Ref<KWClippingView>& clippingView);
    void kw_clippingViewDidZoom(const rt::Ref<KWClippingView>& clippingView);
    void kw_clippingViewDidEndZooming(const rt::Ref<KWClippingView>& clippingView);
    void kw_clippingViewWillBeginDragging(const rt::Ref<KWClippingView>& clippingView);
    void kw_clippingViewDidEndDecelerating(const rt::Ref<KWClippingView>& clippingView);
    // The grid's callbacks.
    void kw_gridViewDidBeginResizing(const rt::Ref<KWGridView>& gridView);
    void kw_gridViewDidResizing(const rt::Ref<KWGridView>& gridView);
    void kw_gridViewDidEndResizing(const rt::Ref<KWGridView>& gridView);
    void kw_gridViewDidAspectRatio(const rt::Ref<KWGridView>& gridView);

    // Scroll-view delegate answers.
    rt::Ref<UIView> viewForZoomingInScrollView(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidScroll(const rt::Ref<UIScrollView>&) { }
    void scrollViewDidZoom(const rt::Ref<UIScrollView>& scrollView);
    void scrollViewDidEndZooming(
        const rt::Ref<UIScrollView>& scrollView, const rt::Ref<UIView>& view, double scale);

    // Touch routing.
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;
    bool shouldReceiveTouch(const rt::Id& recognizer, const rt::Id& touch) const;
    bool touchesShouldBegin(const UITouchList& touches, UIEvent* event, UIView* view) override;
    bool touchesShouldCancelInContentView(UIView* view) override;
    void safeAreaInsetsDidChange() override;

private:
    void customInit();
    // The canvas zoom maximum outside crop mode: the more the crop is zoomed, the less the canvas.
    void resetMaximumZoomScaleOutsideClipping();
    // The clipping view's size fitted into `rect`.
    CGRect fittedClippingRect(CGRect rect) const;
    void tellDelegate(const char* selector);
    void beginEditingIfIdle();
    void cancelEndOfEdit();
    void scheduleEndOfEdit(bool updateLabel);
    void hideGridMask();
    bool gridDiffersFromClipping() const;
    void setLabelCenter(CGPoint center);
    bool cropOnly() const { return m_option && m_option->hasFixedCropSize(); }
    void enterClipping(bool animated);
    void leaveClipping(bool animated, bool cancelling);
    void finishEntering();
    void render(EditImageResultCompletion completion, bool reportFailure);
    // Puts the label on screen unless the options ask for resizing.
    void placeImagePixel();

    bool m_clipping { false };
    bool m_fixedAspectRatio { false };
    // An animated entry into crop mode is under way (a crop-only turn waits for it to finish).
    bool m_entering { false };
    // The delegate heard a will-begin whose did-end is still to come.
    bool m_editOpen { false };
    rt::Ref<UIImage> m_image;
    rt::Weak<rt::Object> m_clippingDelegate;
    rt::Weak<rt::Object> m_controller;
    rt::Ref<PGBaseOption> m_option;
    rt::Ref<KWClippingView> m_clippingView;
    uint64_t m_defaultAspectRatioIndex { 0 };
    rt::Weak<KWGridView> m_gridView;
    rt::Weak<UIView> m_clipZoomView;
    rt::Ref<UILabel> m_imagePixel;
    double m_editToolbarDefaultHeight { 44 };
    rt::Ref<rt::Block> m_maskViewBlock;
    uint64_t m_editedOperation { 0 };
    double m_defaultMaximumZoomScale { 2.5 };
    int64_t m_onceDefaultAspectRatioIndex { 0 };
    uint64_t m_oldAspectRatio { 0 };
    CGSize m_clippingMinSize {};
    CGSize m_cropSize {};
    CGSize m_referenceSize {};
    CGSize m_imageSize {};
    CGRect m_clippingMaxRect {};
    CGRect m_clippingRect {};
    UIEdgeInsets m_extraSafeAreaInsets {};
};
