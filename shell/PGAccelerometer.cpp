#include "shell/PGAccelerometer.h"

#include "platform/base/NSDate.h"
#include "platform/kivbase/PGPluginParamHelper.h"

namespace {
constexpr double kAccelerometerInterval = 0.04;
constexpr double kStandardGravity = -9.81;
} // namespace

PGAccelerometer::~PGAccelerometer()
{
    m_callbackId = nullptr;
    stopSamples();
}

void PGAccelerometer::start(PGMethod* method)
{
    if (!method)
        return;
    m_callbackId = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    auto accelerometer = UIAccelerometer::sharedAccelerometer();
    // One device, one listener: another page's start may have taken it since, so take it back.
    m_isRunning = true;
    if (accelerometer->delegate().get() != this)
        accelerometer->setDelegate(rt::Id(this));
    accelerometer->setUpdateInterval(kAccelerometerInterval);
}

void PGAccelerometer::stop(PGMethod*)
{
    stopSamples();
}

void PGAccelerometer::onReset()
{
    stopSamples();
}

void PGAccelerometer::stopSamples()
{
    if (!m_isRunning)
        return;
    auto accelerometer = UIAccelerometer::sharedAccelerometer();
    if (accelerometer->delegate().get() == this)
        accelerometer->setDelegate(nullptr);
    m_isRunning = false;
}

void PGAccelerometer::accelerometer(UIAccelerometer*, UIAcceleration* acceleration)
{
    if (!m_isRunning || !acceleration)
        return;
    m_x = acceleration->x();
    m_y = acceleration->y();
    m_z = acceleration->z();
    m_timestamp = currentTimeIntervalSince1970() * 1000;
    returnAccelInfo();
}

void PGAccelerometer::returnAccelInfo()
{
    if (!m_callbackId)
        return;
    auto sample = NSDictionary::dictionary({
        { nsstr("x"), NSNumber::numberWithDouble(m_x * kStandardGravity) },
        { nsstr("y"), NSNumber::numberWithDouble(m_y * kStandardGravity) },
        { nsstr("z"), NSNumber::numberWithDouble(m_z * kStandardGravity) },
        { nsstr("timestamp"), NSNumber::numberWithDouble(m_timestamp) },
    });
    toSucessCallback(m_callbackId, sample, KeepCallback::Yes);
}

RT_IMPLEMENT(PGAccelerometer)
{
    cls.method<&PGAccelerometer::start>("start:");
    cls.method<&PGAccelerometer::stop>("stop:");
    cls.method<&PGAccelerometer::onReset>("onReset");
    cls.method<&PGAccelerometer::accelerometer>("accelerometer:didAccelerate:");
}
