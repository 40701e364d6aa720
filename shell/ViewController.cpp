#include "shell/ViewController.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/H5KUIToast.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "shell/QNDCoreDelegate.h"

namespace {

// The engine's settings, or the defaults before the engine is set up.
rt::Ref<QNDCoreSettings> engineSettings()
{
    if (auto core = QNDCore::Instance())
        return core->settings();
    return nullptr;
}

// Old systems move the view themselves to make room for the bar; current ones leave it to the toolkit.
bool isCurrentSystem()
{
    return PTDeviceOSInfo::systemVersion() >= 2;
}

void sendToEngine(QNDSysEvent event, rt::Id object)
{
    if (auto core = QNDCore::Instance())
        core->handleEvent(event, std::move(object));
}

} // namespace

ViewController::ViewController()
{
    auto settings = engineSettings();
    setStatusBarStyle(settings ? settings->statusBarStyle() : 0);
    m_isFullScreen = UIApplication::sharedApplication()->isStatusBarHidden();
    bool fullScreen = settings && settings->fullScreen();
    if (fullScreen != m_isFullScreen) {
        m_isFullScreen = fullScreen;
        setNeedsStatusBarAppearanceUpdate();
    }
}

void ViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    m_showLoadingView = true;
    // The engine places its windows below the bars itself.
    setAutomaticallyAdjustsScrollViewInsets(false);
    view()->setBackgroundColor(UIColor::whiteColor());
    auto core = QNDCore::Instance();
    if (core) {
        core->setContainerView(view());
        core->setPersentViewController(rt::Ref<UIViewController>(this));
        if (m_showLoadingView)
            core->showLoadingPage();
    }
    auto settings = engineSettings();
    if (core && settings && settings->syncDebug()) {
        auto info = core->firstAppInfo();
        bool resigned = info && info->appID()->utf8() == "Loomcraft";
        auto key = nsstr(resigned
                ? "The current application is running on the re-signed playground."
                : "The current application is running in the custom debugging playground. Please do not "
                  "check the custom debugging playground when you package the official version.");
        H5KUIToast::show(JZLocalizable::devLocalizedStringForKey(key), 2);
    }
}

unsigned long ViewController::supportedInterfaceOrientations()
{
    auto settings = engineSettings();
    return settings ? settings->supportedInterfaceOrientations() : UIInterfaceOrientationMask::Portrait;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    auto settings = engineSettings();
    if (!settings)
        return orientation == UIInterfaceOrientation::Portrait;
    return settings->supportsOrientation(static_cast<long>(orientation));
}

bool ViewController::prefersStatusBarHidden()
{
    return m_statusBarHiddenNotBecauseOfFullScreen || m_isFullScreen;
}

bool ViewController::getStatusBarHidden()
{
    if (isCurrentSystem())
        return m_isFullScreen;
    return UIApplication::sharedApplication()->isStatusBarHidden();
}

void ViewController::setStatusBarHidden(bool hidden)
{
    // The flag follows the request: a request to show the bar must not leave it hidden.
    m_statusBarHiddenNotBecauseOfFullScreen = hidden;
    jz_setStatusBarHidden(hidden);
}

long ViewController::getStatusBarStyle()
{
    return static_cast<long>(preferredStatusBarStyle());
}

void ViewController::setStatusBarStyle(long style)
{
    if (style == JZUIKitAdditions::jz_getStatusBarStyle())
        return;
    m_statusBarStyle = style;
    setNeedsStatusBarAppearanceUpdate();
}

void ViewController::wantsFullScreen(bool fullScreen)
{
    if (fullScreen == m_isFullScreen)
        return;
    m_isFullScreen = fullScreen;
    jz_setStatusBarHidden(fullScreen);
    if (!isCurrentSystem())
        sendToEngine(QNDSysEvent::Rotation, NSNumber::numberWithLongLong(0));
}

void ViewController::setHomeIndicatorAutoHidden(bool autoHidden)
{
    if (autoHidden == m_jz_homeIndicatorAutoHidden)
        return;
    m_jz_homeIndicatorAutoHidden = autoHidden;
    if (UIDevice::currentDevice()->isSystemVersionAtLeast(11))
        setNeedsUpdateOfHomeIndicatorAutoHidden();
}

void ViewController::jz_setStatusBarHidden(bool hidden)
{
    auto application = UIApplication::sharedApplication();
    application->setStatusBarHidden(hidden, hidden ? UIStatusBarAnimation::None : UIStatusBarAnimation::Fade);
    if (isCurrentSystem()) {
        setNeedsStatusBarAppearanceUpdate();
        return;
    }
    auto window = application->keyWindow();
    CGRect frame = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    if (!hidden) {
        constexpr double kBarHeight = 20;
        if (UIInterfaceOrientationIsLandscape(application->statusBarOrientation())) {
            frame.size.width -= kBarHeight;
        } else {
            frame.origin.y += kBarHeight;
            frame.size.height -= kBarHeight;
        }
    }
    // The bar fades in or out over about this long; the view follows it.
    constexpr double kBarAnimationDuration = 0.3;
    auto content = view();
    UIView::animateWithDuration(kBarAnimationDuration, [content, frame] { content->setFrame(frame); });
}

void ViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad) {
        if (UIInterfaceOrientationIsLandscape(orientation)) {
            if (!m_isFullScreen) {
                m_statusBarHiddenNotBecauseOfFullScreen = true;
                jz_setStatusBarHidden(true);
            }
        } else {
            m_statusBarHiddenNotBecauseOfFullScreen = false;
            jz_setStatusBarHidden(m_isFullScreen);
        }
    }
    sendToEngine(QNDSysEvent::Rotation, NSNumber::numberWithLongLong(static_cast<long long>(orientation)));
}

void ViewController::didReceiveMemoryWarning()
{
    sendToEngine(QNDSysEvent::MemoryWarning, nullptr);
    UIViewController::didReceiveMemoryWarning();
}

RT_IMPLEMENT(ViewController)
{
    cls.protocol(QNDCoreDelegateProtocol()->name());
    cls.method<&ViewController::getStatusBarHidden>("getStatusBarHidden");
    cls.method<&ViewController::setStatusBarHidden>("setStatusBarHidden:");
    cls.method<&ViewController::getStatusBarStyle>("getStatusBarStyle");
    cls.method<&ViewController::setStatusBarStyle>("setStatusBarStyle:");
    cls.method<&ViewController::wantsFullScreen>("wantsFullScreen:");
    cls.method<&ViewController::setHomeIndicatorAutoHidden>("setHomeIndicatorAutoHidden:");
    cls.method<&ViewController::jz_setStatusBarHidden>("jz_setStatusBarHidden:");
    cls.method<&ViewController::shouldAutorotateToInterfaceOrientation>(
        "shouldAutorotateToInterfaceOrientation:");
    cls.method<&ViewController::isFullScreen>("isFullScreen");
    cls.method<&ViewController::statusBarStyle>("statusBarStyle");
    cls.property<&ViewController::showLoadingView, &ViewController::setShowLoadingView>("showLoadingView");
    cls.property<&ViewController::statusBarHiddenNotBecauseOfFullScreen,
        &ViewController::setStatusBarHiddenNotBecauseOfFullScreen>("statusBarHiddenNotBecauseOfFullScreen");
    cls.property<&ViewController::jz_homeIndicatorAutoHidden, &ViewController::setJz_homeIndicatorAutoHidden>(
        "jz_homeIndicatorAutoHidden");
}
