#include "platform/coregraphics/TextLayout.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/FontLibrary.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr double kTolerance = 1e-3;
constexpr const char* kPangram = "The quick brown fox jumps over the lazy dog";

cg::TextStyle styleOf(rt::Ref<UIFont> font)
{
    cg::TextStyle style;
    style.font = std::move(font);
    return style;
}

TEST(Fonts, PinnedFilesArePresent)
{
    EXPECT_TRUE(cg::FontLibrary::shared().missingFiles().empty());
}

TEST(Fonts, SystemFontMetricsArePinned)
{
    // DejaVu Sans: ascender 1901, descender 483, cap height 1491 and x height 1120 of 2048 units.
    struct Case {
        double size;
        double ascender, descender, lineHeight, capHeight, xHeight;
    };
    const Case cases[] = {
        { 12, 11.138672, -2.830078, 13.968750, 8.736328, 6.562500 },
        { 17, 15.780273, -4.008789, 19.789062, 12.376465, 9.296875 },
    };
    for (const Case& c : cases) {
        auto font = UIFont::systemFontOfSize(c.size);
        SCOPED_TRACE(font->describe());
        EXPECT_EQ(font->fontName(), "DejaVuSans");
        EXPECT_EQ(font->familyName(), "DejaVu Sans");
        EXPECT_EQ(font->pointSize(), c.size);
        EXPECT_NEAR(font->ascender(), c.ascender, kTolerance);
        EXPECT_NEAR(font->descender(), c.descender, kTolerance);
        EXPECT_NEAR(font->leading(), 0, kTolerance);
        EXPECT_NEAR(font->lineHeight(), c.lineHeight, kTolerance);
        EXPECT_NEAR(font->capHeight(), c.capHeight, kTolerance);
        EXPECT_NEAR(font->xHeight(), c.xHeight, kTolerance);
    }
}

TEST(Fonts, FacesByName)
{
    struct Case {
        rt::Ref<UIFont> font;
        const char* name;
    };
    const Case cases[] = {
        { UIFont::boldSystemFontOfSize(10), "DejaVuSans-Bold" },
        { UIFont::italicSystemFontOfSize(10), "DejaVuSans-Oblique" },
        { UIFont::systemFontOfSizeWeight(10, UIFontWeightSemibold), "DejaVuSans-Bold" },
        { UIFont::systemFontOfSizeWeight(10, UIFontWeightMedium), "DejaVuSans" },
        { UIFont::fontWithName("DejaVuSans-Bold", 10), "DejaVuSans-Bold" },
        { UIFont::fontWithName("DejaVu Sans Mono", 10), "DejaVuSansMono" },
        { UIFont::fontWithName("WenQuanYi Micro Hei", 10), "WenQuanYiMicroHei" },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.font) << c.name;
        EXPECT_EQ(c.font->fontName(), c.name);
    }
    EXPECT_EQ(UIFont::fontWithName("Helvetica", 10), nullptr);
    EXPECT_EQ(UIFont::fontWithName("", 10), nullptr);
    EXPECT_TRUE(UIFont::systemFontOfSize(12)->isEqual(UIFont::systemFontOfSize(17)->fontWithSize(12).get()));
    EXPECT_FALSE(UIFont::systemFontOfSize(12)->isEqual(UIFont::boldSystemFontOfSize(12).get()));
    EXPECT_EQ(UIFont::systemFontOfSize(-3)->pointSize(), 12);
}

TEST(Fonts, RegisteredFilesBecomeNamedFonts)
{
    auto families = UIFont::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
    ASSERT_EQ(families.size(), 1u);
    EXPECT_EQ(families[0], "DejaVu Sans Mono");
    EXPECT_TRUE(UIFont::registerFontFile("/nonexistent/font.ttf").empty());
    EXPECT_TRUE(UIFont::registerFontFile("/etc/hostname").empty());
}

TEST(Fonts, MetricsReadBeforeARegisteredFileDoNotOutliveIt)
{
    // Before its file joins the library the family resolves to a fallback face; after, to its own.
    auto serif = [] { return rt::make<UIFont>(cg::FontFace { "DejaVu Serif" }, 15, ""); };
    auto before = serif();
    EXPECT_NE(before->fontName(), "DejaVuSerif");
    EXPECT_EQ(serif()->fontName(), before->fontName());
    ASSERT_EQ(UIFont::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf").size(), 1u);
    auto after = serif();
    EXPECT_EQ(after->fontName(), "DejaVuSerif");
}

TEST(Fonts, ReachableByName)
{
    rt::Class* cls = rt::classFromString("UIFont");
    ASSERT_NE(cls, nullptr);
    auto font = rt::send<rt::Ref<UIFont>>(
        cls, rt::sel("fontWithName:size:"), NSString::string("DejaVuSans-Bold"), 14.0);
    ASSERT_TRUE(font);
    EXPECT_EQ(rt::send<double>(font, rt::sel("pointSize")), 14.0);
    auto bold = rt::send<rt::Ref<UIFont>>(cls, rt::sel("boldSystemFontOfSize:"), 14.0);
    EXPECT_TRUE(bold->isEqual(font.get()));
}

TEST(TextLayout, SingleLineSizesArePinned)
{
    struct Case {
        const char* text;
        double width, height;
    };
    const Case cases[] = {
        { "Hello", 43.090820, 19.789062 },
        { "Hello, world", 100.708984, 19.789062 },
        // CJK falls back to WenQuanYi Micro Hei: a full em per character and its taller line.
        { "你好", 34, 19.929688 },
        { "Hi 你好", 56.911133, 19.929688 },
        { "", 0, 0 },
    };
    for (const Case& c : cases) {
        CGSize size = cg::measureText(c.text, styleOf(UIFont::systemFontOfSize(17)));
        EXPECT_NEAR(size.width, c.width, kTolerance) << c.text;
        EXPECT_NEAR(size.height, c.height, kTolerance) << c.text;
    }
    // Without a font the platform's default of 12 points applies.
    EXPECT_NEAR(cg::measureText("Hello", {}).height, 13.968750, kTolerance);
}

TEST(TextLayout, LineBreakModes)
{
    struct Case {
        NSLineBreakMode mode;
        long numberOfLines;
        size_t lines;
        double width;
    };
    const Case cases[] = {
        { NSLineBreakByWordWrapping, 0, 5, 95.021484 },
        { NSLineBreakByWordWrapping, 2, 2, 83.816406 },
        { NSLineBreakByCharWrapping, 0, 5, 96.0 },
        { NSLineBreakByTruncatingTail, 0, 1, 100 },
        { NSLineBreakByTruncatingTail, 2, 2, 100 },
        { NSLineBreakByTruncatingHead, 1, 1, 100 },
        { NSLineBreakByClipping, 0, 1, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " with " + std::to_string(c.numberOfLines) + " lines");
        cg::TextStyle style = styleOf(UIFont::systemFontOfSize(17));
        style.lineBreakMode = c.mode;
        style.numberOfLines = c.numberOfLines;
        cg::TextLayout layout(kPangram, style, 100);
        EXPECT_EQ(layout.lineCount(), c.lines);
        EXPECT_LE(layout.size().width, 100 + kTolerance);
        if (c.mode != NSLineBreakByCharWrapping) {
            EXPECT_NEAR(layout.size().width, c.width, 0.01);
        }
        EXPECT_NEAR(layout.size().height, 19.789062 * static_cast<double>(c.lines), kTolerance);
    }
}

TEST(TextLayout, WithoutAWidthEachParagraphIsALine)
{
    cg::TextStyle style = styleOf(UIFont::systemFontOfSize(17));
    cg::TextLayout layout(std::string(kPangram) + "\nsecond", style);
    EXPECT_EQ(layout.lineCount(), 2u);
    EXPECT_GT(layout.size().width, 300);
    style.lineSpacing = 8;
    EXPECT_NEAR(cg::measureText("a\nb", style).height, 2 * 19.789062 + 8, kTolerance);
    ASSERT_EQ(cg::TextLayout("a\nb", style).lineRects().size(), 2u);
    EXPECT_NEAR(cg::TextLayout("a\nb", style).lineRects()[1].origin.y, 19.789062 + 8, kTolerance);
    EXPECT_NEAR(cg::TextLayout("Hello", style).firstBaseline(), 15.780273, kTolerance);
}

TEST(TextLayout, RememberedMeasurementsAnswerAsAFreshLayout)
{
    // Each variant differs from the first in one thing that changes the size; measured twice in
    // turn, the second round comes from what was remembered.
    auto with = [](auto change) {
        cg::TextStyle style = styleOf(UIFont::systemFontOfSize(17));
        change(style);
        return style;
    };
    struct Case {
        const char* name;
        cg::TextStyle style;
        double width;
    };
    const Case cases[] = {
        { "plain", with([](cg::TextStyle&) {}), 120 },
        { "narrower", with([](cg::TextStyle&) {}), 80 },
        { "unlimited", with([](cg::TextStyle&) {}), cg::kUnlimitedWidth },
        { "not a number", with([](cg::TextStyle&) {}), std::nan("") },
        { "bold", with([](cg::TextStyle& s) { s.font = UIFont::boldSystemFontOfSize(17); }), 120 },
        { "italic", with([](cg::TextStyle& s) { s.font = UIFont::italicSystemFontOfSize(17); }), 120 },
        { "smaller", with([](cg::TextStyle& s) { s.font = UIFont::systemFontOfSize(11); }), 120 },
        { "mono", with([](cg::TextStyle& s) { s.font = UIFont::fontWithName("DejaVu Sans Mono", 17); }),
            120 },
        { "two lines", with([](cg::TextStyle& s) { s.numberOfLines = 2; }), 120 },
        { "spaced", with([](cg::TextStyle& s) { s.lineSpacing = 6; }), 120 },
        { "characters", with([](cg::TextStyle& s) { s.lineBreakMode = NSLineBreakByCharWrapping; }), 120 },
        { "truncated", with([](cg::TextStyle& s) { s.lineBreakMode = NSLineBreakByTruncatingTail; }), 120 },
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            CGSize fresh = cg::TextLayout(kPangram, c.style, c.width).size();
            CGSize measured = cg::measureText(kPangram, c.style, c.width);
            EXPECT_EQ(measured.width, fresh.width);
            EXPECT_EQ(measured.height, fresh.height);
        }
    }
    EXPECT_LT(cg::measureText("The quick", cases[0].style, 120).width,
        cg::measureText(kPangram, cases[0].style, 120).width);
}

TEST(TextLayout, MeasurementsBeforeARegisteredFileDoNotOutliveIt)
{
    cg::TextStyle style = styleOf(rt::make<UIFont>(cg::FontFace { "DejaVu Serif Condensed" }, 17, ""));
    CGSize before = cg::measureText(kPangram, style);
    ASSERT_EQ(
        UIFont::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf").size(), 1u);
    style.font = rt::make<UIFont>(cg::FontFace { "DejaVu Serif Condensed" }, 17, "");
    CGSize after = cg::measureText(kPangram, style);
    EXPECT_EQ(after.width, cg::TextLayout(kPangram, style).size().width);
    EXPECT_NE(after.width, before.width);
}

TEST(TextLayout, MonospacedDigits)
{
    auto font = UIFont::monospacedDigitSystemFontOfSize(12, UIFontWeightRegular);
    EXPECT_EQ(font->features(), "tnum=1");
    EXPECT_NEAR(cg::measureText("1111", styleOf(font)).width, cg::measureText("0000", styleOf(font)).width,
        kTolerance);
}

TEST(TextLayout, InvalidUtf8IsReplacedNotRefused)
{
    CGSize size = cg::measureText(std::string_view("a\xff"
                                                   "b",
                                      3),
        styleOf(UIFont::systemFontOfSize(12)));
    EXPECT_GT(size.width, cg::measureText("ab", styleOf(UIFont::systemFontOfSize(12))).width);
}

TEST(TextLayout, ANullCharacterTakesNoRoomAndCutsNothingOff)
{
    using namespace std::string_literals;
    // Each text laid out as the same text without its NULs: the same lines and the same size, and
    // the lines still reach the end of the text.
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string without;
        double width;
    };
    const std::u16string pangram = u"The quick brown fox jumps over the lazy dog";
    const Case cases[] = {
        { "inside a word", u"ab\0cd"s, u"abcd", cg::kUnlimitedWidth },
        { "first", u"\0Hello"s, u"Hello", cg::kUnlimitedWidth },
        { "last", u"Hello\0"s, u"Hello", cg::kUnlimitedWidth },
        { "before a line break", u"a\0\nb"s, u"a\nb", cg::kUnlimitedWidth },
        { "wrapped", pangram.substr(0, 20) + u"\0\0"s + pangram.substr(20), pangram, 100 },
    };
    cg::TextStyle style = styleOf(UIFont::systemFontOfSize(17));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cg::TextLayout layout(c.text, style, {}, c.width);
        cg::TextLayout expected(c.without, style, {}, c.width);
        EXPECT_NEAR(layout.size().width, expected.size().width, kTolerance);
        EXPECT_NEAR(layout.size().height, expected.size().height, kTolerance);
        EXPECT_EQ(layout.lineCount(), expected.lineCount());
        auto lines = layout.lineRanges();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().location + lines.back().length, c.text.size());
        EXPECT_NEAR(layout.caretRect(c.text.size()).origin.x, expected.caretRect(c.without.size()).origin.x,
            kTolerance);
        EXPECT_EQ(layout.offsetAtPoint({ 1e4, 1e4 }), c.text.size());
    }
    // Nothing but NULs: one empty line over the whole text.
    cg::TextLayout nothing(u"\0\0"s, style, {}, 100);
    EXPECT_EQ(nothing.lineRanges(), (std::vector<NSRange> { { 0, 2 } }));
    EXPECT_EQ(nothing.size().width, 0);
    // Measured from UTF-8 too.
    EXPECT_NEAR(cg::measureText("ab\0cd"s, style).width, cg::measureText("abcd", style).width, kTolerance);
}

TEST(TextLayout, ACharacterWiderThanTheLineStaysWhole)
{
    // pango's rules offer a line break inside this one character (an Arabic number sign prepended
    // to a Hangul syllable, with a Syriac mark); wrapping there used to end the process.
    const std::u16string character = u"\u0600\uC015\u0742";
    cg::TextStyle style = styleOf(UIFont::systemFontOfSize(14));
    for (NSLineBreakMode mode : { NSLineBreakByWordWrapping, NSLineBreakByCharWrapping,
             NSLineBreakByTruncatingTail, NSLineBreakByClipping }) {
        for (double width : { 1.0, 8.0, 16.0 }) {
            SCOPED_TRACE(std::to_string(mode) + " at " + std::to_string(width));
            style.lineBreakMode = mode;
            style.numberOfLines = mode == NSLineBreakByClipping ? 2 : 0;
            cg::TextLayout alone(character, style, {}, width);
            EXPECT_EQ(alone.lineRanges(), (std::vector<NSRange> { { 0, 3 } }));
            // Among words no line starts inside it, and wrapped lines reach the end.
            cg::TextLayout among(u"a " + character + u" b", style, {}, width);
            auto lines = among.lineRanges();
            ASSERT_FALSE(lines.empty());
            for (NSRange line : lines) {
                EXPECT_NE(line.location, 3u);
                EXPECT_NE(line.location, 4u);
            }
            if (mode == NSLineBreakByWordWrapping || mode == NSLineBreakByCharWrapping) {
                EXPECT_EQ(lines.back().location + lines.back().length, 7u);
            }
        }
    }
}

TEST(TextLayout, TextsPastPangosIntegerWidthsMeasureWhole)
{
    // pango keeps widths in 1/1024 points in an int, about two million points: a run of 60,599 "W"
    // at 35 points used to come out as one empty line, wrapped or not.
    cg::TextStyle style = styleOf(UIFont::systemFontOfSize(35));
    const double advance = cg::TextLayout("W", style).size().width;
    const double lineHeight = cg::TextLayout("W", style).size().height;
    std::string words;
    while (words.size() < 70000)
        words += "WWWWWWW ";
    struct Case {
        const char* name;
        std::string text;
        size_t letters;
    };
    const Case cases[] = {
        { "just inside", std::string(60598, 'W'), 60598 },
        { "one word past", std::string(60599, 'W'), 60599 },
        { "words past", words, 61250 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double letters = double(c.letters) * advance;
        cg::TextLayout line(c.text, style);
        ASSERT_EQ(line.lineRects().size(), 1u);
        EXPECT_GE(line.size().width, letters);
        EXPECT_LE(line.size().width, letters * 1.2);
        // Wrapped 358.7 points wide: at least as many lines as the letters fill.
        cg::TextLayout wrapped(c.text, style, 358.7);
        const double lines = std::ceil(letters / 358.7);
        EXPECT_GE(double(wrapped.lineRects().size()), lines);
        EXPECT_GE(wrapped.size().height, lines * lineHeight - 1);
        EXPECT_LE(wrapped.size().width, 358.7 + 0.01);
    }
}

// Texts of many paragraphs, or taller than pango's int reaches (about two million points), lay out
// line under line: a hundred thousand lines of "a" at 35 points used to take minutes and came out
// with a negative height. The lines of a long text stand where a short one puts them, however
// they are spaced, aligned or looked up.
TEST(TextLayout, ManyLinesAndTallTextsStandLineUnderLine)
{
    cg::TextStyle style = styleOf(UIFont::systemFontOfSize(35));
    const double lineHeight = cg::TextLayout("a", style).size().height;
    auto repeated = [](const std::string& piece, size_t times) {
        std::string text;
        text.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        double width;
        double spacing;
        size_t lines;
    };
    const Case cases[] = {
        { "paragraphs", repeated("a\n", 100'000), cg::kUnlimitedWidth, 0, 100'001 },
        { "paragraphs ending without a break", repeated("a\n", 99) + "a", cg::kUnlimitedWidth, 0, 100 },
        { "spaced paragraphs", repeated("a\n", 150), cg::kUnlimitedWidth, 7, 151 },
        { "blank paragraphs", repeated("\r\n", 130), cg::kUnlimitedWidth, 0, 131 },
        // Past two million points within one paragraph.
        { "one wrapped paragraph", repeated("a ", 30'000), 1, 0, 60'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.lineSpacing = c.spacing;
        cg::TextLayout layout(c.text, style, c.width);
        ASSERT_EQ(layout.lineCount(), c.lines);
        const auto& rects = layout.lineRects();
        for (size_t k = 0; k < rects.size(); ++k)
            ASSERT_NEAR(rects[k].origin.y, double(k) * (lineHeight + c.spacing), 1e-6 * double(k + 1)) << k;
        EXPECT_NEAR(layout.size().height, double(c.lines) * lineHeight + double(c.lines - 1) * c.spacing,
            1e-6 * double(c.lines));
        // Each line from its place in the text to the next line's, and back.
        auto ranges = layout.lineRanges();
        ASSERT_EQ(ranges.size(), c.lines);
        EXPECT_EQ(ranges.back().location + ranges.back().length, c.text.size());
        for (size_t k : { size_t(0), size_t(63), size_t(64), size_t(65), c.lines / 2, c.lines - 1 }) {
            SCOPED_TRACE(k);
            if (k + 1 < c.lines) {
                EXPECT_EQ(ranges[k].location + ranges[k].length, ranges[k + 1].location);
            }
            EXPECT_NEAR(layout.caretRect(ranges[k].location).origin.y, rects[k].origin.y, 1e-3);
            EXPECT_EQ(layout.offsetAtPoint({ -1, rects[k].origin.y + lineHeight / 2 }), ranges[k].location);
        }
    }

    // Without a width, centred lines of many paragraphs share one middle.
    style.lineSpacing = 0;
    style.alignment = NSTextAlignmentCenter;
    std::string steps;
    for (size_t k = 0; k < 200; ++k)
        steps += std::string(1 + k % 37, 'W') + "\n";
    cg::TextLayout centred(steps, style);
    ASSERT_EQ(centred.lineCount(), 201u);
    double middle = centred.size().width / 2;
    for (size_t k = 0; k < 200; ++k) {
        const CGRect& line = centred.lineRects()[k];
        ASSERT_NEAR(line.origin.x + line.size.width / 2, middle, 1e-2) << k;
    }
}

TEST(TextLayout, DrawsInsideItsRectangle)
{
    auto context = CGContext::makeBitmap(60, 20, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    cg::TextStyle style = styleOf(UIFont::boldSystemFontOfSize(17));
    style.color = CGColorCreateGenericRGB(1, 0, 0, 1);
    cg::drawTextInRect(*context, "WWWWWWWW", style, CGRectMake(0, 0, 30, 20));
    auto image = context->makeImage();
    size_t inside = 0;
    size_t outside = 0;
    for (size_t y = 0; y < 20; ++y) {
        for (size_t x = 0; x < 60; ++x) {
            cg::PixelRGBA p = image->pixelAt(x, y);
            if (p.a == 0)
                continue;
            EXPECT_EQ(p.g, 0);
            (x < 30 ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(outside, 0u);
}

} // namespace
