#include "platform/uikit/UIKitDriverTouches.h"

#include "platform/dispatch/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ui {

namespace {

// Taps in quick succession near each other count up, as the platform's tap count does.
struct LastTap final {
    double time { -1 };
    CGPoint point {};
    unsigned long count { 0 };
};
LastTap g_lastTap;

constexpr double kTapCountInterval = 0.35;
constexpr double kTapCountDistance = 40;

} // namespace

TouchDriver::TouchDriver(UIView& root)
    : m_root { &root }
    , m_event { rt::make<UIEvent>() }
{
}

TouchDriver::~TouchDriver()
{
    // Fingers left down are taken away so no recognizer waits on them for ever.
    if (fingersDown() > 0)
        cancelAll();
}

void TouchDriver::send()
{
    m_event->setTimestamp(UITouchTimestampNow());
    UISendTouchEvent(*m_root, *m_event);
    m_event->removeFinishedTouches();
    for (const auto& touch : m_event->touches()) {
        if (touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled)
            touch->moveTo(touch->locationInView(nullptr), touch->timestamp());
    }
}

std::vector<size_t> TouchDriver::down(const std::vector<CGPoint>& points)
{
    double now = UITouchTimestampNow();
    std::vector<size_t> numbers;
    for (CGPoint point : points) {
        auto touch = rt::make<UITouch>();
        unsigned long count = 1;
        if (g_lastTap.time >= 0 && now - g_lastTap.time <= kTapCountInterval
            && std::hypot(point.x - g_lastTap.point.x, point.y - g_lastTap.point.y) <= kTapCountDistance)
            count = g_lastTap.count + 1;
        touch->beginAt(m_root, point, now, count);
        m_event->addTouch(touch);
        numbers.push_back(m_fingers.size());
        m_fingers.push_back(touch);
    }
    send();
    return numbers;
}

void TouchDriver::move(const std::vector<std::pair<size_t, CGPoint>>& moves)
{
    double now = UITouchTimestampNow();
    bool any = false;
    for (const auto& [finger, point] : moves) {
        auto touch = this->touch(finger);
        if (!touch)
            continue;
        touch->moveTo(point, now);
        any = true;
    }
    if (any)
        send();
}

void TouchDriver::up(const std::vector<size_t>& fingers)
{
    double now = UITouchTimestampNow();
    bool any = false;
    for (size_t finger : fingers) {
        auto touch = this->touch(finger);
        if (!touch)
            continue;
        touch->end(now);
        g_lastTap = { now, touch->locationInView(nullptr), touch->tapCount() };
        any = true;
    }
    if (any)
        send();
}

void TouchDriver::upAll()
{
    std::vector<size_t> all;
    for (size_t i = 0; i < m_fingers.size(); ++i)
        all.push_back(i);
    up(all);
}

void TouchDriver::cancelAll()
{
    double now = UITouchTimestampNow();
    bool any = false;
    for (size_t i = 0; i < m_fingers.size(); ++i) {
        if (auto touch = this->touch(i)) {
            touch->cancel(now);
            any = true;
        }
    }
    if (any)
        send();
}

void TouchDriver::wait(double seconds)
{
    dsp::advance(std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds)));
}

rt::Ref<UITouch> TouchDriver::touch(size_t finger) const
{
    if (finger >= m_fingers.size())
        return nullptr;
    const auto& touch = m_fingers[finger];
    const auto& live = m_event->touches();
    if (std::find(live.begin(), live.end(), touch) == live.end())
        return nullptr;
    return touch;
}

size_t TouchDriver::fingersDown() const
{
    return m_event->touches().size();
}

void touchStream(UIView& root, const std::vector<std::vector<CGPoint>>& paths, double duration)
{
    if (paths.empty())
        return;
    TouchDriver driver(root);
    std::vector<CGPoint> starts;
    size_t longest = 0;
    for (const auto& path : paths) {
        if (path.empty())
            return;
        starts.push_back(path.front());
        longest = std::max(longest, path.size());
    }
    auto fingers = driver.down(starts);
    size_t moves = longest > 1 ? longest - 1 : 0;
    // At least one step per 1/60 s: long strokes between far points are split evenly.
    size_t steps = std::max<size_t>(moves, size_t(std::ceil(duration * 60 - 1e-9)));
    double dt = steps ? duration / double(steps) : duration;
    auto at = [&](const std::vector<CGPoint>& path, double position) {
        // `position` runs from 0 to moves over the path's own points.
        if (path.size() == 1)
            return path.front();
        double clamped = std::min(position, double(path.size() - 1));
        size_t index = std::min(size_t(clamped), path.size() - 2);
        double f = clamped - double(index);
        CGPoint a = path[index];
        CGPoint b = path[index + 1];
        return CGPoint { a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f };
    };
    for (size_t step = 1; step <= steps; ++step) {
        driver.wait(dt);
        double position = moves ? double(step) * double(moves) / double(steps) : 0;
        std::vector<std::pair<size_t, CGPoint>> list;
        for (size_t i = 0; i < paths.size(); ++i)
            list.push_back({ fingers[i], at(paths[i], position) });
        if (moves)
            driver.move(list);
    }
    if (steps == 0)
        driver.wait(duration);
    driver.up(fingers);
}

void touchTap(UIView& root, CGPoint point, unsigned taps, unsigned fingers)
{
    for (unsigned tap = 0; tap < taps; ++tap) {
        if (tap > 0) {
            TouchDriver pause(root);
            pause.wait(0.1);
        }
        std::vector<std::vector<CGPoint>> paths;
        for (unsigned i = 0; i < std::max(1u, fingers); ++i)
            paths.push_back({ CGPoint { point.x + 20.0 * i, point.y } });
        touchStream(root, paths, 0.05);
    }
}

void touchDrag(UIView& root, CGPoint from, CGPoint to, double duration, unsigned steps)
{
    std::vector<CGPoint> path;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double f = double(i) / steps;
        path.push_back({ from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f });
    }
    touchStream(root, { path }, duration);
}

void touchLongPress(UIView& root, CGPoint point, double duration)
{
    touchStream(root, { { point } }, duration);
}

void touchPinch(
    UIView& root, CGPoint centre, double fromDistance, double toDistance, double duration, unsigned steps)
{
    std::vector<CGPoint> left;
    std::vector<CGPoint> right;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double d = fromDistance + (toDistance - fromDistance) * double(i) / steps;
        left.push_back({ centre.x - d / 2, centre.y });
        right.push_back({ centre.x + d / 2, centre.y });
    }
    touchStream(root, { left, right }, duration);
}

void touchRotate(UIView& root, CGPoint centre, double radius, double radians, double duration, unsigned steps)
{
    std::vector<CGPoint> first;
    std::vector<CGPoint> second;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double a = radians * double(i) / steps;
        first.push_back({ centre.x - radius * std::cos(a), centre.y - radius * std::sin(a) });
        second.push_back({ centre.x + radius * std::cos(a), centre.y + radius * std::sin(a) });
    }
    touchStream(root, { first, second }, duration);
}

} // namespace ui
