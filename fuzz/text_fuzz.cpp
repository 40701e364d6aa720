// Feeds arbitrary UTF-16 (lone surrogates, combining marks, mixed-direction runs, long lines) to the
// text system: measuring and drawing through the text layout with attribute runs, attributed
// string edits, and a text field's editing (typing, deleting, replacing ranges, marked text,
// selections). The first bytes choose widths, ranges and operations; the rest is the text, two
// bytes a unit. Stops when an edit leaves more lone surrogates than it was given (a split pair), a
// selection or marked range falls outside the text, or lines do not cover the text in order.
//
// Marked text is provisional: a composition may complete a pair with the text before it (a low half
// composed after a lone high one), and taking it back leaves that half lone again, as it was. So the
// text before a composition, the composition and the text after it count their lone surrogates
// apart, and the selection may split a pair only where the composition begins or ends.
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/uikit/UITextField.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Reads the control bytes in turn (zero once they run out).
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at { 0 };
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

size_t loneSurrogates(std::u16string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (high || low)
            ++count;
    }
    return count;
}

// Lone surrogates of the text with the marked range, when there is one, counted as a piece apart.
size_t loneSurrogates(std::u16string_view text, const std::optional<NSRange>& marked)
{
    if (!marked)
        return loneSurrogates(text);
    return loneSurrogates(text.substr(0, marked->location))
        + loneSurrogates(text.substr(marked->location, marked->length))
        + loneSurrogates(text.substr(marked->location + marked->length));
}

bool splitsPair(std::u16string_view text, size_t offset)
{
    return offset > 0 && offset < text.size() && text[offset - 1] >= 0xD800 && text[offset - 1] <= 0xDBFF
        && text[offset] >= 0xDC00 && text[offset] <= 0xDFFF;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "text_fuzz: %s\n", what);
    std::abort();
}

NSRange rangeFrom(Reader& reader, size_t length)
{
    size_t location = length ? reader.byte() % (length + 1) : 0;
    size_t span = reader.byte() % 16;
    return { location, std::min(span, length - location) };
}

void measure(std::u16string_view text, Reader& reader)
{
    cg::TextStyle style;
    style.font = UIFont::systemFontOfSize(8 + reader.byte() % 24);
    style.lineBreakMode = static_cast<NSLineBreakMode>(reader.byte() % 6);
    style.alignment = static_cast<NSTextAlignment>(reader.byte() % 5);
    style.numberOfLines = reader.byte() % 4;
    double width = reader.byte() % 2 ? cg::kUnlimitedWidth : 1 + reader.byte() * 2.0;
    std::vector<cg::TextRun> runs;
    for (int i = reader.byte() % 4; i > 0; --i) {
        cg::TextRun run;
        NSRange range = rangeFrom(reader, text.size());
        run.location = range.location;
        run.length = range.length + reader.byte() % 3; // may reach beyond the text
        run.kern = (reader.byte() % 7) - 3;
        run.underlineStyle = reader.byte() % 10;
        if (reader.byte() % 2)
            run.shadow = cg::TextShadow {};
        if (reader.byte() % 2)
            run.font = UIFont::boldSystemFontOfSize(5 + reader.byte() % 40);
        runs.push_back(run);
    }
    cg::TextLayout layout(text, style, runs, width);
    auto lines = layout.lineRanges();
    size_t next = 0;
    for (NSRange line : lines) {
        if (line.location != next || line.location + line.length > text.size())
            fail("line ranges do not follow the text");
        next = line.location + line.length;
    }
    for (size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 8)
        (void)layout.caretRect(offset);
    if (layout.offsetAtPoint({ double(reader.byte()), double(reader.byte()) }) > text.size())
        fail("a point answered an offset beyond the text");
    if (reader.byte() % 4 == 0) {
        auto context = CGContext::makeBitmap(64, 32, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
        if (context)
            layout.drawInRect(*context, { { 0, 0 }, { 64, 32 } });
    }
}

void attributed(std::u16string_view text, Reader& reader)
{
    auto string = rt::make<NSMutableAttributedString>(std::u16string(text),
        NSDictionary::dictionary(
            { { NSString::string(NSFontAttributeName), UIFont::systemFontOfSize(14) } }));
    for (int i = reader.byte() % 6; i > 0; --i) {
        NSRange range = rangeFrom(reader, string->length());
        switch (reader.byte() % 4) {
        case 0:
            string->addAttribute(
                NSString::string(NSKernAttributeName), NSNumber::numberWithInt(reader.byte() % 5), range);
            break;
        case 1:
            string->addAttribute(
                NSString::string(NSForegroundColorAttributeName), UIColor::redColor(), range);
            break;
        case 2:
            string->replaceCharactersInRangeWithText(
                range, text.substr(0, std::min<size_t>(text.size(), reader.byte() % 8)));
            break;
        default:
            string->removeAttribute(NSString::string(NSKernAttributeName), range);
            break;
        }
    }
    size_t total = 0;
    for (const auto& run : string->runs())
        total += run.length;
    if (total != string->length())
        fail("runs do not cover the attributed text");
    (void)cg::boundingRect(
        *string, { double(1 + reader.byte()), 1000 }, NSStringDrawingUsesLineFragmentOrigin);
}

void edit(std::u16string_view text, Reader& reader)
{
    auto field = rt::make<UITextField>();
    for (int step = 0; step < 24 && reader.at < reader.size; ++step) {
        std::u16string before = field->utf16Text();
        std::optional<NSRange> markedBefore = field->markedRange();
        size_t piece = std::min<size_t>(text.size(), reader.byte() % 12);
        size_t from = text.empty() ? 0 : reader.byte() % text.size();
        std::u16string_view inserted = text.substr(from, std::min(piece, text.size() - from));
        switch (reader.byte() % 6) {
        case 0:
            field->insertText(inserted);
            break;
        case 1:
            field->deleteBackward();
            inserted = {};
            break;
        case 2:
            field->replaceRange(rangeFrom(reader, before.size()), inserted);
            break;
        case 3:
            field->setMarkedText(inserted, rangeFrom(reader, inserted.size()));
            break;
        case 4:
            field->unmarkText();
            inserted = {};
            break;
        default:
            field->setSelectedRange(rangeFrom(reader, before.size()));
            inserted = {};
            break;
        }
        const std::u16string& after = field->utf16Text();
        std::optional<NSRange> marked = field->markedRange();
        if (marked && marked->location + marked->length > after.size())
            fail("the marked range lies outside the text");
        if (loneSurrogates(after, marked) > loneSurrogates(before, markedBefore) + loneSurrogates(inserted))
            fail("an edit split a surrogate pair");
        NSRange selected = field->selectedRange();
        if (selected.location + selected.length > after.size())
            fail("the selection lies outside the text");
        auto splits = [&](size_t offset) {
            bool compositionEdge
                = marked && (offset == marked->location || offset == marked->location + marked->length);
            return splitsPair(after, offset) && !compositionEdge;
        };
        if (splits(selected.location) || splits(selected.location + selected.length))
            fail("the selection splits a surrogate pair");
    }
    (void)field->sizeThatFits({});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kControl = 48;
    constexpr size_t kMaxUnits = 4096;
    size_t control = std::min(size, kControl);
    std::u16string text;
    for (size_t i = control; i + 1 < size && text.size() < kMaxUnits; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    Reader reader { data, control };
    measure(text, reader);
    attributed(text, reader);
    edit(text, reader);
    return 0;
}
