#include "foundation/core/ZYLiOS.h"

#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLBridge.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/core/console.h"
#include "foundation/stdlib/Globals.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PTDeviceInfo.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/PTUserAgentUtil.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDevice.h"

#include <algorithm>

namespace zyl {

namespace {

String engineText(const rt::Ref<NSString>& text)
{
    return text ? fromUTF8(text->utf8()) : String();
}

String engineText(const std::optional<std::string>& text)
{
    return text ? fromUTF8(*text) : String();
}

String bridgeText(JZKivText key)
{
    return fromUTF8(JZKivBridge::text(key));
}

// An engine dictionary as the script's map with text keys.
Any textKeyedMap(const rt::Ref<NSDictionary>& dictionary)
{
    std::vector<std::pair<Any, Any>> entries;
    if (dictionary) {
        for (auto& [key, value] : *dictionary)
            if (auto name = rt::dynamicCast<NSString>(key)) {
                Any text { name->utf8() };
                entries.emplace_back(std::move(text), Any(value));
            }
    }
    return Any::dictionary(std::move(entries), ZYLJSONObject::kVisibleMapTypeName);
}

// An entry of the host data, which counts only while every key and value in it is a text.
String hostEntry(std::string_view key)
{
    auto data = JZKivBridge::dictionary(JZKivDictionary::KivMPData);
    if (!data)
        return {};
    String found;
    for (auto& [name, value] : *data) {
        auto nameText = rt::dynamicCast<NSString>(name);
        auto valueText = rt::dynamicCast<NSString>(value);
        if (!nameText || !valueText)
            return {};
        if (nameText->utf8() == key)
            found = fromUTF8(valueText->utf8());
    }
    return found;
}

// A system directory with the path separator after it.
String directoryPrefix(const std::string& directory)
{
    return fromUTF8(directory + "/");
}

// Every occurrence of `prefix` in `text` replaced by `replacement`.
String replacingPrefix(String text, const String& prefix, const String& replacement)
{
    for (size_t at = text.find(prefix); at != String::npos; at = text.find(prefix, at + replacement.size()))
        text.replace(at, prefix.size(), replacement);
    return text;
}

std::string_view cutAtAngle(std::string_view name)
{
    return name.substr(0, name.find('<'));
}

} // namespace

rt::Ref<UIViewController> ZYLiOS::getCurrentViewController()
{
    return JZUIKitAdditions::jz_findCurrentShowingViewController();
}

rt::Ref<UIWindow> ZYLiOS::getKeyWindow()
{
    return JZUIKitAdditions::jz_getKeyWindow();
}

rt::Ref<UIColor> ZYLiOS::colorWithString(const String& text)
{
    auto color = WXConvert::convertUIColor(NSString::string(toUTF8(text)));
    return color ? color : UIColor::blackColor();
}

String ZYLiOS::getResourcePath(const String& path)
{
    return engineText(PTPathUtil::absolutePath(toUTF8(path), nullptr));
}

String ZYLiOS::getResourceAbsolutePath(const String& path, const std::optional<String>& basePath)
{
    // The engine's selector reads the base the way pages give it (a URL or a plain path).
    rt::Id base = basePath ? rt::Id(NSString::string(toUTF8(*basePath))) : rt::Id();
    return engineText(rt::send<rt::Ref<NSString>>(PTPathUtil::staticClass(),
        rt::sel("h5Path2SysPath:basePath:"), NSString::string(toUTF8(path)), base));
}

String ZYLiOS::getWorkRootPath()
{
    return bridgeText(JZKivText::WorkRootPath);
}

String ZYLiOS::getMediaCacheDir()
{
    return engineText(PTPathUtil::h5Path2SysPath("_doc/kiv_media/", nullptr, nullptr));
}

String ZYLiOS::convert2AbsFullPath(const String& path)
{
    if (path.empty())
        return path;
    // The path keeps its form, but one whose ".." climbs out of the prefix's directory names no
    // file of that directory and is refused, as page paths are.
    auto mapped = [&](const String& prefix, const std::string& directory) -> std::optional<String> {
        if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        String full = replacingPrefix(path, prefix, directoryPrefix(directory));
        bool inside = PTPathUtil::isPathInside(
            PTPathUtil::standardizingPath(toUTF8(full)), PTPathUtil::standardizingPath(directory));
        return inside ? full : String();
    };
    if (auto cache = mapped(KivResource::CACHE_PATH(), paths::cachesDirectory()))
        return *cache;
    if (auto user = mapped(KivResource::USER_DATA_PATH(), paths::documentsDirectory()))
        return *user;
    // The sandbox is the application's home, the documents directory's parent.
    if (auto sandbox = mapped(KivResource::SANDBOX_PATH(), paths::homeDirectory()))
        return *sandbox;
    return engineText(PTPathUtil::h5Path2SysPath(toUTF8(path), nullptr, nullptr));
}

String ZYLiOS::getDeviceId()
{
    auto info = JZZYLProxy::deviceInfo();
    return info ? engineText(info->JZID()) : String();
}

String ZYLiOS::getModel()
{
    auto info = JZZYLProxy::deviceInfo();
    return info ? engineText(info->model()) : String();
}

String ZYLiOS::getUserAgent()
{
    return engineText(PTUserAgentUtil::currentUserAgent());
}

String ZYLiOS::getOsLanguage()
{
    return bridgeText(JZKivText::OsLanguage);
}

String ZYLiOS::getOsVersion()
{
    return engineText(UIDevice::currentDevice()->systemVersion());
}

String ZYLiOS::getOsTheme()
{
    auto window = getKeyWindow();
    bool dark = UIDevice::currentDevice()->isSystemVersionAtLeast(13) && window
        && window->userInterfaceStyle() == UIUserInterfaceStyleDark;
    return dark ? u"dark" : u"light";
}

String ZYLiOS::getDeviceOrientation()
{
    auto orientation = JZUIKitAdditions::jz_statusBarOrientation();
    bool landscape = orientation == UIInterfaceOrientation::LandscapeRight
        || orientation == UIInterfaceOrientation::LandscapeLeft;
    return landscape ? u"landscape" : u"portrait";
}

String ZYLiOS::getDeviceType()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? u"pad" : u"phone";
}

rt::Ref<NSNumber> ZYLiOS::getStatusBarHeight()
{
    return JZKivBridge::getStatusBarHeight();
}

Any ZYLiOS::getSafeAreaInsets()
{
    return textKeyedMap(JZKivBridge::dictionary(JZKivDictionary::SafeAreaInsets));
}

Any ZYLiOS::getWindowInfo()
{
    return textKeyedMap(JZKivBridge::dictionary(JZKivDictionary::WindowInfo));
}

Any ZYLiOS::getSystemSetting()
{
    return textKeyedMap(JZKivBridge::dictionary(JZKivDictionary::SystemSetting));
}

Any ZYLiOS::getAppAuthorizeSetting()
{
    return textKeyedMap(JZKivBridge::dictionary(JZKivDictionary::AppAuthorizeSetting));
}

String ZYLiOS::getAppId()
{
    return bridgeText(JZKivText::AppId);
}
String ZYLiOS::getDataPath()
{
    return bridgeText(JZKivText::DataPath);
}
String ZYLiOS::getAppName()
{
    return bridgeText(JZKivText::AppName);
}
String ZYLiOS::getAppVersion()
{
    return bridgeText(JZKivText::AppVersion);
}
String ZYLiOS::getAppVersionCode()
{
    return bridgeText(JZKivText::AppVersionCode);
}
String ZYLiOS::getAppTheme()
{
    return bridgeText(JZKivText::AppTheme);
}
String ZYLiOS::getAppResVersion()
{
    return bridgeText(JZKivText::AppResVersion);
}
String ZYLiOS::getInnerVersion()
{
    return bridgeText(JZKivText::InnerVersion);
}
String ZYLiOS::getRuntimeVersion()
{
    return bridgeText(JZKivText::RuntimeVersion);
}
String ZYLiOS::getCompileVersion()
{
    return bridgeText(JZKivText::CompileVersion);
}
String ZYLiOS::getChannel()
{
    return bridgeText(JZKivText::Channel);
}
String ZYLiOS::getGgbs()
{
    return bridgeText(JZKivText::GgbsForIos15);
}

bool ZYLiOS::isKivMp()
{
    return JZKivBridge::flag(JZKivFlag::KivMp);
}
bool ZYLiOS::isBaseIpa()
{
    return JZKivBridge::isBaseIpa();
}
bool ZYLiOS::isRoot()
{
    return JZKivBridge::flag(JZKivFlag::Root);
}

String ZYLiOS::getHostLanguage()
{
    return hostEntry(JZKivBridge::kHostLanguage);
}
String ZYLiOS::getHostVersion()
{
    return hostEntry(JZKivBridge::kHostVersion);
}
String ZYLiOS::getHostName()
{
    return hostEntry(JZKivBridge::kHostName);
}
String ZYLiOS::getHostPackageName()
{
    return hostEntry(JZKivBridge::kHostPackageName);
}
String ZYLiOS::getHostTheme()
{
    return hostEntry(JZKivBridge::kHostTheme);
}

String ZYLiOS::getCookieString(const String& url)
{
    return engineText(JZKivBridge::getCookieString(NSString::string(toUTF8(url))));
}

void ZYLiOS::loadImage(const String& url, std::function<void(rt::Ref<UIImage>, rt::Ref<NSData>)> completion)
{
    // One bridge instance serves every load, made on first use.
    static const rt::Ref<JZKivBridge> bridge = rt::make<JZKivBridge>();
    auto complete = rt::Block::make([completion = std::move(completion)](rt::Id image, rt::Id data) {
        if (completion)
            completion(rt::dynamicCast<UIImage>(image), rt::dynamicCast<NSData>(data));
    });
    bridge->loadImage(NSString::string(toUTF8(url)), complete);
}

void ZYLiOS::lockScreen()
{
    JZKivBridge::lockScreen();
}
void ZYLiOS::unlockScreen()
{
    JZKivBridge::unlockScreen();
}
void ZYLiOS::setFullScreen(bool fullScreen)
{
    JZKivBridge::setFullScreen(fullScreen);
}
void ZYLiOS::setHomeIndicatorAutoHidden(bool hidden)
{
    JZKivBridge::setHomeIndicatorAutoHidden(hidden);
}
void ZYLiOS::setTempOrientation(long orientationMask)
{
    JZKivBridge::setTempOrientation(orientationMask);
}
bool ZYLiOS::configSupportOrientation(long orientation)
{
    return JZKivBridge::configSupportOrientation(orientation);
}
void ZYLiOS::setDeviceInterfaceOrientation(long orientation)
{
    JZKivBridge::setDeviceInterfaceOrientation(orientation);
}
long ZYLiOS::getSupportOrientation()
{
    return JZKivBridge::getSupportOrientation();
}
void ZYLiOS::setPrivacyAgree(bool agree)
{
    JZKivBridge::setPrivacyAgree(agree);
}
bool ZYLiOS::isPrivacyAgree()
{
    return JZKivBridge::flag(JZKivFlag::PrivacyAgree);
}

rt::Ref<NSNumber> ZYLiOS::onPrivacyAgreeChange(std::function<void(bool)> listener)
{
    return JZKivBridge::onPrivacyAgreeChange(rt::Block::make([listener = std::move(listener)](bool agree) {
        if (listener)
            listener(agree);
    }));
}

void ZYLiOS::offPrivacyAgreeChange(const rt::Ref<NSNumber>& listenerId)
{
    JZKivBridge::offPrivacyAgreeChange(listenerId);
}

String ZYLiOS::convertString(const Any& value)
{
    return engineText(JZKivConvert::convertNSString(toObject(value)));
}

bool ZYLiOS::convertBool(const Any& value)
{
    return JZKivConvert::convertBOOL(toObject(value));
}

rt::Ref<NSNumber> ZYLiOS::convertNumber(const Any& value)
{
    return ::numberFromValue(toObject(value));
}

double ZYLiOS::convertDouble(const Any& value)
{
    return JZKivConvert::convertCGFloat(toObject(value));
}

float ZYLiOS::convertFloat(const Any& value)
{
    return static_cast<float>(JZKivConvert::convertCGFloat(toObject(value)));
}

long ZYLiOS::convertInt(const Any& value)
{
    return JZKivConvert::convertNSInteger(toObject(value));
}

std::vector<Any> ZYLiOS::convertArray(const Any& value)
{
    auto elements = detail::listElements(value);
    return elements ? std::move(*elements) : std::vector<Any> {};
}

Any ZYLiOS::convertDictionary(const Any& value)
{
    if (auto* map = value.dictionaryStorage()) {
        bool textKeys = true;
        for (auto& entry : map->entries)
            textKeys = textKeys && entry.first.string();
        if (textKeys)
            return value;
    }
    std::vector<std::pair<Any, Any>> entries;
    if (auto found = detail::textKeyedEntries(value))
        for (auto& [key, item] : *found)
            entries.emplace_back(std::move(key), std::move(item));
    return Any::dictionary(std::move(entries), ZYLJSONObject::kVisibleMapTypeName);
}

rt::Ref<NSData> ZYLiOS::jz_AESDecrypt(const rt::Ref<NSData>& data, const String& key)
{
    if (!data)
        return nullptr;
    // A copy: the caller's bytes may change while they are decrypted.
    std::vector<uint8_t> cipher(data->bytes().begin(), data->bytes().end());
    auto plain = JZDataHelpers::jz_AESDecryptWithKey(cipher, toUTF8(key));
    return plain ? NSData::dataWithBytes(*plain) : nullptr;
}

String ZYLiOS::typeof(const Any& value)
{
    if (value.isNothing())
        return u"object";
    switch (value.kind()) {
    case Kind::Bool:
        return u"boolean";
    case Kind::String:
        return u"string";
    case Kind::Function:
        return u"function";
    default:
        break;
    }
    if (value.isNumber())
        return fromUTF8(value.typeName()); // "Int", "UInt8", "Double" ...
    auto* object = value.objectPointer();
    // A number object that is no boolean is a number whatever its type code; a boolean one is
    // told by its type code, which for a bridged boolean is a char's and reads as an integer kind.
    if (value.typeName() == "__NSCFNumber")
        return u"number";
    if (auto* number = dynamic_cast<NSNumber*>(object))
        return JZZYLProxy::originTypeFromNumber(number) == "Bool" ? u"boolean" : u"number";
    if (dynamic_cast<NSString*>(object))
        return u"string";
    return u"object";
}

bool ZYLiOS::hasClassNamed(const Any& value, std::string_view genericTypeName)
{
    auto wanted = cutAtAngle(genericTypeName);
    if (cutAtAngle(value.typeName()) == wanted)
        return true;
    auto* object = value.objectPointer();
    for (auto* level = object ? object->isa() : nullptr; level; level = level->superclass())
        if (cutAtAngle(level->name()) == wanted)
            return true;
    return false;
}

void ZYLiOS::logRecordedApiError(const String& message)
{
    if (!JZKivBridge::isBaseIpa())
        return;
    auto key = JZZYLApiErrorInfo::currentKey();
    auto recorded = JZZYLApiErrorInfo::entry(key);
    if (!recorded)
        return;
    console::report({ Any(*recorded), Any(message) }, "ERROR");
    JZZYLApiErrorInfo::removeEntry(key);
}

void ZYLiOS::destroyInstance(const Any& object)
{
    ZYLBridge::destroyInstance(toObject(object));
}

rt::Ref<ZYLJSONObject> _object_without_properties_loose(
    const IZYLObject* source, const std::vector<String>& excluded)
{
    auto rest = rt::make<ZYLJSONObject>();
    if (!source)
        return rest;
    auto names = source->makeIterator();
    while (auto name = names ? names->next() : std::nullopt) {
        if (std::find(excluded.begin(), excluded.end(), *name) == excluded.end())
            rest->set(*name, source->subscript(*name));
    }
    return rest;
}

} // namespace zyl
