// Locale-free ASCII character tests and case folding for protocol text (URLs, JSON, HTML, MIME
// names): bytes outside ASCII are never letters or digits and keep their case.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr bool isHexDigit(char c)
{
    return hexValue(c) >= 0;
}

constexpr char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = toLower(c);
    return out;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i]))
            return false;
    }
    return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Appends ASCII characters (digits, a number's notation) to narrow or UTF-16 text. A UTF-16
// string's append of a char range first copies the range into a temporary string of its own, an
// allocation once it passes the few characters kept inline: a writer of many numbers paid one each.
template <class Text> void append(Text& out, std::string_view characters)
{
    size_t at = out.size();
    out.resize(at + characters.size());
    for (size_t i = 0; i < characters.size(); ++i)
        out[at + i] = static_cast<typename Text::value_type>(characters[i]);
}

} // namespace ascii
