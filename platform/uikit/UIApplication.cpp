#include "platform/uikit/UIApplication.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex g_applicationLock;
rt::Ref<UIApplication> g_shared;
std::function<int()> g_runner;
} // namespace

rt::Ref<UIApplication> UIApplication::sharedApplication()
{
    std::lock_guard guard(g_applicationLock);
    if (!g_shared)
        g_shared = rt::make<UIApplication>();
    return g_shared;
}

void UIApplication::resetForTests()
{
    {
        std::lock_guard guard(g_applicationLock);
        g_shared = rt::make<UIApplication>();
    }
    UIScreen::resetForTests();
    UIDevice::resetForTests();
}

rt::Ref<UIWindow> UIApplication::keyWindow() const
{
    return m_keyWindow.lock();
}

std::vector<rt::Ref<UIWindow>> UIApplication::windows() const
{
    std::vector<rt::Ref<UIWindow>> live;
    for (auto& weak : m_windows) {
        if (auto window = weak.lock())
            live.push_back(window);
    }
    return live;
}

void UIApplication::addWindow(const rt::Ref<UIWindow>& window)
{
    for (auto& weak : m_windows) {
        if (weak.lock() == window)
            return;
    }
    m_windows.push_back(window);
}

void UIApplication::setKeyWindow(const rt::Ref<UIWindow>& window)
{
    addWindow(window);
    m_keyWindow = window;
}

rt::Ref<UIViewController> UIApplication::decidingController(Question question) const
{
    auto window = keyWindow();
    rt::Ref<UIViewController> controller = window ? window->rootViewController() : nullptr;
    if (!controller)
        return nullptr;
    // A presentation that covers the screen takes the decisions from what it covers.
    for (auto presented = controller->presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        auto style = presented->modalPresentationStyle();
        if (style != UIModalPresentationStyle::FullScreen
            && style != UIModalPresentationStyle::OverFullScreen)
            break;
        controller = presented;
    }
    const char* childSelector = nullptr;
    switch (question) {
    case Question::StatusBarHidden:
        childSelector = "childViewControllerForStatusBarHidden";
        break;
    case Question::StatusBarStyle:
        childSelector = "childViewControllerForStatusBarStyle";
        break;
    case Question::HomeIndicator:
        childSelector = "childViewControllerForHomeIndicatorAutoHidden";
        break;
    case Question::Orientation:
        return controller;
    }
    // Bounded, so a controller that names itself (or a cycle) cannot hang the question.
    for (int depth = 0; depth < 64; ++depth) {
        auto child = rt::send<rt::Ref<UIViewController>>(controller, rt::sel(childSelector));
        if (!child || child == controller)
            break;
        controller = child;
    }
    return controller;
}

bool UIApplication::isStatusBarHidden() const
{
    if (m_controllerBasedStatusBar) {
        if (auto controller = decidingController(Question::StatusBarHidden))
            return rt::send<bool>(controller, rt::sel("prefersStatusBarHidden"));
    }
    return m_statusBarHidden;
}

void UIApplication::setStatusBarHidden(bool hidden, UIStatusBarAnimation animation)
{
    m_statusBarHidden = hidden;
    m_lastAnimation = animation;
}

UIStatusBarStyle UIApplication::statusBarStyle() const
{
    if (m_controllerBasedStatusBar) {
        if (auto controller = decidingController(Question::StatusBarStyle))
            return rt::send<UIStatusBarStyle>(controller, rt::sel("preferredStatusBarStyle"));
    }
    return m_statusBarStyle;
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool animated)
{
    m_statusBarStyle = style;
    m_lastAnimation = animated ? UIStatusBarAnimation::Fade : UIStatusBarAnimation::None;
}

bool UIApplication::isHomeIndicatorAutoHidden() const
{
    auto controller = decidingController(Question::HomeIndicator);
    return controller && rt::send<bool>(controller, rt::sel("prefersHomeIndicatorAutoHidden"));
}

void UIApplication::statusBarAppearanceNeedsUpdate(UIViewController* asker)
{
    ++m_statusBarUpdates;
    rt::Ref<UIViewController> controller = decidingController(Question::StatusBarHidden);
    if (!controller)
        controller = rt::Ref<UIViewController>(asker);
    if (controller)
        m_lastAnimation
            = rt::send<UIStatusBarAnimation>(controller, rt::sel("preferredStatusBarUpdateAnimation"));
}

void UIApplication::homeIndicatorNeedsUpdate(UIViewController*)
{
    ++m_homeIndicatorUpdates;
}

unsigned long UIApplication::supportedInterfaceOrientationsForWindow(UIWindow* window)
{
    static rt::SEL const selector = rt::sel("application:supportedInterfaceOrientationsForWindow:");
    if (m_delegate && rt::respondsTo(m_delegate, selector))
        return rt::send<unsigned long>(m_delegate, selector, this, window);
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad
        ? UIInterfaceOrientationMask::All
        : UIInterfaceOrientationMask::AllButUpsideDown;
}

bool UIApplication::canOpenURL(const rt::Ref<NSURL>& url) const
{
    auto answer = m_urlAnswers.find(url ? url->scheme() : std::string());
    return url && answer != m_urlAnswers.end() && answer->second;
}

void UIApplication::openURL(
    const rt::Ref<NSURL>& url, rt::Ref<NSDictionary>, std::function<void(bool)> completion)
{
    bool opens = canOpenURL(url);
    if (url)
        m_openedURLs.push_back(url->absoluteString());
    if (completion)
        dsp::Queue::main().async([completion = std::move(completion), opens] { completion(opens); });
}

void UIApplicationSetMainLoopRunner(std::function<int()> runner)
{
    std::lock_guard guard(g_applicationLock);
    g_runner = std::move(runner);
}

int UIApplicationMain(int, char**, const char* principalClassName, const char* delegateClassName)
{
    if (principalClassName && std::string_view(principalClassName) != "UIApplication") {
        NSLog(std::string("UIApplicationMain: unable to instantiate the application class ")
            + principalClassName);
        return 1;
    }
    auto application = UIApplication::sharedApplication();
    if (delegateClassName) {
        auto* cls = rt::classFromString(delegateClassName);
        rt::Id delegate = cls ? cls->alloc() : nullptr;
        if (delegate && rt::respondsTo(delegate, rt::sel("init")))
            delegate = rt::send<rt::Id>(delegate, rt::sel("init"));
        if (!delegate) {
            NSLog(std::string("UIApplicationMain: unable to instantiate the application delegate class ")
                + delegateClassName);
            return 1;
        }
        application->setDelegate(delegate);
    }
    UIApplicationDriver::launch(nullptr);
    dsp::Queue::main().async([] { UIApplicationDriver::becomeActive(); });
    std::function<int()> runner;
    {
        std::lock_guard guard(g_applicationLock);
        runner = g_runner;
    }
    int status = 0;
    if (runner)
        status = runner();
    else
        dsp::runMainLoop();
    UIApplicationDriver::terminate();
    return status;
}

namespace {
void setStatusBarHiddenOf(UIApplication* self, bool hidden)
{
    self->setStatusBarHidden(hidden);
}
void setStatusBarStyleOf(UIApplication* self, long style)
{
    self->setStatusBarStyle(static_cast<UIStatusBarStyle>(style));
}
} // namespace

RT_IMPLEMENT(UIApplication)
{
    cls.classMethod<&UIApplication::sharedApplication>("sharedApplication");
    cls.method<&UIApplication::applicationState>("applicationState");
    cls.method<&UIApplication::delegate>("delegate");
    cls.method<&UIApplication::keyWindow>("keyWindow");
    cls.method<&UIApplication::isStatusBarHidden>("isStatusBarHidden");
    cls.method<&setStatusBarHiddenOf>("setStatusBarHidden:");
    cls.method<&UIApplication::setStatusBarHidden>("setStatusBarHidden:withAnimation:");
    cls.method<&UIApplication::statusBarStyle>("statusBarStyle");
    cls.method<&setStatusBarStyleOf>("setStatusBarStyle:");
    cls.method<&UIApplication::statusBarOrientation>("statusBarOrientation");
    cls.method<&UIApplication::canOpenURL>("canOpenURL:");
}
