// The device: its idiom (phone or pad), its physical orientation, its system version and its
// proximity sensor. Tests set the idiom and the version; the orientation changes through the
// application driver's rotation; the proximity sensor's presence and state are set by tests and
// by the program's sensor file (main thread).
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIKitTypes.h"

class UIDevice final : public rt::Object {
    RT_CLASS(UIDevice, rt::Object)
public:
    UIDevice() = default;

    static rt::Ref<UIDevice> currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    UIDeviceOrientation orientation() const { return m_orientation; }
    // "17.0" unless a test says otherwise.
    rt::Ref<NSString> systemVersion() const { return nsstr(m_systemVersion); }
    rt::Ref<NSString> systemName() const { return nsstr("iOS"); }
    rt::Ref<NSString> model() const;
    // Whether the system version is `major` or later (the platform's availability check).
    bool isSystemVersionAtLeast(int major) const;

    // Proximity monitoring stays off on a device without a sensor. While it is on, a change of the
    // state (an object near the sensor) posts "UIDeviceProximityStateDidChangeNotification".
    bool isProximityMonitoringEnabled() const { return m_proximityMonitoring; }
    void setProximityMonitoringEnabled(bool enabled)
    {
        m_proximityMonitoring = enabled && m_hasProximitySensor;
    }
    // Whether an object is near; always NO while monitoring is off.
    bool proximityState() const { return m_proximityMonitoring && m_objectNear; }

    // Test side.
    void setHasProximitySensor(bool present);
    bool hasProximitySensor() const { return m_hasProximitySensor; }
    // Puts an object near the sensor or takes it away.
    void setObjectNear(bool near);
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { m_idiom = idiom; }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    // Sets the physical orientation and posts "UIDeviceOrientationDidChangeNotification" when it changed.
    void setOrientation(UIDeviceOrientation orientation);
    // A fresh phone.
    static void resetForTests();

private:
    UIUserInterfaceIdiom m_idiom { UIUserInterfaceIdiom::Phone };
    UIDeviceOrientation m_orientation { UIDeviceOrientation::Portrait };
    std::string m_systemVersion { "17.0" };
    bool m_hasProximitySensor { true };
    bool m_proximityMonitoring { false };
    bool m_objectNear { false };
};
