// The download ring of the preview and of the grid cells: a white arc with round caps and a soft
// shadow that fills clockwise from twelve o'clock as a cloud download reports progress.
//
// The arc is rebuilt whenever the progress or the view's size changes (not while a picture is
// being drawn), so the shape layer always holds the ring of the current values.
#pragma once

#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIView.h"

class JZQPProgressView final : public UIView {
    RT_CLASS(JZQPProgressView, UIView)
public:
    JZQPProgressView();

    // 0 to 1; what is given is kept (a value that is no number shows as 0, one past 1 as a full
    // ring).
    double progress() const { return m_progress; }
    void setProgress(double progress);

    rt::Ref<CAShapeLayer> progressLayer() const { return m_progressLayer; }

    // Rebuilds the ring in `rect` (the view's bounds).
    void drawRect(CGRect rect) override;

protected:
    void boundsDidChange() override;
    void layoutSubviews() override;

private:
    void updateRing();

    double m_progress { 0 };
    rt::Ref<CAShapeLayer> m_progressLayer;
};
