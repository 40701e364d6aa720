// UTF-8 and UTF-16 conversions at the boundary between script-visible text and the OS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace unicode {

// Strict: nullopt for malformed UTF-8 (overlong forms, surrogates, truncated sequences).
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
// Lossy: each malformed sequence becomes U+FFFD.
std::u16string utf8ToUtf16Lossy(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
// Strict: replaces `out` with the UTF-8 of a well-formed text (reusing its capacity); false for a
// lone surrogate, with `out` then holding only part of the text.
bool utf16ToUtf8Strict(std::u16string_view utf16, std::string& out);
// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

inline bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace unicode
