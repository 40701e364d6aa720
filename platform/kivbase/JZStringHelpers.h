// The engine's text helpers, also answered by texts (and, for jz_JSONFragment, by any object)
// under the same selectors.
//
// jz_URLEncode makes a text usable as a URL: every byte a URL cannot hold (space, quotes, angle
// brackets, non-ASCII, control characters, a "%" that starts no escape) is percent-escaped, while
// reserved characters and existing escapes stay, so an already valid URL comes back unchanged and
// nothing is escaped twice. URLEncodedStringEx escapes everything but the unreserved characters,
// for a value inside a query or a path segment.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <string_view>

class JZStringHelpers final : public rt::Object {
    RT_CLASS(JZStringHelpers, rt::Object)
public:
    // `text` with the bytes a URL cannot hold percent-escaped (idempotent).
    static std::string jz_URLEncode(std::string_view text);
    // `text` with every byte outside A-Z a-z 0-9 "-._~" percent-escaped.
    static std::string URLEncodedStringEx(std::string_view text);
    // Whether `text` is an "http://" or "https://" URL (scheme in any case) with a host.
    static bool isWebUrlString(std::string_view text);
    // The JSON value of `text` (fragments allowed), nothing when it is no JSON.
    static rt::Id jz_JSONValue(std::string_view text);
    // The JSON text of `value` (fragments allowed), nothing for a value JSON cannot hold.
    static std::optional<std::string> jz_JSONFragment(const rt::Object* value);
    // The MD5 digest of `text`'s UTF-8 bytes as 32 lower-case hexadecimal digits.
    static std::string convertToMD5(std::string_view text);
};
