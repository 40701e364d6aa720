// The device: its idiom (phone or pad), its physical orientation and its system version. Tests set
// the idiom and the version; the orientation changes through the application driver's rotation.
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

    // Test side.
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
};
