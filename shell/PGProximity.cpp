#include "shell/PGProximity.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/uikit/UIDevice.h"

#include <atomic>

namespace {
constexpr const char* kProximityChanged = "UIDeviceProximityStateDidChangeNotification";

// Pages streaming the sensor: the device has one monitoring switch, which goes off with the last.
std::atomic<int> g_observers { 0 };

long long proximityValue()
{
    return UIDevice::currentDevice()->proximityState() ? 0 : -1;
}
} // namespace

PGProximity::~PGProximity()
{
    m_callBackID = nullptr;
    stopObserving();
}

rt::Ref<NSString> PGProximity::errorMsgWithCode(long long code)
{
    if (code == kNoSensor)
        return JZLocalizable::devLocalizedStringForKey(nsstr("This device has no proximity sensor"));
    return PGPlugin::errorMsgWithCode(code);
}

void PGProximity::getCurrentProximity(PGMethod* method)
{
    auto callbackId = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    auto device = UIDevice::currentDevice();
    // A single question leaves monitoring as it found it, so a running stream goes on.
    bool wasOn = device->isProximityMonitoringEnabled();
    device->setProximityMonitoringEnabled(true);
    if (!device->isProximityMonitoringEnabled()) {
        toErrorCallback(callbackId, kNoSensor, errorMsgWithCode(kNoSensor));
        return;
    }
    long long value = proximityValue();
    device->setProximityMonitoringEnabled(wasOn);
    toSucessCallbackWithInt(callbackId, value);
}

void PGProximity::start(PGMethod* method)
{
    m_callBackID = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    startObserving();
}

void PGProximity::startObserving()
{
    if (m_started)
        return;
    auto device = UIDevice::currentDevice();
    device->setProximityMonitoringEnabled(true);
    if (device->isProximityMonitoringEnabled()) {
        NSNotificationCenter::defaultCenter()->addObserver(
            this, rt::sel("proximityChanged:"), nsstr(kProximityChanged), nullptr);
        m_started = true;
        ++g_observers;
        return;
    }
    if (g_observers == 0)
        device->setProximityMonitoringEnabled(false);
    toErrorCallback(m_callBackID, kNoSensor, errorMsgWithCode(kNoSensor));
    m_callBackID = nullptr;
}

void PGProximity::proximityChanged(NSNotification*)
{
    if (!m_started || !m_callBackID)
        return;
    auto result = QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, proximityValue());
    result->setKeepCallback(true);
    toCallback(m_callBackID, result);
}

void PGProximity::stop(PGMethod*)
{
    stopObserving();
}

void PGProximity::onAppFrameWillClose(QNDCoreAppFrame*)
{
    stopObserving();
}

void PGProximity::stopObserving()
{
    if (!m_started)
        return;
    m_started = false;
    m_callBackID = nullptr;
    NSNotificationCenter::defaultCenter()->removeObserver(this, nsstr(kProximityChanged).get(), nullptr);
    if (--g_observers == 0)
        UIDevice::currentDevice()->setProximityMonitoringEnabled(false);
}

RT_IMPLEMENT(PGProximity)
{
    cls.method<&PGProximity::getCurrentProximity>("getCurrentProximity:");
    cls.method<&PGProximity::start>("start:");
    cls.method<&PGProximity::stop>("stop:");
    cls.method<&PGProximity::onAppFrameWillClose>("onAppFrameWillClose:");
    cls.method<&PGProximity::proximityChanged>("proximityChanged:");
}
