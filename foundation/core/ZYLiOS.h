// How compiled typed-script modules reach the host: the showing controller and the key window,
// colours, resource and file paths, device, application and host-application facts, orientation,
// screen lock and full screen, the privacy-agreement state, value conversions, AES decryption, image
// loading, and the script operators `typeof` and `instanceof`. Nearly every member asks the engine
// (`JZKivBridge` and the path, device and user-agent helpers) and shapes the answer; a text the
// engine has none of is the empty text. `ZYLiOS` only has static members and is never made.
//
// Beside it: the storage constants of the legacy key-value files and the script's rest
// destructuring of an object, `_object_without_properties_loose`.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/Coding.h"
#include "foundation/core/ZYLIterator.h"
#include "platform/kivbase/JZLegacyStorageFiles.h"

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

class NSData;
class NSNumber;
class UIColor;
class UIImage;
class UIViewController;
class UIWindow;

namespace zyl {

class ZYLJSONObject;

// The legacy storage's texts, exported as the library's own names; nothing in the system reads them.
inline constexpr std::string_view jz_storage_aes_key = JZLegacyStorageFiles::kArchiveKey;
inline constexpr std::string_view jz_storage_path_component = JZLegacyStorageFiles::kArchiveName;
inline constexpr std::string_view jz_storage_old_path_component = JZLegacyStorageFiles::kPropertyListName;

class ZYLiOS final {
public:
    ZYLiOS() = delete;

    // ---- views and windows ----
    // The controller on top of the key window; nothing without one.
    static rt::Ref<UIViewController> getCurrentViewController();
    // The key window; nothing before there is one (or once it is gone).
    static rt::Ref<UIWindow> getKeyWindow();
    // The weex colour of a CSS colour text; black for a text that names no colour.
    static rt::Ref<UIColor> colorWithString(const String& text);

    // ---- resource paths ----
    // The system path of a page path with no page (relative ones in the package).
    static String getResourcePath(const String& path);
    // The system path of a page path, relative ones against `basePath` (a "file:" URL or an
    // absolute path) when given.
    static String getResourceAbsolutePath(const String& path, const std::optional<String>& basePath = {});
    static String getWorkRootPath();
    // The system path of "_doc/kiv_media/".
    static String getMediaCacheDir();
    // A "kivfile://" path of the cache, user-data or sandbox prefix (KivResource) in the caches,
    // documents or home directory (the empty text when its ".." leaves that directory); any other
    // text as a page path with no page.
    static String convert2AbsFullPath(const String& path);

    // ---- device ----
    static bool isSimulator() { return false; }
    static String getDeviceId();
    static String getModel();
    static String getUserAgent();
    static String getOsLanguage();
    static String getOsVersion();
    // "dark" on a system from version 13 whose key window shows the dark style; else "light".
    static String getOsTheme();
    // "landscape" or "portrait" by the status bar, read on the main thread (inline when called there).
    static String getDeviceOrientation();
    // "pad" or "phone".
    static String getDeviceType();
    static rt::Ref<NSNumber> getStatusBarHeight();
    // The engine's dictionaries as "Dictionary<String, Any>" values; entries whose key is no text
    // are left out.
    static Any getSafeAreaInsets();
    static Any getWindowInfo();
    static Any getSystemSetting();
    static Any getAppAuthorizeSetting();

    // ---- application and host ----
    static String getAppId();
    static String getDataPath();
    static String getAppName();
    static String getAppVersion();
    static String getAppVersionCode();
    static String getAppTheme();
    static String getAppResVersion();
    static String getInnerVersion();
    static String getRuntimeVersion();
    static String getCompileVersion();
    static String getChannel();
    static String getGgbs();
    static bool isKivMp();
    static bool isBaseIpa();
    static bool isRoot();
    static bool isKivAppX() { return false; }
    // An entry of the host data; the empty text unless that data holds texts only and has the entry.
    static String getHostLanguage();
    static String getHostVersion();
    static String getHostName();
    static String getHostPackageName();
    static String getHostTheme();
    static String getCookieString(const String& url);
    // Loads the image at a URL text; `completion` hears the image and the bytes (either may be
    // nothing) on the main thread.
    static void loadImage(
        const String& url, std::function<void(rt::Ref<UIImage>, rt::Ref<NSData>)> completion);
    // Nothing happens: an application cannot end itself.
    static bool exit() { return false; }

    // ---- screen, orientation and privacy ----
    static void lockScreen();
    static void unlockScreen();
    static void setFullScreen(bool fullScreen);
    static void setHomeIndicatorAutoHidden(bool hidden);
    static void setTempOrientation(long orientationMask);
    static bool configSupportOrientation(long orientation);
    static void setDeviceInterfaceOrientation(long orientation);
    static long getSupportOrientation();
    static void setPrivacyAgree(bool agree);
    static bool isPrivacyAgree();
    // Answers the listener's id for offPrivacyAgreeChange.
    static rt::Ref<NSNumber> onPrivacyAgreeChange(std::function<void(bool)> listener);
    static void offPrivacyAgreeChange(const rt::Ref<NSNumber>& listenerId);

    // ---- conversions (the weex converters) ----
    static String convertString(const Any& value);
    static bool convertBool(const Any& value);
    // Nothing for a value that is no number and no whole decimal text.
    static rt::Ref<NSNumber> convertNumber(const Any& value);
    static double convertDouble(const Any& value);
    static float convertFloat(const Any& value);
    static long convertInt(const Any& value);
    // The elements of a list (a list value or a platform array), else none.
    static std::vector<Any> convertArray(const Any& value);
    // A map whose keys are all texts as a "Dictionary<String, Any>" value, else an empty one.
    static Any convertDictionary(const Any& value);

    // ---- others ----
    // The plain bytes of AES-128 (ECB, PKCS#7) `data` under the key text; nothing when they cannot
    // be had (no data, a key that is not 16 bytes, a wrong key).
    static rt::Ref<NSData> jz_AESDecrypt(const rt::Ref<NSData>& data, const String& key);

    // The script's typeof of a compiled value (see docs/design.md, "The host utility API"):
    // "object" for nothing, the type name of an exact number kind ("Int", "UInt8", "Double" ...),
    // "number" or "boolean" for number objects, "boolean", "string", "function", else "object".
    static String typeof(const Any& value);

    // The script's instanceof with the type written `As<T>{}`: number objects are instances of
    // the platform number class, an exact number kind only of its own type, a generic class
    // written with <Any> matches the value's class or a superclass by name, anything else by cast.
    template <class T> static bool instanceof (const Any& value, As<T>)
    {
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, rt::Ref<NSNumber>>) {
            return typeof(value) == u"number";
        } else if constexpr (isExactNumberType<U>()) {
            return typeof(value) == fromUTF8(TypeName<U>::name());
        } else {
            if (value.isNothing())
                return AdmitsNothing<U>::value;
            std::string name = TypeName<U>::name();
            if (name.find("<Any>") != std::string::npos)
                return hasClassNamed(value, name);
            return cast<U>(value).has_value();
        }
    }

    // Answers `value` unchanged. When it is nothing and the application runs as the base package,
    // the API error the current thread recorded (if any) goes to the console as an "ERROR" record
    // of [that error, `message`] and is removed.
    template <class T> static T consoleDebugError(T value, const String& message)
    {
        if (isNothingValue(value))
            logRecordedApiError(message);
        return value;
    }

    // Removes the registered script instance `object` (or the one that holds it as "__instance").
    static void destroyInstance(const Any& object);

private:
    template <class U> static constexpr bool isExactNumberType()
    {
        return std::is_same_v<U,
                   Int> || std::is_same_v<U, Int8> || std::is_same_v<U, Int16> || std::is_same_v<U, Int32> || std::is_same_v<U, Int64> || std::is_same_v<U, UInt> || std::is_same_v<U, UInt8> || std::is_same_v<U, UInt16> || std::is_same_v<U, UInt32> || std::is_same_v<U, UInt64> || std::is_same_v<U, Float> || std::is_same_v<U, Double>;
    }
    template <class T> static bool isNothingValue(const T& value)
    {
        if constexpr (std::is_same_v<T, Any>)
            return value.isNothing();
        else if constexpr (requires { value.has_value(); })
            return !value.has_value();
        else if constexpr (requires { value.get(); })
            return value.get() == nullptr;
        else
            return false;
    }
    // Whether the value's type, or a superclass of its class, has the generic type's name (each
    // name cut at its first "<").
    static bool hasClassNamed(const Any& value, std::string_view genericTypeName);
    static void logRecordedApiError(const String& message);
};

// The rest of an object after destructuring: a new plain object with every property of `source`,
// in its order, except the names in `excluded` (compared as exact texts); an empty one for nothing.
// The source is left as it was.
rt::Ref<ZYLJSONObject> _object_without_properties_loose(
    const IZYLObject* source, const std::vector<String>& excluded);
template <class T>
requires std::derived_from<T, IZYLObject> rt::Ref<ZYLJSONObject> _object_without_properties_loose(
    const rt::Ref<T>& source, const std::vector<String>& excluded)
{
    return _object_without_properties_loose(static_cast<const IZYLObject*>(source.get()), excluded);
}

} // namespace zyl
