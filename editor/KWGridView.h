// The crop grid: the rectangle the user sees and drags while cropping (`gridRect`), drawn by a
// KWGridLayer over a dimming KWGridMaskLayer, with eight invisible handles (four corners, four
// edges). A handle drag becomes a new rectangle that stays above `controlMinSize` and inside
// `controlMaxRect`; with a fixed aspect ratio every rectangle set is reshaped to the ratio around
// its centre. The grid never moves the image: it tells its delegate (the editing view) when a
// resize begins, changes and ends and when a ratio was chosen, each message only when the delegate
// answers it, asked at each send. Main thread only.
//
// Ratios (`aspectRatio`): 0 free; 1 "Original" (the image's fitted size, `controlSize`); 2 to 8 the
// built-in 1:1, 3:2, 4:3, 5:3, 15:9, 16:9, 16:10, in their portrait form for a portrait image;
// 101 + i the extra ratio i, when the controller gives a list of them. Every other value counts as
// free. A quarter or three-quarter turn (`angle` ±90, ±270) swaps the ratio's orientation.
#pragma once

#include "editor/KWGridLayer.h"
#include "editor/KWGridMaskLayer.h"
#include "editor/KWResizeControl.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <functional>

// KWGridViewDelegate: kw_gridViewDidBeginResizing:, kw_gridViewDidResizing:,
// kw_gridViewDidEndResizing:, kw_gridViewDidAspectRatio:, each taking the grid view.
rt::Protocol* KWGridViewDelegate();
// KWExtraAspectRatioProtocol: kw_aspectWidth and kw_aspectHeight (32-bit integers; the grid uses
// their absolute values, and a zero makes the ratio free), kw_aspectDelimiter (a text or nothing,
// "x" then), autoAspectRatio (the ratio follows the image's orientation).
rt::Protocol* KWExtraAspectRatioProtocol();

class KWGridView : public UIView {
    RT_CLASS(KWGridView, UIView)
public:
    using Completion = std::function<void(bool finished)>;

    KWGridView();
    explicit KWGridView(CGRect frame);
    // The platform's initialiser: the frame, then the rectangle and its bounds inset by 20 again.
    rt::Ref<KWGridView> initWithFrame(CGRect frame);

    bool isDragging() const { return m_dragging; }
    bool showMaskLayer() const { return m_showMaskLayer; }
    // Shows or hides the dimming (animated); the handles take touches only while it is shown.
    void setShowMaskLayer(bool show);
    bool aspectRatioHorizontally() const { return m_aspectRatioHorizontally; }
    void setAspectRatioHorizontally(bool value) { m_aspectRatioHorizontally = value; }
    rt::Ref<NSArray> extraAspectRatioList() const { return m_extraAspectRatioList; }
    // Only stores the list; descriptions made before are kept.
    void setExtraAspectRatioList(const rt::Ref<NSArray>& list) { m_extraAspectRatioList = list; }
    int64_t angle() const { return m_angle; }
    void setAngle(int64_t angle) { m_angle = angle; }
    uint64_t aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(uint64_t index) { setAspectRatio(index, false); }
    // Index 0 is free; with an extra list, index i (from 1) selects extra ratio i − 1. A free result
    // changes nothing further; a fixed one reshapes the rectangle and then tells the delegate.
    void setAspectRatio(uint64_t index, bool animated);
    // Stores the value as it is: no offset, no reshaping, no delegate.
    void setAspectRatioWithoutDelegate(uint64_t value) { m_aspectRatio = value; }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    rt::Ref<KWResizeControl> topLeftCornerView() const { return m_topLeftCornerView.lock(); }
    rt::Ref<KWResizeControl> topRightCornerView() const { return m_topRightCornerView.lock(); }
    rt::Ref<KWResizeControl> bottomLeftCornerView() const { return m_bottomLeftCornerView.lock(); }
    rt::Ref<KWResizeControl> bottomRightCornerView() const { return m_bottomRightCornerView.lock(); }
    rt::Ref<KWResizeControl> topEdgeView() const { return m_topEdgeView.lock(); }
    rt::Ref<KWResizeControl> leftEdgeView() const { return m_leftEdgeView.lock(); }
    rt::Ref<KWResizeControl> bottomEdgeView() const { return m_bottomEdgeView.lock(); }
    rt::Ref<KWResizeControl> rightEdgeView() const { return m_rightEdgeView.lock(); }
    rt::Ref<KWGridMaskLayer> gridMaskLayer() const { return m_gridMaskLayer.lock(); }
    rt::Ref<KWGridLayer> gridLayer() const { return m_gridLayer.lock(); }
    rt::Ref<NSArray> extraAspectRatioVerticalDescs() const { return m_extraAspectRatioVerticalDescs; }
    rt::Ref<NSArray> extraAspectRatioHorizontallyDescs() const { return m_extraAspectRatioHorizontallyDescs; }

    CGSize controlMinSize() const { return m_controlMinSize; }
    void setControlMinSize(CGSize size) { m_controlMinSize = size; }
    CGSize controlSize() const { return m_controlSize; }
    void setControlSize(CGSize size) { m_controlSize = size; }
    CGRect controlMaxRect() const { return m_controlMaxRect; }
    void setControlMaxRect(CGRect rect) { m_controlMaxRect = rect; }
    CGRect initialRect() const { return m_initialRect; }
    void setInitialRect(CGRect rect) { m_initialRect = rect; }
    CGRect gridRect() const { return m_gridRect; }

    // The general form: with a fixed ratio the rectangle is first reshaped to it around its centre
    // (no taller than `controlMaxRect`); the grid layer follows (animated or not, calling
    // `completion` when done) and, with `updateMask` while the mask is shown, the mask's hole too,
    // always animated. A rectangle with a non-finite value (before or after reshaping) is refused:
    // nothing changes and the completion hears NO.
    void setGridRect(CGRect rect, bool updateMask, bool animated, Completion completion);
    void setGridRect(CGRect rect) { setGridRect(rect, true, false, nullptr); }
    void setGridRectMaskLayer(CGRect rect, bool updateMask) { setGridRect(rect, updateMask, false, nullptr); }
    void setGridRectAnimated(CGRect rect, bool animated) { setGridRect(rect, false, animated, nullptr); }
    void setGridRect(CGRect rect, bool updateMask, bool animated)
    {
        setGridRect(rect, updateMask, animated, nullptr);
    }

    // The current ratio as (width, height); the zero size when free.
    CGSize aspectRatioSize() const;
    // The texts of the ratios the controller offers (see the class comment).
    rt::Ref<NSArray> aspectRatioDescs();

    // Sets `circle` on both layers.
    void setCircle(bool circle);
    // A new handle at (0, 0, 30, 30) with the grid as its delegate, added as a subview.
    rt::Ref<KWResizeControl> createResizeControl();
    // The rectangle for the handle's current translation from `initialRect`.
    CGRect cropRectMakeWithResizeControlView(KWResizeControl* control);
    // Every handle takes touches when `view` is nothing, else only `view`.
    void enableCornerViewUserInteraction(UIView* view);

    // A touch between the handles passes through the grid to the views below.
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;

    // The handles' reports.
    void kw_resizeConrolDidBeginResizing(KWResizeControl* control);
    void kw_resizeConrolDidResizing(KWResizeControl* control);
    void kw_resizeConrolDidEndResizing(KWResizeControl* control);

protected:
    void layoutSubviews() override;

private:
    void customInit();
    void tellDelegate(const char* selector);
    // The horizontal flag with the angle's quarter turns applied.
    bool ratioHorizontally() const;
    // Extra ratio `index` as (|width|, |height|, delimiter, auto); a model that does not answer a
    // member counts as 0, nothing or NO for it.
    struct ExtraRatio final {
        int64_t width { 0 };
        int64_t height { 0 };
        std::string delimiter;
        bool autoAspectRatio { false };
    };
    static ExtraRatio readExtraRatio(const rt::Id& entry);
    rt::Ref<NSArray> extraDescs(bool horizontally) const;

    bool m_dragging { false };
    bool m_showMaskLayer { false };
    bool m_aspectRatioHorizontally { false };
    rt::Ref<NSArray> m_extraAspectRatioList;
    int64_t m_angle { 0 };
    uint64_t m_aspectRatio { 0 };
    rt::Weak<rt::Object> m_delegate;
    rt::Weak<KWResizeControl> m_topLeftCornerView;
    rt::Weak<KWResizeControl> m_topRightCornerView;
    rt::Weak<KWResizeControl> m_bottomLeftCornerView;
    rt::Weak<KWResizeControl> m_bottomRightCornerView;
    rt::Weak<KWResizeControl> m_topEdgeView;
    rt::Weak<KWResizeControl> m_leftEdgeView;
    rt::Weak<KWResizeControl> m_bottomEdgeView;
    rt::Weak<KWResizeControl> m_rightEdgeView;
    rt::Weak<KWGridMaskLayer> m_gridMaskLayer;
    rt::Weak<KWGridLayer> m_gridLayer;
    rt::Ref<NSArray> m_extraAspectRatioVerticalDescs;
    rt::Ref<NSArray> m_extraAspectRatioHorizontallyDescs;
    CGSize m_controlMinSize {};
    CGSize m_controlSize {};
    CGRect m_gridRect {};
    CGRect m_controlMaxRect {};
    CGRect m_initialRect {};
};
