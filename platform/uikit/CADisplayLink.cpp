#include "platform/uikit/CADisplayLink.h"

#include "platform/runtime/Message.h"
#include "platform/uikit/NSTimer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

std::map<const CADisplayLink*, rt::Ref<CADisplayLink>>& liveLinks()
{
    // Never destroyed: links live at exit are let go with the process.
    static auto* links = new std::map<const CADisplayLink*, rt::Ref<CADisplayLink>>;
    return *links;
}

constexpr long long kFramesPerSecond = 60;

// Frame n lies at n/60 s of the clock, rounded to the clock's nanoseconds.
dsp::Clock::time_point frameTime(long long frame)
{
    return dsp::Clock::time_point(dsp::Clock::duration(frame * 1'000'000'000LL / kFramesPerSecond));
}

// The last frame at or before `time`.
long long frameAtOrBefore(dsp::Clock::time_point time)
{
    long long frame = time.time_since_epoch().count() * kFramesPerSecond / 1'000'000'000LL;
    while (frameTime(frame + 1) <= time)
        ++frame;
    while (frameTime(frame) > time)
        --frame;
    return frame;
}

double seconds(dsp::Clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

double CACurrentMediaTime()
{
    return seconds(dsp::Clock::now());
}

CADisplayLink::~CADisplayLink() = default;

rt::Ref<CADisplayLink> CADisplayLink::displayLinkWithTarget(rt::Id target, rt::SEL selector)
{
    auto link = displayLinkWithHandler(nullptr);
    link->m_target = std::move(target);
    link->m_selector = selector;
    return link;
}

rt::Ref<CADisplayLink> CADisplayLink::displayLinkWithHandler(std::function<void(CADisplayLink*)> handler)
{
    auto link = rt::make<CADisplayLink>();
    link->m_handler = std::move(handler);
    CADisplayLink* raw = link.get();
    link->m_timer = std::make_unique<dsp::RunLoopTimer>([raw] { raw->tick(); });
    return link;
}

long CADisplayLink::frameStep() const
{
    long fps = m_preferredFramesPerSecond > 0 ? m_preferredFramesPerSecond : kFramesPerSecond;
    return std::max(1L, long(std::lround(double(kFramesPerSecond) / double(fps))));
}

void CADisplayLink::scheduleNext()
{
    if (!m_valid || m_paused || !m_inRunLoop)
        return;
    long long next = frameAtOrBefore(dsp::Clock::now()) + 1;
    if (long step = frameStep(); step > 1)
        next = (next + step - 1) / step * step;
    m_timer->schedule(frameTime(next), dsp::Clock::duration::zero());
}

void CADisplayLink::resetTimer()
{
    // A run-loop timer's modes only grow, and its schedule only moves, so the link takes a fresh
    // one, unscheduled, in the modes it is in.
    CADisplayLink* raw = this;
    m_timer = std::make_unique<dsp::RunLoopTimer>([raw] { raw->tick(); });
    for (auto& mode : m_modes)
        m_timer->addMode(mode);
}

void CADisplayLink::tick()
{
    rt::Ref<CADisplayLink> keep(this);
    if (!m_valid || m_paused)
        return;
    // A call that waited for its mode reports the frame it is shown in.
    long long frame = frameAtOrBefore(dsp::Clock::now());
    m_timestamp = seconds(frameTime(frame));
    m_duration = kRefreshInterval;
    long step = frameStep();
    m_targetTimestamp = seconds(frameTime((frame / step + 1) * step));
    scheduleNext();
    if (m_handler) {
        auto handler = m_handler;
        handler(this);
    } else if (m_target && m_selector) {
        if (m_selector->argumentCount == 0)
            rt::send<void>(m_target, m_selector);
        else
            rt::send<void>(m_target, m_selector, keep);
    }
}

void CADisplayLink::addToRunLoopMode(std::string_view mode)
{
    if (!m_valid)
        return;
    if (std::find(m_modes.begin(), m_modes.end(), mode) == m_modes.end())
        m_modes.emplace_back(mode);
    m_timer->addMode(mode);
    if (!m_inRunLoop) {
        m_inRunLoop = true;
        liveLinks().emplace(this, rt::Ref<CADisplayLink>(this));
        scheduleNext();
    }
}

void CADisplayLink::addToRunLoop(const rt::Ref<NSRunLoop>&, const rt::Ref<NSString>& mode)
{
    if (mode)
        addToRunLoopMode(mode->utf8());
}

void CADisplayLink::removeFromRunLoop(const rt::Ref<NSRunLoop>&, const rt::Ref<NSString>& mode)
{
    if (!mode || !m_valid)
        return;
    std::erase(m_modes, mode->utf8());
    rt::Ref<CADisplayLink> keep(this);
    resetTimer();
    if (m_modes.empty()) {
        m_inRunLoop = false;
        liveLinks().erase(keep.get());
        return;
    }
    scheduleNext();
}

void CADisplayLink::invalidate()
{
    rt::Ref<CADisplayLink> keep(this);
    m_valid = false;
    m_timer->invalidate();
    m_handler = nullptr;
    m_target = nullptr;
    m_modes.clear();
    if (m_inRunLoop) {
        m_inRunLoop = false;
        liveLinks().erase(keep.get());
    }
}

void CADisplayLink::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused)
        resetTimer();
    else
        scheduleNext();
}

void CADisplayLink::setPreferredFramesPerSecond(long framesPerSecond)
{
    m_preferredFramesPerSecond = std::clamp(framesPerSecond, 0L, long(kFramesPerSecond));
    scheduleNext();
}

namespace {
rt::Ref<CADisplayLink> linkWithTarget(rt::Id target, rt::SEL selector)
{
    return CADisplayLink::displayLinkWithTarget(std::move(target), selector);
}
} // namespace

RT_IMPLEMENT(CADisplayLink)
{
    cls.classMethod<&linkWithTarget>("displayLinkWithTarget:selector:");
    cls.method<&CADisplayLink::addToRunLoop>("addToRunLoop:forMode:");
    cls.method<&CADisplayLink::removeFromRunLoop>("removeFromRunLoop:forMode:");
    cls.method<&CADisplayLink::invalidate>("invalidate");
    cls.property<&CADisplayLink::isPaused, &CADisplayLink::setPaused>(
        "paused", rt::Ownership::Assign, "isPaused");
    cls.property<&CADisplayLink::preferredFramesPerSecond, &CADisplayLink::setPreferredFramesPerSecond>(
        "preferredFramesPerSecond");
    cls.property<&CADisplayLink::timestamp>("timestamp");
    cls.property<&CADisplayLink::targetTimestamp>("targetTimestamp");
    cls.property<&CADisplayLink::duration>("duration");
}
