#include "platform/kivbase/JZStringHelpers.h"

#include "platform/base/ASCII.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSURL.h"

#include <openssl/evp.h>

namespace {

using ascii::isHexDigit;

// Characters a URL holds as they are: unreserved, reserved (RFC 3986 section 2).
bool isURLCharacter(unsigned char c)
{
    if (ascii::isAlnum(static_cast<char>(c)))
        return true;
    static constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=";
    return kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

using ascii::startsWithIgnoringCase;

} // namespace

std::string JZStringHelpers::jz_URLEncode(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool escapeStart
            = c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
        if (isURLCharacter(c) || escapeStart) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

std::string JZStringHelpers::URLEncodedStringEx(std::string_view text)
{
    return url::percentEncode(text, {});
}

bool JZStringHelpers::isWebUrlString(std::string_view text)
{
    std::string_view rest;
    if (startsWithIgnoringCase(text, "http://"))
        rest = text.substr(7);
    else if (startsWithIgnoringCase(text, "https://"))
        rest = text.substr(8);
    else
        return false;
    return !rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#';
}

rt::Id JZStringHelpers::jz_JSONValue(std::string_view text)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingOptions::FragmentsAllowed);
    return parsed.ok() ? parsed.value() : nullptr;
}

std::optional<std::string> JZStringHelpers::jz_JSONFragment(const rt::Object* value)
{
    if (!value)
        return std::nullopt;
    auto written = NSJSONSerialization::dataWithJSONObject(value, NSJSONWritingOptions::FragmentsAllowed);
    if (!written.ok())
        return std::nullopt;
    return std::move(written).value();
}

std::string JZStringHelpers::convertToMD5(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return "";
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 15];
    }
    return hex;
}

RT_IMPLEMENT(JZStringHelpers)
{
    rt::Class* text = NSString::staticClass();
    // Category methods of texts and objects, so callers reach them by name.
    rt::addFunction<&JZStringHelpers::jz_URLEncode>(text, "jz_URLEncode");
    rt::addFunction<&JZStringHelpers::URLEncodedStringEx>(text, "URLEncodedStringEx");
    rt::addFunction<&JZStringHelpers::isWebUrlString>(text, "isWebUrlString");
    rt::addFunction<&JZStringHelpers::convertToMD5>(text, "convertToMD5");
    rt::addFunction<&JZStringHelpers::jz_JSONValue>(text, "jz_JSONValue");
    rt::addFunction<&JZStringHelpers::jz_JSONFragment>(rt::Object::staticClass(), "jz_JSONFragment");
}
