#include "platform/uikit/web/WebDocumentPicture.h"

#include "platform/base/ASCII.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CSSColor.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/uikit/web/HTMLScanner.h"

#include <algorithm>
#include <array>

namespace webpage {

namespace {

bool isHTMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trimmedText(std::string_view text)
{
    while (!text.empty() && isHTMLSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isHTMLSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isBlockElement(std::string_view name)
{
    static constexpr std::string_view kBlocks[] { "address", "article", "aside", "blockquote", "body", "br",
        "caption", "center", "dd", "details", "dialog", "div", "dl", "dt", "fieldset", "figcaption", "figure",
        "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "html", "legend", "li", "main",
        "nav", "ol", "p", "pre", "section", "summary", "table", "tr", "ul" };
    return std::ranges::find(kBlocks, name) != std::end(kBlocks);
}

bool isVoidElement(std::string_view name)
{
    static constexpr std::string_view kVoid[] { "area", "base", "br", "col", "embed", "hr", "img", "input",
        "link", "meta", "param", "source", "track", "wbr" };
    return std::ranges::find(kVoid, name) != std::end(kVoid);
}

// Elements whose content never shows.
bool isUnseenElement(std::string_view name)
{
    return name == "script" || name == "title" || name == "head" || name == "select" || name == "svg"
        || (isRawTextElement(name) && name != "textarea" && name != "xmp");
}

int headingLevel(std::string_view name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' ? name[1] - '0' : 0;
}

bool hiddenByAttributes(const Tag& tag)
{
    if (tag.attribute("hidden"))
        return true;
    auto style = tag.attribute("style");
    if (!style)
        return false;
    std::string squeezed;
    for (char c : ascii::lowered(*style)) {
        if (!isHTMLSpace(c))
            squeezed += c;
    }
    return squeezed.find("display:none") != std::string::npos;
}

// Past the end tag that closes an element named `name` opened just before `from`, counting nested
// elements of the same name; the end of the text when it is never closed.
size_t skipElement(std::string_view html, size_t from, const std::string& name)
{
    int depth = 1;
    size_t pos = from;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= html.size())
            return html.size();
        if (html.substr(lt, 4) == "<!--") {
            size_t end = html.find("-->", lt + 4);
            pos = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        bool closing = html[lt + 1] == '/';
        if (!closing && !ascii::isAlpha(html[lt + 1])) {
            pos = lt + 1;
            continue;
        }
        Tag tag = readStartTag(html, lt + (closing ? 2 : 1));
        pos = tag.end;
        if (tag.name != name)
            continue;
        depth += closing ? -1 : 1;
        if (depth == 0)
            return pos;
    }
    return html.size();
}

class BlockCollector final {
public:
    explicit BlockCollector(std::vector<PaintedBlock>& blocks)
        : m_blocks { blocks }
    {
    }

    void text(std::string_view raw)
    {
        for (char c : decodeEntities(raw)) {
            if (isHTMLSpace(c)) {
                m_pendingSpace = !m_current.empty();
                continue;
            }
            if (m_pendingSpace)
                m_current += ' ';
            m_pendingSpace = false;
            m_current += c;
        }
    }
    void breakBlock(int nextHeading)
    {
        if (!m_current.empty())
            m_blocks.push_back({ std::move(m_current), m_heading });
        m_current.clear();
        m_pendingSpace = false;
        m_heading = nextHeading;
    }
    int heading() const { return m_heading; }

private:
    std::vector<PaintedBlock>& m_blocks;
    std::string m_current;
    bool m_pendingSpace { false };
    int m_heading { 0 };
};

// One declaration's colour: the value itself, else its first part that is a colour (the
// `background` shorthand lists several).
std::optional<CGColor> colourIn(std::string_view value)
{
    if (size_t bang = value.find('!'); bang != std::string_view::npos)
        value = value.substr(0, bang);
    if (auto whole = cg::colorFromCSS(value))
        return whole;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i <= value.size(); ++i) {
        char c = i < value.size() ? value[i] : ' ';
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = std::max(0, depth - 1);
        if (depth == 0 && isHTMLSpace(c)) {
            if (i > start) {
                if (auto part = cg::colorFromCSS(value.substr(start, i - start)))
                    return part;
            }
            start = i + 1;
        }
    }
    return std::nullopt;
}

struct ElementColours final {
    std::optional<CGColor> background;
    std::optional<CGColor> text;
};

void applyDeclarations(std::string_view declarations, ElementColours& colours)
{
    size_t start = 0;
    while (start < declarations.size()) {
        size_t end = declarations.find(';', start);
        if (end == std::string_view::npos)
            end = declarations.size();
        std::string_view declaration = declarations.substr(start, end - start);
        start = end + 1;
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string name = ascii::lowered(trimmedText(declaration.substr(0, colon)));
        std::string_view value = trimmedText(declaration.substr(colon + 1));
        if (name == "background-color" || name == "background") {
            if (auto colour = colourIn(value))
                colours.background = colour;
        } else if (name == "color") {
            if (auto colour = colourIn(value))
                colours.text = colour;
        }
    }
}

enum class Target : uint8_t { None, Html, Body, Both };

Target selectorTarget(std::string_view selectors)
{
    bool html = false;
    bool body = false;
    size_t start = 0;
    while (start <= selectors.size()) {
        size_t comma = selectors.find(',', start);
        if (comma == std::string_view::npos)
            comma = selectors.size();
        std::string one = ascii::lowered(trimmedText(selectors.substr(start, comma - start)));
        html = html || one == "html" || one == ":root";
        body = body || one == "body";
        start = comma + 1;
    }
    return html && body ? Target::Both : html ? Target::Html : body ? Target::Body : Target::None;
}

// Applies the sheet's plain rules for html and body; at-rules (with their nested blocks) and
// comments are stepped over.
void applySheet(std::string_view sheet, ElementColours& html, ElementColours& body)
{
    std::string text;
    for (size_t i = 0; i < sheet.size();) {
        if (sheet.substr(i, 2) == "/*") {
            size_t end = sheet.find("*/", i + 2);
            i = end == std::string_view::npos ? sheet.size() : end + 2;
            text += ' ';
            continue;
        }
        text += sheet[i++];
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t open = rest.find('{');
        if (open == std::string_view::npos)
            return;
        std::string_view prelude = trimmedText(rest.substr(0, open));
        if (size_t semicolon = prelude.rfind(';');
            prelude.starts_with("@") && semicolon != std::string_view::npos)
            prelude = trimmedText(prelude.substr(semicolon + 1)); // "@import ...;" before a rule
        // The block's end, nested blocks included.
        size_t close = open + 1;
        int depth = 1;
        for (; close < rest.size() && depth > 0; ++close) {
            if (rest[close] == '{')
                ++depth;
            else if (rest[close] == '}')
                --depth;
        }
        // Without its '}' a block runs to the end of the sheet.
        std::string_view block = rest.substr(open + 1, close - open - (depth == 0 ? 2 : 1));
        if (!prelude.starts_with("@")) {
            Target target = selectorTarget(prelude);
            if (target == Target::Html || target == Target::Both)
                applyDeclarations(block, html);
            if (target == Target::Body || target == Target::Both)
                applyDeclarations(block, body);
        }
        rest = rest.substr(std::min(close, rest.size()));
    }
}

rt::Ref<UIFont> fontFor(int heading)
{
    static constexpr std::array<double, 7> kSizes { 16, 32, 24, 19, 16, 13, 11 };
    int level = std::clamp(heading, 0, 6);
    return level ? UIFont::boldSystemFontOfSize(kSizes[level]) : UIFont::systemFontOfSize(kSizes[0]);
}

constexpr double kBodyMargin = 8;

} // namespace

DocumentPicture readDocumentPicture(std::string_view html)
{
    DocumentPicture picture;
    BlockCollector blocks(picture.blocks);
    size_t pos = 0;
    while (pos < html.size()) {
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= html.size()) {
            blocks.text(html.substr(pos));
            break;
        }
        char next = html[lt + 1];
        bool markup = ascii::isAlpha(next) || next == '/' || next == '!' || next == '?';
        blocks.text(html.substr(pos, (markup ? lt : lt + 1) - pos));
        if (!markup) {
            pos = lt + 1;
            continue;
        }
        if (html.substr(lt, 4) == "<!--") {
            size_t end = html.find("-->", lt + 4);
            pos = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            pos = skipPastTagEnd(html, lt + 2);
            continue;
        }
        if (next == '/') {
            Tag tag = readStartTag(html, lt + 2);
            pos = tag.end;
            if (isBlockElement(tag.name))
                blocks.breakBlock(headingLevel(tag.name) ? 0 : blocks.heading());
            continue;
        }
        Tag tag = readStartTag(html, lt + 1);
        pos = tag.end;
        if (tag.name == "html" || tag.name == "body") {
            if (auto style = tag.attribute("style"))
                (tag.name == "html" ? picture.htmlStyle : picture.bodyStyle) = *style;
        }
        if (tag.name == "style" || isRawTextElement(tag.name) || tag.name == "script"
            || tag.name == "title") {
            size_t close = findClosingTag(html, pos, tag.name);
            size_t contentEnd = close == std::string_view::npos ? html.size() : close;
            std::string_view content = html.substr(pos, contentEnd - pos);
            if (tag.name == "style")
                picture.styleSheets.emplace_back(content);
            else if (!isUnseenElement(tag.name)) {
                blocks.breakBlock(0);
                blocks.text(content);
                blocks.breakBlock(0);
            }
            pos = close == std::string_view::npos ? html.size() : skipPastTagEnd(html, close + 2);
            continue;
        }
        if (isVoidElement(tag.name)) {
            if (isBlockElement(tag.name))
                blocks.breakBlock(blocks.heading());
            continue;
        }
        if (isUnseenElement(tag.name) || hiddenByAttributes(tag)) {
            // head holds the document's style sheets: read on inside it, showing nothing.
            if (tag.name != "head")
                pos = skipElement(html, pos, tag.name);
            continue;
        }
        if (isBlockElement(tag.name))
            blocks.breakBlock(headingLevel(tag.name) ? headingLevel(tag.name) : blocks.heading());
    }
    blocks.breakBlock(0);
    return picture;
}

DocumentPicture plainTextPicture(std::string_view text)
{
    DocumentPicture picture;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!trimmedText(line).empty())
            picture.blocks.push_back({ std::string(line), 0 });
        start = end + 1;
    }
    return picture;
}

PictureColours pictureColours(const DocumentPicture& picture, std::string_view userStyleSheet)
{
    ElementColours html;
    ElementColours body;
    for (const auto& sheet : picture.styleSheets)
        applySheet(sheet, html, body);
    applySheet(userStyleSheet, html, body);
    applyDeclarations(picture.htmlStyle, html);
    applyDeclarations(picture.bodyStyle, body);
    PictureColours colours {
        CGColor { kCGColorSpaceModelRGB, { 1, 1, 1, 1 } },
        CGColor { kCGColorSpaceModelRGB, { 0, 0, 0, 1 } },
    };
    // A transparent html lets body's colour through, as the canvas takes it.
    if (html.background && html.background->alpha() > 0)
        colours.background = *html.background;
    else if (body.background)
        colours.background = *body.background;
    if (body.text)
        colours.text = *body.text;
    else if (html.text)
        colours.text = *html.text;
    return colours;
}

void drawDocumentPicture(
    CGContext& context, const DocumentPicture& picture, std::string_view userStyleSheet, CGRect bounds)
{
    PictureColours colours = pictureColours(picture, userStyleSheet);
    context.setFillColor(colours.background);
    context.fillRect(bounds);
    double width = bounds.size.width - 2 * kBodyMargin;
    if (width <= 0)
        return;
    double y = bounds.origin.y + kBodyMargin;
    double bottom = bounds.origin.y + bounds.size.height;
    for (const auto& block : picture.blocks) {
        if (y >= bottom)
            break;
        cg::TextStyle style;
        style.font = fontFor(block.heading);
        style.color = colours.text;
        style.alignment = NSTextAlignmentLeft;
        cg::TextLayout layout(block.text, style, width);
        layout.drawInRect(context, { { bounds.origin.x + kBodyMargin, y }, { width, bottom - y } });
        y += layout.size().height + style.font->pointSize() / 2;
    }
}

} // namespace webpage
