// The script's String members on the library's text (`zyl::String`, UTF-16). Each member counts in
// one unit, fixed per member:
//  - UTF-16 code units: `length`, `at`, `charAt`, `charCodeAt`, `codePointAt` (and every position a
//    regular expression reports, RegExp.h);
//  - characters, i.e. extended grapheme clusters: `includes`, `indexOf`, `lastIndexOf`,
//    `startsWith`, `endsWith`, `padStart`, `padEnd`, `slice`, `substring`, `split` with the empty
//    separator and `valueIterator` (foundation/core/ZYLKeyIterator.h);
//  - code points: `fromCharCode`, `fromCodePoint`.
// Searching is the platform's non-literal text search: canonically equivalent sequences match
// (a precomposed 'é' finds a decomposed one), only whole characters match, and an empty search
// text is never found. No member throws, logs or fails on an index.
//
// Members that take an index exist in an `Int` form and a number form (the number's integer value;
// a null number reads as absent where the position is optional); the answer has the same form.
// `replace` and `replaceAll` with a text compile it as an ICU regular expression (the platform's
// NSRegularExpression) and expand the template as that facility does. The forms that take a
// `ZYLRegExp` are in RegExp.h.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/stdlib/NumberOperators.h"
#include "platform/runtime/Selector.h"

#include <optional>
#include <string_view>
#include <vector>

class NSString;

namespace zyl {

// ---- UTF-16 units ----
Int length(const String& s);
// A negative index counts from the end; nothing outside the text; a surrogate half is U+FFFD.
std::optional<String> at(const String& s, Int index);
std::optional<String> at(const String& s, const Number& index);
// The empty text outside 0 ... length - 1.
String charAt(const String& s, Int index);
String charAt(const String& s, const Number& index);
// NaN outside the text.
Number charCodeAt(const String& s, Int index);
Number charCodeAt(const String& s, const Number& index);
// A pair's code point at its high half; nothing for a high half without its low half.
std::optional<Number> codePointAt(const String& s, Int index);
std::optional<Number> codePointAt(const String& s, const Number& index);

// ---- searching (characters) ----
bool includes(const String& s, const String& search);
bool includes(const String& s, const String& search, Int position);
bool includes(const String& s, const String& search, const Number& position);
Int indexOf(const String& s, const String& search);
Int indexOf(const String& s, const String& search, Int position);
Number indexOf(const String& s, const String& search, const Number& position);
Number lastIndexOf(const String& s, const String& search);
Int lastIndexOf(const String& s, const String& search, Int position);
Number lastIndexOf(const String& s, const String& search, const Number& position);
bool startsWith(const String& s, const String& search);
bool startsWith(const String& s, const String& search, Int position);
bool startsWith(const String& s, const String& search, const Number& position);
bool endsWith(const String& s, const String& search);
bool endsWith(const String& s, const String& search, Int endPosition);
bool endsWith(const String& s, const String& search, const Number& endPosition);

// ---- building ----
template <class... T> String concat(const String& s, const T&... texts)
{
    String out = s;
    (out.append(texts), ...);
    return out;
}
// The empty text for a count below 1 and for an answer of 2^30 units or more.
String repeat(const String& s, Int count);
String repeat(const String& s, const Number& count);
// Pads to `targetLength` characters with `pad` (a space when absent); the receiver unchanged when
// it is that long already or the pad is empty; the empty text for a target of 2^30 or more.
String padStart(const String& s, Int targetLength, const std::optional<String>& pad = std::nullopt);
String padStart(const String& s, const Number& targetLength, const std::optional<String>& pad = std::nullopt);
String padEnd(const String& s, Int targetLength, const std::optional<String>& pad = std::nullopt);
String padEnd(const String& s, const Number& targetLength, const std::optional<String>& pad = std::nullopt);
String fromCharCode(const std::vector<Number>& codes);
String fromCodePoint(const std::vector<Number>& points);
template <class... N> String fromCharCode(const N&... codes)
{
    return fromCharCode(std::vector<Number> { codes... });
}
template <class... N> String fromCodePoint(const N&... points)
{
    return fromCodePoint(std::vector<Number> { points... });
}

// ---- cutting (characters) ----
String slice(const String& s);
String slice(const String& s, std::optional<Int> start, std::optional<Int> end = std::nullopt);
String slice(const String& s, const Number& start, const Number& end = nullptr);
String substring(const String& s, Int start);
String substring(const String& s, Int start, Int end);
String substring(const String& s, const Number& start);
String substring(const String& s, const Number& start, const Number& end);
std::vector<String> split(const String& s, const String& separator);
std::vector<String> split(const String& s, const String& separator, Int limit);
std::vector<String> split(const String& s, const String& separator, const Number& limit);
// White space and line ends (general category Z, U+0009 to U+000D, U+0085) from both ends.
String trim(const String& s);
// Whole characters whose first scalar has the White_Space property.
String trimStart(const String& s);
String trimEnd(const String& s);

// ---- case (root full case mapping: 'ß' upper-cased is "SS") ----
String toLowerCase(const String& s);
String toUpperCase(const String& s);

// ---- replacement with a text pattern (ICU syntax; the receiver unchanged when it does not
// compile or a match runs past the time or stack limit) ----
String replace(const String& s, const String& pattern, const String& replacementTemplate);
String replaceAll(const String& s, const String& pattern, const String& replacementTemplate);
// The time limit of one text-pattern match, in ICU's steps (about a millisecond each; 3000 by
// default), process-wide.
void setTextPatternTimeLimit(int32_t steps);

// Console descriptors: {"type": "string", "value": text}; a platform text {"type": "NSString",
// "subType": "string", "value": text}; a selector {"type": "Selector", "subType": "string",
// "value": its name}. For-of over a text is foundation/core's `valueIterator(const String&)`.
Any tologJSON(const String& s);
Any tologJSON(const NSString& s);
Any tologJSON(rt::SEL selector);

inline String valueOf(const String& s)
{
    return s;
}
inline String toString(const String& s)
{
    return s;
}

// ---- character positions, shared with the regular expressions and the codecs ----
namespace text {

// True when every UTF-16 unit of the text is a character of its own (no surrogates, marks,
// joiners, Hangul jamo or CR LF pairs): then character positions are unit positions.
bool eachUnitIsCharacter(std::u16string_view s);
// How many units from the start are such characters.
size_t simplePrefix(std::u16string_view s);

// The starts of the characters of one text.
class Characters final {
public:
    explicit Characters(std::u16string_view s);
    size_t count() const { return m_trivial ? m_size : m_starts.size() - 1; }
    // Every unit is a character.
    bool trivial() const { return m_trivial; }
    // The unit offset where character `index` starts (the text's length for `count()`).
    size_t offset(size_t index) const { return m_trivial ? index : m_starts[index]; }
    // The character that starts at unit `offset`, or nothing when no character starts there
    // (the text's end answers `count()`).
    std::optional<size_t> characterAt(size_t offset) const;

private:
    bool m_trivial { true };
    size_t m_size { 0 };
    std::vector<uint32_t> m_starts;
};

// The next code point boundary after `index` (a surrogate pair is stepped over whole).
size_t nextCodePoint(std::u16string_view s, size_t index);

} // namespace text
} // namespace zyl
