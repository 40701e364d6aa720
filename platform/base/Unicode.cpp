#include "platform/base/Unicode.h"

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
// Copies the run of ASCII bytes at `i` (most of most texts) without decoding them one by one;
// advances `i` past it.
void appendAsciiRun(std::u16string& out, std::string_view s, size_t& i)
{
    size_t end = i;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80)
        ++end;
    size_t at = out.size();
    out.resize(at + (end - i));
    for (char16_t* unit = out.data() + at; i < end; ++i)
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

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A run of ASCII (most of most texts: scripts, JSON, names) is narrowed without encoding
        // unit by unit.
        size_t end = i;
        while (end < s.size() && s[end] < 0x80)
            ++end;
        if (end > i) {
            size_t at = out.size();
            out.resize(at + (end - i));
            for (char* byte = out.data() + at; i < end; ++i)
                *byte++ = static_cast<char>(s[i]);
            if (i == s.size())
                break;
        }
        char16_t c = s[i];
        if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

bool utf16ToUtf8Strict(std::u16string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size() + text.size() / 4);
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        // Runs of ASCII, most of most texts, are narrowed in one step rather than a character at
        // a time, each with its own check of the room left.
        const char16_t* run = p;
        while (p < end && *p < 0x80)
            ++p;
        if (p != run) {
            size_t at = out.size();
            out.resize(at + static_cast<size_t>(p - run));
            char* to = out.data() + at;
            for (const char16_t* from = run; from < p; ++from)
                *to++ = static_cast<char>(*from);
            continue;
        }
        char16_t c = *p;
        char32_t cp = c;
        if (isHighSurrogate(c)) {
            if (p + 1 >= end || !isLowSurrogate(p[1]))
                return false;
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (isLowSurrogate(c)) {
            return false;
        }
        appendUtf8(out, cp);
        ++p;
    }
    return true;
}

} // namespace unicode
