#include "editor/KWMEDelayedCall.h"

#include "platform/dispatch/Queue.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// Whether the call is still armed. The timer task owns it; the handle only looks at it, so a
// timer dropped without firing (a reset main loop) leaves no cycle between the two behind.
struct ArmedSlot {
    std::mutex lock;
    bool armed { true };

    bool disarm()
    {
        std::lock_guard guard(lock);
        return std::exchange(armed, false);
    }
};

// About thirty years: far beyond any delay the editor asks for, well inside the clock's range.
constexpr double kMaximumDelaySeconds = 1.0e9;

dsp::Clock::duration delayFromSeconds(double seconds)
{
    if (!(seconds > 0))
        return dsp::Clock::duration::zero();
    seconds = std::min(seconds, kMaximumDelaySeconds);
    return dsp::Clock::duration(static_cast<dsp::Clock::rep>(seconds * 1e9));
}

} // namespace

KWMEDelayedHandle KWMEDispatchAfterCancellable(std::function<void()> work, double delaySeconds)
{
    auto slot = std::make_shared<ArmedSlot>();
    auto sharedWork = std::make_shared<std::function<void()>>(std::move(work));
    std::weak_ptr<ArmedSlot> weakSlot = slot;
    KWMEDelayedHandle handle = rt::Block::make([sharedWork, weakSlot](bool cancel) {
        // Disarmed before the work runs: a handle called on another thread just as the timer
        // fires must not let the timer run the work a second time.
        if (auto slot = weakSlot.lock())
            slot->disarm();
        if (!cancel && *sharedWork) {
            if (dsp::Queue::main().isCurrent())
                (*sharedWork)();
            else
                dsp::Queue::main().async([sharedWork] { (*sharedWork)(); });
        }
    });
    dsp::Queue::main().after(delayFromSeconds(delaySeconds), [slot, handle] {
        if (slot->disarm())
            handle->call(false);
    });
    return handle;
}

KWMEDelayedHandle KWMEDispatchAfterCancellable(const rt::Ref<rt::Block>& work, double delaySeconds)
{
    return KWMEDispatchAfterCancellable(
        [work] {
            if (work)
                work->call();
        },
        delaySeconds);
}

void KWMECancelDelayedBlock(const KWMEDelayedHandle& handle)
{
    if (handle)
        handle->call(true);
}
