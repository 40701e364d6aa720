#include "platform/coregraphics/CGImageSource.h"

#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageIO_test.h"
#include "platform/coregraphics/UIImage.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vips/vips.h>

namespace {

namespace iot = imageiotest;

rt::Ref<NSDictionary> gifPropertiesAt(CGImageSource* source, size_t index)
{
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, index, nullptr);
    return properties ? rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary))
                      : nullptr;
}

std::optional<double> numberAt(const NSDictionary* dictionary, std::string_view key)
{
    if (!dictionary)
        return std::nullopt;
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    return number ? std::optional<double>(number->doubleValue()) : std::nullopt;
}

// A three-frame 64 × 48 GIF made by ffmpeg, every frame different; looping unless `loops` is false.
std::vector<uint8_t> ffmpegGIF(const TemporaryFolder& folder, bool loops)
{
    std::string path = folder / (loops ? "loops.gif" : "once.gif");
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=2 -frames:v 3 "
        + std::string(loops ? "" : "-loop -1 ") + path;
    if (!iot::run(command))
        return {};
    auto data = NSData::dataWithContentsOfFile(path);
    return data ? std::vector<uint8_t>(data->bytes().begin(), data->bytes().end()) : std::vector<uint8_t> {};
}

TEST(CGImageSource, GIFDelaysAreReadAsStoredAndShownClamped)
{
    if (!iot::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TemporaryFolder folder;
    std::vector<uint8_t> bytes = ffmpegGIF(folder, true);
    std::vector<size_t> delays = iot::gifDelayOffsets(bytes);
    ASSERT_EQ(delays.size(), 3u);
    // The stored hundredths of each frame, patched in place.
    const uint16_t stored[] = { 0, 1, 50 };
    for (size_t i = 0; i < 3; ++i) {
        bytes[delays[i]] = static_cast<uint8_t>(stored[i]);
        bytes[delays[i] + 1] = 0;
    }
    auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetCount(source.get()), 3u);
    EXPECT_EQ(CGImageSourceGetType(source.get())->utf8(), "com.compuserve.gif");
    struct Case {
        double unclamped;
        double shown;
    };
    const Case cases[] = { { 0.0, 0.1 }, { 0.01, 0.1 }, { 0.5, 0.5 } };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto gif = gifPropertiesAt(source.get(), i);
        ASSERT_TRUE(gif);
        EXPECT_DOUBLE_EQ(
            numberAt(gif.get(), kCGImagePropertyGIFUnclampedDelayTime).value_or(-1), cases[i].unclamped);
        EXPECT_DOUBLE_EQ(numberAt(gif.get(), kCGImagePropertyGIFDelayTime).value_or(-1), cases[i].shown);
        auto frame = CGImageSourceCopyPropertiesAtIndex(source.get(), i, nullptr);
        EXPECT_EQ(numberAt(frame.get(), kCGImagePropertyPixelWidth), 64);
        EXPECT_EQ(numberAt(frame.get(), kCGImagePropertyPixelHeight), 48);
    }
    EXPECT_FALSE(CGImageSourceCopyPropertiesAtIndex(source.get(), 3, nullptr));
}

TEST(CGImageSource, LoopCountOnlyWhenTheFileHasOne)
{
    struct Case {
        std::optional<uint16_t> loops;
    };
    for (Case c : { Case { std::nullopt }, Case { 0 }, Case { 7 } }) {
        SCOPED_TRACE(c.loops ? int(*c.loops) : -1);
        auto source = CGImageSourceCreateWithData(
            iot::dataOf(iot::byteGIF(4, 4, { { 10 }, { 20 } }, c.loops)), nullptr);
        ASSERT_TRUE(source);
        auto container = CGImageSourceCopyProperties(source.get(), nullptr);
        auto gif = rt::dynamicCast<NSDictionary>(container->objectForKey(kCGImagePropertyGIFDictionary));
        ASSERT_TRUE(gif);
        std::optional<double> expected;
        if (c.loops)
            expected = *c.loops;
        EXPECT_EQ(numberAt(gif.get(), kCGImagePropertyGIFLoopCount), expected);
        EXPECT_EQ(numberAt(gifPropertiesAt(source.get(), 1).get(), kCGImagePropertyGIFLoopCount), expected);
    }
}

TEST(CGImageSource, ExtensionsOfOtherSizesAreSkippedWhole)
{
    std::vector<uint8_t> bytes = iot::byteGIF(4, 4, { { 10 }, { 20 } }, 5);
    // After the header and the colour table: an application block and a control block whose
    // first sub-blocks are not of the sizes those blocks are defined with, and a comment.
    const std::vector<uint8_t> odd = { 0x21, 0xFF, 0x05, 'A', 'B', 'C', 'D', 'E', 0x02, 'x', 'y', 0x00, 0x21,
        0xF9, 0x03, 0x00, 0x07, 0x00, 0x00, 0x21, 0xFE, 0x03, 'h', 'i', '!', 0x00 };
    bytes.insert(bytes.begin() + 19, odd.begin(), odd.end());
    auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetCount(source.get()), 2u);
    EXPECT_EQ(numberAt(gifPropertiesAt(source.get(), 0).get(), kCGImagePropertyGIFUnclampedDelayTime), 0.1);
    EXPECT_EQ(numberAt(gifPropertiesAt(source.get(), 1).get(), kCGImagePropertyGIFUnclampedDelayTime), 0.2);
    EXPECT_EQ(numberAt(gifPropertiesAt(source.get(), 1).get(), kCGImagePropertyGIFLoopCount), 5);
}

TEST(CGImageSource, FramesMatchTheLoaderInAnyOrder)
{
    if (!iot::haveTool("ffmpeg") || !iot::haveTool("vips"))
        GTEST_SKIP() << "ffmpeg or vips is not installed";
    TemporaryFolder folder;
    std::vector<uint8_t> bytes = ffmpegGIF(folder, true);
    ASSERT_FALSE(bytes.empty());
    std::string gif
        = folder.write("in.gif", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Each frame as the vips program composes it on its own.
    std::vector<rt::Ref<CGImage>> expected;
    for (int i = 0; i < 3; ++i) {
        std::string png = folder / ("frame" + std::to_string(i) + ".png");
        ASSERT_TRUE(iot::run("vips copy '" + gif + "[page=" + std::to_string(i) + "]' " + png));
        auto decoded = cg::decodeImage(NSData::dataWithContentsOfFile(png)->bytes());
        ASSERT_TRUE(decoded);
        expected.push_back(decoded->bitmap);
    }
    auto noCache = iot::flags({ { kCGImageSourceShouldCache, false } });
    auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), noCache.get());
    ASSERT_TRUE(source);
    // The last frame first, then forward, a step back, a skip ahead and the same frame again.
    for (size_t index : { 2, 0, 1, 2, 0, 2, 1, 1 }) {
        SCOPED_TRACE(index);
        auto image = CGImageSourceCreateImageAtIndex(source.get(), index, nullptr);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->hasSamePixels(*expected[index]));
    }
    EXPECT_FALSE(CGImageSourceCreateImageAtIndex(source.get(), 3, nullptr));
}

// Asks a source for frames of a 1000 x 1000 GIF of 199 one-pixel frames in a jumping order and ends
// the process: status 0 when every frame decoded and libvips never held more than a few canvases
// (frame 199 asked first took 568 MB when the frames before it were decoded as one tall picture).
[[noreturn]] void decodeFramesOutOfOrderAndExit()
{
    constexpr size_t kSide = 1000;
    auto bytes = iot::byteGIF(kSide, kSide, std::vector<iot::ByteFrame>(199, iot::ByteFrame { 1 }), 0);
    auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), nullptr);
    if (!source || CGImageSourceGetCount(source.get()) != 199) {
        std::fprintf(stderr, "no source of 199 frames\n");
        std::exit(2);
    }
    for (size_t index : { 198, 5, 6, 7, 150, 0, 197 }) {
        if (!CGImageSourceCreateImageAtIndex(source.get(), index, nullptr)) {
            std::fprintf(stderr, "frame %zu did not decode\n", index);
            std::exit(3);
        }
    }
    const auto held = static_cast<size_t>(vips_tracked_get_mem_highwater());
    if (held > 4 * kSide * kSide * 4) {
        std::fprintf(stderr, "libvips held %zu bytes\n", held);
        std::exit(4);
    }
    std::exit(0);
}

TEST(CGImageSource, FramesInAnyOrderHoldOneCanvasAtATime)
{
    // In a process of its own, so that libvips' high-water mark counts this work alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(decodeFramesOutOfOrderAndExit(), testing::ExitedWithCode(0), "");
}

TEST(CGImageSource, ShouldCacheKeepsTheDecodedFrame)
{
    auto bytes = iot::byteGIF(4, 4, { { 10 }, { 10 } }, 0);
    struct Case {
        rt::Ref<NSDictionary> sourceOptions;
        rt::Ref<NSDictionary> imageOptions;
        bool kept;
    };
    const Case cases[] = {
        { nullptr, nullptr, true },
        { iot::flags({ { kCGImageSourceShouldCache, false } }), nullptr, false },
        { iot::flags({ { kCGImageSourceShouldCache, false } }),
            iot::flags({ { kCGImageSourceShouldCache, true } }), true },
        { nullptr, iot::flags({ { kCGImageSourceShouldCache, false } }), false },
    };
    for (const Case& c : cases) {
        auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), c.sourceOptions.get());
        ASSERT_TRUE(source);
        auto first = CGImageSourceCreateImageAtIndex(source.get(), 1, c.imageOptions.get());
        auto second = CGImageSourceCreateImageAtIndex(source.get(), 1, c.imageOptions.get());
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first.get() == second.get(), c.kept);
        EXPECT_TRUE(first->hasSamePixels(*second));
    }
}

// A JPEG of the quadrants picture (stored 40 × 20) with an EXIF orientation, written by libvips.
std::vector<uint8_t> orientedJPEG(int orientation)
{
    cg::startVips();
    rt::Ref<CGImage> picture = iot::quadrants();
    std::vector<uint8_t> rgb;
    for (size_t y = 0; y < 20; ++y) {
        for (size_t x = 0; x < 40; ++x) {
            cg::PixelRGBA p = picture->pixelAt(x, y);
            rgb.insert(rgb.end(), { p.r, p.g, p.b });
        }
    }
    VipsImage* image = vips_image_new_from_memory(rgb.data(), rgb.size(), 40, 20, 3, VIPS_FORMAT_UCHAR);
    vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
    void* buffer = nullptr;
    size_t length = 0;
    int failed = vips_jpegsave_buffer(image, &buffer, &length, "Q", 95, nullptr);
    g_object_unref(image);
    std::vector<uint8_t> out;
    if (!failed)
        out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    return out;
}

// A JPEG of noise, `width` × `height`: a picture of over a megapixel is decoded as camera photos are.
std::vector<uint8_t> noisyJPEG(int width, int height)
{
    cg::startVips();
    VipsImage* noise = nullptr;
    VipsImage* bytes = nullptr;
    void* buffer = nullptr;
    size_t length = 0;
    bool made = vips_gaussnoise(&noise, width, height, "mean", 128.0, "sigma", 40.0, nullptr) == 0
        && vips_cast_uchar(noise, &bytes, nullptr) == 0
        && vips_jpegsave_buffer(bytes, &buffer, &length, "Q", 90, nullptr) == 0;
    std::vector<uint8_t> out;
    if (made)
        out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    if (bytes)
        g_object_unref(bytes);
    if (noise)
        g_object_unref(noise);
    return out;
}

TEST(CGImageSource, ExifOrientationsAreReportedAndAppliedOnlyWithTheTransform)
{
    const cg::PixelRGBA red { 255, 0, 0, 255 }, green { 0, 255, 0, 255 }, blue { 0, 0, 255, 255 },
        white { 255, 255, 255, 255 };
    struct Case {
        int orientation;
        cg::PixelRGBA uprightTopLeft;
        cg::PixelRGBA uprightTopRight;
    };
    const Case cases[] = {
        { 1, red, green },
        { 2, green, red },
        { 3, white, blue },
        { 4, blue, white },
        { 5, red, blue },
        { 6, blue, red },
        { 7, white, green },
        { 8, green, white },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto source = CGImageSourceCreateWithData(iot::dataOf(orientedJPEG(c.orientation)), nullptr);
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetType(source.get())->utf8(), "public.jpeg");
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
        EXPECT_EQ(numberAt(properties.get(), kCGImagePropertyOrientation), c.orientation);
        EXPECT_EQ(numberAt(properties.get(), kCGImagePropertyPixelWidth), 40);

        // The frame keeps the stored pixels.
        auto stored = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width(), 40u);
        EXPECT_TRUE(iot::near(stored->pixelAt(5, 5), red, 24));

        auto kept = CGImageSourceCreateThumbnailAtIndex(
            source.get(), 0, iot::flags({ { kCGImageSourceCreateThumbnailFromImageAlways, true } }).get());
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->hasSamePixels(*stored));

        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithBool(true), kCGImageSourceCreateThumbnailFromImageAlways);
        options->setObject(NSNumber::numberWithBool(true), kCGImageSourceCreateThumbnailWithTransform);
        auto upright = CGImageSourceCreateThumbnailAtIndex(source.get(), 0, options.get());
        ASSERT_TRUE(upright);
        bool swaps = c.orientation >= 5;
        EXPECT_EQ(upright->width(), swaps ? 20u : 40u);
        EXPECT_EQ(upright->height(), swaps ? 40u : 20u);
        EXPECT_TRUE(iot::near(upright->pixelAt(3, 3), c.uprightTopLeft, 24));
        EXPECT_TRUE(iot::near(upright->pixelAt(upright->width() - 4, 3), c.uprightTopRight, 24));
    }
}

TEST(CGImageSource, ThumbnailsFitTheMaximumAndNeedAFromImageOption)
{
    auto source = CGImageSourceCreateWithData(iot::dataOf(orientedJPEG(1)), nullptr);
    ASSERT_TRUE(source);
    struct Case {
        rt::Ref<NSDictionary> options;
        size_t width; // 0: no thumbnail
        size_t height;
    };
    auto fitted = [](double side, std::string_view always) {
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithBool(true), always);
        options->setObject(NSNumber::numberWithDouble(side), kCGImageSourceThumbnailMaxPixelSize);
        return rt::Ref<NSDictionary>(options);
    };
    const Case cases[] = {
        { fitted(16, kCGImageSourceCreateThumbnailFromImageAlways), 16, 8 },
        { fitted(16, kCGImageSourceCreateThumbnailFromImageIfAbsent), 16, 8 },
        // Never enlarged; a size that is no number of pixels counts as none.
        { fitted(400, kCGImageSourceCreateThumbnailFromImageAlways), 40, 20 },
        { fitted(-3, kCGImageSourceCreateThumbnailFromImageAlways), 40, 20 },
        { fitted(std::nan(""), kCGImageSourceCreateThumbnailFromImageAlways), 40, 20 },
        { iot::numbers({ { kCGImageSourceThumbnailMaxPixelSize, 16 } }), 0, 0 },
        { nullptr, 0, 0 },
    };
    for (const Case& c : cases) {
        auto thumbnail = CGImageSourceCreateThumbnailAtIndex(source.get(), 0, c.options.get());
        if (c.width == 0) {
            EXPECT_FALSE(thumbnail);
            continue;
        }
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
    }
}

TEST(CGImageSource, FileURLsAreRead)
{
    TemporaryFolder folder;
    auto bytes = iot::byteGIF(4, 4, { { 10 } }, std::nullopt);
    std::string path = folder.write(
        "a b.gif", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(path).get(), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetCount(source.get()), 1u);
    auto container = CGImageSourceCopyProperties(source.get(), nullptr);
    EXPECT_EQ(numberAt(container.get(), kCGImagePropertyFileSize), double(bytes.size()));
    EXPECT_FALSE(CGImageSourceCreateWithURL(NSURL::fileURLWithPath(folder / "missing.gif").get(), nullptr));
    EXPECT_FALSE(CGImageSourceCreateWithURL(NSURL::fileURLWithPath(folder.path()).get(), nullptr));
    EXPECT_FALSE(
        CGImageSourceCreateWithURL(NSURL::URLWithString("http://example.invalid/a.gif").get(), nullptr));
    EXPECT_FALSE(CGImageSourceCreateWithURL(nullptr, nullptr));
}

// Replaces the width and height of the first "ispe" box of a HEIF file (the sizes it declares).
bool patchHEIFSize(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height)
{
    for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], "ispe", 4) != 0)
            continue;
        uint8_t* p = &bytes[i + 8];
        for (uint32_t value : { width, height }) {
            p[0] = static_cast<uint8_t>(value >> 24);
            p[1] = static_cast<uint8_t>(value >> 16);
            p[2] = static_cast<uint8_t>(value >> 8);
            p[3] = static_cast<uint8_t>(value);
            p += 4;
        }
        return true;
    }
    return false;
}

TEST(CGImageSource, HostileFilesGiveNoSourceFrameOrThumbnail)
{
    auto anyThumbnail = iot::flags({ { kCGImageSourceCreateThumbnailFromImageAlways, true } });
    std::vector<uint8_t> tenThousand
        = iot::byteGIF(2, 2, std::vector<iot::ByteFrame>(10000, iot::ByteFrame { 1 }), 0);
    std::vector<uint8_t> atTheLimit
        = iot::byteGIF(2, 2, std::vector<iot::ByteFrame>(cg::kMaximumImageFrames, iot::ByteFrame { 1 }), 0);
    std::vector<uint8_t> wideFrame = iot::byteGIF(4, 4, { { 10, 40000, 40000 } }, std::nullopt);
    // Within what a fitted decode streams from a JPEG, but a GIF's loader holds its whole canvas.
    std::vector<uint8_t> heldCanvas = iot::byteGIF(4, 4, { { 10, 30000, 30000 } }, std::nullopt);
    // The loader takes the canvas to be as large as the frames need.
    std::vector<uint8_t> emptyCanvas = iot::byteGIF(40000, 40000, { { 10 } }, std::nullopt);
    std::vector<uint8_t> brokenLZW = iot::byteGIF(4, 4, { { 10 }, { 10 } }, std::nullopt);
    // The second frame's codes: a code far past the table.
    size_t second = brokenLZW.size() - 1 - sizeof(iot::kOnePixelLZW);
    brokenLZW[second + 2] = 0xFF;
    brokenLZW[second + 3] = 0xFF;
    std::vector<uint8_t> cutGIF = iot::byteGIF(4, 4, { { 10 }, { 10 } }, std::nullopt);
    cutGIF.resize(cutGIF.size() - 3); // inside the second frame's data
    std::vector<uint8_t> cutInThird = iot::byteGIF(4, 4, { { 10 }, { 10 }, { 10 } }, std::nullopt);
    cutInThird.resize(cutInThird.size() - 3);
    std::vector<uint8_t> cutInFirst = iot::byteGIF(4, 4, { { 10 } }, std::nullopt);
    cutInFirst.resize(cutInFirst.size() - 4);
    std::vector<uint8_t> cutJPEG = orientedJPEG(1);
    cutJPEG.resize(cutJPEG.size() - 40); // inside the entropy-coded data
    std::vector<uint8_t> largeJPEG = noisyJPEG(1600, 1200);
    std::vector<uint8_t> cutLargeJPEG = largeJPEG;
    cutLargeJPEG.resize(cutLargeJPEG.size() * 2 / 3);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t frames; // 0: no source
        bool decodes; // every frame
    };
    std::vector<Case> cases = {
        { "empty", {}, 0, false },
        { "text", { 'h', 'e', 'l', 'l', 'o' }, 0, false },
        { "GIF header only", { 'G', 'I', 'F', '8', '9', 'a', 1, 0 }, 0, false },
        { "10,000 frames", tenThousand, 0, false },
        { "frames at the limit", atTheLimit, cg::kMaximumImageFrames, true },
        { "frame past the bitmap limits", wideFrame, 1, false },
        { "canvas the loader would hold whole", heldCanvas, 1, false },
        { "canvas larger than its frames", emptyCanvas, 1, true },
        { "broken LZW codes", brokenLZW, 2, false },
        { "cut inside the second frame", cutGIF, 1, true },
        { "cut inside the third frame", cutInThird, 2, true },
        { "cut inside the only frame", cutInFirst, 0, false },
        { "JPEG cut short", cutJPEG, 1, false },
        { "megapixels of JPEG", largeJPEG, 1, true },
        { "megapixels of JPEG cut short", cutLargeJPEG, 1, false },
    };
    if (iot::haveTool("vips")) {
        TemporaryFolder folder;
        std::string heic = folder / "small.heic";
        if (iot::run("vips black " + heic + " 64 48 --bands 3")) {
            auto data = NSData::dataWithContentsOfFile(heic);
            std::vector<uint8_t> bomb(data->bytes().begin(), data->bytes().end());
            if (patchHEIFSize(bomb, 60000, 60000))
                cases.push_back({ "HEIF declaring 60000 x 60000", bomb, 0, false });
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = CGImageSourceCreateWithData(iot::dataOf(c.bytes), nullptr);
        if (c.frames == 0) {
            EXPECT_FALSE(source);
            continue;
        }
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetCount(source.get()), c.frames);
        if (c.decodes) {
            EXPECT_TRUE(CGImageSourceCreateImageAtIndex(source.get(), c.frames - 1, nullptr));
            continue;
        }
        bool anyFrame = false;
        for (size_t i = 0; i < c.frames; ++i)
            anyFrame = anyFrame || CGImageSourceCreateImageAtIndex(source.get(), i, nullptr);
        // A broken frame spoils only itself and what is drawn over it.
        if (std::string_view(c.name) != "broken LZW codes") {
            EXPECT_FALSE(anyFrame);
        }
        EXPECT_FALSE(CGImageSourceCreateImageAtIndex(source.get(), c.frames - 1, nullptr));
        EXPECT_FALSE(CGImageSourceCreateThumbnailAtIndex(source.get(), c.frames - 1, anyThumbnail.get()));
    }
}

// A picture over a megapixel has its strips pulled on another thread: each lands where it belongs,
// the last one too, as libvips decodes the same bytes on its own.
TEST(CGImageSource, MegapixelJPEGHasThePixelsOfAPlainDecode)
{
    std::vector<uint8_t> bytes = noisyJPEG(1600, 1200);
    ASSERT_FALSE(bytes.empty());
    VipsImage* loaded = nullptr;
    ASSERT_EQ(vips_jpegload_buffer(bytes.data(), bytes.size(), &loaded, nullptr), 0) << vips_error_buffer();
    size_t length = 0;
    void* memory = vips_image_write_to_memory(loaded, &length);
    int width = vips_image_get_width(loaded), height = vips_image_get_height(loaded),
        bands = vips_image_get_bands(loaded);
    g_object_unref(loaded);
    ASSERT_TRUE(memory);
    std::vector<uint8_t> plain(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + length);
    g_free(memory);
    // The noise is grey: one band, shown in all three.
    ASSERT_TRUE(bands == 1 || bands == 3) << bands;
    auto band = [&](size_t at, int which) {
        return plain[at * static_cast<size_t>(bands) + (bands == 1 ? 0 : which)];
    };

    auto source = CGImageSourceCreateWithData(iot::dataOf(bytes), nullptr);
    ASSERT_TRUE(source);
    auto frame = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), static_cast<size_t>(width));
    ASSERT_EQ(frame->height(), static_cast<size_t>(height));
    size_t wrong = 0;
    size_t firstWrongRow = 0;
    for (size_t y = 0; y < frame->height(); ++y) {
        for (size_t x = 0; x < frame->width(); ++x) {
            cg::PixelRGBA p = frame->pixelAt(x, y);
            size_t at = y * frame->width() + x;
            if (p.r != band(at, 0) || p.g != band(at, 1) || p.b != band(at, 2) || p.a != 255) {
                if (wrong++ == 0)
                    firstWrongRow = y;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at row " << firstWrongRow;
}

TEST(CGImageSource, TypesOfTheFormats)
{
    if (!iot::haveTool("vips"))
        GTEST_SKIP() << "vips is not installed";
    TemporaryFolder folder;
    struct Case {
        const char* file; // written by `vips black` from its suffix and options
        const char* options;
        std::string_view type;
    };
    const Case cases[] = {
        { "a.jpg", "", kUTTypeJPEG },
        { "a.png", "", kUTTypePNG },
        { "a.gif", "", kUTTypeGIF },
        { "a.tif", "", kUTTypeTIFF },
        { "a.webp", "", kUTTypeWebP },
        { "a.heic", "", kUTTypeHEIC },
        { "b.avif", "[compression=av1]", kUTTypeAVIF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder / c.file;
        if (!iot::run("vips black '" + path + c.options + "' 8 8 --bands 3"))
            continue; // an encoder this libvips lacks
        auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(path).get(), nullptr);
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetType(source.get())->utf8(), c.type);
        EXPECT_TRUE(CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr));
    }
}

TEST(CGImageSource, NothingAnswersNothing)
{
    EXPECT_EQ(CGImageSourceGetCount(nullptr), 0u);
    EXPECT_FALSE(CGImageSourceGetType(nullptr));
    EXPECT_FALSE(CGImageSourceCopyProperties(nullptr, nullptr));
    EXPECT_FALSE(CGImageSourceCopyPropertiesAtIndex(nullptr, 0, nullptr));
    EXPECT_FALSE(CGImageSourceCreateImageAtIndex(nullptr, 0, nullptr));
    EXPECT_FALSE(CGImageSourceCreateWithData(nullptr, nullptr));
}

// A grid decodes its thumbnails on several threads: shrinking pictures at once on each of them must
// leave every result whole and the process's heap sound (compiled vector code was freed there
// without a lock and corrupted it).
TEST(ImageCodec, FittedDecodesOnSeveralThreadsAtOnce)
{
    auto bytes = noisyJPEG(300, 200);
    ASSERT_FALSE(bytes.empty());
    constexpr int kThreads = 8, kDecodes = 80;
    std::atomic<int> whole { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDecodes; ++i) {
                // Sides that are no power of two of the source, so every decode resizes.
                size_t side = 37 + static_cast<size_t>((t * kDecodes + i) % 90);
                auto decoded = cg::decodeImageFitting(bytes, side);
                if (decoded && decoded->bitmap
                    && std::max(decoded->bitmap->width(), decoded->bitmap->height()) == side)
                    whole.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(whole.load(), kThreads * kDecodes);
}

// A photo-like JPEG: smooth colour ramps crossed by hard-edged bars, so that a picture shifted or
// smeared by its resampling shows.
std::vector<uint8_t> rampsAndBarsJPEG(size_t width, size_t height)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t* at = &pixels[(y * width + x) * 4];
            bool bar = (x / 40) % 4 == 0 || (y / 30) % 5 == 0;
            at[0] = static_cast<uint8_t>(bar ? 20 : 255 * x / width);
            at[1] = static_cast<uint8_t>(bar ? 230 : 255 * y / height);
            at[2] = static_cast<uint8_t>(bar ? 40 : 128);
            at[3] = 255;
        }
    }
    auto bitmap = CGImage::create(width, height, std::move(pixels), ImageOpacity::Opaque);
    if (!bitmap)
        return {};
    auto bytes = cg::encodeJPEG(*bitmap, 0.92);
    return bytes ? std::move(*bytes) : std::vector<uint8_t> {};
}

// Mean difference of two bitmaps of one size, in levels per colour byte.
double meanDifference(const CGImage& a, const CGImage& b)
{
    auto left = a.bytes();
    auto right = b.bytes();
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (i % 4 == 3)
            continue;
        sum += std::abs(int(left[i]) - int(right[i]));
        ++count;
    }
    return count ? sum / double(count) : 0;
}

TEST(ImageCodec, QuickResamplingKeepsTheSizeAndThePicture)
{
    auto bytes = rampsAndBarsJPEG(640, 480);
    ASSERT_FALSE(bytes.empty());
    struct Case {
        const char* name;
        size_t side; // fitted when not 0
        size_t width, height; // else this exact size
    };
    const Case cases[] = {
        { "no shrink on load", 500, 0, 0 },
        { "a little under half", 300, 0, 0 },
        { "a quarter and more", 100, 0, 0 },
        { "exact, its aspect", 0, 333, 250 },
        { "exact, another aspect", 0, 201, 77 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decode = [&](cg::Resampling resampling) {
            cg::FitOptions fit;
            fit.strict = true;
            fit.resampling = resampling;
            return c.side ? cg::decodeImageFitting(bytes, c.side, fit)
                          : cg::decodeImageAtSize(bytes, c.width, c.height, fit);
        };
        auto best = decode(cg::Resampling::Lanczos);
        auto quick = decode(cg::Resampling::Quick);
        ASSERT_TRUE(best && best->bitmap && quick && quick->bitmap);
        EXPECT_EQ(quick->bitmap->width(), best->bitmap->width());
        EXPECT_EQ(quick->bitmap->height(), best->bitmap->height());
        if (c.side)
            EXPECT_EQ(std::max(quick->bitmap->width(), quick->bitmap->height()), c.side);
        else
            EXPECT_EQ(quick->bitmap->width() * 1000 + quick->bitmap->height(), c.width * 1000 + c.height);
        // Softer at the bars' edges, the same picture elsewhere; and the kernel is another one.
        EXPECT_LT(meanDifference(*quick->bitmap, *best->bitmap), 3.0);
        EXPECT_FALSE(quick->bitmap->hasSamePixels(*best->bitmap));
    }
}

TEST(ImageCodec, OrientedBitmapTurnsEachPixelAsTheImageIsDrawnUpright)
{
    // Every pixel its own colour, so that any pixel out of place shows.
    constexpr size_t w = 5, h = 3;
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(17 * i);
        pixels[i * 4 + 1] = static_cast<uint8_t>(255 - 13 * i);
        pixels[i * 4 + 2] = static_cast<uint8_t>(40 + 7 * i);
        pixels[i * 4 + 3] = 255;
    }
    auto stored = CGImage::create(w, h, std::move(pixels), ImageOpacity::Opaque);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        auto turned = cg::orientedBitmap(stored, orientation);
        ASSERT_TRUE(turned);
        // The drawing path's own upright picture.
        auto image = rt::make<UIImage>(stored, 1.0, cg::orientationFromEXIF(orientation));
        auto upright = image->uprightImage();
        ASSERT_TRUE(upright && upright->CGImage());
        EXPECT_TRUE(turned->hasSamePixels(*upright->CGImage()));
    }
    EXPECT_EQ(cg::orientedBitmap(stored, 0).get(), stored.get());
    EXPECT_EQ(cg::orientedBitmap(stored, 9).get(), stored.get());
    EXPECT_FALSE(cg::orientedBitmap(nullptr, 6));
}

} // namespace
