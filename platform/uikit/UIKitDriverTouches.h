// Synthetic touches for tests and the test driver: fingers go down, move and lift at points of a
// root view's coordinates (a window, or the root of any view tree), each change one event routed
// as on the phone (hit testing, gesture recognizers, then views; see UITouch.h). Time between
// changes passes on the dispatch clock (dsp::advance), so recognizer timers (double-tap windows,
// long presses) and scroll deceleration see the speeds the stream describes. Run it under the
// virtual clock (dsp::VirtualClockScope) for results that do not depend on the machine.
#pragma once

#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIView.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace ui {

class TouchDriver final {
public:
    explicit TouchDriver(UIView& root);
    ~TouchDriver();
    TouchDriver(const TouchDriver&) = delete;
    TouchDriver& operator=(const TouchDriver&) = delete;

    // Fingers down in one event; answers their numbers (in order).
    std::vector<size_t> down(const std::vector<CGPoint>& points);
    size_t down(CGPoint point) { return down(std::vector<CGPoint> { point }).front(); }
    // Moves fingers in one event (the others stay where they are).
    void move(const std::vector<std::pair<size_t, CGPoint>>& moves);
    void move(size_t finger, CGPoint point) { move({ { finger, point } }); }
    // Lifts fingers in one event; unknown or lifted fingers are ignored.
    void up(const std::vector<size_t>& fingers);
    void up(size_t finger) { up(std::vector<size_t> { finger }); }
    void upAll();
    // The system takes every finger away (an incoming call): cancelled in one event.
    void cancelAll();
    // Lets `seconds` pass on the dispatch clock, running what falls due.
    void wait(double seconds);

    rt::Ref<UIEvent> event() const { return m_event; }
    rt::Ref<UITouch> touch(size_t finger) const;
    size_t fingersDown() const;

private:
    void send();
    rt::Ref<UIView> m_root;
    rt::Ref<UIEvent> m_event;
    std::vector<rt::Ref<UITouch>> m_fingers;
};

// A stream of touches as steps: each waits `delay` seconds on the clock after the one before, then
// acts on the driver (fingers down, moves, lifts).
struct TouchStep final {
    double delay { 0 };
    std::function<void(TouchDriver&)> act;
};
using TouchScript = std::vector<TouchStep>;

// Plays a script now, moving the clock between steps (dsp::advance): for tests.
void playTouches(UIView& root, const TouchScript& script);
// Plays a script from the main loop, each step when its time has come, then calls `done`; never
// blocks or pumps the loop itself: for the driver's actions, which run inside a page's call.
void playTouchesLater(UIView& root, TouchScript script, std::function<void()> done);

// The scripts of the gestures below.
TouchScript streamScript(const std::vector<std::vector<CGPoint>>& paths, double duration);
TouchScript tapScript(CGPoint point, unsigned taps, unsigned fingers);
TouchScript dragScript(CGPoint from, CGPoint to, double duration, unsigned steps);
TouchScript pinchScript(
    CGPoint centre, double fromDistance, double toDistance, double duration, unsigned steps);
TouchScript rotateScript(CGPoint centre, double radius, double radians, double duration, unsigned steps);

// Streams built on the driver, played at once. Every finger follows its own path of points (at least one):
// all go down together at their first points, move through the rest in lockstep over `duration` seconds
// (paths of different lengths are followed by index, the short ones waiting at their end) and
// lift together at their last points. Steps are at most 1/60 s apart.
void touchStream(UIView& root, const std::vector<std::vector<CGPoint>>& paths, double duration);

// Where finger `finger` (from 0) of a tap at `point` lands: 20 points apart to the right.
inline CGPoint tapFingerPoint(CGPoint point, unsigned finger)
{
    return { point.x + 20.0 * finger, point.y };
}
// `taps` taps of `fingers` fingers (spread as tapFingerPoint says) at the point: each finger down
// for 0.05 s, 0.1 s between taps.
void touchTap(UIView& root, CGPoint point, unsigned taps = 1, unsigned fingers = 1);
// One finger from one point to another over `duration`, in `steps` even moves.
void touchDrag(UIView& root, CGPoint from, CGPoint to, double duration, unsigned steps = 10);
// A finger held still at the point for `duration`, then lifted.
void touchLongPress(UIView& root, CGPoint point, double duration);
// Two fingers on a horizontal line through `centre`, `fromDistance` apart, spread (or closed) to
// `toDistance` over `duration`.
void touchPinch(UIView& root, CGPoint centre, double fromDistance, double toDistance, double duration,
    unsigned steps = 10);
// Two fingers `radius` from `centre` on opposite sides, turned by `radians` (clockwise on the
// screen for positive) over `duration`.
void touchRotate(
    UIView& root, CGPoint centre, double radius, double radians, double duration, unsigned steps = 10);

} // namespace ui

struct UIKitDriverCall;

// The touch actions of the driver feature (rows of its table). Points are [x, y] in the target's
// own coordinates (the key window's without a target); the touches go to the root of the
// target's tree. Each answers nothing once the stream is over, or InvalidParameter for bad
// arguments, NotFound when the target did not come on screen in time and, before anything is
// played, OperationFailed when a finger of `tapAt` or `touches` would tap a disabled control (go
// down on it and lift inside it).
namespace uikitdriver {
// {target?, fingers: [[[x, y], …], …] (one path per finger), duration?} (touchStream).
void touchesAction(const UIKitDriverCall& call);
// {target?, point? (default: the target's centre), taps? = 1, fingers? = 1} (touchTap).
void tapAtAction(const UIKitDriverCall& call);
// {target?, from, to, duration? = 0.3, steps? = 10} (touchDrag).
void dragAction(const UIKitDriverCall& call);
// {target?, point?, duration? = 1} (touchLongPress).
void longPressAction(const UIKitDriverCall& call);
// {target?, center?, from, to (finger distances), duration? = 0.3} (touchPinch).
void pinchAction(const UIKitDriverCall& call);
// {target?, center?, radius? = 50, angle (radians), duration? = 0.3} (touchRotate).
void rotateAction(const UIKitDriverCall& call);
} // namespace uikitdriver
