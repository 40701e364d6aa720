#include "platform/base/Unicode.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace unicode {

namespace {
// Decodes one code point at `i`; advances `i`. nullopt for a malformed sequence (then `i` moves past
// the bytes that belong to it, so the caller can substitute one replacement).
std::optional<char32_t> decodeOne(std::string_view s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t length;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        length = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    size_t j = 1;
    for (; j < length; ++j) {
        if (i + j >= s.size())
            break;
        unsigned char next = static_cast<unsigned char>(s[i + j]);
        if ((next & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (j < length) {
        i += j;
        return std::nullopt;
    }
    i += length;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return cp;
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}
// Copies the run of ASCII bytes at `i` (most of most texts) without decoding them one by one, sixteen
// bytes a step where the processor allows; advances `i` past it.
void appendAsciiRun(std::u16string& out, std::string_view s, size_t& i)
{
    size_t end = i;
    bool found = false;
#if defined(__SSE2__)
    while (s.size() - end >= 16) {
        int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + end)));
        if (high) {
            end += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
            found = true;
            break;
        }
        end += 16;
    }
#endif
    while (!found && end < s.size() && static_cast<unsigned char>(s[end]) < 0x80)
        ++end;
    size_t at = out.size();
    out.resize(at + (end - i));
    char16_t* unit = out.data() + at;
#if defined(__SSE2__)
    for (; end - i >= 16; i += 16, unit += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(unit), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(unit + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
    }
#endif
    for (; i < end; ++i)
        *unit++ = static_cast<char16_t>(s[i]);
}
} // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        appendAsciiRun(out, utf8, i);
        if (i == utf8.size())
            break;
        auto cp = decodeOne(utf8, i);
        if (!cp)
            return std::nullopt;
        appendUtf16(out, *cp);
    }
    return out;
}

std::u16string utf8ToUtf16Lossy(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        appendAsciiRun(out, utf8, i);
        if (i < utf8.size())
            appendUtf16(out, decodeOne(utf8, i).value_or(0xFFFD));
    }
    return out;
}

namespace {
// Writes one code point as UTF-8 at `to`; answers the end of what it wrote (four bytes at most).
char* writeUtf8(char* to, char32_t cp)
{
    if (cp < 0x80) {
        *to++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *to++ = static_cast<char>(0xC0 | (cp >> 6));
        *to++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *to++ = static_cast<char>(0xE0 | (cp >> 12));
        *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *to++ = static_cast<char>(0xF0 | (cp >> 18));
        *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return to;
}
} // namespace

void appendUtf8(std::string& out, char32_t cp)
{
    char bytes[4];
    out.append(bytes, writeUtf8(bytes, cp));
}

namespace {
// Narrows a UTF-16 text into `out` through a pointer into room made ahead: one byte a unit covers
// an ASCII text whole, and only another character grows the room, by what it needs beyond its own
// unit. Runs of ASCII (most of most texts: scripts, JSON, names) go eight units a step. A lone
// surrogate fails when `strict`, else becomes U+FFFD.
bool narrow(std::u16string_view text, std::string& out, bool strict)
{
    out.clear();
    out.resize(text.size());
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    char* to = out.data();
    // Invariant: the room left holds at least one byte for every unit left.
    while (p < end) {
#if defined(__SSE2__)
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        while (end - p >= 8) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
            p += 8;
            to += 8;
        }
#endif
        while (p < end && *p < 0x80)
            *to++ = static_cast<char>(*p++);
        if (p == end)
            break;
        char32_t cp = *p;
        size_t units = 1;
        if (isHighSurrogate(*p) && end - p >= 2 && isLowSurrogate(p[1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            units = 2;
        } else if (isHighSurrogate(*p) || isLowSurrogate(*p)) {
            if (strict) {
                out.resize(static_cast<size_t>(to - out.data()));
                return false;
            }
            cp = 0xFFFD;
        }
        // Four bytes at most for this character, and one for every unit after it.
        size_t at = static_cast<size_t>(to - out.data());
        size_t needed = at + 4 + static_cast<size_t>(end - p - units);
        if (needed > out.size()) {
            out.resize(std::max(needed, out.size() + out.size() / 2));
            to = out.data() + at;
        }
        to = writeUtf8(to, cp);
        p += units;
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return true;
}
} // namespace

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    narrow(s, out, false);
    return out;
}

bool utf16ToUtf8Strict(std::u16string_view text, std::string& out)
{
    return narrow(text, out, true);
}

} // namespace unicode
