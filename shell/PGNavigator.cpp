#include "shell/PGNavigator.h"

#include "platform/base/ASCII.h"
#include "platform/base/JSONText.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTDeviceInfo.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/QNDLOG.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

constexpr std::array<const char*, 4> kPermissionAnswers { "authorized", "denied", "undetermined", "unknown" };

// The permission table: script name, class and class method asked by name.
struct NavigatorPermission {
    const char* name;
    const char* className;
    const char* classMethod;
};
constexpr std::array<NavigatorPermission, 6> kNavigatorPermissions { {
    { "CAMERA", "PGCamera", "authorizationStatusForVideoType" },
    { "CONTACTS", "PGContacts", "authorizationStatus" },
    { "GALLERY", "PGGallery", "authorizationStatus" },
    { "LOCATION", "PGGeolocation", "locationAuthorized" },
    { "NOTIFITION", "PGPush", "notificationAuthorized" },
    { "RECORD", "PGRecord", "authorizationStatusForRecord" },
} };

PGPermissionState askPermissionClass(const NavigatorPermission& permission)
{
    auto* cls = rt::classFromString(permission.className);
    auto selector = rt::existingSel(permission.classMethod);
    if (!cls || !selector || !rt::respondsTo(cls, selector))
        return PGPermissionState::Unknown;
    try {
        return PGNavigator::getStatusWithAuthStr(rt::send<rt::Id>(rt::Id(cls), selector).get());
    } catch (const rt::Exception&) {
        // A method of another shape than a state text's cannot answer a state.
        return PGPermissionState::Unknown;
    }
}

std::string_view trimmedWhiteSpace(std::string_view text)
{
    auto isSpace
        = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

rt::Ref<NSURL> urlArgument(const PGMethod* method, size_t index)
{
    auto text = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(index).get());
    return text ? NSURL::URLWithString(text->utf8()) : nullptr;
}

// Reads interface state on the main thread: inline there, else waiting for the main thread.
template <class F> auto onMainThread(F read)
{
    decltype(read()) answer {};
    QNDCore::syncRunInMainThread([&] { answer = read(); });
    return answer;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// ---- permissions ----

PGPermissionState PGNavigator::getStatusWithAuthStr(const rt::Object* state)
{
    auto* text = dynamic_cast<const NSString*>(state);
    if (!text)
        return PGPermissionState::Unknown;
    std::string value = text->utf8();
    if (value == g_qnd_string_denied)
        return PGPermissionState::Denied;
    if (value == g_qnd_string_notDetermined)
        return PGPermissionState::Undetermined;
    if (value == g_qnd_string_authorized)
        return PGPermissionState::Authorized;
    return PGPermissionState::Unknown;
}

std::string PGNavigator::permissionAnswer(std::string_view name)
{
    for (auto& permission : kNavigatorPermissions) {
        if (ascii::equalsIgnoringCase(name, permission.name))
            return kPermissionAnswers[static_cast<size_t>(askPermissionClass(permission))];
    }
    return "unsupported";
}

rt::Ref<NSData> PGNavigator::checkPermission(PGMethod* method)
{
    auto name = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    return resultWithString(nsstr(permissionAnswer(name ? name->utf8() : "")).get());
}

void PGNavigator::requestPermission(PGMethod* method)
{
    auto callbackId = callbackIdAt(*method, 1);
    if (!callbackId)
        return;
    toSucessCallback(callbackId, NSDictionary::dictionary({ { nsstr("result"), nsstr("unsupported") } }));
}

// ---- safe area, orientation, status bar ----

PGSafeAreaInsets PGNavigator::safeAreaInsetsFor(const PGSafeAreaState& state)
{
    const UIEdgeInsets& w = state.window;
    const QNDSafeAreaEdges& e = state.edges;
    constexpr long off = QNDSafeAreaEdges::kOff;
    bool notched = state.systemHasSafeArea && w.bottom > 0;
    auto f = [](double value) { return static_cast<float>(value); };
    PGSafeAreaInsets out;
    switch (state.orientation) {
    case 1:
    case 2:
        if (!notched)
            out.top = 20;
        else if (state.immersed && !state.fullScreen && e.top == off)
            out.top = 0;
        else
            out.top = f(w.top);
        out.bottom = notched && e.bottom != off ? f(w.bottom) : 0;
        if (notched) {
            out.deviceTop = f(w.top);
            out.deviceLeft = f(w.left);
            out.deviceBottom = f(w.bottom);
            out.deviceRight = f(w.right);
        } else {
            out.deviceTop = 20;
        }
        break;
    case 3:
    case 4:
        out.top = e.top == off ? 0 : (state.padWithTitleBar ? 20 : 0);
        out.left = notched && e.left != off ? f(w.left) : 0;
        out.right = notched && e.right != off ? f(w.right) : 0;
        out.bottom = notched && e.bottom != off ? f(w.bottom) : 0;
        if (notched) {
            out.deviceTop = state.padWithTitleBar ? f(w.top) : 0;
            out.deviceLeft = f(w.left);
            out.deviceBottom = f(w.bottom);
            out.deviceRight = f(w.right);
        } else {
            out.deviceTop = state.padWithTitleBar ? 20 : 0;
        }
        break;
    default:
        break;
    }
    return out;
}

PGSafeAreaState PGNavigator::safeAreaState()
{
    PGSafeAreaState state;
    auto core = QNDCore::Instance();
    if (core) {
        core->updateSafeArea();
        state.window = core->windowSafeAreaInsets();
        state.orientation = core->statusBarOrientation();
        if (auto& app = core->activeApp()) {
            state.edges = app->appInfo()->safearea();
            state.immersed = app->statusBarMode() == 2;
        }
    } else {
        state.orientation = 0;
    }
    auto device = UIDevice::currentDevice();
    state.systemHasSafeArea = device->isSystemVersionAtLeast(11);
    state.fullScreen = QNDCore::isFullScreen();
    if (device->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) {
        auto frame = JSFrameContext();
        state.padWithTitleBar = frame && frame->isTitleNViewAppendStatusbarHeight();
    }
    return state;
}

rt::Ref<NSData> PGNavigator::getSafeAreaInsets(PGMethod*)
{
    auto insets = onMainThread([this] { return safeAreaInsetsFor(safeAreaState()); });
    {
        std::lock_guard guard(m_insetsLock);
        if (m_insetsAnswer && insets == m_answeredInsets)
            return m_insetsAnswer;
    }
    // Written straight as the JSON result data of the dictionary {top, ..., deviceRight} of
    // single-precision numbers: no dictionary of boxed numbers is made for one answer.
    const std::pair<const char*, float> entries[] = {
        { "\"top\":", insets.top },
        { ",\"left\":", insets.left },
        { ",\"bottom\":", insets.bottom },
        { ",\"right\":", insets.right },
        { ",\"deviceTop\":", insets.deviceTop },
        { ",\"deviceLeft\":", insets.deviceLeft },
        { ",\"deviceBottom\":", insets.deviceBottom },
        { ",\"deviceRight\":", insets.deviceRight },
    };
    std::string json = "json:{";
    for (auto& [key, value] : entries) {
        json += key;
        json::appendDouble(json, std::isfinite(value) ? value : 0.0f, true);
    }
    json += '}';
    auto answer = NSData::dataWithText(json);
    std::lock_guard guard(m_insetsLock);
    m_answeredInsets = insets;
    m_insetsAnswer = answer;
    return answer;
}

rt::Ref<NSData> PGNavigator::getOrientation(PGMethod*)
{
    long orientation = onMainThread([] {
        auto core = QNDCore::Instance();
        return core ? core->statusBarOrientation() : 0L;
    });
    switch (orientation) {
    case 2:
        return resultWithInt(180);
    case 3:
        return resultWithInt(90);
    case 4:
        return resultWithInt(-90);
    default:
        return resultWithInt(0);
    }
}

rt::Ref<NSData> PGNavigator::getStatusbarHeight(PGMethod*)
{
    double top = onMainThread([] { return QNDCore::rootViewEdgeInsets().top; });
    if (top != 0 && std::isfinite(top) && std::abs(top) < 1e9)
        return resultWithInt(static_cast<long long>(top));
    return resultWithInt(PTDeviceOSInfo::isNotchedType(PTDeviceOSInfo::deviceType()) ? 44 : 20);
}

rt::Ref<NSData> PGNavigator::isImmersedStatusbar(PGMethod*)
{
    bool immersed = onMainThread([this] {
        auto core = QNDCore::Instance();
        if (core && core->coreWindow() && core->coreWindow()->getBarVisble())
            return false;
        auto app = appContext();
        return app && app->statusBarMode() == 2;
    });
    return resultWithBool(immersed);
}

rt::Ref<NSData> PGNavigator::hasNotchInScreen(PGMethod*)
{
    bool notch = onMainThread([] {
        if (PTDeviceOSInfo::isNotchedType(PTDeviceOSInfo::deviceType()))
            return true;
        auto core = QNDCore::Instance();
        return core && core->windowSafeAreaInsets().bottom > 0;
    });
    return resultWithBool(notch);
}

rt::Ref<NSData> PGNavigator::isFullScreen(PGMethod*)
{
    return resultWithBool(onMainThread([] { return QNDCore::isFullScreen(); }));
}

void PGNavigator::setFullscreen(PGMethod* method)
{
    auto flag = rt::dynamicCast<NSNumber>(method->getArgumentAtIndex(0));
    if (!flag)
        return;
    bool fullScreen = flag->boolValue();
    QNDCore::setFullScreen(fullScreen);
    if (auto core = QNDCore::Instance())
        core->handleEvent(QNDSysEvent::FullScreen, NSNumber::numberWithInt(fullScreen ? 1 : 0));
}

long PGNavigator::statusBarStyleOfWord(std::string_view word)
{
    word = trimmedWhiteSpace(word);
    if (ascii::equalsIgnoringCase(word, "UIStatusBarStyleBlackOpaque")
        || ascii::equalsIgnoringCase(word, g_qnd_string_light)
        || ascii::equalsIgnoringCase(word, "UIStatusBarStyleBlackTranslucent"))
        return 1;
    if (ascii::equalsIgnoringCase(word, "UIStatusBarStyleDefault")
        || ascii::equalsIgnoringCase(word, g_qnd_string_dark))
        return 0;
    return -1;
}

void PGNavigator::setStatusBarStyle(PGMethod* method)
{
    auto core = QNDCore::Instance();
    if (core && core->coreWindow() && core->coreWindow()->getBarVisble())
        return;
    auto word = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    if (!word)
        return;
    if (long style = statusBarStyleOfWord(word->utf8()); style >= 0)
        QNDCore::setStatusBarStyle(style);
    if (auto app = appContext())
        app->setStatusBarStyle(QNDCore::getStatusBarStyle());
}

rt::Ref<NSData> PGNavigator::getStatusBarStyle(PGMethod*)
{
    long style = QNDCore::getStatusBarStyle();
    return resultWithString(nsstr(style == 1 || style == 2 ? g_qnd_string_light : g_qnd_string_dark).get());
}

rt::Ref<NSData> PGNavigator::getUiStyle(PGMethod*)
{
    std::string style = g_qnd_string_light;
    if (UIDevice::currentDevice()->isSystemVersionAtLeast(12)) {
        QNDCore::syncRunInMainThread([&] {
            auto window = JZUIKitAdditions::jz_getKeyWindow();
            if (window && window->userInterfaceStyle() == UIUserInterfaceStyleDark)
                style = g_qnd_string_dark;
        });
    }
    return resultWithString(nsstr(style).get());
}

void PGNavigator::setStatusBarBackground(PGMethod* method)
{
    auto text = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
    if (!text)
        return;
    auto color = colorWithCSS(text.get());
    auto app = appContext();
    if (!app)
        return;
    app->setStatusBarColor(color);
    if (auto& window = app->appWindow())
        window->setStatusbarColor(color);
}

rt::Ref<NSData> PGNavigator::getStatusBarBackground(PGMethod*)
{
    auto app = appContext();
    auto color = app ? app->statusBarColor() : nullptr;
    if (!color)
        return resultWithString(nullptr);
    return resultWithString(nsstr(CSSColor(color.get())).get());
}

// ---- cookies ----

void PGNavigator::setCookie(PGMethod* method)
{
    auto url = urlArgument(method, 0);
    auto text = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(1).get());
    if (!url || !text)
        return;
    if (auto cookie = NSHTTPCookie::cookieWithSetCookieText(text->utf8(), url.get()))
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(cookie.get());
}

rt::Ref<NSData> PGNavigator::getCookie(PGMethod* method)
{
    auto url = urlArgument(method, 0);
    if (!url)
        return resultWithNull();
    std::string joined = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderForURL(url.get());
    // Sent as text result data (written here, without a round trip through a text object) so that
    // no cookie ("true", "json:...") reads as another kind of value.
    return joined.empty() ? resultWithNull() : NSData::dataWithText("string:" + joined);
}

void PGNavigator::removeCookie(PGMethod* method)
{
    auto url = urlArgument(method, 0);
    if (!url)
        return;
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (auto& cookie : store->cookiesForURL(url.get()))
        store->deleteCookie(cookie.get());
}

void PGNavigator::removeSessionCookie(PGMethod*)
{
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto all = store->cookies();
    for (auto& item : all->items()) {
        auto cookie = rt::dynamicCast<NSHTTPCookie>(item);
        if (cookie && cookie->isSessionOnly())
            store->deleteCookie(cookie.get());
    }
}

void PGNavigator::removeAllCookie(PGMethod*)
{
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    auto all = store->cookies();
    for (auto& item : all->items()) {
        if (auto cookie = rt::dynamicCast<NSHTTPCookie>(item))
            store->deleteCookie(cookie.get());
    }
}

// ---- shortcut and splash screen ----

void PGNavigator::createShortcut(PGMethod* method)
{
    auto options = NSMutableDictionary::dictionary();
    if (auto given = rt::dynamicCast<NSDictionary>(method->getArgumentAtIndex(0)))
        options->addEntriesFromDictionary(given.get());
    auto answer = NSMutableDictionary::dictionary();
    auto app = appContext();
    if (app && app->appInfo()) {
        auto& info = app->appInfo();
        options->setObject(info->appID(), g_qnd_string_appid);
        if (app->isTidelet()) {
            options->setObject(NSNumber::numberWithBool(true), g_qnd_string_stream);
            if (!options->objectForKey(g_qnd_string_name))
                options->setObject(info->name(), g_qnd_string_name);
            if (!options->objectForKey(g_qnd_string_icon))
                options->setObject(nsstr(info->wwwPath()->utf8() + "/icon.png"), g_qnd_string_icon);
        }
    }
    // Every byte but the unreserved ones is escaped: the listed delimiters, and with them the line
    // breaks and quotes of the pretty-printed text, which would leave no URL at all.
    std::string url = "http://127.0.0.1:13131/shortcut.html";
    auto json = NSJSONSerialization::dataWithJSONObject(
        options.get(), NSJSONWritingOptions::PrettyPrinted | NSJSONWritingOptions::WithoutEscapingSlashes);
    if (json.ok())
        url += "?" + JZStringHelpers::URLEncodedStringEx(json.value());
    auto core = QNDCore::Instance();
    if (core && !core->isCanCreateShortCut() && app && app->isTidelet())
        return;
    auto target = NSURL::URLWithString(url);
    auto application = UIApplication::sharedApplication();
    if (target && application->canOpenURL(target)) {
        if (core) {
            core->startHttpServerForShortcut();
            core->setIsCreateShortCut(true);
        }
        application->openURL(target, NSDictionary::dictionary({}), nullptr);
    } else {
        answer->setObject(NSNumber::numberWithInt(-1), "code");
    }
    answer->setObject(nsstr("unknown"), "result");
    answer->setObject(NSNumber::numberWithBool(false), "sure");
    if (auto callbackId = callbackIdAt(*method, 1)) {
        toCallback(callbackId, QNDPluginResult::resultWithStatus(PGCommandStatus::Error, answer));
    }
}

void PGNavigator::closeSplashscreen(PGMethod*)
{
    QNDLOG::sharedLogger()->debug("JSWindow_closeSplashscreen");
    rt::Weak<QNDCoreAppContext> app = appContext();
    dsp::Queue::main().after(std::chrono::milliseconds(100), [app] {
        if (auto context = app.lock())
            context->doCloseSplashscreen();
    });
}

rt::Ref<NSData> PGNavigator::isBackground(PGMethod*)
{
    auto app = appContext();
    return resultWithBool(app && app->appStatus() == 2);
}

rt::Ref<NSData> PGNavigator::hasSplashscreen(PGMethod*)
{
    auto app = appContext();
    return resultWithBool(!(app && app->splashClosed()));
}

// ---- user agent ----

rt::Ref<NSData> PGNavigator::setUserAgent(PGMethod* method)
{
    QNDCore::syncRunInMainThread([&] {
        auto agent = PGPluginParamHelper::getStringValue(method->getArgumentAtIndex(0).get());
        if (!agent)
            return;
        bool check = true;
        auto flag = method->getArgumentAtIndex(1);
        if (auto text = rt::dynamicCast<NSString>(flag))
            check = text->boolValue();
        else if (auto number = rt::dynamicCast<NSNumber>(flag))
            check = number->boolValue();
        if (auto app = appContext())
            app->setCustumUserArgent(agent->utf8(), check);
    });
    return resultWithNull();
}

rt::Ref<NSData> PGNavigator::getUserAgent(PGMethod*)
{
    auto app = appContext();
    return resultWithString(app ? app->userAgent().get() : nsstr("").get());
}

// ---- signature and device ----

std::string PGNavigator::applicationIdentifierOfProvision(std::string_view profile)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= profile.size();) {
        size_t end = profile.find('\n', start);
        if (end == std::string_view::npos)
            end = profile.size();
        lines.push_back(profile.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("application-identifier") == std::string_view::npos)
            continue;
        if (i + 1 == lines.size())
            return "";
        std::string_view next = lines[i + 1];
        size_t open = next.find("<string>");
        size_t close = open == std::string_view::npos ? open : next.find("</string>", open + 8);
        if (close == std::string_view::npos)
            return "";
        std::string_view identifier = next.substr(open + 8, close - open - 8);
        size_t dot = identifier.find('.');
        return dot == std::string_view::npos ? "" : std::string(identifier.substr(dot + 1));
    }
    return "";
}

rt::Ref<NSData> PGNavigator::getSignature(PGMethod*)
{
    auto bundle = NSBundle::mainBundle();
    std::string identifier;
    if (auto profile = bundle->pathForResource("embedded", "mobileprovision")) {
        identifier = applicationIdentifierOfProvision(fileText(*profile));
    } else if (auto text = bundle->bundleIdentifier()) {
        identifier = text->utf8();
    }
    if (identifier.empty())
        return resultWithString(nsstr("").get());
    return resultWithString(nsstr(JZStringHelpers::convertToMD5(identifier)).get());
}

rt::Ref<NSData> PGNavigator::isRoot(PGMethod*)
{
    return resultWithBool(PTDeviceInfo::isRoot());
}

rt::Ref<NSData> PGNavigator::isSimulator(PGMethod*)
{
    return resultWithBool(false);
}

void PGNavigator::onAppFrameWillClose(QNDCoreAppFrame*)
{
    setJSFrameContext(nullptr);
    setAppContext(nullptr);
}

RT_IMPLEMENT(PGNavigator)
{
    cls.method<&PGNavigator::getSafeAreaInsets>("getSafeAreaInsets:");
    cls.method<&PGNavigator::setCookie>("setCookie:");
    cls.method<&PGNavigator::getCookie>("getCookie:");
    cls.method<&PGNavigator::removeCookie>("removeCookie:");
    cls.method<&PGNavigator::removeSessionCookie>("removeSessionCookie:");
    cls.method<&PGNavigator::removeAllCookie>("removeAllCookie:");
    cls.method<&PGNavigator::createShortcut>("createShortcut:");
    cls.method<&PGNavigator::closeSplashscreen>("closeSplashscreen:");
    cls.method<&PGNavigator::setFullscreen>("setFullscreen:");
    cls.method<&PGNavigator::isFullScreen>("isFullScreen:");
    cls.method<&PGNavigator::isBackground>("isBackground:");
    cls.method<&PGNavigator::hasSplashscreen>("hasSplashscreen:");
    cls.method<&PGNavigator::setStatusBarStyle>("setStatusBarStyle:");
    cls.method<&PGNavigator::getStatusBarStyle>("getStatusBarStyle:");
    cls.method<&PGNavigator::getUiStyle>("getUiStyle:");
    cls.method<&PGNavigator::setStatusBarBackground>("setStatusBarBackground:");
    cls.method<&PGNavigator::getStatusBarBackground>("getStatusBarBackground:");
    cls.method<&PGNavigator::getStatusbarHeight>("getStatusbarHeight:");
    cls.method<&PGNavigator::isImmersedStatusbar>("isImmersedStatusbar:");
    cls.method<&PGNavigator::hasNotchInScreen>("hasNotchInScreen:");
    cls.method<&PGNavigator::setUserAgent>("setUserAgent:");
    cls.method<&PGNavigator::getUserAgent>("getUserAgent:");
    cls.method<&PGNavigator::requestPermission>("requestPermission:");
    cls.method<&PGNavigator::checkPermission>("checkPermission:");
    cls.method<&PGNavigator::getOrientation>("getOrientation:");
    cls.method<&PGNavigator::getSignature>("getSignature:");
    cls.method<&PGNavigator::isRoot>("isRoot:");
    cls.method<&PGNavigator::isSimulator>("isSimulator:");
    cls.method<&PGNavigator::onAppFrameWillClose>("onAppFrameWillClose:");
}
