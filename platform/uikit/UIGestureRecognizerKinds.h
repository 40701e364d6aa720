// The platform's concrete gesture recognizers. Their thresholds, in points and seconds on the
// dispatch clock:
// - tap: every finger lifts within 10 points of where it went down; the next tap of a multiple tap
//   must begin within 0.35 s of the last lift, else the recognizer fails.
// - long press: the fingers stay down for minimumPressDuration (0.5 s) within allowableMovement
//   (10) before it begins; then moves are changes and lifting ends it.
// - pan: begins once the centroid has moved 10 points with between minimum and maximum fingers;
//   the translation counts from where the fingers went down; the velocity is that of the last
//   move (points per second), zero at rest.
// - screen-edge pan: a pan whose first finger went down within 20 points of one of its edges of
//   the root (the window).
// - pinch and rotation: two fingers; scale is the distance between them over the first distance,
//   rotation the turn of the line between them in radians (clockwise positive, as y points down);
//   they begin on the first move that changes it, end when a finger lifts.
// - swipe: the fingers move 50 points in the direction within 0.5 s, straying at most 30 points
//   across it; else it fails.
#pragma once

#include "platform/uikit/UIGestureRecognizer.h"

#include <cstdint>

class UITapGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
public:
    ~UITapGestureRecognizer() override;
    unsigned long numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(unsigned long taps) { m_tapsRequired = taps ? taps : 1; }
    unsigned long numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(unsigned long touches) { m_touchesRequired = touches ? touches : 1; }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

protected:
    bool awaitsMoreTouches() const override { return m_taps > 0; }

private:
    void startWaitForNextTap();
    void stopWaiting();
    unsigned long m_tapsRequired { 1 };
    unsigned long m_touchesRequired { 1 };
    unsigned long m_taps { 0 };
    unsigned long m_fingersThisTap { 0 };
    std::vector<CGPoint> m_starts;
    std::uint64_t m_timer { 0 };
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)
public:
    ~UILongPressGestureRecognizer() override;
    double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds < 0 ? 0 : seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    unsigned long numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(unsigned long touches) { m_touchesRequired = touches ? touches : 1; }
    unsigned long numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(unsigned long taps) { m_tapsRequired = taps; }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

protected:
    bool awaitsMoreTouches() const override { return m_tapsSeen > 0 && m_tapsSeen <= m_tapsRequired; }

private:
    void stopTimer();
    double m_minimumPressDuration { 0.5 };
    double m_allowableMovement { 10 };
    unsigned long m_touchesRequired { 1 };
    unsigned long m_tapsRequired { 0 };
    unsigned long m_tapsSeen { 0 };
    CGPoint m_start {};
    std::uint64_t m_timer { 0 };
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)
public:
    unsigned long minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(unsigned long n) { m_minimumTouches = n ? n : 1; }
    unsigned long maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(unsigned long n) { m_maximumTouches = n; }

    // In `view`'s coordinates (nothing: the root's); only the direction and length of the move are
    // converted, not the origin.
    CGPoint translationInView(const UIView* view) const;
    // Makes the current translation read `translation`, and the velocity zero.
    void setTranslation(CGPoint translation, const UIView* view);
    CGPoint velocityInView(const UIView* view) const;

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

protected:
    // Whether the touches may start a pan here; the screen-edge pan narrows it.
    virtual bool mayStartAt(CGPoint rootPoint) const;

private:
    CGPoint centroid() const;
    CGPoint rootVector(CGPoint vector, const UIView* view, bool fromView) const;
    unsigned long m_minimumTouches { 1 };
    unsigned long m_maximumTouches { ~0ul };
    CGPoint m_start {};
    CGPoint m_offset {};
    CGPoint m_last {};
    CGPoint m_velocity {};
    double m_lastTime { 0 };
    size_t m_lastCount { 0 };
    bool m_started { false };
};

enum UIRectEdge : unsigned long {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1 << 0,
    UIRectEdgeLeft = 1 << 1,
    UIRectEdgeBottom = 1 << 2,
    UIRectEdgeRight = 1 << 3,
    UIRectEdgeAll = 15,
};

class UIScreenEdgePanGestureRecognizer final : public UIPanGestureRecognizer {
    RT_CLASS(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)
public:
    unsigned long edges() const { return m_edges; }
    void setEdges(unsigned long edges) { m_edges = edges; }

protected:
    bool mayStartAt(CGPoint rootPoint) const override;

private:
    unsigned long m_edges { UIRectEdgeNone };
};

class UIPinchGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UIPinchGestureRecognizer, UIGestureRecognizer)
public:
    double scale() const { return m_scale; }
    // Later changes multiply from this value.
    void setScale(double scale);
    // Scale per second of the last move.
    double velocity() const { return m_velocity; }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

private:
    double distance() const;
    double m_initialDistance { 0 };
    double m_base { 1 };
    double m_scale { 1 };
    double m_velocity { 0 };
    double m_lastTime { 0 };
};

class UIRotationGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UIRotationGestureRecognizer, UIGestureRecognizer)
public:
    double rotation() const { return m_rotation; }
    void setRotation(double radians);
    // Radians per second of the last move.
    double velocity() const { return m_velocity; }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

private:
    double angle() const;
    double m_initialAngle { 0 };
    double m_base { 0 };
    double m_rotation { 0 };
    double m_velocity { 0 };
    double m_lastTime { 0 };
};

enum UISwipeGestureRecognizerDirection : unsigned long {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
    RT_CLASS(UISwipeGestureRecognizer, UIGestureRecognizer)
public:
    // Right by default; several bits allow several directions.
    unsigned long direction() const { return m_direction; }
    void setDirection(unsigned long direction) { m_direction = direction; }
    unsigned long numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(unsigned long touches) { m_touchesRequired = touches ? touches : 1; }

    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;
    void reset() override;

private:
    CGPoint centroid() const;
    unsigned long m_direction { UISwipeGestureRecognizerDirectionRight };
    unsigned long m_touchesRequired { 1 };
    CGPoint m_start {};
    double m_startTime { 0 };
    bool m_started { false };
};
