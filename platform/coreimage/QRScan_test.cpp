#include "platform/coreimage/QRScan.h"

#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CoreImage_test.h"
#include "platform/coreimage/QRFixture_test.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

ci::GreyPixels qrGreyOf(const qrtest::GreyCanvas& canvas)
{
    return { canvas.pixels, canvas.width, canvas.height, canvas.width };
}

// ZBar places corners from the grid it fits to the modules, which may land a pixel or two off the
// drawn edge; a corner more than one module away is the wrong corner.
void expectQRScanCorners(const ci::QRScanHit& hit, const qrtest::StampedCorners& at, double moduleSize)
{
    const std::pair<CGPoint, CGPoint> pairs[] { { hit.topLeft, at.topLeft }, { hit.topRight, at.topRight },
        { hit.bottomRight, at.bottomRight }, { hit.bottomLeft, at.bottomLeft } };
    const char* names[] { "top left", "top right", "bottom right", "bottom left" };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(pairs[i].first.x, pairs[i].second.x, moduleSize);
        EXPECT_NEAR(pairs[i].first.y, pairs[i].second.y, moduleSize);
    }
}

} // namespace

TEST(QRScan, ReadsPayloadsOfEverySegmentKind)
{
    struct Case {
        const char* what;
        qrtest::QRModules modules;
        std::string expected;
    };
    const std::string longText(300, 'x');
    const Case cases[] {
        { "ASCII bytes", qrtest::encodeBytes("https://example.com/a?b=1"), "https://example.com/a?b=1" },
        { "UTF-8 bytes", qrtest::encodeBytes("中文测试 ünïcode"), "中文测试 ünïcode" },
        { "numeric and alphanumeric", qrtest::encodeText("0123456789 ABC-$%"), "0123456789 ABC-$%" },
        // Short UTF-8 texts that also read as Shift_JIS: ZBar's own guess made "Grﾃｼﾃ歹" of the first.
        { "UTF-8 that reads as Shift_JIS too", qrtest::encodeBytes("Grüße"), "Grüße" },
        { "UTF-8 of two CJK characters", qrtest::encodeBytes("世界"), "世界" },
        // "日本" in Shift_JIS, coded as a Kanji segment: its Shift_JIS pairs are taken as such.
        { "Kanji", qrtest::encodeText("\x93\xfa\x96\x7b"), "日本" },
        { "ISO-8859-1 bytes", qrtest::encodeBytes("caf\xe9 cr\xe8me"), "café crème" },
        // ISO-8859-7 "αβ" under a charset declaration.
        { "declared charset", qrtest::encodeDeclared(9, "\xe1\xe2 ok"), "αβ ok" },
        { "bytes that are no text", qrtest::encodeBytes(std::string("\x01\x80\xff", 3)),
            std::string("\x01\x80\xff", 3) },
        { "a large version", qrtest::encodeBytes(longText, QR_ECLEVEL_H), longText },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t side = (c.modules.side + 8) * 3;
        qrtest::GreyCanvas canvas(side + 7, side + 3);
        const auto corners = qrtest::stamp(canvas, c.modules, 12 + 7, 12, 3);
        const auto hits = ci::scanQRCodes(qrGreyOf(canvas));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].payload, c.expected);
        expectQRScanCorners(hits[0], corners, 3);
    }
}

TEST(QRScan, PayloadTextIsUTF8WhenValidElseTheGuessedCharset)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] {
        { "ASCII", "plain", "plain" },
        { "UTF-8", "Grüße 世界", "Grüße 世界" },
        { "Shift_JIS pairs", "\x93\xfa\x96\x7b\x8c\xea", "日本語" },
        { "Shift_JIS pairs and ASCII", "ID:\x93\xfa", "ID:日" },
        // One byte past ASCII is half-width katakana in Shift_JIS, which a code means far less
        // often than Latin-1.
        { "ISO-8859-1 letters", "\xdc" "bung", "Übung" },
        { "ISO-8859-1 with a lone lead byte", "caf\xe9", "café" },
        { "tab and line ends are text", "a\tb\r\n\xe9", "a\tb\r\né" },
        { "control bytes stay raw", std::string("\x00\x81\x40\x02", 4), std::string("\x00\x81\x40\x02", 4) },
        { "C1 controls stay raw", "\x85\x9f", "\x85\x9f" },
        { "empty", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(ci::qrPayloadText({ bytes, c.bytes.size() }), c.text);
    }
}

TEST(QRScan, CornersFollowTheCodeAsItTurns)
{
    const auto modules = qrtest::encodeBytes("turned");
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        qrtest::GreyCanvas canvas(200, 160);
        const auto corners = qrtest::stamp(canvas, modules, 50, 30, 4, turns);
        const auto hits = ci::scanQRCodes(qrGreyOf(canvas));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].payload, "turned");
        expectQRScanCorners(hits[0], corners, 4);
    }
}

TEST(QRScan, PaddedRowsAreReadAtTheirStride)
{
    const auto modules = qrtest::encodeBytes("padded");
    qrtest::GreyCanvas canvas(120, 120);
    const auto corners = qrtest::stamp(canvas, modules, 20, 24, 3);
    // The same picture with 13 bytes of dark garbage after every row.
    const size_t stride = canvas.width + 13;
    std::vector<uint8_t> padded(stride * canvas.height, 0);
    for (size_t y = 0; y < canvas.height; ++y)
        std::copy_n(canvas.pixels.data() + y * canvas.width, canvas.width, padded.data() + y * stride);
    const auto hits = ci::scanQRCodes({ padded, canvas.width, canvas.height, stride });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].payload, "padded");
    expectQRScanCorners(hits[0], corners, 3);
}

TEST(QRScan, FindsEveryCodeAndOnlyCodes)
{
    const auto first = qrtest::encodeBytes("first");
    const auto second = qrtest::encodeBytes("second");
    qrtest::GreyCanvas two(320, 140);
    qrtest::stamp(two, first, 20, 20, 4);
    qrtest::stamp(two, second, 200, 30, 4, 1);
    std::vector<std::string> payloads;
    for (const auto& hit : ci::scanQRCodes(qrGreyOf(two)))
        payloads.push_back(hit.payload);
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ(payloads, (std::vector<std::string> { "first", "second" }));

    // Paper alone, and paper with stripes that a linear symbology would read: nothing.
    qrtest::GreyCanvas blank(200, 100);
    EXPECT_TRUE(ci::scanQRCodes(qrGreyOf(blank)).empty());
    qrtest::GreyCanvas stripes(200, 100);
    for (size_t x = 20; x < 180; ++x)
        if ((x / 3) % 3 == 0 || (x / 5) % 4 == 1)
            for (size_t y = 10; y < 90; ++y)
                stripes.pixels[y * stripes.width + x] = 0;
    EXPECT_TRUE(ci::scanQRCodes(qrGreyOf(stripes)).empty());
}

TEST(QRScan, AlternateLinesFindCodesOfThreePixelModulesAndNoFiner)
{
    struct Case {
        size_t moduleSize;
        ci::QRScanLines lines;
        bool found;
    };
    const Case cases[] {
        { 2, ci::QRScanLines::Every, true },
        { 2, ci::QRScanLines::Alternate, false },
        { 3, ci::QRScanLines::Alternate, true },
        { 4, ci::QRScanLines::Alternate, true },
    };
    const auto modules = qrtest::encodeBytes("every other line");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moduleSize << " pixels, lines " << static_cast<int>(c.lines));
        qrtest::GreyCanvas canvas(200, 200);
        const auto corners = qrtest::stamp(canvas, modules, 40, 40, c.moduleSize);
        const auto hits = ci::scanQRCodes(qrGreyOf(canvas), c.lines);
        ASSERT_EQ(hits.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(hits[0].payload, "every other line");
            expectQRScanCorners(hits[0], corners, static_cast<double>(c.moduleSize));
        }
    }
}

TEST(QRScan, PicturesThatDoNotHoldTheirSizesAreRefused)
{
    const auto modules = qrtest::encodeBytes("short");
    qrtest::GreyCanvas canvas(100, 100);
    qrtest::stamp(canvas, modules, 20, 20, 3);
    const std::span<const uint8_t> all(canvas.pixels);
    struct Case {
        const char* what;
        ci::GreyPixels picture;
    };
    const Case cases[] {
        { "no width", { all, 0, 100, 100 } },
        { "no height", { all, 100, 0, 100 } },
        { "one byte short", { all.first(all.size() - 1), 100, 100, 100 } },
        { "rows closer than their width", { all, 100, 100, 99 } },
        { "a stride that runs past the end", { all, 100, 100, 102 } },
        { "sides past the bitmap limit", { all, 1u << 20, 1u << 20, 1u << 20 } },
        { "a size whose product wraps", { all, SIZE_MAX / 2 + 1, 2, SIZE_MAX / 2 + 1 } },
        { "no bytes", { {}, 100, 100, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ci::scanQRCodes(c.picture).empty());
    }
    EXPECT_EQ(ci::scanQRCodes({ all, 100, 100, 100 }).size(), 1u);
}

TEST(QRScan, ScansOnSeveralThreadsAtOnce)
{
    const auto modules = qrtest::encodeBytes("threads");
    qrtest::GreyCanvas canvas(160, 160);
    qrtest::stamp(canvas, modules, 30, 30, 4);
    std::vector<int> found(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < found.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const auto hits = ci::scanQRCodes(qrGreyOf(canvas));
                found[t] += hits.size() == 1 && hits[0].payload == "threads";
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found, std::vector<int>(4, 10));
}

TEST(QRScan, GreyOverWhiteWeighsPremultipliedPixels)
{
    struct Case {
        const char* what;
        std::array<uint8_t, 4> bgra;
        uint8_t grey;
    };
    const Case cases[] {
        { "transparent", { 0, 0, 0, 0 }, 255 },
        { "opaque black", { 0, 0, 0, 255 }, 0 },
        { "opaque white", { 255, 255, 255, 255 }, 255 },
        { "half-covered black", { 0, 0, 0, 128 }, 127 },
        { "opaque red", { 0, 0, 255, 255 }, 77 },
        { "opaque green", { 0, 255, 0, 255 }, 149 },
        { "opaque blue", { 255, 0, 0, 255 }, 29 },
        { "half-covered white", { 128, 128, 128, 128 }, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ci::greyOverWhite(c.bgra, 1, 1, 4), std::vector<uint8_t> { c.grey });
    }
}

TEST(QRScan, GreyOverWhiteReadsRowsAtTheirStrideAndRefusesShortBytes)
{
    // Two rows of two pixels, four bytes of padding after each row.
    const std::vector<uint8_t> bgra {
        0, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9, //
        0, 0, 0, 0, 0, 0, 0, 255, 9, 9, 9, 9, //
    };
    EXPECT_EQ(ci::greyOverWhite(bgra, 2, 2, 12), (std::vector<uint8_t> { 0, 255, 255, 0 }));
    // The last row needs only its own pixels.
    EXPECT_EQ(
        ci::greyOverWhite(std::span(bgra).first(20), 2, 2, 12), (std::vector<uint8_t> { 0, 255, 255, 0 }));
    EXPECT_TRUE(ci::greyOverWhite(std::span(bgra).first(19), 2, 2, 12).empty());
    EXPECT_TRUE(ci::greyOverWhite(bgra, 2, 2, 7).empty());
    EXPECT_TRUE(ci::greyOverWhite(bgra, 0, 2, 12).empty());
    EXPECT_TRUE(ci::greyOverWhite(bgra, SIZE_MAX / 2, 2, SIZE_MAX / 2).empty());
}

// A raster's floats live in a pooled buffer; the cases write theirs into one.
static ci::FloatBuffer qrScanFloats(const std::vector<float>& values)
{
    auto buffer = ci::FloatBuffer::zeroed(values.size());
    std::copy(values.begin(), values.end(), buffer->data());
    return std::move(*buffer);
}

TEST(QRScan, GreyOverWhiteOfARasterClampsAndTakesNaNAsDark)
{
    struct Case {
        const char* what;
        std::array<float, 4> rgba;
        uint8_t grey;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "transparent", { 0, 0, 0, 0 }, 255 },
        { "opaque black", { 0, 0, 0, 1 }, 0 },
        { "half-covered black", { 0, 0, 0, 0.5f }, 128 },
        { "opaque red", { 1, 0, 0, 1 }, 76 },
        { "brighter than white", { 2, 2, 2, 1 }, 255 },
        { "below black", { -1, -1, -1, 1 }, 0 },
        { "not a number", { nan, nan, nan, nan }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ci::Raster raster { { 3, -2, 1, 1 }, qrScanFloats({ c.rgba.begin(), c.rgba.end() }) };
        EXPECT_EQ(ci::greyOverWhite(raster), std::vector<uint8_t> { c.grey });
    }
    // Two rows of one pixel: the top row comes first.
    ci::Raster twoRows { { 0, 0, 1, 2 }, qrScanFloats({ 0, 0, 0, 1, 1, 1, 1, 1 }) };
    EXPECT_EQ(ci::greyOverWhite(twoRows), (std::vector<uint8_t> { 0, 255 }));
    // Fewer floats than the rectangle needs: refused, not read past.
    ci::Raster short_ { { 0, 0, 2, 2 }, qrScanFloats(std::vector<float>(15, 0.0f)) };
    EXPECT_TRUE(ci::greyOverWhite(short_).empty());
}

TEST(QRScan, GreyOfAnImageIsTheSameInStripsOfAnySize)
{
    qrtest::GreyCanvas canvas(97, 61);
    for (size_t y = 0; y < canvas.height; ++y)
        for (size_t x = 0; x < canvas.width; ++x)
            canvas.pixels[y * canvas.width + x] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    // Away from the origin, so that strips are placed from the extent's own edges.
    auto image = CIImage::imageWithCGImage(qrtest::bitmapOf(canvas).get())
                     ->imageByApplyingTransform(CGAffineTransform { 1, 0, 0, 1, 5, -3 });
    const std::optional<size_t> stripSizes[] { std::nullopt, 1, 97, 97 * 5, 97 * 5 + 50, 97 * 61 - 1, 97 * 61,
        SIZE_MAX };
    for (const auto& strip : stripSizes) {
        SCOPED_TRACE(strip ? std::to_string(*strip) : "automatic");
        const auto grey = ci::greyOfImage(*image, strip);
        ASSERT_TRUE(grey);
        EXPECT_EQ(grey->rect, (ci::PixelRect { 5, -3, 97, 61 }));
        EXPECT_EQ(grey->pixels, canvas.pixels);
    }
}

TEST(QRScan, GreyOfABitmapReadFromItsBytesMatchesItsRendering)
{
    // Colours and coverages of every kind, so that the bytes' weights meet the floats' in each.
    auto bitmap = citest::bitmapOf(64, 48, [](size_t x, size_t y) -> citest::Bytes {
        const auto alpha = static_cast<uint8_t>(255 - (x * 4 + y) % 256);
        auto under = [alpha](size_t v) { return static_cast<uint8_t>(v % (alpha + 1u)); };
        return { under(x * 37 + y), under(y * 53 + x * 3), under(x * y), alpha };
    });
    auto image = CIImage::imageWithCGImage(bitmap.get());
    // A crop to its own extent renders through the float pipeline.
    auto rendered = image->imageByCroppingToRect(image->extent());
    const auto fromBytes = ci::greyOfImage(*image);
    const auto fromFloats = ci::greyOfImage(*rendered);
    ASSERT_TRUE(fromBytes && fromFloats);
    EXPECT_EQ(fromBytes->rect, fromFloats->rect);
    ASSERT_EQ(fromBytes->pixels.size(), fromFloats->pixels.size());
    for (size_t i = 0; i < fromBytes->pixels.size(); ++i)
        ASSERT_NEAR(fromBytes->pixels[i], fromFloats->pixels[i], 1) << "pixel " << i;
}

TEST(QRScan, GreyOfAnImageWithoutFinitePixelsIsNothing)
{
    EXPECT_FALSE(ci::greyOfImage(*CIImage::emptyImage()));
    EXPECT_FALSE(ci::greyOfImage(*CIImage::imageWithColor(CIColor::colorWithRed(0, 0, 0).get())));
    EXPECT_FALSE(ci::greyOfImage(*CIImage::emptyImage(), 1));
}
