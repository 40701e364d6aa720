#include "platform/coregraphics/CGImageDestination.h"

#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageIO_test.h"
#include "platform/coregraphics/UIImage.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace iot = imageiotest;

constexpr cg::PixelRGBA kDestRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kDestGreen { 0, 200, 0, 255 };
constexpr cg::PixelRGBA kDestBlue { 20, 40, 230, 255 };

// Properties of one GIF frame: {GIF} {DelayTime: seconds}.
rt::Ref<NSDictionary> gifDelay(std::string_view key, double seconds)
{
    auto gif = NSMutableDictionary::dictionary();
    gif->setObject(NSNumber::numberWithDouble(seconds), key);
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(gif, kCGImagePropertyGIFDictionary);
    return properties;
}

rt::Ref<NSDictionary> gifLoops(double loops)
{
    auto gif = NSMutableDictionary::dictionary();
    gif->setObject(NSNumber::numberWithDouble(loops), kCGImagePropertyGIFLoopCount);
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(gif, kCGImagePropertyGIFDictionary);
    return properties;
}

std::optional<double> gifNumber(CGImageSource* source, std::optional<size_t> index, std::string_view key)
{
    auto properties = index ? CGImageSourceCopyPropertiesAtIndex(source, *index, nullptr)
                            : CGImageSourceCopyProperties(source, nullptr);
    if (!properties)
        return std::nullopt;
    auto gif = rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary));
    auto number = gif ? rt::dynamicCast<NSNumber>(gif->objectForKey(key)) : nullptr;
    return number ? std::optional<double>(number->doubleValue()) : std::nullopt;
}

TEST(CGImageDestination, GIFFramesDelaysAndLoopCountRoundTrip)
{
    struct Frame {
        cg::PixelRGBA colour;
        rt::Ref<NSDictionary> properties;
        double unclamped;
        double shown;
    };
    const Frame frames[] = {
        { kDestRed, gifDelay(kCGImagePropertyGIFDelayTime, 0.5), 0.5, 0.5 },
        { kDestGreen, gifDelay(kCGImagePropertyGIFUnclampedDelayTime, 0.01), 0.01, 0.1 },
        // The stored time wins over the shown one when both are given.
        { kDestBlue, rt::Ref<NSDictionary>(), 0.0, 0.1 },
    };
    struct Case {
        std::optional<double> loops;
        std::optional<double> readBack;
    };
    // 0 is "for ever" in the file: a count that is no number or negative must not turn into it.
    const Case cases[] = { { std::nullopt, std::nullopt }, { 0, 0 }, { 3, 3 }, { 1e9, 65535 },
        { INFINITY, 65535 }, { NAN, std::nullopt }, { -1, std::nullopt }, { -INFINITY, std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops.value_or(-1));
        auto data = NSMutableData::data();
        auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, 3, nullptr);
        ASSERT_TRUE(destination);
        if (c.loops)
            CGImageDestinationSetProperties(destination.get(), gifLoops(*c.loops).get());
        for (const Frame& frame : frames)
            CGImageDestinationAddImage(
                destination.get(), iot::solid(16, 8, frame.colour).get(), frame.properties.get());
        ASSERT_TRUE(CGImageDestinationFinalize(destination.get()));

        auto source = CGImageSourceCreateWithData(data, nullptr);
        ASSERT_TRUE(source);
        ASSERT_EQ(CGImageSourceGetCount(source.get()), 3u);
        EXPECT_EQ(gifNumber(source.get(), std::nullopt, kCGImagePropertyGIFLoopCount), c.readBack);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(gifNumber(source.get(), i, kCGImagePropertyGIFUnclampedDelayTime).value_or(-1),
                frames[i].unclamped);
            EXPECT_DOUBLE_EQ(
                gifNumber(source.get(), i, kCGImagePropertyGIFDelayTime).value_or(-1), frames[i].shown);
            auto image = CGImageSourceCreateImageAtIndex(source.get(), i, nullptr);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), 16u);
            EXPECT_EQ(image->height(), 8u);
            // One colour per frame survives the palette exactly.
            EXPECT_EQ(image->pixelAt(0, 0), frames[i].colour);
            EXPECT_EQ(image->pixelAt(15, 7), frames[i].colour);
        }
    }
}

TEST(CGImageDestination, GIFTransparencyIsKeptAndNotDrawnOverThePreviousFrame)
{
    // An opaque frame, then one whose left half is transparent.
    std::vector<uint8_t> pixels(8 * 4 * 4, 0);
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 4; x < 8; ++x) {
            uint8_t* p = &pixels[(y * 8 + x) * 4];
            p[0] = 230; // blue
            p[1] = 40;
            p[2] = 20;
            p[3] = 255;
        }
    }
    auto halfClear = CGImage::create(8, 4, std::move(pixels), ImageOpacity::Transparent);
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, 2, nullptr);
    CGImageDestinationAddImage(destination.get(), iot::solid(8, 4, kDestRed).get(), nullptr);
    CGImageDestinationAddImage(destination.get(), halfClear.get(), nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(destination.get()));
    auto source = CGImageSourceCreateWithData(data, nullptr);
    ASSERT_TRUE(source);
    auto second = CGImageSourceCreateImageAtIndex(source.get(), 1, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixelAt(1, 1).a, 0);
    EXPECT_EQ(second->pixelAt(6, 1), kDestBlue);
}

TEST(CGImageDestination, GIFPixelsAreTransparentExactlyWhereLessThanHalfOpaque)
{
    // Frames of one pixel, transparent and opaque by turns, the way a palette kept from one frame
    // to the next meets both.
    const cg::PixelRGBA colours[] = { { 0, 0, 0, 0 }, { 250, 10, 10, 255 }, { 0, 0, 0, 0 }, { 1, 1, 1, 255 },
        { 90, 90, 90, 127 }, { 90, 90, 90, 128 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 30, 200, 60, 255 } };
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, std::size(colours), nullptr);
    for (const cg::PixelRGBA& colour : colours)
        CGImageDestinationAddImage(destination.get(), iot::solid(1, 1, colour).get(), nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(destination.get()));
    auto source = CGImageSourceCreateWithData(data, nullptr);
    ASSERT_TRUE(source);
    for (size_t i = 0; i < std::size(colours); ++i) {
        SCOPED_TRACE(i);
        auto image = CGImageSourceCreateImageAtIndex(source.get(), i, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelAt(0, 0).a, colours[i].a < 128 ? 0 : 255);
    }
}

TEST(CGImageDestination, FinalizeSucceedsOnlyForExactlyTheDeclaredCount)
{
    struct Case {
        const char* name;
        size_t declared;
        size_t added;
        bool addNothing;
        bool finalizes;
    };
    const Case cases[] = {
        { "all", 2, 2, false, true },
        { "one short", 2, 1, false, false },
        { "none", 2, 0, false, false },
        { "one too many", 2, 3, false, false },
        { "nothing as an image", 2, 1, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = NSMutableData::data();
        auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, c.declared, nullptr);
        ASSERT_TRUE(destination);
        for (size_t i = 0; i < c.added; ++i)
            CGImageDestinationAddImage(destination.get(), iot::solid(4, 4, kDestRed).get(), nullptr);
        if (c.addNothing)
            CGImageDestinationAddImage(destination.get(), nullptr, nullptr);
        EXPECT_EQ(CGImageDestinationFinalize(destination.get()), c.finalizes);
        EXPECT_EQ(data->length() > 0, c.finalizes);
        // Once only.
        EXPECT_FALSE(CGImageDestinationFinalize(destination.get()));
    }
    // GIF frames must share one size.
    auto destination = CGImageDestinationCreateWithData(NSMutableData::data(), kUTTypeGIF, 2, nullptr);
    CGImageDestinationAddImage(destination.get(), iot::solid(4, 4, kDestRed).get(), nullptr);
    CGImageDestinationAddImage(destination.get(), iot::solid(4, 5, kDestRed).get(), nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(destination.get()));
    EXPECT_FALSE(CGImageDestinationFinalize(nullptr));
}

TEST(CGImageDestination, TypesAndCountsItCanWrite)
{
    struct Case {
        std::string_view type;
        size_t count;
        bool made;
    };
    const Case cases[] = {
        { kUTTypeJPEG, 1, true },
        { kUTTypePNG, 1, true },
        { kUTTypeGIF, 1, true },
        { kUTTypeGIF, cg::kMaximumImageFrames, true },
        { kUTTypeGIF, cg::kMaximumImageFrames + 1, false },
        { kUTTypeHEIC, 1, true },
        { "public.heif", 1, true },
        { kUTTypeJPEG, 2, false },
        { kUTTypePNG, 2, false },
        { kUTTypeGIF, 0, false },
        { kUTTypeTIFF, 1, false },
        { "public.text", 1, false },
        { "", 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " x " + std::to_string(c.count));
        EXPECT_EQ(
            bool(CGImageDestinationCreateWithData(NSMutableData::data(), c.type, c.count, nullptr)), c.made);
    }
    EXPECT_FALSE(CGImageDestinationCreateWithData(nullptr, kUTTypePNG, 1, nullptr));
    EXPECT_FALSE(CGImageDestinationCreateWithURL(
        NSURL::URLWithString("http://example.invalid/a.png").get(), kUTTypePNG, 1, nullptr));
}

rt::Ref<NSData> writeOne(std::string_view type, const rt::Ref<CGImage>& image,
    const NSDictionary* imageProperties, const NSDictionary* destinationOptions = nullptr)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, type, 1, destinationOptions);
    CGImageDestinationAddImage(destination.get(), image.get(), imageProperties);
    if (!CGImageDestinationFinalize(destination.get()))
        return nullptr;
    return data;
}

TEST(CGImageDestination, JPEGQualityIsTheImagesTheDestinationsOrTheDefault)
{
    rt::Ref<CGImage> picture = iot::quadrants();
    auto encoded = [&](double quality) { return cg::encodeJPEG(*picture, quality).value(); };
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> imageProperties;
        rt::Ref<NSDictionary> destinationOptions;
        double quality;
    };
    const Case cases[] = {
        { "none given", nullptr, nullptr, cg::kDefaultLossyQuality },
        { "the image's", iot::numbers({ { kCGImageDestinationLossyCompressionQuality, 0.2 } }), nullptr,
            0.2 },
        { "the destination's", nullptr, iot::numbers({ { kCGImageDestinationLossyCompressionQuality, 0.3 } }),
            0.3 },
        { "the image's over the destination's",
            iot::numbers({ { kCGImageDestinationLossyCompressionQuality, 0.9 } }),
            iot::numbers({ { kCGImageDestinationLossyCompressionQuality, 0.3 } }), 0.9 },
        // NaN is no quality: the next in line applies, as if it had not been given (it wrote 0).
        { "the image's NaN", iot::numbers({ { kCGImageDestinationLossyCompressionQuality, NAN } }),
            iot::numbers({ { kCGImageDestinationLossyCompressionQuality, 0.3 } }), 0.3 },
        { "NaN everywhere", iot::numbers({ { kCGImageDestinationLossyCompressionQuality, NAN } }),
            iot::numbers({ { kCGImageDestinationLossyCompressionQuality, NAN } }), cg::kDefaultLossyQuality },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = writeOne(kUTTypeJPEG, picture, c.imageProperties.get(), c.destinationOptions.get());
        ASSERT_TRUE(data);
        std::vector<uint8_t> expected = encoded(c.quality);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data->bytes().begin(), data->bytes().end()));
    }
    EXPECT_NE(encoded(0.75), encoded(0.74));
    EXPECT_EQ(encoded(NAN), encoded(cg::kDefaultLossyQuality));
    auto viaImage = UIImageJPEGRepresentation(UIImage::imageWithCGImage(picture).get(), NAN);
    ASSERT_TRUE(viaImage);
    EXPECT_EQ(std::vector<uint8_t>(viaImage->bytes().begin(), viaImage->bytes().end()),
        encoded(cg::kDefaultLossyQuality));
}

TEST(CGImageDestination, OrientationIsWrittenAsEXIFOrIntoThePixels)
{
    rt::Ref<CGImage> picture = iot::quadrants(); // 40 x 20
    struct Case {
        std::string_view type;
        std::optional<double> orientationRead;
        size_t width;
        size_t height;
    };
    const Case cases[] = {
        { kUTTypeJPEG, 6, 40, 20 },
        { kUTTypeHEIC, std::nullopt, 20, 40 },
        { kUTTypePNG, std::nullopt, 20, 40 },
        { kUTTypeGIF, std::nullopt, 20, 40 },
    };
    auto sixth = iot::numbers({ { kCGImagePropertyOrientation, 6 } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto data = writeOne(c.type, picture, sixth.get());
        ASSERT_TRUE(data);
        auto source = CGImageSourceCreateWithData(data, nullptr);
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetType(source.get())->utf8(), c.type);
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr);
        auto orientation = rt::dynamicCast<NSNumber>(properties->objectForKey(kCGImagePropertyOrientation));
        EXPECT_EQ(orientation ? std::optional<double>(orientation->doubleValue()) : std::nullopt,
            c.orientationRead);
        auto image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // Shown upright, the top-left corner is the stored bottom-left (blue) for orientation 6.
        auto upright = cg::orientedBitmap(image, static_cast<int>(c.orientationRead.value_or(1)));
        EXPECT_TRUE(iot::near(upright->pixelAt(2, 2), { 0, 0, 255, 255 }, 40));
    }
}

TEST(CGImageDestination, FilesAreReplacedWholeOrNotAtAll)
{
    TemporaryFolder folder;
    std::string path = folder.write("out.png", "earlier");
    auto url = NSURL::fileURLWithPath(path);

    // One image short: the earlier file stays.
    auto failing = CGImageDestinationCreateWithURL(url.get(), kUTTypeGIF, 2, nullptr);
    ASSERT_TRUE(failing);
    CGImageDestinationAddImage(failing.get(), iot::solid(4, 4, kDestRed).get(), nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(failing.get()));
    EXPECT_EQ(TemporaryFolder::read(path), "earlier");

    // The type decides the format, not the name.
    auto writing = CGImageDestinationCreateWithURL(url.get(), kUTTypeJPEG, 1, nullptr);
    CGImageDestinationAddImage(writing.get(), iot::solid(4, 4, kDestRed).get(), nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(writing.get()));
    auto source = CGImageSourceCreateWithURL(url.get(), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetType(source.get())->utf8(), "public.jpeg");
    EXPECT_EQ(TemporaryFolder::tree(folder.path()), std::set<std::string> { "out.png" });

    // A folder that is not there.
    auto nowhere = CGImageDestinationCreateWithURL(
        NSURL::fileURLWithPath(folder / "missing/out.png").get(), kUTTypePNG, 1, nullptr);
    ASSERT_TRUE(nowhere);
    CGImageDestinationAddImage(nowhere.get(), iot::solid(4, 4, kDestRed).get(), nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(nowhere.get()));
}

TEST(CGImageDestination, GIFDelaysAreStoredInHundredths)
{
    struct Case {
        double seconds;
        uint16_t stored;
    };
    const Case cases[] = { { 0.5, 50 }, { 0.014, 1 }, { 0.015, 2 }, { 0, 0 }, { -1, 0 }, { std::nan(""), 0 },
        { INFINITY, 0 }, { 655.35, 65535 }, { 1e9, 65535 } };
    for (const Case& c : cases)
        EXPECT_EQ(cg::gifDelayFromSeconds(c.seconds), c.stored) << c.seconds;
}

} // namespace
