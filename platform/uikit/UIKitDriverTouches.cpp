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
#include <memory>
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

TouchScript streamScript(const std::vector<std::vector<CGPoint>>& paths, double duration)
{
    TouchScript script;
    if (paths.empty() || duration < 0)
        return script;
    size_t longest = 0;
    for (const auto& path : paths) {
        if (path.empty())
            return script;
        longest = std::max(longest, path.size());
    }
    // One copy of the paths that every step reads: a stream of n points has about n steps, and a
    // copy in each would hold n² points.
    auto shared = std::make_shared<const std::vector<std::vector<CGPoint>>>(paths);
    // The fingers' numbers are those the driver hands out: 0… in path order for a fresh driver.
    auto first = std::make_shared<std::vector<size_t>>();
    script.push_back({ 0, [shared, first](TouchDriver& driver) {
                          std::vector<CGPoint> starts;
                          for (const auto& path : *shared)
                              starts.push_back(path.front());
                          *first = driver.down(starts);
                      } });
    size_t moves = longest > 1 ? longest - 1 : 0;
    // At least one step per 1/60 s: long strokes between far points are split evenly.
    size_t steps = std::max<size_t>(moves, size_t(std::ceil(duration * 60 - 1e-9)));
    double dt = steps ? duration / double(steps) : duration;
    auto at = [](const std::vector<CGPoint>& path, double position) {
        // `position` runs from 0 to the longest path's last index over the path's own points.
        if (path.size() == 1)
            return path.front();
        double clamped = std::min(position, double(path.size() - 1));
        size_t index = std::min(size_t(clamped), path.size() - 2);
        double f = clamped - double(index);
        CGPoint a = path[index];
        CGPoint b = path[index + 1];
        return CGPoint { a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f };
    };
    script.reserve(steps + 2);
    for (size_t step = 1; step <= steps; ++step) {
        double position = moves ? double(step) * double(moves) / double(steps) : 0;
        script.push_back({ dt, [shared, first, position, moves, at](TouchDriver& driver) {
                              if (!moves)
                                  return;
                              const auto& paths = *shared;
                              std::vector<std::pair<size_t, CGPoint>> list;
                              for (size_t i = 0; i < paths.size() && i < first->size(); ++i)
                                  list.push_back({ (*first)[i], at(paths[i], position) });
                              driver.move(list);
                          } });
    }
    script.push_back({ steps ? 0 : duration, [first](TouchDriver& driver) { driver.up(*first); } });
    return script;
}

TouchScript tapScript(CGPoint point, unsigned taps, unsigned fingers)
{
    TouchScript script;
    std::vector<std::vector<CGPoint>> paths;
    for (unsigned i = 0; i < std::max(1u, fingers); ++i)
        paths.push_back({ tapFingerPoint(point, i) });
    for (unsigned tap = 0; tap < std::max(1u, taps); ++tap) {
        auto one = streamScript(paths, 0.05);
        if (tap > 0)
            one.front().delay = 0.1;
        script.insert(script.end(), one.begin(), one.end());
    }
    return script;
}

TouchScript dragScript(CGPoint from, CGPoint to, double duration, unsigned steps)
{
    std::vector<CGPoint> path;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double f = double(i) / steps;
        path.push_back({ from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f });
    }
    return streamScript({ path }, duration);
}

TouchScript pinchScript(
    CGPoint centre, double fromDistance, double toDistance, double duration, unsigned steps)
{
    std::vector<CGPoint> left;
    std::vector<CGPoint> right;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double d = fromDistance + (toDistance - fromDistance) * double(i) / steps;
        left.push_back({ centre.x - d / 2, centre.y });
        right.push_back({ centre.x + d / 2, centre.y });
    }
    return streamScript({ left, right }, duration);
}

TouchScript rotateScript(CGPoint centre, double radius, double radians, double duration, unsigned steps)
{
    std::vector<CGPoint> first;
    std::vector<CGPoint> second;
    steps = std::max(1u, steps);
    for (unsigned i = 0; i <= steps; ++i) {
        double a = radians * double(i) / steps;
        first.push_back({ centre.x - radius * std::cos(a), centre.y - radius * std::sin(a) });
        second.push_back({ centre.x + radius * std::cos(a), centre.y + radius * std::sin(a) });
    }
    return streamScript({ first, second }, duration);
}

void playTouches(UIView& root, const TouchScript& script)
{
    TouchDriver driver(root);
    for (const auto& step : script) {
        if (step.delay > 0)
            driver.wait(step.delay);
        step.act(driver);
    }
}

namespace {

struct Playback final {
    rt::Ref<UIView> root;
    TouchScript script;
    std::function<void()> done;
    std::unique_ptr<TouchDriver> driver;
    size_t next { 0 };
    bool waited { false };
};

void playNext(std::shared_ptr<Playback> playback)
{
    while (playback->next < playback->script.size()) {
        const auto& step = playback->script[playback->next];
        if (step.delay > 0 && !playback->waited) {
            playback->waited = true;
            auto delay
                = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(step.delay));
            dsp::performAfter(delay, [playback] { playNext(playback); });
            return;
        }
        playback->waited = false;
        ++playback->next;
        step.act(*playback->driver);
    }
    auto done = std::move(playback->done);
    playback->driver.reset();
    if (done)
        done();
}

} // namespace

void playTouchesLater(UIView& root, TouchScript script, std::function<void()> done)
{
    auto playback = std::make_shared<Playback>();
    playback->root = rt::Ref<UIView>(&root);
    playback->script = std::move(script);
    playback->done = std::move(done);
    playback->driver = std::make_unique<TouchDriver>(root);
    playNext(std::move(playback));
}

void touchStream(UIView& root, const std::vector<std::vector<CGPoint>>& paths, double duration)
{
    playTouches(root, streamScript(paths, duration));
}

void touchTap(UIView& root, CGPoint point, unsigned taps, unsigned fingers)
{
    playTouches(root, tapScript(point, taps, fingers));
}

void touchDrag(UIView& root, CGPoint from, CGPoint to, double duration, unsigned steps)
{
    playTouches(root, dragScript(from, to, duration, steps));
}

void touchLongPress(UIView& root, CGPoint point, double duration)
{
    playTouches(root, streamScript({ { point } }, duration));
}

void touchPinch(
    UIView& root, CGPoint centre, double fromDistance, double toDistance, double duration, unsigned steps)
{
    playTouches(root, pinchScript(centre, fromDistance, toDistance, duration, steps));
}

void touchRotate(UIView& root, CGPoint centre, double radius, double radians, double duration, unsigned steps)
{
    playTouches(root, rotateScript(centre, radius, radians, duration, steps));
}

} // namespace ui

// MARK: Driver actions

namespace {

using Answer = UIKitDriverCall::Answer;

UIKitDriverError invalidTouch(std::string message)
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
        return invalidTouch("the action needs \"" + std::string(key) + "\" as [x, y]");
    }
    auto point = pointFrom(value);
    if (!point)
        return invalidTouch("\"" + std::string(key) + "\" is [x, y] with two numbers");
    return *point;
}

ErrorOr<double, UIKitDriverError> duration(const UIKitDriverCall& call, double fallback)
{
    auto seconds = call.number("duration", fallback);
    if (!seconds)
        return seconds.error();
    if (seconds.value() < 0 || seconds.value() > 60)
        return invalidTouch("\"duration\" lies within 0 and 60");
    return seconds.value();
}

rt::Ref<UIView> rootOf(UIView& view)
{
    rt::Ref<UIView> root(&view);
    while (auto above = root->superview())
        root = above;
    return root;
}

using PointMap = std::function<CGPoint(CGPoint)>;

// Plays the script `make` builds (from the view and a map of its points to its root's) on the
// target, or on the key window without one, and answers once the last touch is over; `refuse`,
// when given, may answer a failure instead before anything is played. Waiting for the target and
// playing never block: the steps run from the main loop as the clock moves.

void playOnTarget(const UIKitDriverCall& call,
    std::function<ui::TouchScript(UIView& view, const PointMap& map)> make,
    std::function<std::optional<UIKitDriverError>(UIView& root, UIView& view, const PointMap& map)> refuse
    = nullptr)
{
    auto target = call.target();
    if (!target)
        return call.reply(target.error());
    auto reply = call.reply;
    auto play = [make, refuse, reply](UIView& view) {
        auto root = rootOf(view);
        UIView* local = &view;
        PointMap map = [local](CGPoint p) { return local->convertPointToView(p, nullptr); };
        if (refuse) {
            if (auto refused = refuse(*root, view, map))
                return reply(*refused);
        }
        auto script = make(view, map);
        ui::playTouchesLater(*root, std::move(script), [reply] { reply(rt::Id()); });
    };
    if (target.value().isEmpty()) {
        auto windows = UIKitDriver::visibleWindows();
        if (windows.empty())
            return call.reply(UIKitDriverError { UIKitDriverErrorCode::NotFound, "no window is shown" });
        return play(*windows.front());
    }
    auto limit = call.limit();
    if (!limit)
        return call.reply(limit.error());
    UIKitDriver::whenShown(
        target.value(), limit.value(), [play, reply](ErrorOr<rt::Ref<UIView>, UIKitDriverError> shown) {
            if (!shown)
                return reply(shown.error());
            play(*shown.value());
        });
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
        return call.reply(invalidTouch("\"fingers\" is a list of one to five paths of [x, y] points"));
    std::vector<std::vector<CGPoint>> paths;
    for (size_t i = 0; i < fingers->count(); ++i) {
        auto path = rt::dynamicCast<NSArray>(fingers->objectAtIndex(i));
        if (!path || path->count() == 0 || path->count() > 10000)
            return call.reply(invalidTouch("each finger's path is a list of [x, y] points"));
        std::vector<CGPoint> points;
        for (size_t j = 0; j < path->count(); ++j) {
            auto point = pointFrom(path->objectAtIndex(j));
            if (!point)
                return call.reply(invalidTouch("each finger's path is a list of [x, y] points"));
            points.push_back(*point);
        }
        paths.push_back(std::move(points));
    }
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    // Both steps below read the one copy of the paths.
    auto shared = std::make_shared<const std::vector<std::vector<CGPoint>>>(std::move(paths));
    playOnTarget(
        call,
        [shared, seconds = seconds.value()](UIView&, const auto& map) {
            auto mapped = *shared;
            for (auto& path : mapped)
                for (auto& point : path)
                    point = map(point);
            return ui::streamScript(mapped, seconds);
        },
        // A finger that goes down on a disabled control and lifts on it taps it, which a person's
        // finger does to no effect: the page hears that, not a success.
        [shared](UIView& root, UIView&, const PointMap& map) -> std::optional<UIKitDriverError> {
            for (const auto& path : *shared) {
                if (auto refused
                    = UIKitDriver::tapOnDisabledControl(root, map(path.front()), map(path.back())))
                    return refused;
            }
            return std::nullopt;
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
        return call.reply(invalidTouch("\"taps\" and \"fingers\" lie within 1 and 5"));
    CGPoint at = point.value();
    playOnTarget(
        call,
        [at, taps = unsigned(taps.value()), fingers = unsigned(fingers.value())](
            UIView& view, const auto& map) {
            return ui::tapScript(map(std::isnan(at.x) ? centreOf(view) : at), taps, fingers);
        },
        // A person's tap on a disabled button does nothing: the page hears that, not a success,
        // whichever finger lands there.
        [at, fingers = unsigned(fingers.value())](
            UIView& root, UIView& view, const PointMap& map) -> std::optional<UIKitDriverError> {
            CGPoint first = map(std::isnan(at.x) ? centreOf(view) : at);
            for (unsigned finger = 0; finger < fingers; ++finger) {
                if (auto refused = UIKitDriver::tapOnDisabledControl(root, ui::tapFingerPoint(first, finger)))
                    return refused;
            }
            return std::nullopt;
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
        return call.reply(invalidTouch("\"steps\" lies within 1 and 1000"));
    playOnTarget(call,
        [from = from.value(), to = to.value(), seconds = seconds.value(), steps = unsigned(steps.value())](
            UIView&, const auto& map) { return ui::dragScript(map(from), map(to), seconds, steps); });
}

void uikitdriver::longPressAction(const UIKitDriverCall& call)
{
    auto point = pointArgument(call, "point", CGPoint { NAN, NAN });
    if (!point)
        return call.reply(point.error());
    auto seconds = duration(call, 1);
    if (!seconds)
        return call.reply(seconds.error());
    playOnTarget(call, [at = point.value(), seconds = seconds.value()](UIView& view, const auto& map) {
        return ui::streamScript({ { map(std::isnan(at.x) ? centreOf(view) : at) } }, seconds);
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
        return call.reply(invalidTouch("a pinch needs the fingers' distances \"from\" and \"to\" above 0"));
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    playOnTarget(call,
        [at = centre.value(), from = from.value(), to = to.value(), seconds = seconds.value()](
            UIView& view, const auto& map) {
            return ui::pinchScript(map(std::isnan(at.x) ? centreOf(view) : at), from, to, seconds, 10);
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
        return call.reply(invalidTouch("a rotation needs an \"angle\" in radians and a \"radius\" above 0"));
    auto seconds = duration(call, 0.3);
    if (!seconds)
        return call.reply(seconds.error());
    playOnTarget(call,
        [at = centre.value(), radius = radius.value(), angle = angle.value(), seconds = seconds.value()](
            UIView& view, const auto& map) {
            return ui::rotateScript(map(std::isnan(at.x) ? centreOf(view) : at), radius, angle, seconds, 10);
        });
}
