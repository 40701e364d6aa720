// The engine: set up once by the application delegate, started one run-loop turn after launch, it
// opens the application folder, creates the launch frame and its page, takes the numbered system
// events, keeps the settings and offers the queue helpers that plug-ins use.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/kivbase/H5CoreImageLoader.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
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

    // Atomic: the status bar's style and full screen are read from any thread.
    std::atomic<long> m_statusBarStyle { 0 };
    std::atomic<bool> m_fullScreen { false };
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

// The engine's own window over the application's (`coreWindow`): while its bar shows, the status
// bar belongs to it and pages may not restyle it. Read from any thread.
class QNDCoreWindow final : public rt::Object {
    RT_CLASS(QNDCoreWindow, rt::Object)
public:
    QNDCoreWindow() = default;
    bool getBarVisble() const { return m_barVisible.load(); }
    void setBarVisble(bool visible) { m_barVisible.store(visible); }

private:
    std::atomic<bool> m_barVisible { false };
};

// The network as the engine last heard of it: 0 unknown, 1 none, 2 ethernet, 3 wifi, 4 2G, 5 3G,
// 6 4G, 7 5G. Read from any thread.
class QNDCoreNetInfo final : public rt::Object {
    RT_CLASS(QNDCoreNetInfo, rt::Object)
public:
    QNDCoreNetInfo() = default;
    long netType() const { return m_netType.load(); }
    void setNetType(long type) { m_netType.store(type); }

private:
    std::atomic<long> m_netType { 0 };
};

class QNDCore final : public rt::Object {
    RT_CLASS(QNDCore, rt::Object)
public:
    QNDCore() = default;

    // Where `start` finds the application and which class runs pages; set before set-up.
    static void setApplicationFolder(std::string folder);
    static const std::string& applicationFolder();
    static void setWebEngineClassName(std::string name);
    static std::string webEngineClassName();

    // initEngineWihtOptions:withRunMode:withDelegate: — makes the engine instance; false when the
    // application folder has no usable manifest (the reason goes to the developer log).
    static bool initEngineWihtOptions(rt::Ref<NSDictionary> options, long runMode, rt::Id delegate);
    // The engine instance, nothing before set-up and after destoryEngine.
    static rt::Ref<QNDCore> Instance();
    // The running engine's application, or nothing while no engine runs.
    static rt::Ref<QNDCoreAppContext> runningApp();
    // The engine's item store: any object under a text key, for the life of the process, from any
    // thread. Setting nothing removes the key.
    static rt::Id getItemForKey(std::string_view key);
    static void setItem(rt::Id item, std::string_view key);
    static void destoryEngine();
    static void handleSysEvent(QNDSysEvent event, rt::Id object);

    static void setFullScreen(bool);
    static bool isFullScreen();
    static void setStatusBarStyle(long);
    static long getStatusBarStyle();
    // The insets of the root view inside the screen, as the root view controller last laid it out
    // (zero until then); its top is the status bar's height when the bar takes room.
    static UIEdgeInsets rootViewEdgeInsets();
    static void setRootViewEdgeInsets(UIEdgeInsets insets);

    // Queue helpers: one serial background queue, the concurrent background queue, the main
    // thread later, the main thread now (waits; inline when already there), the next main turn.
    static void runInBackgroud(std::function<void()>);
    static void runInBackgroudConcurrent(std::function<void()>);
    static void runInMainThread(std::function<void()>);
    static void syncRunInMainThread(std::function<void()>);
    static void delayInNextRunLoop(std::function<void()>);
    // What `read` answers, read on the main thread (inline there, else waiting for it): other
    // threads read interface state so.
    template <class F> static auto readOnMainThread(F read)
    {
        decltype(read()) answer {};
        syncRunInMainThread([&] { answer = read(); });
        return answer;
    }

    // Every call whose answer is still awaited: native work in flight, then each page's callbacks
    // that wait for a one-time answer. Pages are asked only on the main thread (elsewhere a page
    // may be running a script); from another thread the list holds the native work alone.
    static std::vector<QNDPendingCall> pendingCalls();
    // Each page's kept callbacks (made with the keep flag): listeners that hold no run by
    // themselves, named with the call they went with. Empty off the main thread.
    static std::vector<QNDPendingCall> keptCallbacks();

    // Opens the application: its context, the launch frame, the plug-ins whose class answers
    // onAppStarted: (made in the launch frame and sent it with the launch options), the servers and
    // the launch page.
    void start();
    bool isStarted() const { return m_started; }
    // The manifest the engine was set up with.
    const AppManifest& manifest() const { return m_manifest; }
    void handleEvent(QNDSysEvent event, rt::Id object);

    const rt::Ref<QNDCoreSettings>& settings() const { return m_settings; }
    // The image loader (H5CoreImageLoader.h): the process-wide one.
    rt::Ref<H5CoreImageLoader> imageLoader() const { return H5CoreImageLoader::sharedLoader(); }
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

    // The view the engine lays the application's windows in (the root view controller's view), which
    // the application's window manager fills.
    void setContainerView(rt::Ref<UIView> view);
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

    const rt::Ref<QNDCoreWindow>& coreWindow() const { return m_coreWindow; }

    // Home-screen shortcuts: whether the engine allows making one, its
    // loopback server for the shortcut page (only counted: the page is never served here) and the
    // mark that a shortcut is being made.
    bool isCanCreateShortCut() const { return m_canCreateShortCut.load(); }
    void setIsCanCreateShortCut(bool allowed) { m_canCreateShortCut.store(allowed); }
    void startHttpServerForShortcut() { ++m_shortcutServerStarts; }
    size_t shortcutServerStartCount() const { return m_shortcutServerStarts.load(); }
    bool isCreateShortCut() const { return m_isCreateShortCut.load(); }
    void setIsCreateShortCut(bool creating) { m_isCreateShortCut.store(creating); }

    // The device as the engine sees it (QNDCoreEngineSide.cpp): the status bar's orientation (the
    // application's), the screen's safe-area insets as last refreshed by updateSafeArea, and the
    // network (its `netType`, set by whoever watches the network; tests set it).
    long statusBarOrientation() const;
    void updateSafeArea();
    UIEdgeInsets windowSafeAreaInsets() const;
    const rt::Ref<QNDCoreNetInfo>& netInfo() const { return m_netInfo; }
    // The back key: the top window's key-event delegates are offered key type 0; when none handles
    // it the top window goes back in its history, else it closes unless it is the launch window.
    // Whether anything happened.
    bool handleBackKey();
    // A synchronous weex module call: payload {"module": name, "method": selector name, "args":
    // [argument]}; the method's answer, nothing for a malformed payload or an unknown module.
    static rt::Id callNativeModuleSyncWithPayload(NSDictionary* payload, rt::Id weexInstance);

    struct RecordedEvent {
        QNDSysEvent event;
        rt::Id object;
    };
    // Every system event received, in order (for tests and diagnostics).
    std::vector<RecordedEvent> recordedEvents() const;

private:
    void placeAppWindow();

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
    UIEdgeInsets m_safeArea {};
    rt::Ref<QNDCoreNetInfo> m_netInfo { rt::make<QNDCoreNetInfo>() };
    rt::Ref<QNDCoreWindow> m_coreWindow { rt::make<QNDCoreWindow>() };
    std::atomic<bool> m_canCreateShortCut { true };
    std::atomic<size_t> m_shortcutServerStarts { 0 };
    std::atomic<bool> m_isCreateShortCut { false };
};
