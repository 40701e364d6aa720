#include "platform/uikit/UIApplicationDriver.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIWindow.h"

namespace {

rt::Ref<UIApplication> app()
{
    return UIApplication::sharedApplication();
}

// Sends a delegate callback taking the application (and `args`) when the delegate answers it.
template <class R = void, class... A> bool tell(std::string_view selector, R* answer, A&&... args)
{
    auto application = app();
    auto delegate = application->delegate();
    rt::SEL s = rt::sel(selector);
    if (!delegate || !rt::respondsTo(delegate, s))
        return false;
    if constexpr (std::is_void_v<R>)
        rt::send(delegate, s, application.get(), std::forward<A>(args)...);
    else
        *answer = rt::send<R>(delegate, s, application.get(), std::forward<A>(args)...);
    return true;
}

void post(std::string_view name, rt::Ref<NSDictionary> userInfo = nullptr)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, rt::Id(app()), std::move(userInfo));
}

} // namespace

bool UIApplicationDriver::launch(rt::Ref<NSDictionary> options)
{
    app()->setApplicationState(UIApplicationState::Inactive);
    bool launched = true;
    tell<bool>("application:didFinishLaunchingWithOptions:", &launched, options.get());
    post("UIApplicationDidFinishLaunchingNotification", options);
    return launched;
}

void UIApplicationDriver::becomeActive()
{
    app()->setApplicationState(UIApplicationState::Active);
    tell<void>("applicationDidBecomeActive:", nullptr);
    post("UIApplicationDidBecomeActiveNotification");
}

void UIApplicationDriver::resignActive()
{
    if (app()->applicationState() != UIApplicationState::Active)
        return;
    tell<void>("applicationWillResignActive:", nullptr);
    post("UIApplicationWillResignActiveNotification");
    app()->setApplicationState(UIApplicationState::Inactive);
}

void UIApplicationDriver::enterBackground()
{
    resignActive();
    if (app()->applicationState() == UIApplicationState::Background)
        return;
    app()->setApplicationState(UIApplicationState::Background);
    tell<void>("applicationDidEnterBackground:", nullptr);
    post("UIApplicationDidEnterBackgroundNotification");
}

void UIApplicationDriver::enterForeground()
{
    if (app()->applicationState() == UIApplicationState::Background) {
        tell<void>("applicationWillEnterForeground:", nullptr);
        post("UIApplicationWillEnterForegroundNotification");
        app()->setApplicationState(UIApplicationState::Inactive);
    }
    if (app()->applicationState() != UIApplicationState::Active)
        becomeActive();
}

void UIApplicationDriver::terminate()
{
    tell<void>("applicationWillTerminate:", nullptr);
    post("UIApplicationWillTerminateNotification");
}

bool UIApplicationDriver::openURL(const rt::Ref<NSURL>& url, rt::Ref<NSDictionary> options)
{
    bool opened = false;
    if (!options)
        options = rt::make<NSDictionary>();
    tell<bool>("application:openURL:options:", &opened, url.get(), options.get());
    return opened;
}

bool UIApplicationDriver::continueUserActivity(
    rt::Id activity, std::function<void(rt::Ref<NSArray>)> restorationHandler)
{
    auto handler = rt::Block::make([restorationHandler](NSArray* objects) {
        if (restorationHandler)
            restorationHandler(rt::Ref<NSArray>(objects));
    });
    bool accepted = false;
    tell<bool>("application:continueUserActivity:restorationHandler:", &accepted, activity.get(), handler);
    return accepted;
}

void UIApplicationDriver::performShortcut(rt::Id item, std::function<void(bool)> completion)
{
    auto handler = rt::Block::make([completion](bool succeeded) {
        if (completion)
            completion(succeeded);
    });
    tell<void>("application:performActionForShortcutItem:completionHandler:", nullptr, item.get(), handler);
}

bool UIApplicationDriver::receiveRemoteNotification(
    rt::Ref<NSDictionary> userInfo, std::function<void(UIBackgroundFetchResult)> fetchCompletion)
{
    auto handler = rt::Block::make([fetchCompletion](unsigned long result) {
        if (fetchCompletion)
            fetchCompletion(static_cast<UIBackgroundFetchResult>(result));
    });
    if (tell<void>("application:didReceiveRemoteNotification:fetchCompletionHandler:", nullptr,
            userInfo.get(), handler))
        return true;
    return tell<void>("application:didReceiveRemoteNotification:", nullptr, userInfo.get());
}

void UIApplicationDriver::receiveLocalNotification(rt::Id notification)
{
    tell<void>("application:didReceiveLocalNotification:", nullptr, notification.get());
}

void UIApplicationDriver::registerDeviceToken(rt::Ref<NSData> token)
{
    tell<void>("application:didRegisterForRemoteNotificationsWithDeviceToken:", nullptr, token.get());
}

void UIApplicationDriver::failToRegisterForRemoteNotifications(rt::Ref<NSError> error)
{
    tell<void>("application:didFailToRegisterForRemoteNotificationsWithError:", nullptr, error.get());
}

void UIApplicationDriver::receiveMemoryWarning()
{
    tell<void>("applicationDidReceiveMemoryWarning:", nullptr);
    post("UIApplicationDidReceiveMemoryWarningNotification");
    for (auto& window : app()->windows()) {
        for (auto controller = window->rootViewController(); controller;
             controller = controller->presentedViewController()) {
            rt::send(controller, rt::sel("didReceiveMemoryWarning"));
            if (controller->presentedViewController() == controller)
                break;
        }
    }
}

bool UIApplicationDriver::mayTurnInterface(UIInterfaceOrientation orientation)
{
    auto application = app();
    auto window = application->keyWindow();
    if (!window || orientation == application->statusBarOrientation())
        return false;
    auto decider = application->decidingController(UIApplication::Question::Orientation);
    unsigned long mask = application->supportedInterfaceOrientationsForWindow(window.get());
    if (decider) {
        if (!rt::send<bool>(decider, rt::sel("shouldAutorotate")))
            return false;
        mask &= rt::send<unsigned long>(decider, rt::sel("supportedInterfaceOrientations"));
    }
    return (mask & UIInterfaceOrientationMaskFor(orientation)) != 0;
}

bool UIApplicationDriver::rotate(UIDeviceOrientation deviceOrientation)
{
    UIDevice::currentDevice()->setOrientation(deviceOrientation);
    long number = static_cast<long>(deviceOrientation);
    if (number < 1 || number > 4)
        return false;
    auto orientation = static_cast<UIInterfaceOrientation>(number);
    if (!mayTurnInterface(orientation))
        return false;
    auto application = app();
    auto window = application->keyWindow();

    constexpr double kDuration = 0.3;
    application->setStatusBarOrientation(orientation);
    auto coordinator = rt::make<UIViewControllerTransitionCoordinator>(kDuration);
    CGSize size = window->bounds().size;
    if (UIInterfaceOrientationIsLandscape(orientation) != (size.width > size.height))
        std::swap(size.width, size.height);
    std::vector<rt::Ref<UIViewController>> shown;
    for (auto controller = window->rootViewController(); controller && shown.size() < 64;
         controller = controller->presentedViewController())
        shown.push_back(controller);
    for (auto& controller : shown)
        rt::send(controller, rt::sel("viewWillTransitionToSize:withTransitionCoordinator:"), size,
            coordinator.get());
    window->applyInterfaceOrientation(orientation);
    for (auto& controller : shown)
        rt::send(controller, rt::sel("willAnimateRotationToInterfaceOrientation:duration:"), orientation,
            kDuration);
    post("UIApplicationDidChangeStatusBarOrientationNotification");
    dsp::Queue::main().async([coordinator] { coordinator->finish(); });
    return true;
}
