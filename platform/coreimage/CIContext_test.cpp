#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CoreImage_test.h"
#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/PixelConversion.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

using citest::Bytes;

namespace {

// Four pixels that differ: red, green on top; blue, white below.
rt::Ref<CIImage> quad()
{
    return CIImage::imageWithCGImage(citest::bitmapOf(2, 2, [](size_t x, size_t y) -> Bytes {
        const Bytes colours[2][2] { { Bytes { 255, 0, 0, 255 }, Bytes { 0, 255, 0, 255 } },
            { Bytes { 0, 0, 255, 255 }, Bytes { 255, 255, 255, 255 } } };
        return colours[y][x];
    }).get());
}

} // namespace

TEST(CIContext, CreatesBitmapsOfFiniteRectanglesOnly)
{
    auto context = CIContext::contextWithOptions(NSDictionary::dictionary(
        { { NSString::string(kCIContextWorkingColorSpace),
            NSNull::null() } }).get());
    auto image = quad();
    // y grows upwards: the rectangle (0, 0, 2, 1) is the bottom row.
    auto bottom = context->createCGImage(image.get(), CGRectMake(0, 0, 2, 1));
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->width(), 2u);
    EXPECT_EQ(bottom->height(), 1u);
    EXPECT_EQ(citest::bytesAt(*bottom, 0, 0), (Bytes { 0, 0, 255, 255 }));
    EXPECT_EQ(citest::bytesAt(*bottom, 1, 0), (Bytes { 255, 255, 255, 255 }));
    // Beyond the extent is transparent; a fractional rectangle takes the pixels it touches.
    auto wider = context->createCGImage(image.get(), CGRectMake(-1, 0.5, 3, 1));
    ASSERT_TRUE(wider);
    EXPECT_EQ(wider->width(), 3u);
    EXPECT_EQ(wider->height(), 2u);
    EXPECT_EQ(citest::bytesAt(*wider, 0, 0), (Bytes { 0, 0, 0, 0 }));
    EXPECT_EQ(citest::bytesAt(*wider, 1, 0), (Bytes { 255, 0, 0, 255 }));

    auto infinite = CIImage::imageWithColor(CIColor::colorWithRed(0, 1, 0, 1).get());
    const CGRect refused[] { CGRectNull, CGRectZero, CGRectMake(0, 0, 0, 3), CGRectInfinite,
        CGRectMake(0, 0, NAN, 2), CGRectMake(INFINITY, 0, 2, 2), CGRectMake(0, 0, 32768, 1),
        CGRectMake(0, 0, 11000, 10000) };
    for (auto& rect : refused) {
        EXPECT_FALSE(context->createCGImage(infinite.get(), rect)) << NSStringFromCGRect(rect);
        EXPECT_FALSE(context->createCGImage(image.get(), rect)) << NSStringFromCGRect(rect);
    }
    EXPECT_FALSE(context->createCGImage(nullptr, CGRectMake(0, 0, 1, 1)));
    EXPECT_TRUE(context->options()->objectForKey(kCIContextWorkingColorSpace));
    EXPECT_TRUE(CIContext::context()->options());
}

TEST(CIContext, RendersIntoPixelBuffers)
{
    auto context = CIContext::context();
    auto image = quad();
    auto bgra = CVPixelBuffer::create(2, 2, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(context->render(image.get(), bgra.get()));
    // Row 0 of the buffer is the picture's top.
    const uint8_t* top = bgra->baseAddress();
    EXPECT_EQ((Bytes { top[2], top[1], top[0], top[3] }), (Bytes { 255, 0, 0, 255 }));
    const uint8_t* below = bgra->baseAddress() + bgra->bytesPerRow() + 4;
    EXPECT_EQ((Bytes { below[2], below[1], below[0], below[3] }), (Bytes { 255, 255, 255, 255 }));

    // Into 4:2:0 and back, in both ranges, an odd-sized flat colour comes back within rounding.
    for (OSType format :
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange }) {
        auto frame = CVPixelBuffer::create(9, 7, format);
        ASSERT_TRUE(frame);
        auto colour = citest::flat(9, 7, { 200, 120, 40, 255 });
        ASSERT_TRUE(context->render(colour.get(), frame.get()));
        uint8_t luma = frame->baseAddressOfPlane(0)[0];
        EXPECT_NEAR(luma, format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange ? 134 : 131, 2);
        auto back = CIImage::imageWithCVPixelBuffer(frame.get())->renderCGImage(CGRectMake(0, 0, 9, 7));
        ASSERT_TRUE(back);
        Bytes corner = citest::bytesAt(*back, 8, 6);
        EXPECT_NEAR(corner[0], 200, 3);
        EXPECT_NEAR(corner[1], 120, 3);
        EXPECT_NEAR(corner[2], 40, 3);
    }

    // The smallest frames too: the converter reads and writes whole vector blocks, which must stay
    // inside the rows it is given (a 2 × 2 frame once had it read past a 16-byte buffer).
    for (auto [width, height] : { std::pair { 1, 1 }, { 2, 2 }, { 1, 3 }, { 3, 1 }, { 2, 1 } }) {
        for (OSType format : { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                 kCVPixelFormatType_420YpCbCr8BiPlanarFullRange }) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " " << format);
            auto frame = CVPixelBuffer::create(width, height, format);
            ASSERT_TRUE(frame);
            auto colour = citest::flat(width, height, { 40, 200, 120, 255 });
            ASSERT_TRUE(context->render(colour.get(), frame.get()));
            auto back = CIImage::imageWithCVPixelBuffer(frame.get());
            ASSERT_TRUE(back);
            auto bitmap = back->renderCGImage(back->extent());
            ASSERT_TRUE(bitmap);
            Bytes pixel = citest::bytesAt(*bitmap, width - 1, height - 1);
            EXPECT_NEAR(pixel[0], 40, 3);
            EXPECT_NEAR(pixel[1], 200, 3);
            EXPECT_NEAR(pixel[2], 120, 3);
        }
    }

    // A rectangle of another size than the buffer's, or nothing, writes nothing.
    EXPECT_FALSE(context->render(image.get(), bgra.get(), CGRectMake(0, 0, 3, 2)));
    EXPECT_FALSE(context->render(nullptr, bgra.get()));
    EXPECT_FALSE(context->render(image.get(), nullptr));
    EXPECT_FALSE(context->render(
        CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1).get()).get(), bgra.get(), CGRectInfinite));
}

// Rendering into a pixel buffer goes in bands of rows on several threads: every band must be
// the picture rendered whole, at band edges too (a turn's neighbours reach across them), for an
// odd-sized rectangle away from the origin and in both layouts. A recipe that reaches far (a blur)
// is rendered whole, and must give the same bytes as well.
TEST(CIContext, PixelBuffersGetThePictureRenderedWhole)
{
    auto context = CIContext::context();
    auto photo = CIImage::imageWithCGImage(citest::photo(900, 520).get());
    auto mono = CIFilter::filterWithName("CIPhotoEffectMono");
    ASSERT_TRUE(mono);
    mono->setInputImage(photo.get());
    auto turned = mono->outputImage()->imageByApplyingTransform(
        CGAffineTransformRotate(CGAffineTransformMakeScale(1.1, 0.9), 0.05));
    auto sticker = citest::flat(90, 60, { 200, 0, 0, 160 })
                       ->imageByApplyingTransform(CGAffineTransformMakeTranslation(40.5, 300));
    auto local = sticker->imageByCompositingOverImage(turned.get());
    auto blur = CIFilter::filterWithName("CIGaussianBlur");
    ASSERT_TRUE(blur);
    blur->setInputImage(local.get());
    blur->setValueForKey(rt::Id(NSNumber::numberWithDouble(3)), kCIInputRadiusKey);
    auto blurred = blur->outputImage();
    ASSERT_FALSE(local->node()->reachesFar());
    ASSERT_TRUE(blurred->node()->reachesFar());

    const CGRect bounds = CGRectMake(17, -9, 801, 467);
    for (const auto& picture : { local, blurred }) {
        auto whole = picture->renderCGImage(bounds);
        ASSERT_TRUE(whole);
        for (OSType format : { kCVPixelFormatType_32BGRA, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange }) {
            SCOPED_TRACE(testing::Message() << format << (picture == blurred ? " blurred" : ""));
            // A new recipe each time, so that nothing rendered whole is kept to serve the bands.
            auto fresh = rt::make<CIImage>(picture->node());
            auto banded = CVPixelBuffer::create(801, 467, format);
            ASSERT_TRUE(context->render(fresh.get(), banded.get(), bounds));
            auto expected = CVPixelBuffer::create(801, 467, format);
            auto kept = CIImage::imageWithCGImage(whole.get());
            ASSERT_TRUE(context->render(kept.get(), expected.get()));
            for (size_t plane = 0; plane < (banded->isPlanar() ? 2u : 1u); ++plane) {
                size_t rowBytes = format == kCVPixelFormatType_32BGRA
                    ? 801 * 4
                    : banded->widthOfPlane(plane) * (plane + 1);
                for (size_t row = 0; row < banded->heightOfPlane(plane); ++row)
                    ASSERT_EQ(0,
                        std::memcmp(
                            banded->baseAddressOfPlane(plane) + row * banded->bytesPerRowOfPlane(plane),
                            expected->baseAddressOfPlane(plane) + row * expected->bytesPerRowOfPlane(plane),
                            rowBytes))
                        << "plane " << plane << ", row " << row;
            }
        }
    }
}

// A picture sent past the farthest pixel (its extent lies wholly beyond 10^15 across) or squeezed
// thinner than the space between pixel centres touches no pixel: it draws as transparent, alone or
// under another, into a bitmap and into pixel buffers of every layout alike. Both transforms'
// inverses overflow, so the pixels they would sample cannot even be named; that is no failure.
TEST(CIContext, PicturesThatTouchNoPixelDrawTransparent)
{
    auto context = CIContext::context();
    auto picture = citest::flat(3, 4, { 200, 120, 40, 255 });
    auto gone = picture->imageByApplyingTransform(CGAffineTransformMake(1e-300, 0, 1e300, 1e300, 1e300, 0));
    auto thin = picture->imageByApplyingTransform(CGAffineTransformMake(1e-310, 0, 0, 1, 0, 0));
    auto cover = citest::flat(5, 3, { 40, 200, 120, 255 });
    for (const auto& far : { gone, thin }) {
        ASSERT_FALSE(far->isEmpty());
        ASSERT_FALSE(far->isInfinite());
        ASSERT_FALSE(far->node()->extentCover());
    }
    const struct {
        const char* name;
        rt::Ref<CIImage> image;
        Bytes pixel;
    } cases[] = {
        { "gone", gone, { 0, 0, 0, 0 } },
        { "thin", thin, { 0, 0, 0, 0 } },
        { "thin under another", cover->imageByCompositingOverImage(thin.get()), { 40, 200, 120, 255 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recipe each time, so that nothing rendered whole is kept to serve the buffers.
        auto bitmap
            = context->createCGImage(rt::make<CIImage>(c.image->node()).get(), CGRectMake(0, 0, 5, 3));
        ASSERT_TRUE(bitmap);
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 5; ++x)
                ASSERT_EQ(citest::bytesAt(*bitmap, x, y), c.pixel) << x << ", " << y;
        for (OSType format : { kCVPixelFormatType_32BGRA, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                 kCVPixelFormatType_420YpCbCr8BiPlanarFullRange }) {
            SCOPED_TRACE(format);
            auto fresh = rt::make<CIImage>(c.image->node());
            auto buffer = CVPixelBuffer::create(5, 3, format);
            ASSERT_TRUE(buffer);
            ASSERT_TRUE(context->render(fresh.get(), buffer.get()));
            if (format != kCVPixelFormatType_32BGRA)
                continue;
            for (size_t y = 0; y < 3; ++y)
                for (size_t x = 0; x < 5; ++x) {
                    const uint8_t* p = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
                    ASSERT_EQ((Bytes { p[2], p[1], p[0], p[3] }), c.pixel) << x << ", " << y;
                }
        }
    }
}

// Floats become bytes as lround of their product with 255 does, halves up, with the ends and
// NaN clamped: checked at every float near each half-way point (where a rounding that is off
// by one ulp shows) and at a stride of floats over the whole of 0 to 1.
TEST(CIContext, FloatsBecomeTheNearestByte)
{
    auto expected = [](float value) -> int {
        if (!(value > 0))
            return 0;
        if (value >= 1)
            return 255;
        return static_cast<int>(std::lround(static_cast<double>(value * 255.0f)));
    };
    for (int k = 0; k < 255; ++k) {
        float half = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (int step = -64; step <= 64; ++step) {
            uint32_t bits;
            std::memcpy(&bits, &half, sizeof bits);
            bits = static_cast<uint32_t>(static_cast<int64_t>(bits) + step);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            ASSERT_EQ(ci::floatToByte(value), expected(value)) << value;
        }
    }
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 997) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(ci::floatToByte(value), expected(value)) << value;
    }
    for (float value : { -1.0f, -0.0f, 1.0f, 1.5f, 255.0f, INFINITY, -INFINITY, NAN, 1e-45f })
        EXPECT_EQ(ci::floatToByte(value), expected(value)) << value;
}

// Colours that come out of a filter above their alpha, negative or not numbers at all still make
// well-formed premultiplied bytes: each colour at most its alpha, not a number as 0.
TEST(CIContext, OddFloatsMakeWellFormedBytes)
{
    struct Case {
        std::array<float, 4> rgba; // unpremultiplied, as the colour function leaves them
        Bytes expected;
    };
    const Case cases[] {
        { { 0.2f, 0.4f, 0.6f, 1.0f }, { 51, 102, 153, 255 } },
        { { 2.0f, 0.5f, -1.0f, 0.4f }, { 102, 51, 0, 102 } },
        { { NAN, 1.0f, 0.25f, 0.8f }, { 0, 204, 51, 204 } },
        { { 1.0f, 1.0f, 1.0f, NAN }, { 0, 0, 0, 0 } },
        { { 1.0f, 0.5f, 0.0f, 0.0f }, { 0, 0, 0, 0 } },
        { { INFINITY, 0.5f, 0.5f, 1.0f }, { 255, 128, 128, 255 } },
    };
    auto context = CIContext::context();
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.rgba[0] << " " << c.rgba[1] << " " << c.rgba[2] << " " << c.rgba[3]);
        // Wider than the 256 pixels turned into bytes at a time.
        auto source = citest::flat(301, 2, { 0, 0, 0, 255 });
        auto odd = rt::make<CIImage>(ci::makeColorNode(
            source->node(), [rgba = c.rgba](float* pixel) { std::copy(rgba.begin(), rgba.end(), pixel); }));
        auto bitmap = context->createCGImage(odd.get(), odd->extent());
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(citest::bytesAt(*bitmap, 300, 1), c.expected);
        auto frame = CVPixelBuffer::create(301, 2, kCVPixelFormatType_32BGRA);
        ASSERT_TRUE(context->render(odd.get(), frame.get()));
        const uint8_t* last = frame->baseAddress() + frame->bytesPerRow() + 300 * 4;
        EXPECT_EQ((Bytes { last[2], last[1], last[0], last[3] }), c.expected);
    }
}

TEST(CIContext, DrawsIntoCoreGraphicsContexts)
{
    auto bitmap = CGContext::makeBitmap(4, 4, CGContextOrigin::BottomLeft, 1, ImageOpacity::Transparent);
    ASSERT_TRUE(bitmap);
    auto context = CIContext::contextWithCGContext(bitmap.get(), nullptr);
    // The picture's bottom row, doubled, into the context's top half.
    context->drawImage(quad().get(), CGRectMake(0, 2, 4, 2), CGRectMake(0, 0, 2, 1));
    auto drawn = bitmap->makeImage();
    EXPECT_EQ(citest::bytesAt(*drawn, 0, 0), (Bytes { 0, 0, 255, 255 }));
    EXPECT_EQ(citest::bytesAt(*drawn, 3, 1), (Bytes { 255, 255, 255, 255 }));
    EXPECT_EQ(citest::bytesAt(*drawn, 0, 3), (Bytes { 0, 0, 0, 0 }));
    // Without a Core Graphics context nothing is drawn and nothing breaks.
    CIContext::context()->drawImage(quad().get(), CGRectMake(0, 0, 1, 1), CGRectMake(0, 0, 1, 1));
}

TEST(CIContext, JPEGOfTheWholeExtent)
{
    auto context = CIContext::context();
    auto image = CIImage::imageWithCGImage(citest::photo(64, 48).get());
    auto jpeg = context->JPEGRepresentationOfImage(image.get(), nullptr, nullptr);
    ASSERT_TRUE(jpeg);
    auto decoded = cg::decodeImage(jpeg->bytes());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmap->width(), 64u);
    EXPECT_EQ(decoded->bitmap->height(), 48u);
    EXPECT_EQ(decoded->format, cg::ImageFormat::JPEG);

    auto low = context->JPEGRepresentationOfImage(image.get(), nullptr,
        NSDictionary::dictionary({ { NSString::string(kCGImageDestinationLossyCompressionQuality),
                                     NSNumber::numberWithDouble(0.1) } })
            .get());
    auto high = context->JPEGRepresentationOfImage(image.get(), nullptr,
        NSDictionary::dictionary({ { NSString::string(kCGImageDestinationLossyCompressionQuality),
                                     NSNumber::numberWithDouble(0.95) } })
            .get());
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->length(), jpeg->length());
    EXPECT_LT(jpeg->length(), high->length());

    EXPECT_FALSE(context->JPEGRepresentationOfImage(
        CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1).get()).get(), nullptr, nullptr));
    EXPECT_FALSE(context->JPEGRepresentationOfImage(CIImage::emptyImage().get(), nullptr, nullptr));
    EXPECT_FALSE(context->JPEGRepresentationOfImage(nullptr, nullptr, nullptr));
}

// The selectors callers written against the platform send, end to end: a filter by name, its
// input by key, its output rendered by a context.
TEST(CIContext, ReachedByMessages)
{
    auto filter = rt::send<rt::Ref<CIFilter>>(
        CIFilter::staticClass(), rt::sel("filterWithName:"), NSString::string("CIColorInvert"));
    ASSERT_TRUE(filter);
    EXPECT_FALSE(rt::send<rt::Ref<CIFilter>>(
        CIFilter::staticClass(), rt::sel("filterWithName:"), NSString::string("CINothing")));
    auto source = rt::send<rt::Ref<CIImage>>(
        CIImage::staticClass(), rt::sel("imageWithCGImage:"), citest::bitmapOf(1, 1, [](size_t, size_t) {
            return Bytes { 255, 0, 0, 255 };
        }));
    ASSERT_TRUE(source);
    rt::send(filter, rt::sel("setValue:forKey:"), source, NSString::string(kCIInputImageKey));
    auto output
        = rt::send<rt::Ref<CIImage>>(filter, rt::sel("valueForKey:"), NSString::string(kCIOutputImageKey));
    ASSERT_TRUE(output);
    auto context = rt::send<rt::Ref<CIContext>>(
        CIContext::staticClass(), rt::sel("contextWithOptions:"), NSDictionary::dictionary({}));
    ASSERT_TRUE(context);
    auto bitmap = rt::send<rt::Ref<CGImage>>(
        context, rt::sel("createCGImage:fromRect:"), output, CGRectMake(0, 0, 1, 1));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 0, 0), (Bytes { 0, 255, 255, 255 }));
    auto attributes = rt::send<rt::Ref<NSDictionary>>(filter, rt::sel("attributes"));
    auto displayName = rt::dynamicCast<NSString>(attributes->objectForKey(kCIAttributeFilterDisplayName));
    ASSERT_TRUE(displayName);
    EXPECT_EQ(displayName->utf8(), "Color Invert");
}
