// The range selector over the trimmer's thumbnails: a white outline (`gridLayer`) marks the chosen
// part of the strip, a dimming (`gridMaskLayer`) covers the rest, a handle on each end changes the
// start or the end, a clear control between them moves the range whole, and a thin bar shows the
// playback position. Only the horizontal extent changes; its width stays within
// [`controlMinWidth`, `controlMaxWidth`] and the range within the view, except that a start dragged
// against 0 may leave it narrower than the minimum. One control drags at a time. The delegate hears
// when a drag begins, changes the range and ends, each message only when it answers it.
// Main thread only.
#pragma once

#include "editor/KWGridMaskLayer.h"
#include "editor/KWResizeControl.h"
#include "editor/unopened/video/KWResizeImageControl.h"
#include "editor/unopened/video/KWVideoTrimmerGridLayer.h"
#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

// KWVideoTrimmerGridViewDelegate: kw_videoTrimmerGridViewDidBeginResizing:,
// kw_videoTrimmerGridViewDidResizing:, kw_videoTrimmerGridViewDidEndResizing:, each taking the
// grid view.
rt::Protocol* KWVideoTrimmerGridViewDelegate();

class KWVideoTrimmerGridView : public UIView {
    RT_CLASS(KWVideoTrimmerGridView, UIView)
public:
    KWVideoTrimmerGridView();
    // The whole frame selected; the minimum width a third of it (0.33 in single precision).
    explicit KWVideoTrimmerGridView(CGRect frame);

    // Which control a drag moves, for the range rule.
    enum class Control { Left, Right, Center };
    // The range a drag of `translation` points makes from `initial` in a view `width` points wide,
    // with the width bounds `minWidth` and `maxWidth`. The answer always lies within 0 to `width`
    // and holds no NaN: a bound that is no number does not bound, a translation that is no number
    // moves nothing, and a view of no (or no finite) width holds only an empty range at 0.
    static CGRect rangeRect(
        Control control, CGRect initial, double translation, double width, double minWidth, double maxWidth);

    double controlMinWidth() const { return m_controlMinWidth; }
    void setControlMinWidth(double width) { m_controlMinWidth = width; }
    double controlMaxWidth() const { return m_controlMaxWidth; }
    void setControlMaxWidth(double width) { m_controlMaxWidth = width; }
    double progress() const { return m_progress; }
    // A position below 0, no number, or too large to place the bar at leaves the bar where it was.
    void setProgress(double progress);
    void setHiddenProgress(bool hidden);
    bool isEnabledLeftCorner() const;
    void setEnabledLeftCorner(bool enabled);
    bool isEnabledRightCorner() const;
    void setEnabledRightCorner(bool enabled);
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    rt::Ref<KWResizeImageControl> leftCornerView() const { return m_leftCornerView.lock(); }
    rt::Ref<KWResizeImageControl> rightCornerView() const { return m_rightCornerView.lock(); }
    rt::Ref<KWResizeControl> centerCornerView() const { return m_centerCornerView.lock(); }
    rt::Ref<KWVideoTrimmerGridLayer> gridLayer() const { return m_gridLayer.lock(); }
    rt::Ref<KWVideoTrimmerGridLayer> bg_gridLayer() const { return m_bgGridLayer.lock(); }
    rt::Ref<KWGridMaskLayer> gridMaskLayer() const { return m_gridMaskLayer.lock(); }
    rt::Ref<UIView> slider() const { return m_slider.lock(); }
    CGRect gridRect() const { return m_gridRect; }
    void setGridRect(CGRect rect) { setGridRect(rect, false); }
    // The same rectangle again changes nothing; another one moves the outline (sliding when
    // animated), the dimming's hole and the controls.
    void setGridRect(CGRect rect, bool animated);
    CGRect initialRect() const { return m_initialRect; }

    // Touches reach the handles where they stick out of the view, too.
    bool pointInside(CGPoint point, const rt::Id& event) const override;
    // A touch on one control turns the other two's pans off until it ends.
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;

    // The controls' reports.
    void kw_resizeConrolDidBeginResizing(KWResizeControl* control);
    void kw_resizeConrolDidResizing(KWResizeControl* control);
    void kw_resizeConrolDidEndResizing(KWResizeControl* control);
    // The range for the control's current translation from `initialRect`; the current range for
    // any other sender.
    CGRect cropRectMakeWithResizeControlView(KWResizeControl* control) const;

protected:
    void layoutSubviews() override;

private:
    void customInit();
    rt::Ref<KWResizeImageControl> createResizeControl();
    rt::Ref<KWResizeControl> createCenterResizeControl();
    void tellDelegate(const char* selector);
    // Every control's pan on again, once no drag is under way.
    void enableAllControlsUnlessDragging();

    double m_controlMinWidth { 0 };
    double m_controlMaxWidth { 0 };
    double m_progress { 0 };
    bool m_dragging { false };
    rt::Weak<rt::Object> m_delegate;
    rt::Weak<KWResizeImageControl> m_leftCornerView;
    rt::Weak<KWResizeImageControl> m_rightCornerView;
    rt::Weak<KWResizeControl> m_centerCornerView;
    rt::Weak<KWVideoTrimmerGridLayer> m_gridLayer;
    rt::Weak<KWVideoTrimmerGridLayer> m_bgGridLayer;
    rt::Weak<KWGridMaskLayer> m_gridMaskLayer;
    rt::Weak<UIView> m_slider;
    CGRect m_gridRect {};
    CGRect m_initialRect {};
};
