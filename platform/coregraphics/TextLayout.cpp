#include "platform/coregraphics/TextLayout.h"

#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/FontLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <tuple>
#include <vector>

namespace cg {

namespace {

double points(int units)
{
    return units / double(PANGO_SCALE);
}

PangoEllipsizeMode ellipsizeFor(NSLineBreakMode mode)
{
    switch (mode) {
    case NSLineBreakByTruncatingHead:
        return PANGO_ELLIPSIZE_START;
    case NSLineBreakByTruncatingMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case NSLineBreakByTruncatingTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

bool isTruncating(NSLineBreakMode mode)
{
    return ellipsizeFor(mode) != PANGO_ELLIPSIZE_NONE;
}

} // namespace

TextLayout::TextLayout(std::string_view utf8, const TextStyle& style, double maxWidth)
    : m_color { style.color }
{
    layOut(unicode::utf8ToUtf16Lossy(utf8), style, {}, maxWidth);
}

TextLayout::TextLayout(
    std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs, double maxWidth)
    : m_color { style.color }
{
    layOut(utf16, style, runs, maxWidth);
}

namespace {

guint16 channel(double value)
{
    return static_cast<guint16>(
        std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 65535));
}

void insertColor(PangoAttrList* list, const CGColor& color, guint start, guint end, bool foreground)
{
    bool rgb = color.model == kCGColorSpaceModelRGB;
    double r = color.components[0];
    double g = rgb ? color.components[1] : r;
    double b = rgb ? color.components[2] : r;
    PangoAttribute* attribute = foreground ? pango_attr_foreground_new(channel(r), channel(g), channel(b))
                                           : pango_attr_background_new(channel(r), channel(g), channel(b));
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
    PangoAttribute* alpha = foreground
        ? pango_attr_foreground_alpha_new(std::max<guint16>(channel(color.alpha()), 1))
        : pango_attr_background_alpha_new(std::max<guint16>(channel(color.alpha()), 1));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_insert(list, alpha);
}

void insert(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end)
{
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// pango's line-break rules may offer a break inside a character, where its cursor rules see none:
// after a prepended concatenation mark (U+0600, the Arabic number sign) before a letter of another
// script, say. Wrapping a word that does not fit at such a break trips an assertion in pango 1.50
// that ends the process. No line belongs to half a character, so those breaks are taken away: each
// character that holds one is kept whole. Text in ASCII has none (a CR LF is not broken either way).
void keepCharactersWhole(PangoAttrList* list, const std::string& utf8)
{
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    std::vector<size_t> starts; // the byte where each character starts, and the end
    for (const char* at = utf8.data(); at < utf8.data() + utf8.size(); at = g_utf8_next_char(at))
        starts.push_back(static_cast<size_t>(at - utf8.data()));
    starts.push_back(utf8.size());
    size_t count = starts.size() - 1;
    std::vector<PangoLogAttr> attrs(count + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(),
        attrs.data(), static_cast<int>(attrs.size()));
    size_t characterStart = 0;
    for (size_t position = 1; position < count; ++position) {
        if (attrs[position].is_cursor_position) {
            characterStart = position;
            continue;
        }
        if (!attrs[position].is_line_break && !attrs[position].is_char_break)
            continue;
        size_t characterEnd = position + 1;
        while (characterEnd < count && !attrs[characterEnd].is_cursor_position)
            ++characterEnd;
        PangoAttribute* whole = pango_attr_allow_breaks_new(FALSE);
        whole->start_index = static_cast<guint>(starts[characterStart]);
        whole->end_index = static_cast<guint>(starts[characterEnd]);
        pango_attr_list_insert(list, whole);
        position = characterEnd - 1;
    }
}

// pango holds a run's width in 1/1024 points in an int: a run of like characters past about two
// million points (60,599 "W" at 35 points) overflows, fits any line as a negative width and leaves
// a layout of one empty line. Long runs are cut into pieces of at most `most` characters, which
// pango shapes and measures as items of their own: after a space where the piece has one, so that
// the cut falls where a line may break anyway.
void cutLongRuns(PangoAttrList* list, const std::string& utf8, size_t most)
{
    size_t pieceStart = 0;
    size_t characters = 0;
    size_t afterSpace = 0; // where the piece's last space ends, 0 for none
    size_t charactersToSpace = 0;
    for (const char* at = utf8.data(); at < utf8.data() + utf8.size(); at = g_utf8_next_char(at)) {
        auto offset = static_cast<size_t>(at - utf8.data());
        gunichar c = g_utf8_get_char(at);
        // A character joined to the one before stays with it: a mark, a joiner, a variation
        // selector, the LF of a CR LF.
        GUnicodeType type = g_unichar_type(c);
        bool joined = type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK
            || type == G_UNICODE_ENCLOSING_MARK || type == G_UNICODE_FORMAT || (c >= 0xFE00 && c <= 0xFE0F)
            || c == '\n';
        if (characters >= most && !joined) {
            size_t cut = afterSpace > pieceStart ? afterSpace : offset;
            // The fallback attribute at its default: a boundary that changes nothing else.
            PangoAttribute* boundary = pango_attr_fallback_new(TRUE);
            boundary->start_index = static_cast<guint>(pieceStart);
            boundary->end_index = static_cast<guint>(cut);
            pango_attr_list_insert(list, boundary);
            characters = cut == offset ? 0 : characters - charactersToSpace;
            pieceStart = cut;
            afterSpace = 0;
        }
        ++characters;
        if (c == ' ') {
            afterSpace = static_cast<size_t>(g_utf8_next_char(at) - utf8.data());
            charactersToSpace = characters;
        }
    }
}

// Paragraphs laid out together: few enough that pango's count of the characters before each one
// stays a small multiple of the text's length.
constexpr size_t kParagraphsPerPiece = 64;

// A stretch of whole paragraphs of the text, in bytes: from a paragraph's start to the break that
// ends its last paragraph, or to the end of the text.
struct TextPiece final {
    size_t start;
    size_t end;
};

// The text in pieces of kParagraphsPerPiece paragraphs, split where pango splits paragraphs. A
// break at the very end starts an empty last paragraph, which stays with the piece before it.
std::vector<TextPiece> textPieces(const std::string& utf8)
{
    std::vector<TextPiece> pieces;
    size_t pieceStart = 0;
    size_t count = 0;
    for (size_t at = 0; at < utf8.size();) {
        gint delimiter = 0;
        gint next = 0;
        pango_find_paragraph_boundary(
            utf8.data() + at, static_cast<gint>(utf8.size() - at), &delimiter, &next);
        if (delimiter >= next)
            break;
        size_t following = at + static_cast<size_t>(next);
        if (++count == kParagraphsPerPiece && following < utf8.size()) {
            pieces.push_back({ pieceStart, at + static_cast<size_t>(delimiter) });
            pieceStart = following;
            count = 0;
        }
        at = following;
    }
    pieces.push_back({ pieceStart, utf8.size() });
    return pieces;
}

// The attributes of `list` for each piece, moved to the piece's start. A piece's share reaches
// over the break after it, as it does in the whole text: an empty last paragraph takes its
// height from the attributes at its place. An attribute to the end of the text stays so.
std::vector<PangoAttrList*> sliceAttributes(PangoAttrList* list, const std::vector<TextPiece>& pieces)
{
    std::vector<PangoAttrList*> slices;
    if (pieces.size() == 1) {
        slices.push_back(pango_attr_list_ref(list));
        return slices;
    }
    for (size_t k = 0; k < pieces.size(); ++k)
        slices.push_back(pango_attr_list_new());
    auto reach = [&](size_t k) { return k + 1 < pieces.size() ? pieces[k + 1].start : SIZE_MAX; };
    GSList* all = pango_attr_list_get_attributes(list);
    for (GSList* node = all; node; node = node->next) {
        auto* attribute = static_cast<PangoAttribute*>(node->data);
        size_t from = attribute->start_index;
        size_t to = attribute->end_index == G_MAXUINT ? SIZE_MAX : attribute->end_index;
        // The first piece whose share ends after the attribute starts.
        size_t k
            = static_cast<size_t>(std::partition_point(pieces.begin(), pieces.end(),
                                      [&](const TextPiece& piece) {
                                          return reach(static_cast<size_t>(&piece - pieces.data())) <= from;
                                      })
                - pieces.begin());
        for (; k < pieces.size() && pieces[k].start < to; ++k) {
            size_t begin = std::max(from, pieces[k].start);
            size_t end = std::min(to, reach(k));
            if (begin >= end)
                continue;
            PangoAttribute* share = pango_attribute_copy(attribute);
            share->start_index = static_cast<guint>(begin - pieces[k].start);
            share->end_index = end == SIZE_MAX ? G_MAXUINT : static_cast<guint>(end - pieces[k].start);
            pango_attr_list_insert(slices[k], share);
        }
        pango_attribute_destroy(attribute);
    }
    g_slist_free(all);
    return slices;
}

PangoUnderline underlineFor(long style)
{
    switch (style & 0xff) {
    case 0:
        return PANGO_UNDERLINE_NONE;
    case 9:
        return PANGO_UNDERLINE_DOUBLE;
    default:
        return PANGO_UNDERLINE_SINGLE;
    }
}

} // namespace

size_t TextLayout::byteOffset(size_t utf16Offset) const
{
    return m_byteOffsets[std::min(utf16Offset, m_byteOffsets.size() - 1)];
}

size_t TextLayout::utf16Offset(size_t byteOffset) const
{
    // Both units of a surrogate pair map to the pair's first byte (and a NUL to the byte of what
    // follows it); a character starts at the first.
    auto it = std::lower_bound(m_byteOffsets.begin(), m_byteOffsets.end(), byteOffset);
    if (it != m_byteOffsets.end() && *it == byteOffset)
        return static_cast<size_t>(it - m_byteOffsets.begin());
    return static_cast<size_t>(it - m_byteOffsets.begin()) - 1;
}

void TextLayout::layOut(
    std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs, double maxWidth)
{
    // pango wants valid UTF-8: lone surrogates become replacement characters, and every UTF-16
    // offset keeps its UTF-8 offset so runs, lines and carets map both ways. pango would take a NUL
    // for the end of the text and drop what follows, so a NUL is left out: it shares the offset of
    // what follows it and is laid out as nothing at all, with no width and no say in line breaks.
    m_byteOffsets.reserve(utf16.size() + 1);
    for (size_t i = 0; i < utf16.size(); ++i) {
        m_byteOffsets.push_back(m_utf8.size());
        char16_t unit = utf16[i];
        if (unicode::isHighSurrogate(unit) && i + 1 < utf16.size() && unicode::isLowSurrogate(utf16[i + 1])) {
            char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            unicode::appendUtf8(m_utf8, code);
            m_byteOffsets.push_back(m_utf8.size());
            ++i;
            continue;
        }
        if (unit == 0)
            continue;
        unicode::appendUtf8(
            m_utf8, unicode::isHighSurrogate(unit) || unicode::isLowSurrogate(unit) ? U'\uFFFD' : unit);
    }
    // The second unit of a pair maps inside its character; pango needs character starts.
    for (size_t i = 1; i < utf16.size(); ++i) {
        if (unicode::isHighSurrogate(utf16[i - 1]) && unicode::isLowSurrogate(utf16[i]))
            m_byteOffsets[i] = m_byteOffsets[i - 1];
    }
    m_byteOffsets.push_back(m_utf8.size());

    auto& library = FontLibrary::shared();
    rt::Ref<UIFont> font = style.font ? style.font : UIFont::systemFontOfSize(12);
    std::lock_guard guard(library.lock());
    PangoAttrList* attributes = pango_attr_list_new();
    if (!font->features().empty())
        pango_attr_list_insert(attributes, pango_attr_font_features_new(font->features().c_str()));
    struct ShadowSpan {
        guint start, end;
        CGColor color;
    };
    std::vector<ShadowSpan> shadows;
    for (const TextRun& run : runs) {
        if (run.location >= utf16.size() || run.length == 0)
            continue;
        size_t endUnit = run.location + std::min(run.length, utf16.size() - run.location);
        auto start = static_cast<guint>(byteOffset(run.location));
        auto end = static_cast<guint>(byteOffset(endUnit));
        if (start >= end)
            continue;
        if (run.font) {
            PangoFontDescription* runFont = run.font->newPangoDescription();
            insert(attributes, pango_attr_font_desc_new(runFont), start, end);
            pango_font_description_free(runFont);
            if (!run.font->features().empty())
                insert(attributes, pango_attr_font_features_new(run.font->features().c_str()), start, end);
        }
        if (run.color)
            insertColor(attributes, *run.color, start, end, true);
        if (run.backgroundColor && run.backgroundColor->alpha() > 0)
            insertColor(attributes, *run.backgroundColor, start, end, false);
        if (std::isfinite(run.kern) && run.kern != 0)
            insert(attributes,
                pango_attr_letter_spacing_new(
                    static_cast<int>(std::lround(std::clamp(run.kern, -1e4, 1e4) * PANGO_SCALE))),
                start, end);
        if (run.underlineStyle != 0) {
            insert(attributes, pango_attr_underline_new(underlineFor(run.underlineStyle)), start, end);
            if (run.underlineColor) {
                const CGColor& c = *run.underlineColor;
                bool rgb = c.model == kCGColorSpaceModelRGB;
                insert(attributes,
                    pango_attr_underline_color_new(channel(c.components[0]),
                        channel(rgb ? c.components[1] : c.components[0]),
                        channel(rgb ? c.components[2] : c.components[0])),
                    start, end);
            }
        }
        if (run.strikethroughStyle != 0)
            insert(attributes, pango_attr_strikethrough_new(TRUE), start, end);
        if (run.shadow && run.shadow->color.alpha() > 0) {
            // One pass draws every shadow, at the first one's offset.
            if (shadows.empty())
                m_shadowOffset = run.shadow->offset;
            shadows.push_back({ start, end, run.shadow->color });
        }
    }
    bool limited = std::isfinite(maxWidth) && maxWidth > 0;
    // Without a width no line is broken within a paragraph.
    if (limited)
        keepCharactersWhole(attributes, m_utf8);
    // A character is at most a few ems wide plus its letter spacing: pieces of a million and a half
    // points at most keep every run inside pango's int. A text shorter than a piece is no wider.
    bool longText = false;
    {
        double widest = font->pointSize();
        double spacing = 0;
        for (const TextRun& run : runs) {
            if (run.font)
                widest = std::max(widest, run.font->pointSize());
            if (std::isfinite(run.kern))
                spacing = std::max(spacing, std::min(std::fabs(run.kern), 1e4));
        }
        double perCharacter = 8 * (std::isfinite(widest) ? widest : 1e6) + spacing;
        double most = perCharacter > 0 ? 1.5e6 / perCharacter : 1.5e6;
        longText = double(m_utf8.size()) > most;
        if (longText)
            cutLongRuns(attributes, m_utf8, std::max<size_t>(1, static_cast<size_t>(most)));
    }
    // How every piece is set up: the font, the spacing, the alignment and the rules of the lines.
    int spacing = std::isfinite(style.lineSpacing) && style.lineSpacing > 0
        ? static_cast<int>(std::lround(std::min(style.lineSpacing, 1e5) * PANGO_SCALE))
        : 0;
    m_maxWidth = limited ? maxWidth : kUnlimitedWidth;
    // pango measures in 1/1024 points held in an int; a million points is wider than any bitmap.
    int width = limited ? static_cast<int>(std::lround(std::min(maxWidth, 1e6) * PANGO_SCALE)) : -1;
    long lines = std::max(0L, style.numberOfLines);
    NSLineBreakMode mode = style.lineBreakMode;
    bool wraps = mode == NSLineBreakByWordWrapping || mode == NSLineBreakByCharWrapping
        || (mode == NSLineBreakByClipping && lines > 0);
    PangoFontDescription* description = font->newPangoDescription();
    auto configure = [&](PangoLayout* layout) {
        pango_layout_set_font_description(layout, description);
        if (spacing > 0)
            pango_layout_set_spacing(layout, spacing);
        switch (style.alignment) {
        case NSTextAlignmentCenter:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case NSTextAlignmentRight:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        case NSTextAlignmentJustified:
            pango_layout_set_justify(layout, TRUE);
            [[fallthrough]];
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
        }
        if (wraps) {
            pango_layout_set_width(layout, width);
            pango_layout_set_wrap(
                layout, mode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        } else if (isTruncating(mode)) {
            pango_layout_set_width(layout, width);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_ellipsize(layout, ellipsizeFor(mode));
            pango_layout_set_height(layout, lines > 0 ? static_cast<int>(-std::min(lines, 100000L)) : -1);
        } else {
            // Clipping: one line per paragraph, cut when drawn.
            pango_layout_set_width(layout, -1);
        }
    };

    PangoAttrList* shadowAttributes = nullptr;
    if (!shadows.empty()) {
        // The shadow pass shapes like the text (same fonts and kerning) but paints only the
        // shadowed runs, in their shadow's colour, and no backgrounds or lines. (Alpha 0 would
        // mean "unset" to pango, so transparent is the least alpha it takes.)
        shadowAttributes = pango_attr_list_copy(attributes);
        auto whole = static_cast<guint>(m_utf8.size());
        auto change = [&](PangoAttribute* attribute, guint start, guint end) {
            attribute->start_index = start;
            attribute->end_index = end;
            pango_attr_list_change(shadowAttributes, attribute);
        };
        change(pango_attr_foreground_alpha_new(1), 0, whole);
        change(pango_attr_background_alpha_new(1), 0, whole);
        change(pango_attr_underline_new(PANGO_UNDERLINE_NONE), 0, whole);
        change(pango_attr_strikethrough_new(FALSE), 0, whole);
        for (const ShadowSpan& span : shadows) {
            const CGColor& c = span.color;
            bool rgb = c.model == kCGColorSpaceModelRGB;
            change(pango_attr_foreground_new(channel(c.components[0]),
                       channel(rgb ? c.components[1] : c.components[0]),
                       channel(rgb ? c.components[2] : c.components[0])),
                span.start, span.end);
            change(pango_attr_foreground_alpha_new(std::max<guint16>(channel(c.alpha()), 1)), span.start,
                span.end);
        }
    }

    // The pieces, each with its share of the attributes, until they hold the lines kept.
    std::vector<TextPiece> spans = textPieces(m_utf8);
    std::vector<PangoAttrList*> pieceAttributes = sliceAttributes(attributes, spans);
    std::vector<PangoAttrList*> pieceShadows;
    if (shadowAttributes)
        pieceShadows = sliceAttributes(shadowAttributes, spans);
    size_t lineTotal = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (lines > 0 && lineTotal >= static_cast<size_t>(lines)) {
            m_piecesReachTheEnd = false;
            break;
        }
        Piece piece;
        piece.start = spans[k].start;
        piece.end = spans[k].end;
        piece.layout = pango_layout_new(library.context());
        configure(piece.layout);
        pango_layout_set_attributes(piece.layout, pieceAttributes[k]);
        pango_layout_set_text(
            piece.layout, m_utf8.data() + piece.start, static_cast<int>(piece.end - piece.start));
        if (shadowAttributes) {
            piece.shadowLayout = pango_layout_copy(piece.layout);
            pango_layout_set_attributes(piece.shadowLayout, pieceShadows[k]);
        }
        m_pieces.push_back(piece);
        if (lines > 0)
            lineTotal += static_cast<size_t>(pango_layout_get_line_count(piece.layout));
    }
    for (PangoAttrList* list : pieceAttributes)
        pango_attr_list_unref(list);
    for (PangoAttrList* list : pieceShadows)
        pango_attr_list_unref(list);
    if (shadowAttributes)
        pango_attr_list_unref(shadowAttributes);
    pango_attr_list_unref(attributes);
    pango_font_description_free(description);

    // Without a width pango aligns each line within the widest of its own layout: pieces take the
    // widest line of them all, which leaves every line as it is and aligns them together.
    if (m_pieces.size() > 1 && width == -1 && !longText) {
        int widest = 0;
        std::vector<int> widths;
        for (const Piece& piece : m_pieces) {
            PangoRectangle logical {};
            pango_layout_get_extents(piece.layout, nullptr, &logical);
            widths.push_back(logical.width);
            widest = std::max(widest, logical.width);
        }
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            if (widths[k] == widest)
                continue;
            for (PangoLayout* layout : { m_pieces[k].layout, m_pieces[k].shadowLayout }) {
                if (layout)
                    pango_layout_set_width(layout, widest);
            }
        }
    }

    if (utf16.empty())
        return;
    double top = 0;
    for (Piece& piece : m_pieces) {
        piece.top = top;
        piece.firstLine = m_lineRects.size();
        PangoLayoutIter* iter = pango_layout_get_iter(piece.layout);
        // The first line's baseline is the layout's (pango_layout_get_baseline would walk it again).
        if (&piece == &m_pieces.front())
            m_firstBaseline = points(pango_layout_iter_get_baseline(iter));
        // pango's positions are ints of 1/1024 points and wrap past two million points; the steps
        // from one line to the next do not, and are added up here.
        double y = 0;
        int lastY = 0;
        bool first = true;
        do {
            PangoRectangle logical {};
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            y = first ? points(logical.y)
                      : y
                    + static_cast<uint32_t>(static_cast<uint32_t>(logical.y) - static_cast<uint32_t>(lastY))
                        / double(PANGO_SCALE);
            lastY = logical.y;
            first = false;
            CGRect line { { points(logical.x), top + y }, { points(logical.width), points(logical.height) } };
            // A line's width is a sum of its runs' in an int too: past two million points (a long
            // paragraph on one line) it is added up here, run by run.
            if (longText) {
                double drawn = 0;
                for (GSList* run = pango_layout_iter_get_line_readonly(iter)->runs; run; run = run->next)
                    drawn += points(
                        pango_glyph_string_get_width(static_cast<PangoGlyphItem*>(run->data)->glyphs));
                if (drawn * PANGO_SCALE > INT_MAX / 2)
                    line.size.width = drawn;
            }
            m_lineRects.push_back(line);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        const CGRect& last = m_lineRects.back();
        piece.height = last.origin.y + last.size.height - top;
        top += piece.height + points(spacing);
    }
    if (lines > 0 && m_lineRects.size() > static_cast<size_t>(lines))
        m_lineRects.resize(static_cast<size_t>(lines));

    double widest = 0;
    for (const CGRect& line : m_lineRects)
        widest = std::max(widest, line.size.width);
    if (mode == NSLineBreakByClipping && !wraps && limited)
        widest = std::min(widest, maxWidth);
    const CGRect& last = m_lineRects.back();
    m_size = { widest, last.origin.y + last.size.height };
}

TextLayout::~TextLayout()
{
    std::lock_guard guard(FontLibrary::shared().lock());
    for (Piece& piece : m_pieces) {
        g_object_unref(piece.layout);
        if (piece.shadowLayout)
            g_object_unref(piece.shadowLayout);
    }
}

const TextLayout::Piece& TextLayout::pieceAt(size_t byteOffset) const
{
    auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), byteOffset,
        [](size_t offset, const Piece& piece) { return offset < piece.start; });
    return after == m_pieces.begin() ? m_pieces.front() : *(after - 1);
}

std::vector<NSRange> TextLayout::lineRanges() const
{
    std::vector<NSRange> ranges;
    if (m_lineRects.empty())
        return ranges;
    std::lock_guard guard(FontLibrary::shared().lock());
    bool last = false;
    for (const Piece& piece : m_pieces) {
        PangoLayoutIter* iter = pango_layout_get_iter(piece.layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            size_t start = utf16Offset(piece.start + static_cast<size_t>(line->start_index));
            size_t end = utf16Offset(piece.start + static_cast<size_t>(line->start_index + line->length));
            ranges.push_back({ start, end - start });
        } while (ranges.size() < m_lineRects.size() && pango_layout_iter_next_line(iter));
        last = pango_layout_iter_at_last_line(iter) && &piece == &m_pieces.back() && m_piecesReachTheEnd;
        pango_layout_iter_free(iter);
        if (ranges.size() >= m_lineRects.size())
            break;
    }
    // A line owns what ends it (a line break, the spaces at a wrap), up to the next line's start;
    // the last line, up to the text's end (NULs after pango's text included).
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        ranges[i].length = ranges[i + 1].location - ranges[i].location;
    if (last)
        ranges.back().length = m_byteOffsets.size() - 1 - ranges.back().location;
    return ranges;
}

CGRect TextLayout::caretRect(size_t offset) const
{
    std::lock_guard guard(FontLibrary::shared().lock());
    size_t byte = byteOffset(offset);
    const Piece& piece = pieceAt(byte);
    PangoRectangle strong {};
    pango_layout_get_cursor_pos(
        piece.layout, static_cast<int>(std::min(byte, piece.end) - piece.start), &strong, nullptr);
    // Lines lie at or below the piece's top: a position past pango's int has wrapped.
    double y = piece.top + static_cast<uint32_t>(strong.y) / double(PANGO_SCALE);
    return { { points(strong.x), y }, { 0, points(strong.height) } };
}

size_t TextLayout::offsetAtPoint(CGPoint point) const
{
    if (m_utf8.empty())
        return 0;
    std::lock_guard guard(FontLibrary::shared().lock());
    auto units = [](double value) {
        return static_cast<int>(
            std::lround(std::clamp(std::isfinite(value) ? value : 0.0, -1e6, 1e6) * PANGO_SCALE));
    };
    // The last piece that starts above the point.
    auto below = std::upper_bound(m_pieces.begin(), m_pieces.end(), point.y,
        [](double y, const Piece& piece) { return y < piece.top; });
    const Piece& piece = below == m_pieces.begin() ? m_pieces.front() : *(below - 1);
    int index = 0;
    int trailing = 0;
    size_t pieceIndex = static_cast<size_t>(&piece - m_pieces.data());
    size_t firstLine = std::min(piece.firstLine, m_lineRects.size());
    size_t endLine
        = pieceIndex + 1 < m_pieces.size() ? m_pieces[pieceIndex + 1].firstLine : m_lineRects.size();
    if (point.y - piece.top > 1e6 && firstLine < endLine) {
        // Farther down than pango's ints reach: the line is found from the lines' own places.
        auto after
            = std::upper_bound(m_lineRects.begin() + long(firstLine), m_lineRects.begin() + long(endLine),
                point.y, [](double y, const CGRect& line) { return y < line.origin.y; });
        size_t line = static_cast<size_t>(after - m_lineRects.begin()) - 1;
        pango_layout_line_x_to_index(
            pango_layout_get_line_readonly(piece.layout, static_cast<int>(line - firstLine)),
            units(point.x - m_lineRects[line].origin.x), &index, &trailing);
    } else {
        pango_layout_xy_to_index(piece.layout, units(point.x), units(point.y - piece.top), &index, &trailing);
    }
    size_t offset = utf16Offset(piece.start + static_cast<size_t>(std::max(index, 0)));
    // `trailing` counts characters past the one hit; a character may be two UTF-16 units.
    for (int i = 0; i < trailing && offset < m_byteOffsets.size() - 1; ++i) {
        size_t byte = m_byteOffsets[offset];
        while (offset < m_byteOffsets.size() - 1 && m_byteOffsets[offset] == byte)
            ++offset;
    }
    // Past the last character is the end of the text, with any NULs that follow it.
    return m_byteOffsets[offset] >= m_utf8.size() ? m_byteOffsets.size() - 1 : offset;
}

void TextLayout::draw(CGContext& context, CGPoint origin, CGRect clip) const
{
    if (m_lineRects.empty())
        return;
    std::lock_guard guard(FontLibrary::shared().lock());
    context.saveGState();
    context.setFillColor(m_color);
    context.clipToRect(clip);
    // pango places a piece's lines in ints of 1/1024 points: past that reach they would wrap
    // round onto other lines, so a piece is drawn no further.
    constexpr double kReach = INT_MAX / double(PANGO_SCALE);
    for (bool shadow : { true, false }) {
        for (const Piece& piece : m_pieces) {
            PangoLayout* layout = shadow ? piece.shadowLayout : piece.layout;
            double pieceTop = origin.y + (shadow ? m_shadowOffset.height : 0) + piece.top;
            double height = std::min(piece.height, kReach);
            CGRect shown { { clip.origin.x, pieceTop }, { clip.size.width, height } };
            // A piece away from the clip is left out; ink may stand out of its lines a little.
            bool away = pieceTop + 2 * height < clip.origin.y
                || pieceTop - height > clip.origin.y + clip.size.height;
            if (!layout || (m_pieces.size() > 1 && away))
                continue;
            bool cut = piece.height > kReach;
            if (cut) {
                context.saveGState();
                context.clipToRect(shown);
            }
            context.fillShape([&](cairo_t* cr) {
                cairo_move_to(cr, origin.x + (shadow ? m_shadowOffset.width : 0), pieceTop);
                pango_cairo_show_layout(cr, layout);
            });
            if (cut)
                context.restoreGState();
        }
    }
    context.restoreGState();
}

void TextLayout::drawAtPoint(CGContext& context, CGPoint origin) const
{
    // Horizontally nothing is cut; vertically, lines beyond the shown ones are.
    constexpr double wide = 1e7;
    draw(context, origin, { { origin.x - wide, origin.y }, { 2 * wide, m_size.height } });
}

void TextLayout::drawInRect(CGContext& context, CGRect rect) const
{
    CGRect shown = rect;
    shown.size.height = std::min(rect.size.height, m_size.height);
    draw(context, rect.origin, shown);
}

namespace {

// What a measurement depends on: the text, the face and size, and the rules of the lines (the
// colour and the shadows change nothing). Widths and spacings as the layout reads them, so a NaN
// cannot break the ordering.
struct MeasuredTextKey final {
    std::string text;
    std::string family;
    int weight;
    FontSlant slant;
    double pointSize;
    std::string features;
    NSTextAlignment alignment;
    NSLineBreakMode lineBreakMode;
    long numberOfLines;
    double lineSpacing;
    double maxWidth;
    bool operator<(const MeasuredTextKey& other) const
    {
        return std::tie(text, family, weight, slant, pointSize, features, alignment, lineBreakMode,
                   numberOfLines, lineSpacing, maxWidth)
            < std::tie(other.text, other.family, other.weight, other.slant, other.pointSize, other.features,
                other.alignment, other.lineBreakMode, other.numberOfLines, other.lineSpacing, other.maxWidth);
    }
};

// Labels are measured again and again with the same texts (an alert's title and buttons, a list's
// cells as they come back), and shaping a word costs tens of thousands of instructions. Emptied
// when a font file is registered and when it grows past its limit.
struct MeasuredTextCache final {
    std::mutex mutex;
    std::map<MeasuredTextKey, CGSize> sizes;
    unsigned long generation { 0 };
};
constexpr size_t kMeasuredTextCacheLimit = 512;

MeasuredTextCache& measuredTextCache()
{
    // Never destroyed: text may be measured while static destructors run.
    static auto* cache = new MeasuredTextCache;
    return *cache;
}

} // namespace

CGSize measureText(std::string_view utf8, const TextStyle& style, double maxWidth)
{
    auto& library = FontLibrary::shared();
    unsigned long generation = 0;
    {
        std::lock_guard guard(library.lock());
        generation = library.generation();
    }
    rt::Ref<UIFont> font = style.font ? style.font : UIFont::systemFontOfSize(12);
    const FontFace& face = font->face();
    MeasuredTextKey key { std::string(utf8), face.family, face.weight, face.slant, font->pointSize(),
        font->features(), style.alignment, style.lineBreakMode, std::max(0L, style.numberOfLines),
        std::isfinite(style.lineSpacing) && style.lineSpacing > 0 ? style.lineSpacing : 0,
        std::isfinite(maxWidth) && maxWidth > 0 ? maxWidth : kUnlimitedWidth };
    auto& cache = measuredTextCache();
    {
        std::lock_guard guard(cache.mutex);
        if (cache.generation != generation) {
            cache.sizes.clear();
            cache.generation = generation;
        }
        if (auto found = cache.sizes.find(key); found != cache.sizes.end())
            return found->second;
    }
    CGSize size = TextLayout(utf8, style, maxWidth).size();
    bool fontsChanged = false;
    {
        std::lock_guard guard(library.lock());
        fontsChanged = library.generation() != generation;
    }
    std::lock_guard guard(cache.mutex);
    // A font file registered meanwhile may have changed the size: keep it only if none was.
    if (!fontsChanged && cache.generation == generation) {
        if (cache.sizes.size() >= kMeasuredTextCacheLimit)
            cache.sizes.clear();
        cache.sizes.emplace(std::move(key), size);
    }
    return size;
}

void drawTextInRect(CGContext& context, std::string_view utf8, const TextStyle& style, CGRect rect)
{
    TextLayout(utf8, style, rect.size.width).drawInRect(context, rect);
}

} // namespace cg
