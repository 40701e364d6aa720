#include "shell/AppDelegate.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"
#include "shell/QNDCoreDelegate.h"

namespace {
std::string descriptionOf(const rt::Object* object)
{
    return object ? object->describe() : std::string("(null)");
}
} // namespace

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary* launchOptions)
{
    // A refused set-up is only passed back as the launch result: the window and the start go ahead.
    bool ready = QNDCore::initEngineWihtOptions(rt::Ref<NSDictionary>(launchOptions), 0, rt::Id(this));
    m_window = rt::make<UIWindow>(UIScreen::mainScreen()->bounds());
    m_h5ViewContoller = rt::make<ViewController>();
    m_rootViewController
        = UINavigationController::navigationControllerWithRootViewController(m_h5ViewContoller);
    startMainApp();
    m_window->setRootViewController(m_rootViewController);
    m_window->makeKeyAndVisible();
    showWXdebugHud();
    return ready;
}

void AppDelegate::startMainApp()
{
    dsp::Queue::main().async([] {
        if (auto core = QNDCore::Instance())
            core->start();
    });
}

void AppDelegate::showWXdebugHud()
{
    NSNotificationCenter::defaultCenter()->postNotificationName("wxDebugModeopenHub");
}

void AppDelegate::applicationDidEnterBackground(UIApplication*)
{
    QNDCore::handleSysEvent(QNDSysEvent::EnterBackground, nullptr);
}

void AppDelegate::applicationWillEnterForeground(UIApplication*)
{
    QNDCore::handleSysEvent(QNDSysEvent::WillEnterForeground, nullptr);
}

void AppDelegate::applicationWillResignActive(UIApplication*)
{
    QNDCore::handleSysEvent(QNDSysEvent::WillResignActive, nullptr);
}

void AppDelegate::applicationDidBecomeActive(UIApplication*)
{
    QNDCore::handleSysEvent(QNDSysEvent::DidBecomeActive, nullptr);
}

void AppDelegate::applicationWillTerminate(UIApplication*)
{
    QNDCore::destoryEngine();
}

bool AppDelegate::applicationOpenURL(UIApplication*, NSURL* url, NSDictionary* options)
{
    // The array keeps both places even when the system gives nothing for one.
    rt::Id first = url ? rt::Id(url) : rt::Id(NSNull::null());
    rt::Id second = options ? rt::Id(options) : rt::Id(rt::make<NSDictionary>());
    QNDCore::handleSysEvent(QNDSysEvent::OpenURL, NSArray::array({ first, second }));
    return true;
}

bool AppDelegate::applicationContinueUserActivity(
    UIApplication*, rt::Object* activity, rt::Block* restorationHandler)
{
    QNDCore::handleSysEvent(QNDSysEvent::ContinueUserActivity, rt::Id(activity));
    if (restorationHandler)
        restorationHandler->call(static_cast<NSArray*>(nullptr));
    return true;
}

void AppDelegate::applicationPerformActionForShortcutItem(
    UIApplication*, rt::Object* item, rt::Block* completionHandler)
{
    QNDCore::handleSysEvent(QNDSysEvent::Shortcut, rt::Id(item));
    if (completionHandler)
        completionHandler->call(true);
}

void AppDelegate::applicationDidReceiveRemoteNotification(UIApplication*, NSDictionary* userInfo)
{
    QNDCore::handleSysEvent(QNDSysEvent::RemoteNotification, rt::Id(userInfo));
}

void AppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    UIApplication* application, NSDictionary* userInfo, rt::Block* completionHandler)
{
    rt::send(rt::Id(this), rt::sel("application:didReceiveRemoteNotification:"), application, userInfo);
    if (completionHandler)
        completionHandler->call(static_cast<unsigned long>(UIBackgroundFetchResult::NewData));
}

void AppDelegate::applicationDidReceiveLocalNotification(UIApplication*, rt::Object* notification)
{
    QNDCore::handleSysEvent(QNDSysEvent::LocalNotification, rt::Id(notification));
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    UIApplication*, NSData* deviceToken)
{
    NSLog(
        "application--didRegisterForRemoteNotificationsWithDeviceToken[" + descriptionOf(deviceToken) + "]");
    QNDCore::handleSysEvent(QNDSysEvent::DeviceToken, rt::Id(deviceToken));
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication*, NSError* error)
{
    NSLog("application--didFailToRegisterForRemoteNotificationsWithError[" + descriptionOf(error) + "]");
    QNDCore::handleSysEvent(QNDSysEvent::RegisterRemoteFailed, rt::Id(error));
}

unsigned long AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    UIApplication* application, UIWindow* window)
{
    if (application && window) {
        if (auto shown = JZUIKitAdditions::jz_findCurrentShowingViewController())
            return rt::send<unsigned long>(shown, rt::sel("supportedInterfaceOrientations"));
    }
    auto core = QNDCore::Instance();
    return core ? core->settings()->supportedInterfaceOrientations() : UIInterfaceOrientationMask::Portrait;
}

bool AppDelegate::getStatusBarHidden()
{
    return rt::send<bool>(m_h5ViewContoller, rt::sel("getStatusBarHidden"));
}

void AppDelegate::setStatusBarHidden(bool hidden)
{
    rt::send(m_h5ViewContoller, rt::sel("setStatusBarHidden:"), hidden);
}

long AppDelegate::getStatusBarStyle()
{
    return rt::send<long>(m_h5ViewContoller, rt::sel("getStatusBarStyle"));
}

void AppDelegate::setStatusBarStyle(long style)
{
    rt::send(m_h5ViewContoller, rt::sel("setStatusBarStyle:"), style);
}

void AppDelegate::setHomeIndicatorAutoHidden(bool autoHidden)
{
    rt::send(m_h5ViewContoller, rt::sel("setHomeIndicatorAutoHidden:"), autoHidden);
}

void AppDelegate::wantsFullScreen(bool fullScreen)
{
    rt::send(m_h5ViewContoller, rt::sel("wantsFullScreen:"), fullScreen);
}

RT_IMPLEMENT(AppDelegate)
{
    cls.protocol("UIApplicationDelegate");
    cls.protocol(QNDCoreDelegateProtocol()->name());
    cls.property<&AppDelegate::window>("window", rt::Ownership::Strong);
    cls.property<&AppDelegate::rootViewController>("rootViewController", rt::Ownership::Strong);
    cls.property<&AppDelegate::h5ViewContoller>("h5ViewContoller", rt::Ownership::Strong);
    cls.method<&AppDelegate::applicationDidFinishLaunchingWithOptions>(
        "application:didFinishLaunchingWithOptions:");
    cls.method<&AppDelegate::applicationDidEnterBackground>("applicationDidEnterBackground:");
    cls.method<&AppDelegate::applicationWillEnterForeground>("applicationWillEnterForeground:");
    cls.method<&AppDelegate::applicationWillResignActive>("applicationWillResignActive:");
    cls.method<&AppDelegate::applicationDidBecomeActive>("applicationDidBecomeActive:");
    cls.method<&AppDelegate::applicationWillTerminate>("applicationWillTerminate:");
    cls.method<&AppDelegate::applicationOpenURL>("application:openURL:options:");
    cls.method<&AppDelegate::applicationContinueUserActivity>(
        "application:continueUserActivity:restorationHandler:");
    cls.method<&AppDelegate::applicationPerformActionForShortcutItem>(
        "application:performActionForShortcutItem:completionHandler:");
    cls.method<&AppDelegate::applicationDidReceiveRemoteNotification>(
        "application:didReceiveRemoteNotification:");
    cls.method<&AppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler>(
        "application:didReceiveRemoteNotification:fetchCompletionHandler:");
    cls.method<&AppDelegate::applicationDidReceiveLocalNotification>(
        "application:didReceiveLocalNotification:");
    cls.method<&AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken>(
        "application:didRegisterForRemoteNotificationsWithDeviceToken:");
    cls.method<&AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError>(
        "application:didFailToRegisterForRemoteNotificationsWithError:");
    cls.method<&AppDelegate::applicationSupportedInterfaceOrientationsForWindow>(
        "application:supportedInterfaceOrientationsForWindow:");
    cls.method<&AppDelegate::getStatusBarHidden>("getStatusBarHidden");
    cls.method<&AppDelegate::setStatusBarHidden>("setStatusBarHidden:");
    cls.method<&AppDelegate::getStatusBarStyle>("getStatusBarStyle");
    cls.method<&AppDelegate::setStatusBarStyle>("setStatusBarStyle:");
    cls.method<&AppDelegate::setHomeIndicatorAutoHidden>("setHomeIndicatorAutoHidden:");
    cls.method<&AppDelegate::wantsFullScreen>("wantsFullScreen:");
    cls.method<&AppDelegate::startMainApp>("startMainApp");
    cls.method<&AppDelegate::showWXdebugHud>("showWXdebugHud");
}
