// The engine: set up once by the application delegate, started one run-loop turn after launch, it
// opens the application folder, creates the launch frame and its page, takes the numbered system
// events, keeps the settings and offers the queue helpers that plug-ins use.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

#include <functional>
#include <string>
#include <vector>

// The system events the application delegate forwards, by number.
enum class QNDSysEvent : long {
    EnterBackground = 2,
    WillEnterForeground = 3,
    OpenURL = 5,
    LocalNotification = 6,
    RemoteNotification = 7,
    DeviceToken = 8,
    RegisterRemoteFailed = 9,
    MemoryWarning = 10,
    Rotation = 11,
    FullScreen = 13,
    Shortcut = 14,
    WillResignActive = 15,
    DidBecomeActive = 16,
    ContinueUserActivity = 21,
};

class QNDCoreSettings final : public rt::Object {
    RT_CLASS(QNDCoreSettings, rt::Object)
public:
    QNDCoreSettings() = default;
    long statusBarStyle() const { return m_statusBarStyle; }
    bool fullScreen() const { return m_fullScreen; }
    // Bits of the platform's interface orientation mask (portrait 2, upside down 4, landscape
    // right 8, landscape left 16).
    unsigned long supportedInterfaceOrientations() const { return m_orientations; }
    bool supportsOrientation(long orientation) const { return m_orientations & (1ul << orientation); }
    bool syncDebug() const { return m_syncDebug; }
    bool isDelayRegisterPush() const { return m_isDelayRegisterPush; }
    void setIsDelayRegisterPush(bool delay) { m_isDelayRegisterPush = delay; }
    void applyManifest(const AppSettings&);

    long m_statusBarStyle { 0 };
    bool m_fullScreen { false };
    unsigned long m_orientations { 2 };
    bool m_syncDebug { false };
    bool m_isDelayRegisterPush { false };
};

// The engine's command record: what started the application (a push opened it: the push flag NO).
class QNDCoreCommand final : public rt::Object {
    RT_CLASS(QNDCoreCommand, rt::Object)
public:
    QNDCoreCommand() = default;
    bool push() const { return m_push; }
    void setPush(bool push) { m_push = push; }

private:
    bool m_push { true };
};

class H5Server;

class QNDCore final : public rt::Object {
    RT_CLASS(QNDCore, rt::Object)
public:
    QNDCore() = default;

    // Where `start` finds the application and which class runs pages; set before set-up.
    static void setApplicationFolder(std::string folder);
    static const std::string& applicationFolder();
    static void setWebEngineClassName(std::string name);

    // initEngineWihtOptions:withRunMode:withDelegate: — makes the engine instance; false when the
    // application folder has no usable manifest (the reason goes to the developer log).
    static bool initEngineWihtOptions(rt::Ref<NSDictionary> options, long runMode, rt::Id delegate);
    // The engine instance, nothing before set-up and after destoryEngine.
    static rt::Ref<QNDCore> Instance();
    static void destoryEngine();
    static void handleSysEvent(QNDSysEvent event, rt::Id object);

    static void setFullScreen(bool);
    static bool isFullScreen();
    static void setStatusBarStyle(long);
    static long getStatusBarStyle();

    // Queue helpers: one serial background queue, the concurrent background queue, the main
    // thread later, the main thread now (waits; inline when already there), the next main turn.
    static void runInBackgroud(std::function<void()>);
    static void runInBackgroudConcurrent(std::function<void()>);
    static void runInMainThread(std::function<void()>);
    static void syncRunInMainThread(std::function<void()>);
    static void delayInNextRunLoop(std::function<void()>);

    // Every call whose answer is still awaited: native work in flight, then each page's callbacks
    // that wait for a one-time answer. Pages are asked only on the main thread (elsewhere a page
    // may be running a script); from another thread the list holds the native work alone.
    static std::vector<QNDPendingCall> pendingCalls();

    // Opens the application: its context, the launch frame and the launch page.
    void start();
    bool isStarted() const { return m_started; }
    void handleEvent(QNDSysEvent event, rt::Id object);

    const rt::Ref<QNDCoreSettings>& settings() const { return m_settings; }
    long runMode() const { return m_runMode; }
    bool lockScreen() const { return m_lockScreen; }
    void setLockScreen(bool lock) { m_lockScreen = lock; }
    const rt::Ref<NSDictionary>& launchOptions() const { return m_launchOptions; }
    const rt::Id& deviceToken() const { return m_deviceToken; }
    // The command record (`cmd`) and the flag a sign-in, payment or share sets while it runs.
    const rt::Ref<QNDCoreCommand>& cmd() const { return m_cmd; }
    bool isOauth_Pay_Share() const { return m_oauthPayShare; }
    void setIsOauth_Pay_Share(bool flag) { m_oauthPayShare = flag; }
    // The servers the manifest names, made and created at start.
    std::vector<rt::Ref<H5Server>> servers() const;
    // The running application (the engine runs one).
    const rt::Ref<QNDCoreAppContext>& activeApp() const { return m_app; }
    const rt::Id& delegate() const { return m_delegate; }
    // The application of the package (also before start), as the engine's app manager's first app.
    rt::Ref<QNDCoreAppInfo> firstAppInfo() const;

    // The view the engine lays the application's windows in (the root view controller's view).
    void setContainerView(rt::Ref<UIView> view) { m_containerView = std::move(view); }
    const rt::Ref<UIView>& containerView() const { return m_containerView; }
    // The controller the engine presents from (held weakly: the window owns it).
    void setPersentViewController(const rt::Ref<UIViewController>& controller)
    {
        m_presentController = controller;
    }
    rt::Ref<UIViewController> persentViewController() const { return m_presentController.lock(); }
    // Shows the loading page over the container until the first page loads (headless: counted).
    void showLoadingPage() { ++m_loadingPageShows; }
    size_t loadingPageShowCount() const { return m_loadingPageShows; }

    struct RecordedEvent {
        QNDSysEvent event;
        rt::Id object;
    };
    // Every system event received, in order (for tests and diagnostics).
    std::vector<RecordedEvent> recordedEvents() const;

private:
    mutable std::mutex m_lock;
    rt::Ref<QNDCoreSettings> m_settings { rt::make<QNDCoreSettings>() };
    rt::Ref<NSDictionary> m_launchOptions;
    rt::Id m_delegate;
    rt::Id m_deviceToken;
    long m_runMode { 0 };
    bool m_lockScreen { false };
    bool m_started { false };
    AppManifest m_manifest;
    rt::Ref<QNDCoreAppContext> m_app;
    std::vector<RecordedEvent> m_events;
    rt::Ref<UIView> m_containerView;
    rt::Weak<UIViewController> m_presentController;
    size_t m_loadingPageShows { 0 };
    rt::Ref<QNDCoreCommand> m_cmd { rt::make<QNDCoreCommand>() };
    bool m_oauthPayShare { false };
    std::vector<rt::Ref<H5Server>> m_servers;
};
