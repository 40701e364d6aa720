// The main screen: its size in points, its scale and the safe-area insets of its shape. By default
// a phone with a notch (375 x 812 points at scale 3); tests set another screen. Setting the screen
// also sets the scale that image contexts take for "0".
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"

class UIScreen final : public rt::Object {
    RT_CLASS(UIScreen, rt::Object)
public:
    UIScreen() = default;

    static rt::Ref<UIScreen> mainScreen();

    // Portrait bounds at the origin; the size does not follow the interface orientation.
    CGRect bounds() const { return { { 0, 0 }, m_size }; }
    CGRect nativeBounds() const { return { { 0, 0 }, { m_size.width * m_scale, m_size.height * m_scale } }; }
    double scale() const { return m_scale; }
    // The insets of the screen's shape in portrait (notch and home indicator).
    UIEdgeInsets safeAreaInsets() const { return m_safeArea; }

    // The backlight level in [0, 1] (0.5 until set). Setting another level is observable
    // ("brightness") and posts "UIScreenBrightnessDidChangeNotification" with the screen; values
    // outside the range are clamped, a value that is not a number is ignored.
    double brightness() const { return m_brightness; }
    void setBrightness(double brightness);

    // Test side: the main screen becomes this one (and the image contexts' default scale follows).
    static void setMainScreen(CGSize size, double scale, UIEdgeInsets safeArea);
    // Test side: back to the default phone.
    static void resetForTests();

    static constexpr CGSize kPhoneSize { 375, 812 };
    static constexpr double kPhoneScale = 3;
    static constexpr UIEdgeInsets kPhoneSafeArea { 44, 0, 34, 0 };

private:
    CGSize m_size { kPhoneSize };
    double m_scale { kPhoneScale };
    UIEdgeInsets m_safeArea { kPhoneSafeArea };
    double m_brightness { 0.5 };
};
