#include "platform/uikit/UIKitDriverTouches.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIKitDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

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

// MARK: Driver actions

namespace {

using Answer = UIKitDriverCall::Answer;

UIKitDriverError invalid(std::string message)
{
    return { UIKitDriverErrorCode::InvalidParameter, std::move(message) };
}

std::optional<CGPoint> pointFrom(const rt::Id& value)
{
    auto array = rt::dynamicCast<NSArray>(value);
    if (!array || array->count() != 2)
        return std::nullopt;
    auto x = rt::dynamicCast<NSNumber>(array->objectAtIndex(0));
    auto y = rt::dynamicCast<NSNumber>(array->objectAtIndex(1));
    if (!x || !y || !std::isfinite(x->doubleValue()) || !std::isfinite(y->doubleValue()))
        return std::nullopt;
    return CGPoint { x->doubleValue(), y->doubleValue() };
}

// The point under `key` ([x, y]), `fallback` when absent; an error for anything else.
ErrorOr<CGPoint, UIKitDriverError> pointArgument(
    const UIKitDriverCall& call, std::string_view key, std::optional<CGPoint> fallback)
{
    rt::Id value = call.arguments ? call.arguments->objectForKey(key) : rt::Id();
    if (!value) {
        if (fallback)
            return *fallback;
        return invalid("the action needs \"" + std::string(key) + "\" as [x, y]");
    }
    auto point = pointFrom(value);
    if (!point)
        return invalid("\"" + std::string(key) + "\" is [x, y] with two numbers");
    return *point;
}

ErrorOr<double, UIKitDriverError> duration(const UIKitDriverCall& call, double fallback)
{
    auto seconds = call.number("duration", fallback);
    if (!seconds)
        return seconds.error();
    if (seconds.value() < 0 || seconds.value() > 60)
        return invalid("\"duration\" lies within 0 and 60");
    return seconds.value();
}

rt::Ref<UIView> rootOf(UIView& view)
{
    rt::Ref<UIView> root(&view);
    while (auto above = root->superview())
        root = above;
    return root;
}

// Runs `stream` on the target (or the key window) with points mapped from the target's
// coordinates to its root's.
void onTouchTarget(const UIKitDriverCall& call,
    std::function<std::optional<UIKitDriverError>(
        UIView& root, const std::function<CGPoint(CGPoint)>& map, UIView& view)>
        stream)
{
    auto target = call.target();
    if (!target)
        return call.reply(target.error());
    auto run = [stream](UIView& view) -> Answer {
        auto root = rootOf(view);
        UIView* target = &view;
        auto map = [target](CGPoint p) { return target->convertPointToView(p, nullptr); };
        if (auto failure = stream(*root, map, view))
            return *failure;
        return rt::Id();
    };
    if (target.value().isEmpty()) {
        auto windows = UIKitDriver::visibleWindows();
        if (windows.empty())
            return call.reply(UIKitDriverError { UIKitDriverErrorCode::NotFound, "no window is shown" });
        return call.reply(run(*windows.front()));
    }
    call.onTarget(run);
}

CGPoint centreOf(UIView& view)
{
    CGRect b = view.bounds();
    return { CGRectGetMidX(b), CGRectGetMidY(b) };
}

} // namespace

void uikitdriver::touchesAction(const UIKitDriverCall& call)
{
    rt::Id value = call.arguments ? call.arguments->objectForKey("fingers") : rt::Id();
    auto fingers = rt::dynamicCast<NSArray>(value);
    if (!fingers || fingers->count() == 0 || fingers->count() > 5)
        return call.reply(invalid("\"fingers\" is a list of one to five paths of [x, y] points"));
    std::vector<std::vector<CGPoint>> paths;
    for (size_t i = 0; i < fingers->count(); ++i) {
        auto path = rt::dynamicCast<NSArray>(fingers->objectAtIndex(i));
        if (!path || path->count() == 0 || path->count() > 10000)
            return call.reply(invalid("each finger's path is a list of [x, y] points"));
        std::vector<CGPoint> points;
        for (size_t j = 0; j < path->count(); ++j) {
            auto point = pointFrom(path->objectAtIndex(j));
            if (!point)
                return call.reply(invalid("each finger's path is a list of [x, y] points"));
            points.push_back(*point);
        }
        paths.push_back(std::move(points));
    }
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    onTouchTarget(call, [paths, seconds = seconds.value()](UIView& root, const auto& map, UIView&) {
        auto mapped = paths;
        for (auto& path : mapped)
            for (auto& point : path)
                point = map(point);
        ui::touchStream(root, mapped, seconds);
        return std::optional<UIKitDriverError>();
    });
}

void uikitdriver::tapAtAction(const UIKitDriverCall& call)
{
    auto point = pointArgument(call, "point", CGPoint { NAN, NAN });
    if (!point)
        return call.reply(point.error());
    auto taps = call.number("taps", 1);
    auto fingers = call.number("fingers", 1);
    if (!taps || !fingers)
        return call.reply(!taps ? taps.error() : fingers.error());
    if (taps.value() < 1 || taps.value() > 5 || fingers.value() < 1 || fingers.value() > 5)
        return call.reply(invalid("\"taps\" and \"fingers\" lie within 1 and 5"));
    onTouchTarget(call,
        [at = point.value(), taps = unsigned(taps.value()), fingers = unsigned(fingers.value())](
            UIView& root, const auto& map, UIView& view) {
            CGPoint local = std::isnan(at.x) ? centreOf(view) : at;
            ui::touchTap(root, map(local), taps, fingers);
            return std::optional<UIKitDriverError>();
        });
}

void uikitdriver::dragAction(const UIKitDriverCall& call)
{
    auto from = pointArgument(call, "from", std::nullopt);
    auto to = pointArgument(call, "to", std::nullopt);
    if (!from || !to)
        return call.reply(!from ? from.error() : to.error());
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    auto steps = call.number("steps", 10);
    if (!steps)
        return call.reply(steps.error());
    if (steps.value() < 1 || steps.value() > 1000)
        return call.reply(invalid("\"steps\" lies within 1 and 1000"));
    onTouchTarget(call,
        [from = from.value(), to = to.value(), seconds = seconds.value(), steps = unsigned(steps.value())](
            UIView& root, const auto& map, UIView&) {
            ui::touchDrag(root, map(from), map(to), seconds, steps);
            return std::optional<UIKitDriverError>();
        });
}

void uikitdriver::longPressAction(const UIKitDriverCall& call)
{
    auto point = pointArgument(call, "point", CGPoint { NAN, NAN });
    if (!point)
        return call.reply(point.error());
    auto seconds = duration(call, 1);
    if (!seconds)
        return call.reply(seconds.error());
    onTouchTarget(
        call, [at = point.value(), seconds = seconds.value()](UIView& root, const auto& map, UIView& view) {
            ui::touchLongPress(root, map(std::isnan(at.x) ? centreOf(view) : at), seconds);
            return std::optional<UIKitDriverError>();
        });
}

void uikitdriver::pinchAction(const UIKitDriverCall& call)
{
    auto centre = pointArgument(call, "center", CGPoint { NAN, NAN });
    auto from = call.number("from", -1);
    auto to = call.number("to", -1);
    if (!centre || !from || !to)
        return call.reply(!centre ? centre.error() : !from ? from.error() : to.error());
    if (from.value() <= 0 || to.value() <= 0)
        return call.reply(invalid("a pinch needs the fingers' distances \"from\" and \"to\" above 0"));
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    onTouchTarget(call,
        [at = centre.value(), from = from.value(), to = to.value(), seconds = seconds.value()](
            UIView& root, const auto& map, UIView& view) {
            ui::touchPinch(root, map(std::isnan(at.x) ? centreOf(view) : at), from, to, seconds);
            return std::optional<UIKitDriverError>();
        });
}

void uikitdriver::rotateAction(const UIKitDriverCall& call)
{
    auto centre = pointArgument(call, "center", CGPoint { NAN, NAN });
    auto radius = call.number("radius", 50);
    auto angle = call.number("angle", NAN);
    if (!centre || !radius || !angle)
        return call.reply(!centre ? centre.error() : !radius ? radius.error() : angle.error());
    if (std::isnan(angle.value()) || radius.value() <= 0)
        return call.reply(invalid("a rotation needs an \"angle\" in radians and a \"radius\" above 0"));
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    onTouchTarget(call,
        [at = centre.value(), radius = radius.value(), angle = angle.value(), seconds = seconds.value()](
            UIView& root, const auto& map, UIView& view) {
            ui::touchRotate(root, map(std::isnan(at.x) ? centreOf(view) : at), radius, angle, seconds);
            return std::optional<UIKitDriverError>();
        });
}
