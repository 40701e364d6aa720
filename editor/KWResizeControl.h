// One invisible touch handle of the crop grid (a corner or an edge): a transparent 30 × 30 view with
// its own pan recogniser. It reports the pan to its delegate, the grid view, as a movement in whole
// points since the drag began; each report goes out only when the delegate answers it, asked at
// each send.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIView.h"

// kw_resizeConrolDelegate: kw_resizeConrolDidBeginResizing:, kw_resizeConrolDidResizing:,
// kw_resizeConrolDidEndResizing:, each taking the handle.
rt::Protocol* kw_resizeConrolDelegate();

class KWResizeControl : public UIView {
    RT_CLASS(KWResizeControl, UIView)
public:
    KWResizeControl();
    explicit KWResizeControl(CGRect frame);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    const rt::Ref<UIPanGestureRecognizer>& gestureRecognizer() const { return m_gestureRecognizer; }
    // The handle's movement in its superview (the grid view) since the drag began, in whole points.
    CGPoint translation() const { return m_translation; }
    void setTranslation(CGPoint translation) { m_translation = translation; }
    // The pan's translation when it was recognised.
    CGPoint startPoint() const { return m_startPoint; }
    void setStartPoint(CGPoint point) { m_startPoint = point; }
    // The pan recogniser's enabled state.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // The recogniser's action.
    void handlePan(UIPanGestureRecognizer* recognizer);

private:
    void setUp();
    void tellDelegate(const char* selector);

    rt::Weak<rt::Object> m_delegate;
    rt::Ref<UIPanGestureRecognizer> m_gestureRecognizer;
    CGPoint m_translation {};
    CGPoint m_startPoint {};
};
