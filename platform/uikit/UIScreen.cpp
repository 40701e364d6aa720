#include "platform/uikit/UIScreen.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
std::mutex g_screenLock;
rt::Ref<UIScreen> g_main;

rt::Ref<UIScreen> install(rt::Ref<UIScreen> screen)
{
    cg::setMainScreenScale(screen->scale());
    g_main = screen;
    return screen;
}
} // namespace

rt::Ref<UIScreen> UIScreen::mainScreen()
{
    std::lock_guard guard(g_screenLock);
    if (!g_main)
        install(rt::make<UIScreen>());
    return g_main;
}

void UIScreen::setMainScreen(CGSize size, double scale, UIEdgeInsets safeArea)
{
    auto screen = rt::make<UIScreen>();
    screen->m_size = size;
    screen->m_scale = scale > 0 ? scale : 1;
    screen->m_safeArea = safeArea;
    std::lock_guard guard(g_screenLock);
    install(screen);
}

void UIScreen::resetForTests()
{
    std::lock_guard guard(g_screenLock);
    install(rt::make<UIScreen>());
}

void UIScreen::setBrightness(double brightness)
{
    if (std::isnan(brightness))
        return;
    brightness = std::clamp(brightness, 0.0, 1.0);
    if (brightness == m_brightness)
        return;
    {
        KeyValueChangeScope change(this, "brightness");
        m_brightness = brightness;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "UIScreenBrightnessDidChangeNotification", rt::Id(this));
}

RT_IMPLEMENT(UIScreen)
{
    cls.property<&UIScreen::brightness, &UIScreen::setBrightness>("brightness");
    cls.classMethod<&UIScreen::mainScreen>("mainScreen");
    cls.method<&UIScreen::bounds>("bounds");
    cls.method<&UIScreen::nativeBounds>("nativeBounds");
    cls.method<&UIScreen::scale>("scale");
}
