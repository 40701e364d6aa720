// The image writers read back through an image source, and the oriented, scaled bitmaps checked
// pixel by pixel on a fixture whose every turn and mirror differs.
#include "editor/KWMEImageOutput.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr cg::PixelRGBA kRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kBlue { 0, 0, 255, 255 };
constexpr cg::PixelRGBA kYellow { 255, 255, 0, 255 };

// Red and green on top, blue and yellow below, `alpha` everywhere.
rt::Ref<CGImage> quarters(size_t width, size_t height, uint8_t alpha = 255)
{
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            bool right = x >= width / 2;
            bool bottom = y >= height / 2;
            cg::PixelRGBA p = bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
            uint8_t* out = &bytes[(y * width + x) * 4];
            out[0] = cg::premultiply(p.b, alpha);
            out[1] = cg::premultiply(p.g, alpha);
            out[2] = cg::premultiply(p.r, alpha);
            out[3] = alpha;
        }
    }
    return CGImage::create(
        width, height, std::move(bytes), alpha == 255 ? ImageOpacity::Opaque : ImageOpacity::Transparent);
}

// The colours at the centres of the four quarters: top-left, top-right, bottom-left, bottom-right.
std::vector<cg::PixelRGBA> quarterColours(const CGImage& bitmap)
{
    size_t w = bitmap.width(), h = bitmap.height();
    return { bitmap.pixelAt(w / 4, h / 4), bitmap.pixelAt(3 * w / 4, h / 4), bitmap.pixelAt(w / 4, 3 * h / 4),
        bitmap.pixelAt(3 * w / 4, 3 * h / 4) };
}

rt::Ref<UIImage> animated(const std::vector<cg::PixelRGBA>& colours, double duration, size_t side = 4)
{
    std::vector<rt::Ref<UIImage>> frames;
    for (const auto& colour : colours)
        frames.push_back(UIImage::imageWithCGImage(CGImage::filled(side, side, colour)));
    return UIImage::animatedImageWithImages(std::move(frames), duration);
}

rt::Ref<NSArray> numbers(const std::vector<double>& values)
{
    std::vector<rt::Id> items;
    for (double value : values)
        items.push_back(NSNumber::numberWithDouble(value));
    return rt::make<NSArray>(std::move(items));
}

double numberIn(const rt::Ref<NSDictionary>& dictionary, std::string_view key)
{
    auto number = dictionary ? rt::dynamicCast<NSNumber>(dictionary->objectForKey(key)) : nullptr;
    return number ? number->doubleValue() : std::numeric_limits<double>::quiet_NaN();
}

struct ReadGIF {
    size_t frames { 0 };
    std::vector<double> delays;
    double loopCount { -1 };
    std::vector<cg::PixelRGBA> firstPixels;
};

ReadGIF readGIF(const rt::Ref<NSData>& data)
{
    ReadGIF read;
    auto source = CGImageSource::create(data, nullptr);
    if (!source)
        return read;
    EXPECT_EQ(source->type(), kUTTypeGIF);
    read.frames = source->count();
    read.loopCount = numberIn(
        rt::dynamicCast<NSDictionary>(source->properties()->objectForKey(kCGImagePropertyGIFDictionary)),
        kCGImagePropertyGIFLoopCount);
    for (size_t k = 0; k < read.frames; ++k) {
        auto gif = rt::dynamicCast<NSDictionary>(
            source->propertiesAtIndex(k)->objectForKey(kCGImagePropertyGIFDictionary));
        read.delays.push_back(numberIn(gif, kCGImagePropertyGIFUnclampedDelayTime));
        auto frame = source->imageAtIndex(k, nullptr);
        read.firstPixels.push_back(frame ? frame->pixelAt(0, 0) : cg::PixelRGBA {});
    }
    return read;
}

const std::vector<cg::PixelRGBA> kTenColours = { kRed, kGreen, kBlue, kYellow, kRed, kGreen, kBlue, kYellow,
    { 255, 255, 255, 255 }, { 0, 0, 0, 255 } };

} // namespace

TEST(KWMEImageOutputTest, GIFWithOneDelayPerFrameKeepsThemAndLoopsForever)
{
    std::vector<double> durations = { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
    rt::Ref<NSError> error;
    auto data = KWMEGIFRepresentationWithDurations(animated(kTenColours, 3), numbers(durations), 0, &error);
    ASSERT_TRUE(data);
    EXPECT_FALSE(error);
    ReadGIF read = readGIF(data);
    ASSERT_EQ(read.frames, 10u);
    EXPECT_EQ(read.loopCount, 0);
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(read.delays[k], durations[k], 1e-9) << k;
        EXPECT_EQ(read.firstPixels[k], kTenColours[k]) << k;
    }
}

TEST(KWMEImageOutputTest, GIFWithOneDelaySplitsTheDurationEvenly)
{
    struct Case {
        const char* name;
        double imageDuration;
        double given;
        unsigned loops;
        double delay;
    };
    const Case cases[] = {
        { "the image's duration", 2.5, 0, 0, 0.25 },
        { "a given duration wins", 2.5, 1.0, 3, 0.1 },
        { "a negative duration reads the image's", 5, -1, 0, 0.5 },
        { "no duration anywhere", 0, 0, 0, 0 },
        { "a duration that is no number", std::numeric_limits<double>::quiet_NaN(), 0, 0, 0 },
    };
    for (const auto& c : cases) {
        auto data = KWMEGIFRepresentationWithDuration(
            animated(kTenColours, c.imageDuration), c.loops, nullptr, c.given);
        ASSERT_TRUE(data) << c.name;
        ReadGIF read = readGIF(data);
        ASSERT_EQ(read.frames, 10u) << c.name;
        EXPECT_EQ(read.loopCount, c.loops) << c.name;
        for (double delay : read.delays)
            EXPECT_NEAR(delay, c.delay, 1e-9) << c.name;
    }
    auto plain = readGIF(KWMEGIFRepresentation(animated(kTenColours, 2)));
    EXPECT_EQ(plain.frames, 10u);
    EXPECT_EQ(plain.loopCount, 0);
    EXPECT_NEAR(plain.delays[9], 0.2, 1e-9);
}

TEST(KWMEImageOutputTest, WritersAnswerNothingForWhatTheyCannotWrite)
{
    auto expectError = [](const rt::Ref<NSError>& error, const char* description, const char* name) {
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->domain()->utf8(), KWMEImageOutputErrorDomain) << name;
        EXPECT_EQ(error->code(), -1) << name;
        EXPECT_EQ(error->localizedDescription()->utf8(), description) << name;
    };
    const char* const kFinalize = "Could not finalize image destination";
    auto still = UIImage::imageWithCGImage(quarters(4, 4));
    {
        rt::Ref<NSError> error;
        EXPECT_FALSE(KWMEGIFRepresentationWithDuration(still, 0, &error, 1));
        EXPECT_FALSE(KWMEGIFRepresentationWithDuration(nullptr, 0, &error, 1));
        EXPECT_FALSE(KWMEGIFRepresentationWithDurations(still, numbers({ 1 }), 0, &error));
        EXPECT_FALSE(KWMEImageRepresentationOfType(nullptr, kUTTypeJPEG, &error));
        EXPECT_FALSE(error) << "a missing image is no error";
    }
    {
        rt::Ref<NSError> error;
        EXPECT_FALSE(
            KWMEGIFRepresentationWithDurations(animated(kTenColours, 1), numbers({ 1, 2 }), 0, &error));
        expectError(error, "The number of images is not equal to the number of durations", "counts");
        EXPECT_FALSE(KWMEGIFRepresentationWithDurations(animated(kTenColours, 1), nullptr, 0, nullptr));
    }
    {
        // Frames of different sizes cannot share one GIF.
        auto mixed
            = UIImage::animatedImageWithImages({ UIImage::imageWithCGImage(CGImage::filled(4, 4, kRed)),
                                                   UIImage::imageWithCGImage(CGImage::filled(5, 4, kRed)) },
                1);
        rt::Ref<NSError> error;
        EXPECT_FALSE(KWMEGIFRepresentationWithDuration(mixed, 0, &error, 0));
        expectError(error, kFinalize, "sizes");
    }
    {
        // More frames than a GIF here may hold.
        auto many = animated(std::vector<cg::PixelRGBA>(cg::kMaximumImageFrames + 1, kRed), 1, 1);
        rt::Ref<NSError> error;
        EXPECT_FALSE(KWMEGIFRepresentationWithDuration(many, 0, &error, 0));
        expectError(error, kFinalize, "frames");
    }
    {
        rt::Ref<NSError> error;
        EXPECT_FALSE(KWMEImageRepresentationOfType(still, "public.unknown", &error));
        expectError(error, kFinalize, "type");
        error = nullptr;
        EXPECT_FALSE(KWMEImageRepresentationOfType(rt::make<UIImage>(), kUTTypePNG, &error));
        expectError(error, kFinalize, "no bitmap");
    }
}

TEST(KWMEImageOutputTest, SingleImagesKeepWhatTheImageShows)
{
    // A JPEG at the default quality, the stored pixels with their orientation tagged.
    auto turned = UIImage::imageWithCGImageScaleOrientation(quarters(8, 4), 1, UIImageOrientationRight);
    auto jpeg = KWMEJPEGRepresentation(turned);
    ASSERT_TRUE(jpeg);
    auto source = CGImageSource::create(jpeg, nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), kUTTypeJPEG);
    auto read = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(read->size(), (CGSize { 4, 8 }));
    EXPECT_TRUE(jpeg->isEqual(UIImageJPEGRepresentation(turned.get(), cg::kDefaultLossyQuality).get()));

    // A PNG carries no orientation, so it holds the upright picture.
    auto png = UIImage::imageWithData(KWMEImageRepresentationOfType(turned, kUTTypePNG, nullptr));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->CGImage()->hasSamePixels(*turned->uprightImage()->CGImage()));
}

TEST(KWMEImageOutputTest, OrientedBitmapsAreTurnedUprightPixelForPixel)
{
    // Orientation 6 (mirrored across the main diagonal) of 100 × 50: 50 × 100, the picture
    // transposed, so green (top right) ends at the bottom left.
    auto bitmap = quarters(100, 50);
    auto upright = KWMECreateOrientedScaledCGImage(bitmap, 1, 6, 0, 0);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 50u);
    EXPECT_EQ(upright->height(), 100u);
    EXPECT_EQ(quarterColours(*upright), (std::vector<cg::PixelRGBA> { kRed, kBlue, kGreen, kYellow }));

    // Every orientation gives exactly what the image shows upright.
    auto small = quarters(6, 4);
    for (unsigned orientation = 0; orientation < 8; ++orientation) {
        auto shown = UIImage::imageWithCGImageScaleOrientation(
            small, 1, static_cast<UIImageOrientation>(orientation));
        auto turned = KWMECreateOrientedScaledCGImage(small, 1, orientation, 0, 0);
        ASSERT_TRUE(turned) << orientation;
        EXPECT_TRUE(turned->hasSamePixels(*shown->uprightImage()->CGImage())) << orientation;
    }
    // An unknown orientation counts as up.
    auto unknown = KWMECreateOrientedScaledCGImage(small, 1, 8, 0, 0);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->hasSamePixels(*small));
}

TEST(KWMEImageOutputTest, ScaledBitmapsFitOrFillTheTarget)
{
    struct Case {
        unsigned mode;
        unsigned orientation;
        double width, height;
        size_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        { 1, 6, 25, 25, 13, 25 }, // 50 × 0.25 = 12.5 rounds away from zero
        { 2, 6, 25, 25, 25, 25 }, // a fill is cut to the target
        { 0, 6, 25, 25, 13, 25 }, // any mode other than 2 fits
        { 7, 0, 25, 25, 25, 13 }, { 2, 0, 10, 10, 10, 10 }, { 2, 0, 10.4, 9.6, 10, 10 },
        { 2, 0, 300, 100, 300, 100 }, // a fill that leaves nothing over is not cut
        { 1, 0, 0, 25, 100, 50 }, // no target in one direction: own size
        { 1, 0, -5, 25, 100, 50 }, { 1, 3, 200, 200, 100, 200 }, // enlarged too
    };
    auto bitmap = quarters(100, 50);
    for (const auto& c : cases) {
        auto scaled = KWMECreateOrientedScaledCGImage(bitmap, c.mode, c.orientation, c.width, c.height);
        ASSERT_TRUE(scaled) << c.mode << " " << c.orientation << " " << c.width;
        EXPECT_EQ(scaled->width(), c.expectedWidth) << c.mode << " " << c.orientation << " " << c.width;
        EXPECT_EQ(scaled->height(), c.expectedHeight) << c.mode << " " << c.orientation << " " << c.width;
    }
    // The scaled picture is the turned one: orientation 6 at 13 × 25 keeps blue top right.
    auto fitted = KWMECreateOrientedScaledCGImage(bitmap, 1, 6, 25, 25);
    EXPECT_EQ(quarterColours(*fitted), (std::vector<cg::PixelRGBA> { kRed, kBlue, kGreen, kYellow }));
}

TEST(KWMEImageOutputTest, AFillKeepsTheMiddleOfThePictureAtTheTargetsSize)
{
    // Red and green above blue and yellow: the middle of a thin picture shows all four quarters
    // where the halves meet, however it is turned.
    struct Case {
        size_t width, height;
        unsigned orientation;
        double targetWidth, targetHeight;
        std::vector<cg::PixelRGBA> colours;
    };
    const Case cases[] = {
        { 8, 2048, 0, 32, 16, { kRed, kGreen, kBlue, kYellow } },
        { 4, 64, 1, 8, 8, { kYellow, kBlue, kGreen, kRed } }, // half a turn
        { 64, 4, 6, 8, 8, { kRed, kBlue, kGreen, kYellow } }, // the picture transposed
        { 2048, 8, 3, 16, 32, { kBlue, kRed, kYellow, kGreen } }, // turned right
        { 40, 64, 0, 20, 8, { kRed, kGreen, kBlue, kYellow } }, // made smaller as well
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " orientation " << c.orientation);
        auto filled = KWMECreateOrientedScaledCGImage(
            quarters(c.width, c.height), 2, c.orientation, c.targetWidth, c.targetHeight);
        ASSERT_TRUE(filled);
        EXPECT_EQ(filled->width(), size_t(c.targetWidth));
        EXPECT_EQ(filled->height(), size_t(c.targetHeight));
        EXPECT_EQ(quarterColours(*filled), c.colours);
        // The picture reaches every edge: the corners hold its colours.
        EXPECT_EQ(filled->pixelAt(0, 0), c.colours[0]);
        EXPECT_EQ(filled->pixelAt(filled->width() - 1, filled->height() - 1), c.colours[3]);
    }

    // A picture a pixel wide and thousands high fills a small square, where the whole of it
    // scaled would be longer than any bitmap.
    auto thin = KWMECreateOrientedScaledCGImage(CGImage::filled(1, 30000, kGreen), 2, 0, 255, 255);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->width(), 255u);
    EXPECT_EQ(thin->height(), 255u);
    EXPECT_EQ(thin->pixelAt(0, 0), kGreen);
    EXPECT_EQ(thin->pixelAt(254, 254), kGreen);
}

TEST(KWMEImageOutputTest, BitmapsKeepAlphaOnlyWhenTheSourceHasIt)
{
    for (uint8_t alpha : { uint8_t { 255 }, uint8_t { 128 } }) {
        auto turned = KWMECreateOrientedScaledCGImage(quarters(8, 4, alpha), 1, UIImageOrientationDown, 0, 0);
        ASSERT_TRUE(turned);
        bool opaque = alpha == 255;
        EXPECT_EQ(turned->bitmapInfo(),
            (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst)
                | kCGBitmapByteOrder32Little);
        EXPECT_EQ(turned->pixelAt(0, 0).a, alpha);
        // Half a turn: yellow, formerly bottom right, is now top left.
        EXPECT_EQ(turned->pixelAt(0, 0).r, 255);
        EXPECT_EQ(turned->pixelAt(0, 0).g, 255);
    }
}

TEST(KWMEImageOutputTest, UnusableBitmapsAndTargetsGiveNothing)
{
    auto bitmap = quarters(100, 50);
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInfinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(KWMECreateOrientedScaledCGImage(nullptr, 1, 0, 10, 10));
    EXPECT_FALSE(KWMECreateDecodedCGImage(nullptr));
    EXPECT_FALSE(KWMECreateOrientedScaledCGImage(bitmap, 1, 0, 1e12, 1e12));
    EXPECT_FALSE(KWMECreateOrientedScaledCGImage(bitmap, 2, 0, kInfinity, 1));
    EXPECT_FALSE(KWMECreateOrientedScaledCGImage(bitmap, 1, 0, 1e-9, 1e-9)); // nothing left
    EXPECT_FALSE(KWMECreateOrientedScaledCGImage(bitmap, 2, 0, 1e300, 1e-300));
    // NaN is no target.
    auto own = KWMECreateOrientedScaledCGImage(bitmap, 1, 0, kNaN, 10);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->width(), 100u);
}

TEST(KWMEImageOutputTest, DecodedImagesKeepScaleAndOrientation)
{
    auto bitmap = quarters(6, 4);
    auto image = UIImage::imageWithCGImageScaleOrientation(bitmap, 2, UIImageOrientationLeftMirrored);
    auto decoded = KWMEDecodedImage(image);
    ASSERT_TRUE(decoded);
    EXPECT_NE(decoded.get(), image.get());
    EXPECT_EQ(decoded->scale(), 2);
    EXPECT_EQ(decoded->imageOrientation(), UIImageOrientationLeftMirrored);
    EXPECT_TRUE(decoded->CGImage()->hasSamePixels(*bitmap));
    auto copy = KWMECreateDecodedCGImage(bitmap);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->hasSamePixels(*bitmap));

    // Animated images and images without a bitmap are answered as they are.
    auto moving = animated(kTenColours, 1);
    EXPECT_FALSE(KWMECreateDecodedCGImageFromImage(moving));
    EXPECT_EQ(KWMEDecodedImage(moving).get(), moving.get());
    auto empty = rt::make<UIImage>();
    EXPECT_FALSE(KWMECreateDecodedCGImageFromImage(empty));
    EXPECT_EQ(KWMEDecodedImage(empty).get(), empty.get());
    EXPECT_FALSE(KWMEDecodedImage(nullptr));
    // A single-frame animated image is decoded.
    auto single = UIImage::animatedImageWithImages({ UIImage::imageWithCGImage(bitmap) }, 1);
    EXPECT_TRUE(KWMECreateDecodedCGImageFromImage(single));
}
