#include "platform/uikit/NSTimer.h"

#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <map>

namespace {

// The run loop keeps its timers until they are invalidated.
std::map<const NSTimer*, rt::Ref<NSTimer>>& liveTimers()
{
    // Never destroyed: timers live at exit are let go with the process.
    static auto* timers = new std::map<const NSTimer*, rt::Ref<NSTimer>>;
    return *timers;
}

dsp::Clock::duration intervalToDuration(double seconds)
{
    return std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

rt::Ref<NSString> NSDefaultRunLoopMode()
{
    return nsstr(dsp::kRunLoopDefaultMode);
}

rt::Ref<NSString> NSRunLoopCommonModes()
{
    return nsstr(dsp::kRunLoopCommonModes);
}

rt::Ref<NSString> UITrackingRunLoopMode()
{
    return nsstr(dsp::kRunLoopTrackingMode);
}

dsp::Clock::time_point NSDateToClock(const NSDate& date)
{
    return dsp::Clock::now() + intervalToDuration(date.timeIntervalSinceNow());
}

NSTimer::~NSTimer() = default;

rt::Ref<NSTimer> NSTimer::make(double interval, bool repeats)
{
    auto timer = rt::make<NSTimer>();
    timer->m_interval = std::isfinite(interval) && interval > 0 ? interval : 0.0001;
    timer->m_repeats = repeats;
    NSTimer* raw = timer.get();
    timer->m_timer = std::make_unique<dsp::RunLoopTimer>([raw] { raw->fired(); });
    return timer;
}

rt::Ref<NSTimer> NSTimer::timerWithTimeInterval(
    double interval, bool repeats, std::function<void(NSTimer*)> block)
{
    auto timer = make(interval, repeats);
    timer->m_block = std::move(block);
    return timer;
}

rt::Ref<NSTimer> NSTimer::timerWithTimeInterval(
    double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats)
{
    auto timer = make(interval, repeats);
    timer->m_target = std::move(target);
    timer->m_selector = selector;
    timer->m_userInfo = std::move(userInfo);
    return timer;
}

rt::Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(
    double interval, bool repeats, std::function<void(NSTimer*)> block)
{
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    timer->addToRunLoopMode(dsp::kRunLoopDefaultMode);
    return timer;
}

rt::Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(
    double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats)
{
    auto timer = timerWithTimeInterval(interval, std::move(target), selector, std::move(userInfo), repeats);
    timer->addToRunLoopMode(dsp::kRunLoopDefaultMode);
    return timer;
}

void NSTimer::addToRunLoopMode(std::string_view mode)
{
    if (!isValid())
        return;
    m_timer->addMode(mode);
    if (!m_inRunLoop) {
        m_inRunLoop = true;
        liveTimers().emplace(this, rt::Ref<NSTimer>(this));
        m_timer->schedule(dsp::Clock::now() + intervalToDuration(m_interval),
            m_repeats ? intervalToDuration(m_interval) : dsp::Clock::duration::zero());
    }
}

void NSTimer::fired()
{
    rt::Ref<NSTimer> keep(this);
    if (m_block) {
        auto block = m_block;
        block(this);
    } else if (m_target && m_selector) {
        if (m_selector->argumentCount == 0)
            rt::send<void>(m_target, m_selector);
        else
            rt::send<void>(m_target, m_selector, keep);
    }
    if (!m_repeats)
        invalidate(); // a one-shot timer ends after its firing
}

void NSTimer::fire()
{
    if (!isValid())
        return;
    m_timer->fire();
}

void NSTimer::invalidate()
{
    rt::Ref<NSTimer> keep(this);
    m_timer->invalidate();
    m_block = nullptr;
    m_target = nullptr;
    m_userInfo = nullptr;
    if (m_inRunLoop) {
        m_inRunLoop = false;
        liveTimers().erase(keep.get());
    }
}

bool NSTimer::isValid() const
{
    return m_timer && m_timer->isValid();
}

rt::Ref<NSDate> NSTimer::fireDate() const
{
    double seconds = std::chrono::duration<double>(m_timer->fireDate() - dsp::Clock::now()).count();
    return NSDate::dateWithTimeIntervalSinceNow(seconds);
}

void NSTimer::setFireDate(const rt::Ref<NSDate>& date)
{
    if (date && isValid())
        m_timer->setFireDate(NSDateToClock(*date));
}

rt::Ref<NSRunLoop> NSRunLoop::mainRunLoop()
{
    static rt::Ref<NSRunLoop> loop = rt::make<NSRunLoop>();
    return loop;
}

rt::Ref<NSRunLoop> NSRunLoop::currentRunLoop()
{
    return mainRunLoop();
}

rt::Ref<NSString> NSRunLoop::currentMode() const
{
    return nsstr(dsp::currentRunLoopMode());
}

void NSRunLoop::addTimer(const rt::Ref<NSTimer>& timer, const rt::Ref<NSString>& mode)
{
    if (timer && mode)
        timer->addToRunLoopMode(mode->utf8());
}

void NSRunLoop::runUntilDate(const rt::Ref<NSDate>& date)
{
    if (date)
        dsp::runInMode(std::string(dsp::kRunLoopDefaultMode), NSDateToClock(*date));
}

bool NSRunLoop::runModeBeforeDate(const rt::Ref<NSString>& mode, const rt::Ref<NSDate>& date)
{
    if (!mode || !date)
        return false;
    dsp::runInMode(mode->utf8(), NSDateToClock(*date));
    return true;
}

namespace {

std::function<void(NSTimer*)> timerBlock(rt::Ref<rt::Block> block)
{
    if (!block)
        return nullptr;
    return [block](NSTimer* timer) { block->call<void>(rt::Ref<NSTimer>(timer)); };
}

rt::Ref<NSTimer> scheduledWithBlock(double interval, bool repeats, rt::Ref<rt::Block> block)
{
    return NSTimer::scheduledTimerWithTimeInterval(interval, repeats, timerBlock(std::move(block)));
}

rt::Ref<NSTimer> unscheduledWithBlock(double interval, bool repeats, rt::Ref<rt::Block> block)
{
    return NSTimer::timerWithTimeInterval(interval, repeats, timerBlock(std::move(block)));
}

rt::Ref<NSTimer> scheduledWithTarget(
    double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats)
{
    return NSTimer::scheduledTimerWithTimeInterval(
        interval, std::move(target), selector, std::move(userInfo), repeats);
}

rt::Ref<NSTimer> unscheduledWithTarget(
    double interval, rt::Id target, rt::SEL selector, rt::Id userInfo, bool repeats)
{
    return NSTimer::timerWithTimeInterval(
        interval, std::move(target), selector, std::move(userInfo), repeats);
}

} // namespace

RT_IMPLEMENT(NSTimer)
{
    cls.classMethod<&scheduledWithBlock>("scheduledTimerWithTimeInterval:repeats:block:");
    cls.classMethod<&unscheduledWithBlock>("timerWithTimeInterval:repeats:block:");
    cls.classMethod<&scheduledWithTarget>("scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:");
    cls.classMethod<&unscheduledWithTarget>("timerWithTimeInterval:target:selector:userInfo:repeats:");
    cls.method<&NSTimer::fire>("fire");
    cls.method<&NSTimer::invalidate>("invalidate");
    cls.property<&NSTimer::isValid>("valid", rt::Ownership::Assign, "isValid");
    cls.property<&NSTimer::timeInterval>("timeInterval");
    cls.property<&NSTimer::userInfo>("userInfo", rt::Ownership::Strong);
    cls.property<&NSTimer::tolerance, &NSTimer::setTolerance>("tolerance");
    cls.property<&NSTimer::fireDate, &NSTimer::setFireDate>("fireDate", rt::Ownership::Copy);
}

RT_IMPLEMENT(NSRunLoop)
{
    cls.classMethod<&NSRunLoop::mainRunLoop>("mainRunLoop");
    cls.classMethod<&NSRunLoop::currentRunLoop>("currentRunLoop");
    cls.property<&NSRunLoop::currentMode>("currentMode", rt::Ownership::Copy);
    cls.method<&NSRunLoop::addTimer>("addTimer:forMode:");
    cls.method<&NSRunLoop::runUntilDate>("runUntilDate:");
    cls.method<&NSRunLoop::runModeBeforeDate>("runMode:beforeDate:");
}
