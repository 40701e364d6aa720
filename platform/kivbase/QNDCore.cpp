#include "platform/kivbase/QNDCore.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/H5Server.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreNotifications.h"
#include "platform/runtime/Message.h"

#include <filesystem>
#include <map>

namespace {
std::mutex g_coreLock;
rt::Ref<QNDCore> g_instance;
std::string g_folder = "apps/demo";
std::string g_engineClass = "H5WEUIWebview";

dsp::Queue& backgroundQueue()
{
    static dsp::Queue queue = dsp::Queue::serial("QNDCore.background");
    return queue;
}
dsp::Queue& concurrentQueue()
{
    static dsp::Queue queue = dsp::Queue::concurrent("QNDCore.background.concurrent");
    return queue;
}

unsigned long orientationMask(const std::vector<std::string>& names)
{
    unsigned long mask = 0;
    for (auto& name : names) {
        if (name == "portrait-primary" || name == "portrait")
            mask |= 1ul << 1;
        else if (name == "portrait-secondary")
            mask |= 1ul << 2;
        else if (name == "landscape-primary" || name == "landscape")
            mask |= (1ul << 3) | (name == "landscape" ? 1ul << 4 : 0);
        else if (name == "landscape-secondary")
            mask |= 1ul << 4;
    }
    return mask ? mask : 1ul << 1;
}
} // namespace

void QNDCoreSettings::applyManifest(const AppSettings& settings)
{
    m_statusBarStyle = settings.statusBarStyle == "light" ? 1 : 0;
    m_fullScreen = settings.fullScreen;
    m_orientations = orientationMask(settings.orientations);
    m_syncDebug = settings.syncDebug;
    m_isDelayRegisterPush = settings.isDelayRegisterPush;
}

void QNDCore::setApplicationFolder(std::string folder)
{
    std::lock_guard guard(g_coreLock);
    g_folder = std::move(folder);
}

const std::string& QNDCore::applicationFolder()
{
    return g_folder;
}

void QNDCore::setWebEngineClassName(std::string name)
{
    std::lock_guard guard(g_coreLock);
    g_engineClass = std::move(name);
}

std::string QNDCore::webEngineClassName()
{
    std::lock_guard guard(g_coreLock);
    return g_engineClass;
}

bool QNDCore::initEngineWihtOptions(rt::Ref<NSDictionary> options, long runMode, rt::Id delegate)
{
    auto manifest = AppManifest::load(g_folder);
    if (!manifest) {
        NSLog("QNDCore: " + manifest.error().message);
        return false;
    }
    auto core = rt::make<QNDCore>();
    core->m_launchOptions = std::move(options);
    core->m_runMode = runMode;
    core->m_delegate = std::move(delegate);
    core->m_manifest = *manifest;
    core->m_settings->applyManifest(manifest->settings);
    // Players and typed-script code ask the bridge which way the application may turn; left at its
    // portrait default, a full-screen player in an application that turns to landscape was turned
    // a second time on top of the turned interface.
    JZKivBridge::setSupportOrientation(long(core->m_settings->supportedInterfaceOrientations()));
    core->m_lockScreen = manifest->settings.lockScreen;
    std::lock_guard guard(g_coreLock);
    g_instance = core;
    return true;
}

rt::Ref<QNDCore> QNDCore::Instance()
{
    std::lock_guard guard(g_coreLock);
    return g_instance;
}

rt::Ref<QNDCoreAppContext> QNDCore::runningApp()
{
    auto core = Instance();
    return core ? core->activeApp() : nullptr;
}

void QNDCore::destoryEngine()
{
    rt::Ref<QNDCore> core;
    {
        std::lock_guard guard(g_coreLock);
        core = std::exchange(g_instance, nullptr);
    }
    if (!core)
        return;
    for (auto& server : core->servers())
        server->onDestroy();
    if (!core->m_app)
        return;
    for (auto& frame : core->m_app->appWindow()->allFrames()) {
        for (auto& plugin : frame->plugins()) {
            if (rt::respondsTo(plugin.get(), rt::sel("onAppClose")))
                rt::send(plugin, rt::sel("onAppClose"));
        }
        core->m_app->appWindow()->closeFrame(frame);
    }
}

void QNDCore::handleSysEvent(QNDSysEvent event, rt::Id object)
{
    if (auto core = Instance())
        core->handleEvent(event, std::move(object));
}

void QNDCore::handleEvent(QNDSysEvent event, rt::Id object)
{
    {
        std::lock_guard guard(m_lock);
        m_events.push_back({ event, object });
        if (event == QNDSysEvent::DeviceToken)
            m_deviceToken = object;
    }
    // Notifications and tokens reach the push side through the default centre, as the engine posts them.
    const char* posted = nullptr;
    switch (event) {
    case QNDSysEvent::RemoteNotification:
        posted = QNDCoreAppDidRevApnsKey;
        break;
    case QNDSysEvent::LocalNotification:
        posted = QNDCoreAppDidRevLocalNotificationKey;
        break;
    case QNDSysEvent::DeviceToken:
        posted = QNDCoreRevDeviceToken;
        break;
    case QNDSysEvent::RegisterRemoteFailed:
        posted = QNDCoreRegRemoteNotificationsError;
        break;
    default:
        break;
    }
    if (posted)
        NSNotificationCenter::defaultCenter()->postNotificationName(std::string_view(posted), object);
    const char* hook = nullptr;
    switch (event) {
    case QNDSysEvent::EnterBackground:
        hook = "onAppEnterBackground";
        break;
    case QNDSysEvent::WillEnterForeground:
        hook = "onAppEnterForeground";
        break;
    default:
        break;
    }
    if (!hook || !m_app)
        return;
    m_app->setAppStatus(event == QNDSysEvent::EnterBackground ? 2 : 1);
    for (auto& frame : m_app->appWindow()->allFrames()) {
        for (auto& plugin : frame->plugins()) {
            if (rt::respondsTo(plugin.get(), rt::sel(hook)))
                rt::send(plugin, rt::sel(hook));
        }
    }
}

std::vector<rt::Ref<H5Server>> QNDCore::servers() const
{
    std::lock_guard guard(m_lock);
    return m_servers;
}

std::vector<QNDCore::RecordedEvent> QNDCore::recordedEvents() const
{
    std::lock_guard guard(m_lock);
    return m_events;
}

void QNDCore::start()
{
    if (m_started)
        return;
    m_started = true;
    m_app = QNDCoreAppContext::contextWithManifest(m_manifest);
    auto& info = *m_app->appInfo();
    for (auto* dir : { &info.m_documentPath, &info.m_dataPath, &info.m_logPath, &info.m_tmpPath })
        paths::makeDirectories(*dir);
    std::string engineClass;
    {
        std::lock_guard guard(g_coreLock);
        engineClass = g_engineClass;
    }
    auto frame = QNDCoreAppFrame::frameWithID(nsstr(m_manifest.id), m_app, engineClass);
    if (!frame) {
        NSLog("QNDCore: cannot create the launch frame");
        return;
    }
    m_app->appWindow()->addFrame(frame);
    placeAppWindow();
    m_app->appWindow()->showFrame(frame);
    // Plug-ins with a part in the application's start (onAppStarted:) are made in the launch frame
    // now, before any page names them, so they hear what happens before the first call.
    for (auto& feature : m_manifest.features) {
        auto* cls = rt::classFromString(feature.className);
        if (!cls || !cls->instancesRespondTo(rt::sel("onAppStarted:")))
            continue;
        if (auto plugin = frame->pluginForFeature(feature.name))
            rt::send(plugin, rt::sel("onAppStarted:"), m_launchOptions.get());
    }
    for (auto& name : m_manifest.servers) {
        auto* cls = rt::classFromString(name);
        auto made = cls ? rt::dynamicCast<H5Server>(cls->alloc()) : nullptr;
        if (!made) {
            NSLog("QNDCore: no server class " + name);
            continue;
        }
        {
            std::lock_guard guard(m_lock);
            m_servers.push_back(made);
        }
        made->onCreate();
    }
    rt::Ref<NSURL> url;
    if (m_manifest.launchPath.find("://") != std::string::npos)
        url = NSURL::URLWithString(m_manifest.launchPath);
    else
        url = NSURL::fileURLWithPath(
            (std::filesystem::path(m_manifest.folder) / m_manifest.launchPath).lexically_normal().string());
    if (!url) {
        NSLog("QNDCore: the launch page is not a URL: " + m_manifest.launchPath);
        return;
    }
    frame->loadPage(url);
}

void QNDCore::setContainerView(rt::Ref<UIView> view)
{
    m_containerView = std::move(view);
    placeAppWindow();
}

void QNDCore::placeAppWindow()
{
    if (!m_containerView || !m_app)
        return;
    auto& window = m_app->appWindow();
    window->setFrame(m_containerView->bounds());
    if (window->superview() != m_containerView)
        m_containerView->addSubview(window);
}

namespace {
// Appends the [id, feature, method] entries that the page library's function `list` answers in
// every frame of the running application.
void appendPageCallbacks(QNDCoreAppContext& app, std::string_view list, std::vector<QNDPendingCall>& calls)
{
    auto text = [](const rt::Id& value) {
        auto string = rt::dynamicCast<NSString>(value);
        return string ? string->utf8() : std::string();
    };
    std::string function = "window.vorn.bridge." + std::string(list);
    for (auto& frame : app.appWindow()->allFrames()) {
        std::string frameID = frame->frameID() ? frame->frameID()->utf8() : std::string();
        frame->evaluateJavaScript(nsstr("(window.vorn && window.vorn.bridge && " + function
                                      + ") ? JSON.stringify(" + function + "()) : '[]'"),
            [&](rt::Ref<NSString> result, rt::Ref<NSError>) {
                if (!result)
                    return;
                auto parsed = NSJSONSerialization::JSONObjectWithData(result->utf8());
                auto entries = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
                if (!entries)
                    return;
                for (auto& item : entries->items()) {
                    auto call = rt::dynamicCast<NSArray>(item);
                    if (call && call->count() == 3)
                        calls.push_back({ frameID, text(call->items()[1]), text(call->items()[2]),
                            text(call->items()[0]) });
                }
            });
    }
}
} // namespace

std::vector<QNDPendingCall> QNDCore::pendingCalls()
{
    auto calls = QNDCoreInFlight::pending();
    auto core = Instance();
    if (!core || !core->m_app || !dsp::isMainThread())
        return calls;
    appendPageCallbacks(*core->m_app, "pendingCalls", calls);
    return calls;
}

std::vector<QNDPendingCall> QNDCore::keptCallbacks()
{
    std::vector<QNDPendingCall> calls;
    auto core = Instance();
    if (core && core->m_app && dsp::isMainThread())
        appendPageCallbacks(*core->m_app, "keptCalls", calls);
    return calls;
}

rt::Ref<QNDCoreAppInfo> QNDCore::firstAppInfo() const
{
    if (m_app)
        return m_app->appInfo();
    return QNDCoreAppContext::contextWithManifest(m_manifest)->appInfo();
}

void QNDCore::setFullScreen(bool fullScreen)
{
    if (auto core = Instance())
        core->m_settings->m_fullScreen = fullScreen;
}

bool QNDCore::isFullScreen()
{
    auto core = Instance();
    return core && core->m_settings->fullScreen();
}

void QNDCore::setStatusBarStyle(long style)
{
    if (auto core = Instance())
        core->m_settings->m_statusBarStyle = style;
}

long QNDCore::getStatusBarStyle()
{
    auto core = Instance();
    return core ? core->m_settings->statusBarStyle() : 0;
}

void QNDCore::runInBackgroud(std::function<void()> work)
{
    backgroundQueue().async(std::move(work));
}

void QNDCore::runInBackgroudConcurrent(std::function<void()> work)
{
    concurrentQueue().async(std::move(work));
}

void QNDCore::runInMainThread(std::function<void()> work)
{
    dsp::Queue::main().async(std::move(work));
}

void QNDCore::syncRunInMainThread(std::function<void()> work)
{
    dsp::Queue::main().sync(std::move(work));
}

void QNDCore::delayInNextRunLoop(std::function<void()> work)
{
    dsp::Queue::main().async(std::move(work));
}

namespace {
void blockOn(void (*queue)(std::function<void()>), rt::Block* block)
{
    if (!block)
        return;
    rt::Ref<rt::Block> held(block);
    queue([held] { held->call(); });
}
void runInBackgroudOf(rt::Class*, rt::Block* block)
{
    blockOn(&QNDCore::runInBackgroud, block);
}
void runInBackgroudConcurrentOf(rt::Class*, rt::Block* block)
{
    blockOn(&QNDCore::runInBackgroudConcurrent, block);
}
void runInMainThreadOf(rt::Class*, rt::Block* block)
{
    blockOn(&QNDCore::runInMainThread, block);
}
void syncRunInMainThreadOf(rt::Class*, rt::Block* block)
{
    if (block)
        QNDCore::syncRunInMainThread([block] { block->call(); });
}
void delayInNextRunLoopOf(rt::Class*, rt::Block* block)
{
    blockOn(&QNDCore::delayInNextRunLoop, block);
}
} // namespace

RT_IMPLEMENT(QNDCoreSettings)
{
    cls.method<&QNDCoreSettings::statusBarStyle>("statusBarStyle");
    cls.method<&QNDCoreSettings::fullScreen>("fullScreen");
    cls.method<&QNDCoreSettings::supportedInterfaceOrientations>("supportedInterfaceOrientations");
    cls.method<&QNDCoreSettings::supportsOrientation>("supportsOrientation:");
    cls.method<&QNDCoreSettings::syncDebug>("syncDebug");
    cls.method<&QNDCoreSettings::isDelayRegisterPush>("isDelayRegisterPush");
}

RT_IMPLEMENT(QNDCoreCommand)
{
    cls.method<&QNDCoreCommand::push>("push");
    cls.method<&QNDCoreCommand::setPush>("setPush:");
}

namespace {

struct QNDCoreItems {
    std::mutex lock;
    std::map<std::string, rt::Id, std::less<>> items;
};

QNDCoreItems& qndCoreItems()
{
    // Lives until the process ends: items are read from any thread, up to the last moment.
    static auto* shared = new QNDCoreItems;
    return *shared;
}

} // namespace

rt::Id QNDCore::getItemForKey(std::string_view key)
{
    auto& items = qndCoreItems();
    std::lock_guard guard(items.lock);
    auto found = items.items.find(key);
    return found == items.items.end() ? nullptr : found->second;
}

void QNDCore::setItem(rt::Id item, std::string_view key)
{
    auto& items = qndCoreItems();
    std::lock_guard guard(items.lock);
    if (item)
        items.items[std::string(key)] = std::move(item);
    else if (auto found = items.items.find(key); found != items.items.end())
        items.items.erase(found);
}

RT_IMPLEMENT(QNDCore)
{
    cls.classMethod<&QNDCore::initEngineWihtOptions>("initEngineWihtOptions:withRunMode:withDelegate:");
    cls.classMethod<&QNDCore::Instance>("Instance");
    cls.method<&QNDCore::imageLoader>("imageLoader");
    cls.classMethod<&QNDCore::getItemForKey>("getItemForKey:");
    cls.classMethod<&QNDCore::setItem>("setItem:forKey:");
    cls.classMethod<&QNDCore::destoryEngine>("destoryEngine");
    cls.classMethod<&QNDCore::handleSysEvent>("handleSysEvent:withObject:");
    cls.classMethod<&QNDCore::setFullScreen>("setFullScreen:");
    cls.classMethod<&QNDCore::isFullScreen>("isFullScreen");
    cls.classMethod<&runInBackgroudOf>("runInBackgroud:");
    cls.classMethod<&runInBackgroudConcurrentOf>("runInBackgroudConcurrent:");
    cls.classMethod<&runInMainThreadOf>("runInMainThread:");
    cls.classMethod<&syncRunInMainThreadOf>("syncRunInMainThread:");
    cls.classMethod<&delayInNextRunLoopOf>("delayInNextRunLoop:");
    cls.method<&QNDCore::start>("start");
    cls.method<&QNDCore::handleEvent>("handleSysEvent:withObject:");
    cls.method<&QNDCore::settings>("settings");
    cls.method<&QNDCore::activeApp>("activeApp");
    cls.method<&QNDCore::runMode>("runMode");
    cls.method<&QNDCore::lockScreen>("lockScreen");
    cls.method<&QNDCore::setContainerView>("setContainerView:");
    cls.method<&QNDCore::setPersentViewController>("setPersentViewController:");
    cls.method<&QNDCore::showLoadingPage>("showLoadingPage");
    cls.method<&QNDCore::firstAppInfo>("firstAppInfo");
    cls.classMethod<&QNDCore::callNativeModuleSyncWithPayload>(
        "callNativeModuleSyncWithPayload:inWeexInstance:");
    cls.method<&QNDCore::statusBarOrientation>("statusBarOrientation");
    cls.method<&QNDCore::updateSafeArea>("updateSafeArea");
    cls.method<&QNDCore::windowSafeAreaInsets>("windowSafeAreaInsets");
    cls.method<&QNDCore::netInfo>("netInfo");
    cls.method<&QNDCore::handleBackKey>("handleBackKey");
}
