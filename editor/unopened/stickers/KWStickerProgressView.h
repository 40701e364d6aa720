// The circular progress of a sticker that loads: a thin white ring that spins (with a gap) while
// nothing is known, and a white pie growing clockwise from twelve o'clock with the fraction. At 0
// the ring spins; above 0 and up to 0.99 it stands closed behind the pie; above 0.99 the pie goes and
// the ring spins again (the bytes are in and being decoded). A negative or NaN fraction is only
// stored. The spin is a Core Animation rotation, no timer. Main thread only.
#pragma once

#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIView.h"

class KWStickerProgressView final : public UIView {
    RT_CLASS(KWStickerProgressView, UIView)
public:
    // The key of the ring's rotation.
    static constexpr const char* kRotationAnimationKey = "rotationAnimation";
    // The side of a view made with init.
    static constexpr double kDefaultSide = 37;

    // init: initWithFrame: with (0, 0, 37, 37).
    KWStickerProgressView();
    explicit KWStickerProgressView(CGRect frame);

    float progress() const { return m_progress; }
    void setProgress(float progress);
    const rt::Ref<CAShapeLayer>& backCircle() const { return m_backCircle; }
    const rt::Ref<CAShapeLayer>& foreCircle() const { return m_foreCircle; }
    // Four numbers in a rectangle: origin x the ring's radius, origin y its line width, width the
    // pie's radius, height its line width.
    CGRect circlesSize() const { return m_circlesSize; }
    void setCirclesSize(CGRect sizes) { m_circlesSize = sizes; }

    void startAnimation();
    void stopAnimation();
    void resetProgressView();
    void addBackCircleWithSize(double radius, double lineWidth);
    void addForeCircleWidthSize(double radius, double lineWidth);
    // The ring's path: with a gap of 0.2π when `gap`, closed otherwise.
    void drawBackCircle(bool gap);
    bool isSpinning() const;

protected:
    void layoutSubviews() override;

private:
    void commonInit();
    // A shape layer of side 2r centred in the bounds, stroked white at `lineWidth`, no fill.
    rt::Ref<CAShapeLayer> circleLayer(double radius, double lineWidth) const;

    float m_progress { 0 };
    rt::Ref<CAShapeLayer> m_backCircle;
    rt::Ref<CAShapeLayer> m_foreCircle;
    CGRect m_circlesSize { { 20, 1 }, { 18, 18 } };
};
