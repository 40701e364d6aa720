#include "platform/uikit/UIAccelerometer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace {
std::mutex g_accelerometerLock;
rt::Ref<UIAccelerometer> g_accelerometer;
} // namespace

rt::Ref<UIAccelerometer> UIAccelerometer::sharedAccelerometer()
{
    std::lock_guard guard(g_accelerometerLock);
    if (!g_accelerometer)
        g_accelerometer = rt::make<UIAccelerometer>();
    return g_accelerometer;
}

void UIAccelerometer::resetForTests()
{
    rt::Ref<UIAccelerometer> old;
    {
        std::lock_guard guard(g_accelerometerLock);
        old = std::exchange(g_accelerometer, nullptr);
    }
    // Its pending tick finds another generation and ends.
    if (old)
        ++old->m_generation;
}

void UIAccelerometer::setUpdateInterval(double seconds)
{
    m_interval = std::isfinite(seconds) && seconds > 0 ? std::max(seconds, 0.01) : 0;
    schedule();
}

void UIAccelerometer::setDelegate(const rt::Id& delegate)
{
    m_delegate = delegate;
    schedule();
}

void UIAccelerometer::setAcceleration(double x, double y, double z)
{
    m_x = x;
    m_y = y;
    m_z = z;
}

// Starts a new chain of ticks one interval from now; the previous chain ends at its next tick.
void UIAccelerometer::schedule()
{
    unsigned long long generation = ++m_generation;
    if (m_interval <= 0 || !m_delegate.lock())
        return;
    auto delay = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(m_interval));
    rt::Ref<UIAccelerometer> self(this);
    dsp::Queue::main().after(delay, [self, generation] { self->tick(generation); });
}

void UIAccelerometer::tick(unsigned long long generation)
{
    if (generation != m_generation)
        return;
    auto delegate = m_delegate.lock();
    if (!delegate || m_interval <= 0)
        return;
    double now = std::chrono::duration<double>(dsp::Clock::now().time_since_epoch()).count();
    auto sample = rt::make<UIAcceleration>(m_x, m_y, m_z, now);
    ++m_samples;
    // The next tick is due before the delegate runs, so a delegate that sets the interval or
    // itself again starts the only chain.
    auto delay = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(m_interval));
    rt::Ref<UIAccelerometer> self(this);
    dsp::Queue::main().after(delay, [self, generation] { self->tick(generation); });
    static const auto selector = rt::sel("accelerometer:didAccelerate:");
    if (rt::respondsTo(delegate.get(), selector))
        rt::send<void>(delegate, selector, self, sample);
}

RT_IMPLEMENT(UIAcceleration)
{
    cls.method<&UIAcceleration::x>("x").method<&UIAcceleration::y>("y").method<&UIAcceleration::z>("z");
    cls.method<&UIAcceleration::timestamp>("timestamp");
}

RT_IMPLEMENT(UIAccelerometer)
{
    cls.classMethod<&UIAccelerometer::sharedAccelerometer>("sharedAccelerometer");
    cls.method<&UIAccelerometer::updateInterval>("updateInterval");
    cls.method<&UIAccelerometer::setUpdateInterval>("setUpdateInterval:");
    cls.method<&UIAccelerometer::delegate>("delegate");
    cls.method<&UIAccelerometer::setDelegate>("setDelegate:");
}
