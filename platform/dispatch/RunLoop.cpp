#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/MainLoop.h"

#include <algorithm>
#include <utility>

namespace dsp {

namespace detail {

struct RunLoopTimerState final : std::enable_shared_from_this<RunLoopTimerState> {
    std::function<void()> handler;
    Clock::time_point fireDate {};
    Clock::duration interval {};
    std::vector<std::string> modes;
    PerformToken token {};
    bool scheduled { false };
    bool valid { true };
    bool waiting { false };

    void disarm()
    {
        if (token.id)
            cancelPerform(std::exchange(token, PerformToken {}));
    }

    void arm()
    {
        disarm();
        waiting = false;
        if (!valid || !scheduled)
            return;
        auto delay = std::max(Clock::duration::zero(), fireDate - Clock::now());
        token = performAfter(delay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->token = {};
                self->due();
            }
        });
    }

    void due();

    void run()
    {
        auto keep = shared_from_this();
        waiting = false;
        if (interval > Clock::duration::zero()) {
            // Keep the grid of due times; the ones missed while waiting are skipped, not caught up.
            auto now = Clock::now();
            auto next = fireDate + interval;
            if (next <= now)
                next = fireDate + ((now - fireDate) / interval + 1) * interval;
            fireDate = next;
            arm();
        } else {
            scheduled = false;
            disarm();
        }
        auto current = handler;
        if (current)
            current();
    }
};

} // namespace detail

namespace {

struct ModeState final {
    std::vector<std::string> stack;
    std::vector<std::weak_ptr<detail::RunLoopTimerState>> waiting;
    PerformToken wake {};
};

ModeState& modes()
{
    static auto* state = new ModeState;
    return *state;
}

bool modeMatches(std::string_view source, std::string_view current)
{
    if (source == current)
        return true;
    return source == kRunLoopCommonModes
        && (current == kRunLoopDefaultMode || current == kRunLoopTrackingMode);
}

// Runs, in a later turn, the sources that waited for a mode the loop now runs in.
void wakeWaiting()
{
    auto& state = modes();
    if (state.wake.id || state.waiting.empty())
        return;
    state.wake = performAfter(Clock::duration::zero(), [] {
        auto& state = modes();
        state.wake = {};
        auto waiting = std::move(state.waiting);
        state.waiting.clear();
        for (auto& weak : waiting) {
            auto timer = weak.lock();
            if (!timer || !timer->valid || !timer->waiting)
                continue;
            if (runLoopModesMatch(timer->modes))
                timer->run();
            else
                state.waiting.push_back(timer);
        }
    });
}

} // namespace

void detail::RunLoopTimerState::due()
{
    if (!valid)
        return;
    if (runLoopModesMatch(modes)) {
        run();
        return;
    }
    if (!waiting) {
        waiting = true;
        dsp::modes().waiting.push_back(weak_from_this());
    }
}

std::string currentRunLoopMode()
{
    auto& stack = modes().stack;
    return stack.empty() ? std::string(kRunLoopDefaultMode) : stack.back();
}

void pushRunLoopMode(std::string mode)
{
    modes().stack.push_back(std::move(mode));
    wakeWaiting();
}

void popRunLoopMode()
{
    auto& stack = modes().stack;
    if (stack.empty())
        return;
    stack.pop_back();
    wakeWaiting();
}

bool runLoopModesMatch(const std::vector<std::string>& sourceModes)
{
    std::string current = currentRunLoopMode();
    return std::any_of(sourceModes.begin(), sourceModes.end(),
        [&](const std::string& mode) { return modeMatches(mode, current); });
}

void runInMode(std::string mode, Clock::time_point deadline)
{
    pushRunLoopMode(std::move(mode));
    runUntil(deadline);
    popRunLoopMode();
}

void resetRunLoopModesForTests()
{
    auto& state = modes();
    state.stack.clear();
    state.waiting.clear();
    state.wake = {};
}

RunLoopTimer::RunLoopTimer(std::function<void()> handler)
    : m_state { std::make_shared<detail::RunLoopTimerState>() }
{
    m_state->handler = std::move(handler);
}

RunLoopTimer::~RunLoopTimer()
{
    invalidate();
}

void RunLoopTimer::schedule(Clock::time_point fireDate, Clock::duration interval)
{
    if (!m_state->valid)
        return;
    m_state->fireDate = fireDate;
    m_state->interval = std::max(Clock::duration::zero(), interval);
    m_state->scheduled = true;
    m_state->arm();
}

void RunLoopTimer::addMode(std::string_view mode)
{
    auto& list = m_state->modes;
    if (std::find(list.begin(), list.end(), mode) == list.end())
        list.emplace_back(mode);
    // A firing that waited may now be allowed.
    if (m_state->waiting)
        wakeWaiting();
}

void RunLoopTimer::setFireDate(Clock::time_point fireDate)
{
    if (!m_state->valid)
        return;
    m_state->fireDate = fireDate;
    m_state->scheduled = true;
    m_state->arm();
}

Clock::time_point RunLoopTimer::fireDate() const
{
    return m_state->fireDate;
}

Clock::duration RunLoopTimer::interval() const
{
    return m_state->interval;
}

void RunLoopTimer::fire()
{
    if (!m_state->valid)
        return;
    auto keep = m_state;
    if (keep->interval <= Clock::duration::zero()) {
        keep->scheduled = false;
        keep->disarm();
    }
    auto current = keep->handler;
    if (current)
        current();
}

void RunLoopTimer::invalidate()
{
    m_state->valid = false;
    m_state->waiting = false;
    m_state->disarm();
}

bool RunLoopTimer::isValid() const
{
    return m_state->valid;
}

} // namespace dsp
