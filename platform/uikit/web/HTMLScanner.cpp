#include "platform/uikit/web/HTMLScanner.h"

#include "platform/base/ASCII.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace webpage {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

using ascii::isAlpha;
using ascii::lowered;

void appendUTF8(std::string& out, uint32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr std::array<std::pair<std::string_view, uint32_t>, 22> kNamedEntities { {
    { "amp", '&' },
    { "lt", '<' },
    { "gt", '>' },
    { "quot", '"' },
    { "apos", '\'' },
    { "nbsp", 0xA0 },
    { "copy", 0xA9 },
    { "reg", 0xAE },
    { "trade", 0x2122 },
    { "hellip", 0x2026 },
    { "mdash", 0x2014 },
    { "ndash", 0x2013 },
    { "lsquo", 0x2018 },
    { "rsquo", 0x2019 },
    { "ldquo", 0x201C },
    { "rdquo", 0x201D },
    { "laquo", 0xAB },
    { "raquo", 0xBB },
    { "middot", 0xB7 },
    { "times", 0xD7 },
    { "euro", 0x20AC },
    { "bull", 0x2022 },
} };

// The reference starting at text[0] == '&': the code point and its length, or nothing.
std::optional<std::pair<uint32_t, size_t>> readReference(std::string_view text)
{
    size_t semicolon = text.find(';');
    // Longer than any reference we know: not one.
    if (semicolon == std::string_view::npos || semicolon < 2 || semicolon > 12)
        return std::nullopt;
    std::string_view body = text.substr(1, semicolon - 1);
    if (body[0] == '#') {
        bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return std::nullopt;
        uint32_t cp = 0;
        for (char c : digits) {
            int digit = ascii::hexValue(c);
            if (digit < 0 || (!hex && digit > 9))
                return std::nullopt;
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            if (cp > 0x10FFFF)
                cp = 0x110000; // stays out of range without overflowing
        }
        return std::pair { cp, semicolon + 1 };
    }
    for (const auto& [name, cp] : kNamedEntities) {
        if (body == name)
            return std::pair { cp, semicolon + 1 };
    }
    return std::nullopt;
}

// Counts lines as the scan moves forward, so each position is counted once.
class LineCounter final {
public:
    explicit LineCounter(std::string_view text)
        : m_text { text }
    {
    }
    int lineAt(size_t pos)
    {
        pos = std::min(pos, m_text.size());
        if (pos > m_pos) {
            m_line += static_cast<int>(std::count(m_text.begin() + m_pos, m_text.begin() + pos, '\n'));
            m_pos = pos;
        }
        return m_line;
    }

private:
    std::string_view m_text;
    size_t m_pos { 0 };
    int m_line { 1 };
};

} // namespace

size_t findClosingTag(std::string_view html, size_t from, std::string_view name)
{
    std::string opener = "</" + std::string(name);
    for (size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        if (!ascii::startsWithIgnoringCase(html.substr(at), opener))
            continue;
        size_t after = at + opener.size();
        if (after == html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>')
            return at;
    }
    return std::string_view::npos;
}

size_t skipPastTagEnd(std::string_view html, size_t from)
{
    size_t gt = html.find('>', from);
    return gt == std::string_view::npos ? html.size() : gt + 1;
}

std::optional<std::string> Tag::attribute(std::string_view wanted) const
{
    for (const auto& [key, value] : attributes) {
        if (key == wanted)
            return value;
    }
    return std::nullopt;
}

Tag readStartTag(std::string_view html, size_t at)
{
    Tag tag;
    size_t pos = at;
    while (pos < html.size() && !isSpace(html[pos]) && html[pos] != '/' && html[pos] != '>')
        ++pos;
    tag.name = lowered(html.substr(at, pos - at));
    while (pos < html.size()) {
        while (pos < html.size() && (isSpace(html[pos]) || html[pos] == '/'))
            ++pos;
        if (pos >= html.size() || html[pos] == '>')
            break;
        size_t nameStart = pos++;
        while (pos < html.size() && !isSpace(html[pos]) && html[pos] != '/' && html[pos] != '>'
            && html[pos] != '=')
            ++pos;
        std::string name = lowered(html.substr(nameStart, pos - nameStart));
        while (pos < html.size() && isSpace(html[pos]))
            ++pos;
        std::string value;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            while (pos < html.size() && isSpace(html[pos]))
                ++pos;
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                char quote = html[pos++];
                size_t close = html.find(quote, pos);
                if (close == std::string_view::npos)
                    close = html.size();
                value = decodeEntities(html.substr(pos, close - pos));
                pos = close < html.size() ? close + 1 : close;
            } else {
                size_t valueStart = pos;
                while (pos < html.size() && !isSpace(html[pos]) && html[pos] != '>')
                    ++pos;
                value = decodeEntities(html.substr(valueStart, pos - valueStart));
            }
        }
        // The first of two attributes with one name wins, as in browsers.
        if (!tag.attribute(name))
            tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    tag.end = pos < html.size() ? pos + 1 : html.size();
    return tag;
}

bool isRawTextElement(std::string_view name)
{
    static constexpr std::array<std::string_view, 8> kRaw { "style", "textarea", "noscript", "template",
        "xmp", "iframe", "noembed", "noframes" };
    return std::ranges::find(kRaw, name) != kRaw.end();
}

std::string decodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (auto reference = readReference(text.substr(i))) {
                appendUTF8(out, reference->first);
                i += reference->second;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string collapseWhitespace(std::string_view text)
{
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

bool isJavaScriptType(const std::optional<std::string>& type)
{
    if (!type)
        return true;
    std::string_view view = *type;
    while (!view.empty() && isSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && isSpace(view.back()))
        view.remove_suffix(1);
    if (view.empty())
        return true;
    static constexpr std::array<std::string_view, 16> kTypes { "application/ecmascript",
        "application/javascript", "application/x-ecmascript", "application/x-javascript", "text/ecmascript",
        "text/javascript", "text/javascript1.0", "text/javascript1.1", "text/javascript1.2",
        "text/javascript1.3", "text/javascript1.4", "text/javascript1.5", "text/jscript", "text/livescript",
        "text/x-ecmascript", "text/x-javascript" };
    return std::ranges::find(kTypes, lowered(view)) != kTypes.end();
}

HTMLScan scanHTML(std::string_view html)
{
    HTMLScan scan;
    LineCounter lines(html);
    size_t pos = 0;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= html.size())
            break;
        char next = html[lt + 1];
        if (html.substr(lt, 4) == "<!--") {
            size_t end = html.find("-->", lt + 4);
            pos = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (next == '!' || next == '?' || next == '/') {
            pos = skipPastTagEnd(html, lt + 2);
            continue;
        }
        if (!isAlpha(next)) {
            pos = lt + 1;
            continue;
        }
        Tag tag = readStartTag(html, lt + 1);
        pos = tag.end;
        if (tag.name != "script" && tag.name != "title" && !isRawTextElement(tag.name))
            continue;
        size_t close = findClosingTag(html, pos, tag.name);
        size_t contentEnd = close == std::string_view::npos ? html.size() : close;
        std::string_view content = html.substr(pos, contentEnd - pos);
        if (tag.name == "script") {
            ScriptElement element;
            element.src = tag.attribute("src");
            element.type = tag.attribute("type");
            element.text = std::string(content);
            element.line = lines.lineAt(pos);
            scan.scripts.push_back(std::move(element));
        } else if (tag.name == "title" && !scan.title) {
            scan.title = decodeEntities(content);
        }
        pos = close == std::string_view::npos ? html.size() : skipPastTagEnd(html, close + 2);
    }
    return scan;
}

} // namespace webpage
