#include "platform/kivbase/JZKivBridge.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/JZKivImageLoader.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIApplicationDriver.h"

#include <map>
#include <mutex>

namespace {

struct State {
    std::mutex lock;
    std::map<JZKivText, std::string> texts;
    std::map<JZKivFlag, bool> flags;
    std::map<JZKivDictionary, rt::Ref<NSDictionary>> dictionaries;
    double statusBarHeight { 44 };
    long supportOrientation { 2 }; // portrait
    long tempOrientation { 0 };
    long deviceOrientation { 0 };
    bool homeIndicatorAutoHidden { false };
    long nextListener { 1 };
    std::map<long, rt::Ref<rt::Block>> privacyListeners;
};

State& state()
{
    static auto* s = new State;
    return *s;
}

// Runs `f` on the state under its lock and answers what it answers.
template <class F> auto locked(F f)
{
    auto& s = state();
    std::lock_guard guard(s.lock);
    return f(s);
}

} // namespace

template <JZKivText K> rt::Ref<NSString> JZKivBridge::textMethod()
{
    return NSString::string(text(K));
}

void JZKivBridge::loadImage(rt::Ref<NSString> url, rt::Ref<rt::Block> complete)
{
    JZKivImageLoader::load(
        url ? url->utf8() : std::string(), [complete](rt::Ref<UIImage> image, rt::Ref<NSData> data) {
            if (complete)
                complete->call(rt::Id(image), rt::Id(data));
        });
}

RT_IMPLEMENT(JZKivBridge)
{
    cls.method<&JZKivBridge::loadImage>("loadImage:complete:");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppId>>("getAppId");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::DataPath>>("getDataPath");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppName>>("getAppName");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppVersion>>("getAppVersion");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppVersionCode>>("getAppVersionCode");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::OsLanguage>>("getOsLanguage");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppTheme>>("getAppTheme");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::AppResVersion>>("getAppResVersion");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::InnerVersion>>("getInnerVersion");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::RuntimeVersion>>("getRuntimeVersion");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::CompileVersion>>("getCompileVersion");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::Channel>>("getChannel");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::WorkRootPath>>("getWorkRootPath");
    cls.classMethod<&JZKivBridge::textMethod<JZKivText::GgbsForIos15>>("getGgbsForIos15");
    cls.classMethod<&JZKivBridge::getCookieString>("getCookieString:");
    cls.classMethod<&JZKivBridge::flagMethod<JZKivFlag::BaseIpa>>("isBaseIpa");
    cls.classMethod<&JZKivBridge::flagMethod<JZKivFlag::KivMp>>("isKivMp");
    cls.classMethod<&JZKivBridge::flagMethod<JZKivFlag::Root>>("isRoot");
    cls.classMethod<&JZKivBridge::flagMethod<JZKivFlag::PrivacyAgree>>("isPrivacyAgree");
    cls.classMethod<&JZKivBridge::configSupportOrientation>("configSupportOrientation:");
    cls.classMethod<&JZKivBridge::dictionaryMethod<JZKivDictionary::KivMPData>>("getKivMPData");
    cls.classMethod<&JZKivBridge::dictionaryMethod<JZKivDictionary::SystemSetting>>("getSystemSetting");
    cls.classMethod<&JZKivBridge::dictionaryMethod<JZKivDictionary::AppAuthorizeSetting>>(
        "getAppAuthorizeSetting");
    cls.classMethod<&JZKivBridge::dictionaryMethod<JZKivDictionary::SafeAreaInsets>>("getSafeAreaInsets");
    cls.classMethod<&JZKivBridge::dictionaryMethod<JZKivDictionary::WindowInfo>>("getWindowInfo");
    cls.classMethod<&JZKivBridge::getStatusBarHeight>("getStatusBarHeight");
    cls.classMethod<&JZKivBridge::getSupportOrientation>("getSupportOrientation");
    cls.classMethod<&JZKivBridge::lockScreen>("lockScreen");
    cls.classMethod<&JZKivBridge::unlockScreen>("unlockScreen");
    cls.classMethod<&JZKivBridge::setFullScreen>("setFullScreen:");
    cls.classMethod<&JZKivBridge::setHomeIndicatorAutoHidden>("setHomeIndicatorAutoHidden:");
    cls.classMethod<&JZKivBridge::setTempOrientation>("setTempOrientation:");
    cls.classMethod<&JZKivBridge::setDeviceInterfaceOrientation>("setDeviceInterfaceOrientation:");
    cls.classMethod<&JZKivBridge::setPrivacyAgree>("setPrivacyAgree:");
    cls.classMethod<&JZKivBridge::onPrivacyAgreeChange>("onPrivacyAgreeChange:");
    cls.classMethod<&JZKivBridge::offPrivacyAgreeChange>("offPrivacyAgreeChange:");
}

void JZKivBridge::setText(JZKivText key, std::string value)
{
    locked([&](State& s) { s.texts[key] = std::move(value); });
}

void JZKivBridge::setFlag(JZKivFlag key, bool value)
{
    if (key == JZKivFlag::PrivacyAgree) {
        setPrivacyAgree(value);
        return;
    }
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.flags[key] = value;
}

void JZKivBridge::setDictionary(JZKivDictionary key, rt::Ref<NSDictionary> value)
{
    locked([&](State& s) { s.dictionaries[key] = std::move(value); });
}

void JZKivBridge::setStatusBarHeight(double height)
{
    locked([&](State& s) { s.statusBarHeight = height; });
}

void JZKivBridge::setSupportOrientation(long mask)
{
    locked([&](State& s) { s.supportOrientation = mask; });
}

void JZKivBridge::reset()
{
    locked([&](State& s) {
        s.texts.clear();
        s.flags.clear();
        s.dictionaries.clear();
        s.statusBarHeight = 44;
        s.supportOrientation = 2;
        s.tempOrientation = 0;
        s.deviceOrientation = 0;
        s.homeIndicatorAutoHidden = false;
        s.privacyListeners.clear();
    });
}

std::string JZKivBridge::text(JZKivText key)
{
    return locked([&](State& s) {
        auto it = s.texts.find(key);
        return it == s.texts.end() ? std::string {} : it->second;
    });
}

bool JZKivBridge::flag(JZKivFlag key)
{
    return locked([&](State& s) {
        auto it = s.flags.find(key);
        return it != s.flags.end() && it->second;
    });
}

rt::Ref<NSDictionary> JZKivBridge::dictionary(JZKivDictionary key)
{
    return locked([&](State& s) {
        auto it = s.dictionaries.find(key);
        return it != s.dictionaries.end() && it->second ? it->second : NSDictionary::dictionary({});
    });
}

rt::Ref<NSNumber> JZKivBridge::getStatusBarHeight()
{
    return locked([&](State& s) { return NSNumber::numberWithDouble(s.statusBarHeight); });
}

long JZKivBridge::getSupportOrientation()
{
    return locked([&](State& s) { return s.supportOrientation; });
}

bool JZKivBridge::configSupportOrientation(long mask)
{
    // Portrait, upside down, landscape left and right: the platform's mask bits 1 to 4.
    constexpr long kAllOrientations = 0x1e;
    if ((mask & kAllOrientations) == 0)
        return false;
    setSupportOrientation(mask & kAllOrientations);
    return true;
}

rt::Ref<NSString> JZKivBridge::getCookieString(rt::Ref<NSString> url)
{
    auto target = url ? NSURL::URLWithString(url->utf8()) : nullptr;
    return NSString::string(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderForURL(target.get()));
}

void JZKivBridge::lockScreen()
{
    if (auto core = QNDCore::Instance())
        core->setLockScreen(true);
}

void JZKivBridge::unlockScreen()
{
    if (auto core = QNDCore::Instance())
        core->setLockScreen(false);
}

void JZKivBridge::setFullScreen(bool fullScreen)
{
    QNDCore::setFullScreen(fullScreen);
}

void JZKivBridge::setHomeIndicatorAutoHidden(bool hidden)
{
    locked([&](State& s) { s.homeIndicatorAutoHidden = hidden; });
    // The indicator belongs to the root controller, which the engine's delegate speaks for.
    auto core = QNDCore::Instance();
    auto selector = rt::sel("setHomeIndicatorAutoHidden:");
    if (core && core->delegate() && rt::respondsTo(core->delegate(), selector))
        rt::send(core->delegate(), selector, hidden);
}

void JZKivBridge::setTempOrientation(long orientation)
{
    locked([&](State& s) { s.tempOrientation = orientation; });
}

void JZKivBridge::setDeviceInterfaceOrientation(long orientation)
{
    locked([&](State& s) { s.deviceOrientation = orientation; });
    if (orientation < 1 || orientation > 4)
        return;
    // The interface is the main thread's: a call from elsewhere turns it there, later.
    auto turn = [orientation] {
        auto interface = static_cast<UIInterfaceOrientation>(orientation);
        if (!UIApplicationDriver::mayTurnInterface(interface))
            return;
        // Whoever lays out for the old orientation (a player's buffering ring) hears of the turn
        // before the interface moves.
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "UIApplicationWillChangeStatusBarOrientationNotification",
            rt::Id(UIApplication::sharedApplication()),
            NSDictionary::dictionary({ { nsstr("UIApplicationStatusBarOrientationUserInfoKey"),
                NSNumber::numberWithLongLong(orientation) } }));
        UIApplicationDriver::rotate(static_cast<UIDeviceOrientation>(orientation));
    };
    if (dsp::isMainThread())
        turn();
    else
        dsp::Queue::main().async(turn);
}

long JZKivBridge::tempOrientation()
{
    return locked([&](State& s) { return s.tempOrientation; });
}

long JZKivBridge::deviceInterfaceOrientation()
{
    return locked([&](State& s) { return s.deviceOrientation; });
}

bool JZKivBridge::homeIndicatorAutoHidden()
{
    return locked([&](State& s) { return s.homeIndicatorAutoHidden; });
}

void JZKivBridge::setPrivacyAgree(bool agree)
{
    std::vector<rt::Ref<rt::Block>> listeners;
    {
        auto& s = state();
        std::lock_guard guard(s.lock);
        bool& current = s.flags[JZKivFlag::PrivacyAgree];
        if (current == agree)
            return;
        current = agree;
        for (auto& [id, listener] : s.privacyListeners)
            listeners.push_back(listener);
    }
    // Listeners run outside the lock: they may ask the bridge again.
    for (auto& listener : listeners)
        listener->call<void>(agree);
}

rt::Ref<NSNumber> JZKivBridge::onPrivacyAgreeChange(rt::Ref<rt::Block> listener)
{
    return locked([&](State& s) {
        long id = s.nextListener++;
        if (listener)
            s.privacyListeners[id] = std::move(listener);
        return NSNumber::numberWithLongLong(id);
    });
}

void JZKivBridge::offPrivacyAgreeChange(rt::Ref<NSNumber> listenerId)
{
    if (listenerId)
        locked([&](State& s) { s.privacyListeners.erase(listenerId->longValue()); });
}
