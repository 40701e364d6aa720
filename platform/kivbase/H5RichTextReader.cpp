#include "platform/kivbase/H5RichTextReader.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/H5WebviewStyle.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kRichTextMaxDepth = 64;
constexpr double kRichTextMaxFontSize = 512;

struct RichTextState {
    bool bold { false };
    bool italic { false };
    bool underline { false };
    bool strike { false };
    double size { 15 };
    std::string family;
    rt::Ref<UIColor> color;
    rt::Ref<UIColor> background;
};

std::string richLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view richTrim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A CSS length in points ("12", "12px", "12pt"); nothing when unreadable or out of range.
std::optional<double> richLength(std::string_view text)
{
    text = richTrim(text);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return std::min(value, kRichTextMaxFontSize);
}

rt::Ref<UIColor> richColor(std::string_view text)
{
    auto css = NSString::string(richTrim(text));
    return colorWithCSS(css.get());
}

// Attributes of one tag: name → value (names lower-cased; values without quotes, entities kept).
std::vector<std::pair<std::string, std::string>> richAttributes(std::string_view body)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < body.size()) {
        while (i < body.size() && (std::isspace(static_cast<unsigned char>(body[i])) || body[i] == '/'))
            ++i;
        size_t start = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])))
            ++i;
        std::string name = richLower(body.substr(start, i - start));
        while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
            ++i;
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
                ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char quote = body[i++];
                size_t close = body.find(quote, i);
                if (close == std::string_view::npos)
                    close = body.size();
                value = body.substr(i, close - i);
                i = close + 1;
            } else {
                size_t valueStart = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])))
                    ++i;
                value = body.substr(valueStart, i - valueStart);
            }
        }
        if (!name.empty())
            out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

void applyRichStyle(RichTextState& state, std::string_view css)
{
    size_t i = 0;
    while (i < css.size()) {
        size_t end = css.find(';', i);
        if (end == std::string_view::npos)
            end = css.size();
        std::string_view declaration = css.substr(i, end - i);
        i = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string property = richLower(richTrim(declaration.substr(0, colon)));
        std::string value = richLower(richTrim(declaration.substr(colon + 1)));
        if (property == "color") {
            if (auto color = richColor(value))
                state.color = color;
        } else if (property == "background-color" || property == "background") {
            if (auto color = richColor(value))
                state.background = color;
        } else if (property == "font-size") {
            if (auto size = richLength(value))
                state.size = *size;
        } else if (property == "font-weight") {
            state.bold = value == "bold" || value == "bolder" || (value.size() == 3 && value >= "600");
        } else if (property == "font-style") {
            state.italic = value == "italic" || value == "oblique";
        } else if (property == "text-decoration") {
            state.underline = value.find("underline") != std::string::npos;
            state.strike = value.find("line-through") != std::string::npos;
        } else if (property == "font-family") {
            state.family = std::string(richTrim(declaration.substr(colon + 1)));
        }
    }
}

// The old font sizes 1-7 in points.
double richFontSize(std::string_view value)
{
    static constexpr double kSizes[] = { 10, 13, 16, 18, 24, 32, 48 };
    value = richTrim(value);
    if (value.size() == 1 && value[0] >= '1' && value[0] <= '7')
        return kSizes[value[0] - '1'];
    return richLength(value).value_or(0);
}

void appendEntity(std::string& out, std::string_view entity)
{
    static const std::pair<std::string_view, std::string_view> kNamed[] = { { "lt", "<" }, { "gt", ">" },
        { "amp", "&" }, { "quot", "\"" }, { "apos", "'" }, { "nbsp", "\xC2\xA0" } };
    for (auto& [name, text] : kNamed) {
        if (entity == name) {
            out += text;
            return;
        }
    }
    if (entity.size() > 1 && entity[0] == '#') {
        unsigned long code = 0;
        bool hex = entity[1] == 'x' || entity[1] == 'X';
        std::string_view digits = entity.substr(hex ? 2 : 1);
        auto [end, error]
            = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (error == std::errc() && end == digits.data() + digits.size() && code > 0 && code <= 0x10FFFF
            && !(code >= 0xD800 && code <= 0xDFFF)) {
            char32_t c = static_cast<char32_t>(code);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            return;
        }
    }
    out += '&';
    out += entity;
    out += ';';
}

class RichTextBuilder final {
public:
    explicit RichTextBuilder(rt::Ref<NSParagraphStyle> paragraph)
        : m_paragraph(std::move(paragraph))
    {
    }
    void append(const std::string& text, const RichTextState& state)
    {
        if (text.empty())
            return;
        auto attributes = rt::make<NSMutableDictionary>();
        rt::Ref<UIFont> font;
        if (!state.family.empty())
            font = UIFont::fontWithName(state.family, state.size);
        if (!font) {
            font = state.bold  ? UIFont::boldSystemFontOfSize(state.size)
                : state.italic ? UIFont::italicSystemFontOfSize(state.size)
                               : UIFont::systemFontOfSize(state.size);
        }
        attributes->setObject(font, NSFontAttributeName);
        if (state.color)
            attributes->setObject(state.color, NSForegroundColorAttributeName);
        if (state.background)
            attributes->setObject(state.background, NSBackgroundColorAttributeName);
        if (state.underline)
            attributes->setObject(NSNumber::numberWithInt(1), NSUnderlineStyleAttributeName);
        if (state.strike)
            attributes->setObject(NSNumber::numberWithInt(1), NSStrikethroughStyleAttributeName);
        if (m_paragraph)
            attributes->setObject(m_paragraph, NSParagraphStyleAttributeName);
        m_out->appendAttributedString(NSAttributedString::attributedString(text, attributes));
        m_endsLine = text.back() == '\n';
        m_empty = false;
    }
    rt::Ref<NSMutableAttributedString> result() const { return m_out; }
    // Whether what was appended so far is nothing or ends with a line break, known without
    // copying the text out (a block asks at every start).
    bool atLineStart() const { return m_empty || m_endsLine; }

private:
    bool m_empty { true };
    bool m_endsLine { false };
    rt::Ref<NSParagraphStyle> m_paragraph;
    rt::Ref<NSMutableAttributedString> m_out { rt::make<NSMutableAttributedString>() };
};

} // namespace

rt::Ref<NSAttributedString> H5RichTextReader::attributedString(
    const NSString* html, const NSDictionary* style)
{
    RichTextState base;
    base.color = UIColor::whiteColor();
    rt::Ref<NSMutableParagraphStyle> paragraph;
    if (style) {
        if (auto color = rt::dynamicCast<NSString>(style->objectForKey("color")))
            if (auto parsed = colorWithCSS(color.get()))
                base.color = parsed;
        for (auto* key : { "fontSize", "size" }) {
            if (auto number = rt::dynamicCast<NSNumber>(style->objectForKey(key))) {
                double size = number->doubleValue();
                if (std::isfinite(size) && size > 0)
                    base.size = std::min(size, kRichTextMaxFontSize);
            } else if (auto text = rt::dynamicCast<NSString>(style->objectForKey(key))) {
                if (auto size = richLength(text->utf8()))
                    base.size = *size;
            }
        }
        if (auto family = rt::dynamicCast<NSString>(style->objectForKey("family")))
            base.family = family->utf8();
        if (auto align = rt::dynamicCast<NSString>(style->objectForKey("align"))) {
            std::string word = richLower(align->utf8());
            long alignment = word == "center" ? NSTextAlignmentCenter
                : word == "right"             ? NSTextAlignmentRight
                                              : NSTextAlignmentLeft;
            paragraph = rt::make<NSMutableParagraphStyle>();
            paragraph->setAlignment(alignment);
        }
    }
    RichTextBuilder builder(paragraph);
    if (!html)
        return builder.result();
    std::string text = html->utf8();
    std::vector<std::pair<std::string, RichTextState>> open;
    RichTextState state = base;
    std::string pending;
    auto flush = [&] {
        builder.append(pending, state);
        pending.clear();
    };
    // A block starts on a line of its own: one break, none at the very start.
    auto newline = [&] {
        if (!pending.empty()) {
            if (pending.back() != '\n')
                pending += '\n';
            return;
        }
        if (!builder.atLineStart())
            pending += '\n';
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '&') {
            size_t semi = text.find(';', i);
            if (semi != std::string::npos && semi - i <= 10) {
                appendEntity(pending, std::string_view(text).substr(i + 1, semi - i - 1));
                i = semi + 1;
                continue;
            }
            pending += c;
            ++i;
            continue;
        }
        if (c != '<') {
            pending += c;
            ++i;
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string::npos) {
            pending += text.substr(i);
            break;
        }
        std::string_view tag = std::string_view(text).substr(i + 1, close - i - 1);
        i = close + 1;
        if (tag.starts_with("!"))
            continue;
        bool closing = tag.starts_with("/");
        if (closing)
            tag.remove_prefix(1);
        size_t nameEnd = 0;
        while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd])))
            ++nameEnd;
        std::string name = richLower(tag.substr(0, nameEnd));
        if (name.empty())
            continue;
        if (name == "br") {
            pending += '\n';
            continue;
        }
        if (closing) {
            auto found
                = std::find_if(open.rbegin(), open.rend(), [&](auto& entry) { return entry.first == name; });
            if (found == open.rend())
                continue;
            flush();
            state = found->second;
            open.erase(std::next(found).base(), open.end());
            if (name == "p" || name == "div")
                newline();
            continue;
        }
        bool selfClosing = tag.ends_with("/");
        if (selfClosing || open.size() >= kRichTextMaxDepth)
            continue;
        flush();
        if (name == "p" || name == "div")
            newline();
        open.emplace_back(name, state);
        auto attributes = richAttributes(tag.substr(nameEnd));
        if (name == "b" || name == "strong") {
            state.bold = true;
        } else if (name == "i" || name == "em") {
            state.italic = true;
        } else if (name == "u") {
            state.underline = true;
        } else if (name == "s" || name == "del" || name == "strike") {
            state.strike = true;
        } else if (name == "a") {
            state.underline = true;
            state.color = UIColor::colorWithRed(0, 0.48, 1, 1);
        } else if (name == "font") {
            for (auto& [key, value] : attributes) {
                if (key == "color") {
                    if (auto color = richColor(value))
                        state.color = color;
                } else if (key == "size") {
                    if (double size = richFontSize(value); size > 0)
                        state.size = size;
                } else if (key == "face") {
                    state.family = value;
                }
            }
        }
        for (auto& [key, value] : attributes) {
            if (key == "style")
                applyRichStyle(state, value);
        }
    }
    flush();
    return builder.result();
}
