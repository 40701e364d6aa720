#include "platform/uikit/UIDevice.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_deviceLock;
rt::Ref<UIDevice> g_device;
} // namespace

rt::Ref<UIDevice> UIDevice::currentDevice()
{
    std::lock_guard guard(g_deviceLock);
    if (!g_device)
        g_device = rt::make<UIDevice>();
    return g_device;
}

void UIDevice::resetForTests()
{
    std::lock_guard guard(g_deviceLock);
    g_device = rt::make<UIDevice>();
}

rt::Ref<NSString> UIDevice::model() const
{
    return nsstr(m_idiom == UIUserInterfaceIdiom::Pad ? "iPad" : "iPhone");
}

bool UIDevice::isSystemVersionAtLeast(int major) const
{
    return std::atoi(m_systemVersion.c_str()) >= major;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "UIDeviceOrientationDidChangeNotification", rt::Id(this));
}

void UIDevice::setHasProximitySensor(bool present)
{
    m_hasProximitySensor = present;
    if (!present)
        m_proximityMonitoring = false;
}

void UIDevice::setObjectNear(bool near)
{
    if (near == m_objectNear)
        return;
    m_objectNear = near;
    if (m_proximityMonitoring)
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "UIDeviceProximityStateDidChangeNotification", rt::Id(this));
}

RT_IMPLEMENT(UIDevice)
{
    cls.method<&UIDevice::isProximityMonitoringEnabled>("isProximityMonitoringEnabled");
    cls.method<&UIDevice::setProximityMonitoringEnabled>("setProximityMonitoringEnabled:");
    cls.method<&UIDevice::proximityState>("proximityState");
    cls.classMethod<&UIDevice::currentDevice>("currentDevice");
    cls.method<&UIDevice::userInterfaceIdiom>("userInterfaceIdiom");
    cls.method<&UIDevice::orientation>("orientation");
    cls.method<&UIDevice::systemVersion>("systemVersion");
    cls.method<&UIDevice::systemName>("systemName");
    cls.method<&UIDevice::model>("model");
}
