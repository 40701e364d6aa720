// What the engine tells typed-script code about the application and the device, as class methods
// of `JZKivBridge`. Headless, the engine keeps these answers in one table that the program fills
// and tests set (`JZKivBridge::setText`, `setFlag`, `setDictionary`); `isBaseIpa` (whether the
// application runs as the base package, which decides whether console records carry a body) is
// false unless set.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

class NSDictionary;
class NSNumber;
class NSString;

enum class JZKivText {
    AppId,
    DataPath,
    AppName,
    AppVersion,
    AppVersionCode,
    OsLanguage,
    AppTheme,
    AppResVersion,
    InnerVersion,
    RuntimeVersion,
    CompileVersion,
    Channel,
    WorkRootPath,
    GgbsForIos15,
};

enum class JZKivFlag { BaseIpa, KivMp, Root, PrivacyAgree };

enum class JZKivDictionary { KivMPData, SystemSetting, AppAuthorizeSetting, SafeAreaInsets, WindowInfo };

class JZKivBridge final : public rt::Object {
    RT_CLASS(JZKivBridge, rt::Object)
public:
    // Entries of the host-application data (getKivMPData) when the application runs inside a host.
    static constexpr std::string_view kHostLanguage = "hostLanguage";
    static constexpr std::string_view kHostVersion = "hostVersion";
    static constexpr std::string_view kHostName = "hostName";
    static constexpr std::string_view kHostPackageName = "hostPackageName";
    static constexpr std::string_view kHostTheme = "hostTheme";

    // ---- the engine's (and tests') side ----
    static void setText(JZKivText, std::string value);
    static void setFlag(JZKivFlag, bool value);
    static void setDictionary(JZKivDictionary, rt::Ref<NSDictionary> value);
    static void setStatusBarHeight(double height);
    static void setSupportOrientation(long mask);
    // Every answer back to its default, listeners dropped.
    static void reset();

    // ---- what typed-script code asks ----
    static std::string text(JZKivText);
    static bool flag(JZKivFlag);
    static bool isBaseIpa() { return flag(JZKivFlag::BaseIpa); }
    // An empty dictionary when none was set.
    static rt::Ref<NSDictionary> dictionary(JZKivDictionary);
    static rt::Ref<NSNumber> getStatusBarHeight();
    static long getSupportOrientation();
    // Whether the mask allows at least one orientation; it becomes the supported mask then.
    static bool configSupportOrientation(long mask);
    // The cookie header text the shared cookie store has for a URL ("" when none).
    static rt::Ref<NSString> getCookieString(rt::Ref<NSString> url);
    static void lockScreen();
    static void unlockScreen();
    static void setFullScreen(bool fullScreen);
    static void setHomeIndicatorAutoHidden(bool hidden);
    static void setTempOrientation(long orientation);
    static void setDeviceInterfaceOrientation(long orientation);
    static long tempOrientation();
    static long deviceInterfaceOrientation();
    static bool homeIndicatorAutoHidden();
    // Tells every listener about the change (on the calling thread) when the flag changes.
    static void setPrivacyAgree(bool agree);
    // A listener block taking the new flag; answers its id for offPrivacyAgreeChange:.
    static rt::Ref<NSNumber> onPrivacyAgreeChange(rt::Ref<rt::Block> listener);
    static void offPrivacyAgreeChange(rt::Ref<NSNumber> listenerId);
    // Loads an image by URL text with the engine's image loader (JZKivImageLoader.h) and calls the
    // block, on the main thread, with the image and the bytes (either may be nothing).
    void loadImage(rt::Ref<NSString> url, rt::Ref<rt::Block> complete);

    // Runtime forms of the flag and dictionary questions.
    template <JZKivText K> static rt::Ref<NSString> textMethod();
    template <JZKivFlag K> static bool flagMethod() { return flag(K); }
    template <JZKivDictionary K> static rt::Ref<NSDictionary> dictionaryMethod() { return dictionary(K); }
};
