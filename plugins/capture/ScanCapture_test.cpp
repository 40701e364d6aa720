// The decoding layer: the format tables, hints from script filters, the rotation and the still
// scan of files made here (QR by libqrencode, EAN-13 by the reading library's writer).
#define ZX_USE_UTF8 1

#include "plugins/capture/ScanCapture.h"
#include "plugins/capture/ScanResultRecords.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIDetector.h"
#include "platform/coreimage/QRFixture_test.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>

namespace {

using Kind = ScanStillOutcome::Kind;

rt::Id numbers(std::initializer_list<double> values)
{
    std::vector<rt::Id> items;
    for (double value : values)
        items.push_back(value == std::floor(value) ? rt::Id(NSNumber::numberWithLongLong((long long)value))
                                                   : rt::Id(NSNumber::numberWithDouble(value)));
    return rt::make<NSArray>(std::move(items));
}

std::string write(const TemporaryFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    auto path = folder / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A camera-like grey picture with a QR code of `text` in the middle, 4 pixels a module.
rt::Ref<CGImage> qrPicture(const std::string& text, size_t width = 640, size_t height = 480)
{
    auto modules = qrtest::encodeText(text);
    qrtest::GreyCanvas canvas(width, height, 235);
    size_t extent = modules.side * 4;
    qrtest::stamp(canvas, modules, (width - extent) / 2, (height - extent) / 2, 4, 0, 20);
    return qrtest::bitmapOf(canvas);
}

// An EAN-13 symbol drawn by the reading library's writer on a grey picture.
rt::Ref<CGImage> eanPicture(const std::string& digits, size_t width = 640, size_t height = 480,
    int symbolWidth = 380, int symbolHeight = 160)
{
    auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13)
                      .setMargin(10)
                      .encode(digits, symbolWidth, symbolHeight);
    qrtest::GreyCanvas canvas(width, height, 240);
    size_t left = (width - size_t(matrix.width())) / 2, top = (height - size_t(matrix.height())) / 2;
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            canvas.pixels[(top + size_t(y)) * width + left + size_t(x)] = matrix.get(x, y) ? 15 : 240;
    return qrtest::bitmapOf(canvas);
}

std::vector<uint8_t> png(const rt::Ref<CGImage>& image)
{
    return cg::encodePNG(*image).value();
}

class DetectorScriptScope {
public:
    DetectorScriptScope() { ci::QRDetectorScript::reset(); }
    ~DetectorScriptScope() { ci::QRDetectorScript::reset(); }
};

} // namespace

TEST(ScanFormats, ScriptCodesMapToReaderFormatsAndBack)
{
    struct Case {
        int64_t script;
        ScanReaderFormat reader;
    } cases[] = {
        { 0, ScanReaderFormat::QRCode },
        { 1, ScanReaderFormat::EAN13 },
        { 2, ScanReaderFormat::EAN8 },
        { 3, ScanReaderFormat::Aztec },
        { 4, ScanReaderFormat::DataMatrix },
        { 5, ScanReaderFormat::UPCA },
        { 6, ScanReaderFormat::UPCE },
        { 7, ScanReaderFormat::Codabar },
        { 8, ScanReaderFormat::Code39 },
        { 9, ScanReaderFormat::Code93 },
        { 10, ScanReaderFormat::Code128 },
        { 11, ScanReaderFormat::ITF },
        { 12, ScanReaderFormat::MaxiCode },
        { 13, ScanReaderFormat::PDF417 },
        { 14, ScanReaderFormat::RSS14 },
        { 15, ScanReaderFormat::RSSExpanded },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanCapture::scriptFormatToReaderFormat(c.script), c.reader) << c.script;
        EXPECT_EQ(ScanCapture::readerFormatToScriptFormat(c.reader), c.script) << c.script;
    }
    for (int64_t outside : { int64_t(16), int64_t(99), int64_t(-1), INT64_MIN, INT64_MAX })
        EXPECT_EQ(ScanCapture::scriptFormatToReaderFormat(outside), ScanReaderFormat::None) << outside;
    // The extension reads as UPC-E; anything past the enumeration as "other".
    EXPECT_EQ(ScanCapture::readerFormatToScriptFormat(ScanReaderFormat::UPCEANExtension), 6);
    EXPECT_EQ(ScanCapture::readerFormatToScriptFormat(ScanReaderFormat::None), 16);
    EXPECT_EQ(ScanCapture::readerFormatToScriptFormat(ScanReaderFormat(-3)), 16);
    ScanResult result;
    result.format = ScanReaderFormat::UPCEANExtension;
    EXPECT_EQ(ScanCapture::scanBarcodeFormat(result), 6);
}

TEST(ScanHints, FiltersBecomeFormatsOrNothing)
{
    const std::vector<ScanReaderFormat> standard { ScanReaderFormat::QRCode, ScanReaderFormat::EAN13,
        ScanReaderFormat::EAN8 };
    struct Case {
        const char* name;
        rt::Id filters;
        std::optional<std::vector<ScanReaderFormat>> formats;
    } cases[] = {
        { "no list", nullptr, standard },
        { "not a list", nsstr("0"), standard },
        { "empty list", NSArray::array({}), standard },
        { "an unknown code is skipped", numbers({ 0, 99 }), std::vector { ScanReaderFormat::QRCode } },
        { "only unknown codes", numbers({ 99 }), std::nullopt },
        { "only a text", NSArray::array({ nsstr("0") }), std::nullopt },
        { "a fraction counts by its integer part", numbers({ 1.7 }),
            std::vector { ScanReaderFormat::EAN13 } },
        { "a negative code is skipped", numbers({ -1, 2 }), std::vector { ScanReaderFormat::EAN8 } },
        // Wrapped to 32 bits this would be 0, QR Code: a number that large names no format.
        { "a huge number does not wrap", numbers({ 4294967296.0 }), std::nullopt },
        { "order kept, repeats once", numbers({ 10, 0, 10 }),
            std::vector { ScanReaderFormat::Code128, ScanReaderFormat::QRCode } },
    };
    for (const auto& c : cases) {
        auto hints = ScanCapture::decodeHintsWithFilters(c.filters);
        ASSERT_EQ(hints.has_value(), c.formats.has_value()) << c.name;
        if (hints) {
            EXPECT_EQ(hints->possibleFormats, *c.formats) << c.name;
        }
    }
}

TEST(ScanRecords, TheCharsetNameIsSplitOffOnlyWithOneMarker)
{
    std::string marker(kScanCharsetMarker);
    struct Case {
        std::string text;
        std::string message;
        std::string charSet;
    } cases[] = {
        { "hello", "hello", "UTF-8" },
        { "中文" + marker + "GB2312", "中文", "GB2312" },
        { "a" + marker + "GB2312b" + marker + "GB2312", "a" + marker + "GB2312b" + marker + "GB2312",
            "UTF-8" },
        { marker, "", "" },
    };
    for (const auto& c : cases) {
        auto web = ScanResultRecords::decodeResutWithText(c.text, 0, nullptr);
        EXPECT_EQ(web->objectForKey("message")->describe(), c.message) << c.text;
        EXPECT_EQ(web->objectForKey("charSet")->describe(), c.charSet) << c.text;
    }
}

TEST(ScanRecords, WebAndWeexRecordsCarryCodeAndFile)
{
    auto web = ScanResultRecords::decodeResutWithText("4006381333931", 1, nullptr);
    EXPECT_EQ(web->count(), 4u);
    EXPECT_EQ(dynamic_cast<NSNumber*>(web->objectForKey("type").get())->longLongValue(), 1);
    EXPECT_TRUE(dynamic_cast<NSNull*>(web->objectForKey("file").get()))
        << "a record without a frame has null";
    auto saved = ScanResultRecords::decodeResutWithText("x", 0, nsstr("_doc/barcode_1.jpg").get());
    EXPECT_EQ(saved->objectForKey("file")->describe(), "_doc/barcode_1.jpg");

    auto weex = ScanResultRecords::wxdecodeResutWithText(
        "t" + std::string(kScanCharsetMarker) + "BIG5", 13, nullptr);
    ASSERT_EQ(weex->count(), 1u);
    auto* detail = dynamic_cast<NSDictionary*>(weex->objectForKey("detail").get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->objectForKey("message")->describe(), "t");
    EXPECT_EQ(dynamic_cast<NSNumber*>(detail->objectForKey("code").get())->longLongValue(), 13);
    EXPECT_TRUE(dynamic_cast<NSNull*>(detail->objectForKey("file").get()));
    EXPECT_EQ(detail->objectForKey("charSet")->describe(), "BIG5");
    EXPECT_EQ(detail->objectForKey("type")->describe(), "success");
}

TEST(ScanRotation, TurnsClockwiseOnACanvasThatHoldsThePicture)
{
    // 100 × 200, a red dot in the top-left corner.
    std::vector<uint8_t> bytes(100 * 200 * 4, 255);
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x) {
            uint8_t* p = bytes.data() + (y * 100 + x) * 4;
            p[0] = 0, p[1] = 0;
        }
    auto picture = CGImage::create(100, 200, std::move(bytes), ImageOpacity::Opaque);
    EXPECT_EQ(ScanCapture::createRotatedImage(picture, 0), picture);
    EXPECT_EQ(ScanCapture::createRotatedImage(picture, NAN), picture);
    struct Case {
        float degrees;
        size_t width, height;
        size_t dotX, dotY;
    } cases[] = { { 90, 200, 100, 197, 2 }, { 180, 100, 200, 97, 197 }, { 270, 200, 100, 2, 97 } };
    for (const auto& c : cases) {
        auto turned = ScanCapture::createRotatedImage(picture, c.degrees);
        ASSERT_TRUE(turned) << c.degrees;
        EXPECT_EQ(turned->width(), c.width) << c.degrees;
        EXPECT_EQ(turned->height(), c.height) << c.degrees;
        auto dot = turned->pixelAt(c.dotX, c.dotY);
        EXPECT_EQ(dot.r, 255) << c.degrees;
        EXPECT_EQ(dot.g, 0) << c.degrees;
    }
}

TEST(ScanStill, PicturesAreTurnedByOrientationAndGetOddSides)
{
    auto picture = CGImage::filled(100, 200, { 255, 255, 255, 255 });
    auto odd = CGImage::filled(101, 201, { 255, 255, 255, 255 });
    struct Case {
        const char* name;
        rt::Ref<CGImage> bitmap;
        int exif;
        size_t width, height;
    } cases[] = {
        { "up", picture, 1, 101, 201 },
        { "odd sides stay", odd, 1, 101, 201 },
        { "up mirrored is not turned", picture, 2, 101, 201 },
        { "down", picture, 3, 101, 201 },
        { "right", picture, 6, 201, 101 },
        { "left", picture, 8, 201, 101 },
        { "left mirrored is not turned", picture, 5, 101, 201 },
    };
    for (const auto& c : cases) {
        auto prepared = ScanCapture::stillImageForScan(c.bitmap, c.exif);
        ASSERT_TRUE(prepared) << c.name;
        EXPECT_EQ(prepared->width(), c.width) << c.name;
        EXPECT_EQ(prepared->height(), c.height) << c.name;
    }
}

TEST(ScanStill, FilesEndInOneOfFourOutcomes)
{
    TemporaryFolder folder;
    DetectorScriptScope detector;
    auto qr = write(folder, "qr.png", png(qrPicture("https://quorbit.example/scan?id=42")));
    auto ean = write(folder, "ean.png", png(eanPicture("4006381333931")));
    // A photo stored a quarter turn counter-clockwise, with EXIF saying to turn it back: only the
    // upright EAN-13 is read with a straight scan line through it.
    auto turned = ScanCapture::createRotatedImage(eanPicture("9780201379624"), 270);
    auto photo = write(folder, "photo.jpg", cg::encodeJPEG(*turned, 0.95, 6).value());
    auto blank = write(folder, "blank.png", png(CGImage::filled(320, 240, { 250, 250, 250, 255 })));
    auto garbage = write(folder, "garbage.png", { 0x89, 'P', 'N', 'G', 1, 2, 3 });
    // A PNG header announcing 60000 × 60000 pixels and nothing behind it.
    std::vector<uint8_t> huge { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
        0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 8, 6, 0, 0, 0, 0x80, 0xd2, 0x75, 0x42 };
    auto hostile = write(folder, "huge.png", huge);

    struct Case {
        const char* name;
        std::string path;
        rt::Id filters;
        Kind kind;
        std::string text;
        int64_t format;
    } cases[] = {
        { "QR", qr, nullptr, Kind::Decoded, "https://quorbit.example/scan?id=42", 0 },
        { "EAN-13", ean, nullptr, Kind::Decoded, "4006381333931", 1 },
        { "EAN-13 not asked for", ean, numbers({ 0 }), Kind::NoBarcode, "", 0 },
        { "EXIF-rotated photo", photo, numbers({ 1 }), Kind::Decoded, "9780201379624", 1 },
        { "nothing there", blank, nullptr, Kind::NoBarcode, "", 0 },
        { "missing file", folder / "none.png", nullptr, Kind::NotLoadable, "", 0 },
        { "a folder", folder.path(), nullptr, Kind::NotLoadable, "", 0 },
        { "not an image", garbage, nullptr, Kind::NotLoadable, "", 0 },
        { "a hostile size", hostile, nullptr, Kind::NotLoadable, "", 0 },
        { "filters unsupported", ean, numbers({ 99 }), Kind::FiltersUnsupported, "", 0 },
        { "unloadable wins over filters", folder / "none.png", numbers({ 99 }), Kind::NotLoadable, "", 0 },
    };
    for (const auto& c : cases) {
        auto outcome = ScanCapture::scanImageFile(c.path, c.filters, false);
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
        if (c.kind == Kind::Decoded) {
            EXPECT_EQ(outcome.format, c.format) << c.name;
        }
        if (c.kind == Kind::NoBarcode) {
            EXPECT_EQ(outcome.error, "") << c.name << ": nothing found carries no error";
        }
    }
}

// Pictures whose short side is 500 pixels or more are read at a smaller scale as well; asked for
// several symbols, the reading library met a linear symbol it had read on several scan lines again
// there and aborted the process on one of its assertions. Symbols that fill such a picture and small
// ones must read, and a QR code too.
TEST(ScanReader, LinearSymbolsReadOnPicturesOfEverySize)
{
    struct Case {
        const char* name;
        rt::Ref<CGImage> picture;
        ScanReaderFormat format;
        std::string text;
    } cases[] = {
        { "EAN-13, 640 x 480", eanPicture("4006381333931"), ScanReaderFormat::EAN13, "4006381333931" },
        { "EAN-13, 1200 x 900", eanPicture("4006381333931", 1200, 900, 1000, 700), ScanReaderFormat::EAN13,
            "4006381333931" },
        { "EAN-13, 840 x 800", eanPicture("9780201379624", 840, 800, 800, 760), ScanReaderFormat::EAN13,
            "9780201379624" },
        { "EAN-13, 1200 x 900, small", eanPicture("4006381333931", 1200, 900), ScanReaderFormat::EAN13,
            "4006381333931" },
        { "QR, 1200 x 900", qrPicture("large", 1200, 900), ScanReaderFormat::QRCode, "large" },
    };
    for (const auto& c : cases) {
        std::string error = "stale";
        auto result = ScanCapture::decodeWithCGImage(c.picture.get(), nullptr, &error, false);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << error;
        EXPECT_EQ(result->format, c.format) << c.name;
        EXPECT_EQ(result->text, c.text) << c.name;
        EXPECT_EQ(error, "") << c.name;
    }
}

TEST(ScanStill, TheSystemDetectorReadsWhatTheReaderMisses)
{
    TemporaryFolder folder;
    DetectorScriptScope detector;
    auto blank = write(folder, "blank.png", png(CGImage::filled(320, 240, { 250, 250, 250, 255 })));
    ci::QRDetectorScript::answerNextCalls({ { { "seen by the detector", { { 10, 10 }, { 50, 50 } } } } });
    auto outcome = ScanCapture::scanImageFile(blank, nullptr, true);
    EXPECT_EQ(outcome.kind, Kind::Decoded);
    EXPECT_EQ(outcome.text, "seen by the detector");
    EXPECT_EQ(outcome.format, 0);
    EXPECT_EQ(ci::QRDetectorScript::calls(), 1u);
}

TEST(ScanReaderVersions, DataCodewordCountsNameTheVersion)
{
    // Symbols of chosen versions and levels made by libqrencode; the reader hands back their data
    // codewords, whose count must name the version again.
    struct Level {
        QRecLevel theirs;
        ScanECLevel ours;
    } levels[] = { { QR_ECLEVEL_L, ScanECLevel::L }, { QR_ECLEVEL_M, ScanECLevel::M },
        { QR_ECLEVEL_Q, ScanECLevel::Q }, { QR_ECLEVEL_H, ScanECLevel::H } };
    for (const auto& level : levels) {
        for (int version : { 1, 2, 6, 7, 14, 27, 40 }) {
            auto modules
                = qrtest::modulesOf(QRcode_encodeString("VERSION", version, level.theirs, QR_MODE_8, 1));
            ASSERT_EQ(modules.side, size_t(17 + 4 * version));
            qrtest::GreyCanvas canvas(modules.side * 3 + 24, modules.side * 3 + 24);
            qrtest::stamp(canvas, modules, 12, 12, 3);
            ZXing::ImageView view(
                canvas.pixels.data(), int(canvas.width), int(canvas.height), ZXing::ImageFormat::Lum);
            auto found
                = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
            ASSERT_TRUE(found.isValid()) << version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            size_t count = found.rawBytes().size();
#pragma GCC diagnostic pop
            EXPECT_EQ(scanQRVersionForDataCodewords(count, level.ours), version)
                << "level " << int(level.ours) << " count " << count;
        }
    }
    EXPECT_EQ(scanQRVersionForDataCodewords(0, ScanECLevel::L), 0);
    EXPECT_EQ(scanQRVersionForDataCodewords(20, ScanECLevel::L), 0);
    EXPECT_EQ(scanQRVersionForDataCodewords(19, ScanECLevel(7)), 0);
}

TEST(ScanStill, QRTextComesFromOurParserWithTheCharsetFlag)
{
    TemporaryFolder folder;
    DetectorScriptScope detector;
    // The system detector finds nothing: what is read is the reading library's symbol.
    ci::QRDetectorScript::answerEveryCall(std::vector<ci::ScriptedQRCode> {});
    auto picture = [&](std::string_view bytes, const char* name) {
        auto modules = qrtest::encodeBytes(bytes);
        qrtest::GreyCanvas canvas(480, 360, 235);
        qrtest::stamp(canvas, modules, 100, 60, 5, 1, 20);
        return write(folder, name, png(qrtest::bitmapOf(canvas)));
    };
    // "欢迎使用中国扫码工具" in GB 2312 and "你好" in UTF-8, in byte segments without ECI.
    auto gb = picture(
        "\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3\xD6\xD0\xB9\xFA\xC9\xA8\xC2\xEB\xB9\xA4\xBE\xDF", "gb.png");
    auto utf8 = picture("\xE4\xBD\xA0\xE5\xA5\xBD", "utf8.png");
    std::string marker(kScanCharsetMarker);
    struct Case {
        std::string path;
        bool flag;
        std::string text;
        std::string charSet;
    } cases[] = {
        { gb, true, "欢迎使用中国扫码工具" + marker + "GB2312", "GB2312" },
        { utf8, true, "你好", "UTF-8" },
        { utf8, false, "你好", "UTF-8" },
    };
    for (const auto& c : cases) {
        auto outcome = ScanCapture::scanImageFile(c.path, nullptr, c.flag);
        ASSERT_EQ(outcome.kind, Kind::Decoded) << c.text;
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.format, 0);
        auto record = ScanResultRecords::decodeResutWithText(outcome.text, outcome.format, nullptr);
        EXPECT_EQ(record->objectForKey("charSet")->describe(), c.charSet);
    }
    auto plain = ScanCapture::scanImageFile(gb, nullptr, false);
    ASSERT_EQ(plain.kind, Kind::Decoded);
    EXPECT_EQ(plain.text.find(marker), std::string::npos) << "no marker without the flag";
}
