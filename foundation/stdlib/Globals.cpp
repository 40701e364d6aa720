#include "foundation/stdlib/Globals.h"

#include "foundation/stdlib/PlainObject.h"

#include "platform/base/NSData.h"
#include "platform/base/NSURL.h"
#include "platform/base/Unicode.h"
#include "platform/dispatch/Thread.h"
#include "platform/kivbase/JZKivBridge.h"

#include <unicode/unorm2.h>

#include <cmath>
#include <limits>
#include <mutex>

namespace zyl {

namespace {

constexpr const char16_t* kMalformedURI = u"URIError: malformed URI sequence";

std::mutex& recordLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, String>& record()
{
    static std::map<std::string, String> entries;
    return entries;
}

// UTF-8 of a well-formed text; nothing when it holds a lone surrogate.
std::optional<std::string> strictUtf8(const String& text)
{
    std::string out;
    if (!unicode::utf16ToUtf8Strict(text, out))
        return std::nullopt;
    return out;
}

std::optional<String> decode(const String& text)
{
    clearDebugErrorInfo();
    if (text.empty()) {
        recordApiError(kMalformedURI);
        return std::nullopt;
    }
    auto utf8 = strictUtf8(text);
    if (!utf8)
        return text;
    auto decoded = url::percentDecode(*utf8);
    if (!decoded)
        return text;
    return unicode::utf8ToUtf16Lossy(*decoded);
}

std::optional<String> encode(const String& text, std::string_view allowed)
{
    clearDebugErrorInfo();
    auto utf8 = strictUtf8(text);
    if (!utf8) {
        recordApiError(kMalformedURI);
        return std::nullopt;
    }
    return unicode::utf8ToUtf16Lossy(url::percentEncode(*utf8, allowed));
}

struct Prefixes {
    String app { u"kivfile://app/" };
    String user { u"kivfile://usr/" };
    String cache { u"kivfile://cache/" };
    String sandbox { u"kivfile://sandbox/" };
};

std::mutex g_prefixLock;
Prefixes g_prefixes;

String readPrefix(String Prefixes::*which)
{
    std::lock_guard guard { g_prefixLock };
    return g_prefixes.*which;
}

void writePrefix(String Prefixes::*which, String value)
{
    std::lock_guard guard { g_prefixLock };
    g_prefixes.*which = std::move(value);
}

} // namespace

const Number& NaN()
{
    static const Number value = makeDouble(std::numeric_limits<double>::quiet_NaN());
    return value;
}

const Number& Infinity()
{
    static const Number value = makeDouble(std::numeric_limits<double>::infinity());
    return value;
}

bool isNaN(const Number& n)
{
    return std::isnan(n->doubleValue());
}

Number parseInt(const String& text)
{
    return prase(text, has0x(text) ? 0 : 10);
}
Number parseInt(const String& text, const Number& radix)
{
    return prase(text, radix->longValue());
}
Number parseInt(const String& text, Int radix)
{
    return prase(text, radix);
}

std::optional<String> decodeURI(const String& text)
{
    return decode(text);
}
std::optional<String> decodeURIComponent(const String& text)
{
    return decode(text);
}
std::optional<String> encodeURI(const String& text)
{
    return encode(text, "!*'();,/?:@&=+$#");
}
std::optional<String> encodeURIComponent(const String& text)
{
    return encode(text, "!*'()");
}

String atob(const String& base64)
{
    auto ascii = strictUtf8(base64);
    if (!ascii)
        return {};
    auto data = NSData::dataWithBase64EncodedString(*ascii);
    if (!data)
        return {};
    auto text = unicode::utf8ToUtf16(data->view());
    return text ? *text : String {};
}

String btoa(const String& text)
{
    auto utf8 = strictUtf8(text);
    if (!utf8)
        return {};
    return unicode::utf8ToUtf16Lossy(NSData::dataWithText(*utf8)->base64EncodedString());
}

bool sameName(const String& a, const String& b)
{
    if (a == b)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return false;
    auto normalized = [&](const String& text) -> std::optional<String> {
        UErrorCode s = U_ZERO_ERROR;
        int32_t length
            = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), nullptr, 0, &s);
        if (s != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(s))
            return std::nullopt;
        String out(static_cast<size_t>(length), u'\0');
        s = U_ZERO_ERROR;
        unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), out.data(), length, &s);
        if (U_FAILURE(s))
            return std::nullopt;
        return out;
    };
    auto na = normalized(a), nb = normalized(b);
    return na && nb && *na == *nb;
}

bool resolveInOperator(const Any& plainObject, const String& key)
{
    return resolveInOperator(plain::keys(plainObject), key);
}

bool resolveInOperator(const JZZYLSequence& object, const String& key)
{
    auto names = object.makeIterator();
    if (!names)
        return false;
    while (auto name = names->next())
        if (sameName(*name, key))
            return true;
    return false;
}

bool resolveInOperator(const ZYLKeyIterable& object, const String& key)
{
    auto names = object.keySequence().makeIterator();
    while (auto name = names->next())
        if (sameName(*name, key))
            return true;
    return false;
}

std::string JZZYLApiErrorInfo::currentKey()
{
    std::string name = dsp::currentThreadName();
    return name.empty() ? "main" : name;
}

std::optional<String> JZZYLApiErrorInfo::entry(const std::string& threadName)
{
    std::lock_guard guard { recordLock() };
    auto found = record().find(threadName);
    if (found == record().end())
        return std::nullopt;
    return found->second;
}

void JZZYLApiErrorInfo::setEntry(const std::string& threadName, String message)
{
    std::lock_guard guard { recordLock() };
    record()[threadName] = std::move(message);
}

void JZZYLApiErrorInfo::removeEntry(const std::string& threadName)
{
    std::lock_guard guard { recordLock() };
    record().erase(threadName);
}

std::map<std::string, String> JZZYLApiErrorInfo::snapshot()
{
    std::lock_guard guard { recordLock() };
    return record();
}

void recordApiError(String message)
{
    if (JZKivBridge::isBaseIpa())
        JZZYLApiErrorInfo::setEntry(JZZYLApiErrorInfo::currentKey(), std::move(message));
}

void clearDebugErrorInfo()
{
    if (JZKivBridge::isBaseIpa())
        JZZYLApiErrorInfo::removeEntry(JZZYLApiErrorInfo::currentKey());
}

std::optional<String> currentApiError()
{
    return JZZYLApiErrorInfo::entry(JZZYLApiErrorInfo::currentKey());
}

String KivResource::APP_RESOURCE_PATH()
{
    return readPrefix(&Prefixes::app);
}
void KivResource::setAPP_RESOURCE_PATH(String value)
{
    writePrefix(&Prefixes::app, std::move(value));
}
String KivResource::USER_DATA_PATH()
{
    return readPrefix(&Prefixes::user);
}
void KivResource::setUSER_DATA_PATH(String value)
{
    writePrefix(&Prefixes::user, std::move(value));
}
String KivResource::CACHE_PATH()
{
    return readPrefix(&Prefixes::cache);
}
void KivResource::setCACHE_PATH(String value)
{
    writePrefix(&Prefixes::cache, std::move(value));
}
String KivResource::SANDBOX_PATH()
{
    return readPrefix(&Prefixes::sandbox);
}
void KivResource::setSANDBOX_PATH(String value)
{
    writePrefix(&Prefixes::sandbox, std::move(value));
}

} // namespace zyl
