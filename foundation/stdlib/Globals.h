// The script's global values and functions (NaN, Infinity, isNaN, isFinite, parseInt, parseFloat,
// URI coding, Base64, the `in` operator), the API error record in which members that answer
// nothing on bad input leave their message for the console, and the script URI prefixes.
#pragma once

#include "foundation/core/ZYLIterator.h"
#include "foundation/stdlib/NumberFormatting.h"

#include <map>
#include <optional>
#include <ranges>

namespace zyl {

// One shared number each, made once.
const Number& NaN();
const Number& Infinity();

bool isNaN(const Number& n);
// isFinite and parseFloat are the number's own (NumberFormatting.h), shared by both names.
Number parseInt(const String& text);
Number parseInt(const String& text, const Number& radix);
Number parseInt(const String& text, Int radix);

// Percent-decodes the whole text once ("%2F" too); a text whose escapes are not UTF-8 comes back
// unchanged. Nothing (and the error recorded) for the empty text, which is no URI reference.
std::optional<String> decodeURI(const String& text);
std::optional<String> decodeURIComponent(const String& text);
// Percent-encodes the UTF-8 bytes of every character outside the allowed set (letters, digits,
// "-_.!~*'()", and for encodeURI also ";,/?:@&=+$#"). Nothing for a lone surrogate.
std::optional<String> encodeURI(const String& text);
std::optional<String> encodeURIComponent(const String& text);
// Strict Base64 (standard alphabet, padding, nothing else) to UTF-8 text; "" on failure.
String atob(const String& base64);
// The Base64 of the text's UTF-8 bytes; "" for a text with a lone surrogate.
String btoa(const String& text);

// Whether two names are the same text, canonically equivalent forms included.
bool sameName(const String& a, const String& b);
// The `in` operator over anything that walks its property names as texts from the start.
template <std::ranges::input_range Names>
bool resolveInOperator(const Names& propertyNames, const String& key)
{
    for (const auto& name : propertyNames)
        if (sameName(name, key))
            return true;
    return false;
}

// The `in` operator on a plain object: whether its own keys hold the name.
bool resolveInOperator(const Any& plainObject, const String& key);
// On a script object: its sequence of property names, from the start to the first equal one.
bool resolveInOperator(const JZZYLSequence& object, const String& key);
// On a key-iterable object: its key sequence, stepped until a name is equal or it ends.
bool resolveInOperator(const ZYLKeyIterable& object, const String& key);
template <class T>
requires(std::derived_from<T, JZZYLSequence> || std::derived_from<T, ZYLKeyIterable>) bool resolveInOperator(
    const rt::Ref<T>& object, const String& key)
{
    if constexpr (std::derived_from<T, JZZYLSequence>)
        return resolveInOperator(static_cast<const JZZYLSequence&>(*object), key);
    else
        return resolveInOperator(static_cast<const ZYLKeyIterable&>(*object), key);
}

// The API error record: the last failure text of a JSON parse or URI coding call per thread name
// ("main" for a thread without one). Shared by all threads under one lock.
class JZZYLApiErrorInfo final {
public:
    static std::optional<String> entry(const std::string& threadName);
    static void setEntry(const std::string& threadName, String message);
    static void removeEntry(const std::string& threadName);
    static std::map<std::string, String> snapshot();
    // The current thread's key.
    static std::string currentKey();
};

// Records `message` under the current thread's name, in the base package only.
void recordApiError(String message);
// Removes the current thread's entry, in the base package only.
void clearDebugErrorInfo();
// The current thread's entry, for the console wrapper and tests.
std::optional<String> currentApiError();

// The script URI prefixes of application, user-data, cache and sandbox files; a write holds for
// the whole process from then on.
class KivResource final {
public:
    static String APP_RESOURCE_PATH();
    static void setAPP_RESOURCE_PATH(String value);
    static String USER_DATA_PATH();
    static void setUSER_DATA_PATH(String value);
    static String CACHE_PATH();
    static void setCACHE_PATH(String value);
    static String SANDBOX_PATH();
    static void setSANDBOX_PATH(String value);
};

} // namespace zyl
