#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CoreImage_test.h"
#include "platform/coreimage/Kernels.h"
#include "platform/runtime/Exception.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using citest::Bytes;

namespace {

double numberInput(const CIFilter& filter, const char* key)
{
    auto number = rt::dynamicCast<NSNumber>(filter.valueForKey(key));
    return number ? number->doubleValue() : NAN;
}

std::string describedInput(const CIFilter& filter, const char* key)
{
    auto value = filter.valueForKey(key);
    return value ? value->describe() : std::string("nothing");
}

// The one output pixel of a filter applied to a 1 × 1 picture of premultiplied bytes.
Bytes filteredPixel(CIFilter& filter, Bytes pixel)
{
    filter.setInputImage(citest::flat(1, 1, pixel).get());
    auto output = filter.outputImage();
    if (!output)
        return { 0, 0, 0, 0 };
    auto bitmap = output->renderCGImage(CGRectMake(0, 0, 1, 1));
    return bitmap ? citest::bytesAt(*bitmap, 0, 0) : Bytes {};
}

// The straight colour, 0 to 1, of premultiplied bytes.
std::array<double, 4> straight(Bytes p)
{
    double a = p[3] / 255.0;
    return { p[0] / 255.0 / a, p[1] / 255.0 / a, p[2] / 255.0 / a, a };
}

// Premultiplied bytes of a straight colour, rounded as the renderer rounds.
Bytes premultipliedBytes(std::array<double, 4> c)
{
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    uint8_t a = byte(c[3]);
    return { std::min(byte(c[0] * c[3]), a), std::min(byte(c[1] * c[3]), a), std::min(byte(c[2] * c[3]), a),
        a };
}

double referenceToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double referenceToSRGB(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

} // namespace

TEST(CIFilter, NamesKeysDefaultsAndAttributes)
{
    struct Case {
        const char* name;
        const char* displayName;
        std::vector<std::string> keys;
    };
    const Case cases[] {
        { "CIPixellate", "Pixellate", { "inputImage", "inputCenter", "inputScale" } },
        { "CIGaussianBlur", "Gaussian Blur", { "inputImage", "inputRadius" } },
        { "CIAffineTransform", "Affine Transform", { "inputImage", "inputTransform" } },
        { "CIColorMatrix", "Color Matrix",
            { "inputImage", "inputRVector", "inputGVector", "inputBVector", "inputAVector",
                "inputBiasVector" } },
        { "CIColorInvert", "Color Invert", { "inputImage" } },
        { "CISRGBToneCurveToLinear", "sRGB Tone Curve to Linear", { "inputImage" } },
        { "CILinearToSRGBToneCurve", "Linear to sRGB Tone Curve", { "inputImage" } },
        { "CIColorMonochrome", "Color Monochrome", { "inputImage", "inputColor", "inputIntensity" } },
        { "CIPhotoEffectChrome", "Photo Effect Chrome", { "inputImage" } },
        { "CIPhotoEffectFade", "Photo Effect Fade", { "inputImage" } },
        { "CIPhotoEffectInstant", "Photo Effect Instant", { "inputImage" } },
        { "CIPhotoEffectMono", "Photo Effect Mono", { "inputImage" } },
        { "CIPhotoEffectNoir", "Photo Effect Noir", { "inputImage" } },
        { "CIPhotoEffectProcess", "Photo Effect Process", { "inputImage" } },
        { "CIPhotoEffectTonal", "Photo Effect Tonal", { "inputImage" } },
        { "CIPhotoEffectTransfer", "Photo Effect Transfer", { "inputImage" } },
        { "CISourceOverCompositing", "Source Over Compositing", { "inputImage", "inputBackgroundImage" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = CIFilter::filterWithName(c.name);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), c.name);
        EXPECT_EQ(filter->inputKeys(), c.keys);
        EXPECT_EQ(filter->outputKeys(), std::vector<std::string> { "outputImage" });
        auto attributes = filter->attributes();
        auto name = rt::dynamicCast<NSString>(attributes->objectForKey(kCIAttributeFilterName));
        auto displayName = rt::dynamicCast<NSString>(attributes->objectForKey(kCIAttributeFilterDisplayName));
        ASSERT_TRUE(name && displayName);
        EXPECT_EQ(name->utf8(), c.name);
        EXPECT_EQ(displayName->utf8(), c.displayName);
        for (auto& key : c.keys)
            EXPECT_TRUE(rt::dynamicCast<NSDictionary>(attributes->objectForKey(key))) << key;
        // No image, no output.
        EXPECT_FALSE(filter->outputImage());
    }
    for (const char* unknown : { "", "CINope", "cigaussianblur", "CIGaussianBlur " })
        EXPECT_FALSE(CIFilter::filterWithName(unknown)) << unknown;

    auto pixellate = CIFilter::filterWithName("CIPixellate");
    EXPECT_EQ(numberInput(*pixellate, kCIInputScaleKey), 8);
    EXPECT_EQ(describedInput(*pixellate, kCIInputCenterKey), "[150 150]");
    EXPECT_EQ(numberInput(*CIFilter::filterWithName("CIGaussianBlur"), kCIInputRadiusKey), 10);
    auto monochrome = CIFilter::filterWithName("CIColorMonochrome");
    EXPECT_EQ(describedInput(*monochrome, kCIInputColorKey), "0.6 0.45 0.3 1");
    EXPECT_EQ(numberInput(*monochrome, kCIInputIntensityKey), 1);
    EXPECT_EQ(describedInput(*CIFilter::filterWithName("CIColorMatrix"), "inputGVector"), "[0 1 0 0]");
}

TEST(CIFilter, InputsByKeyTakeOnlyTheirOwnKind)
{
    auto filter = CIFilter::filterWithName("CIGaussianBlur");
    filter->setValueForKey(NSNumber::numberWithInt(3), kCIInputRadiusKey);
    EXPECT_EQ(numberInput(*filter, kCIInputRadiusKey), 3);

    struct Case {
        const char* key;
        rt::Id value;
        const char* exception;
    };
    const Case cases[] {
        { kCIInputRadiusKey, NSString::string("3"), rt::kInvalidArgumentException },
        { kCIInputImageKey, NSNumber::numberWithInt(1), rt::kInvalidArgumentException },
        { "inputScale", NSNumber::numberWithInt(1), rt::kUnknownKeyException },
        { "", NSNumber::numberWithInt(1), rt::kUnknownKeyException },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            filter->setValueForKey(c.value, c.key);
            ADD_FAILURE() << "nothing raised";
        } catch (const rt::Exception& exception) {
            EXPECT_EQ(exception.name(), c.exception);
        }
    }
    EXPECT_EQ(numberInput(*filter, kCIInputRadiusKey), 3);
    EXPECT_THROW(filter->valueForKey("inputNothing"), rt::Exception);

    // Nothing puts an input back to its default; setDefaults does so for all.
    filter->setValueForKey(nullptr, kCIInputRadiusKey);
    EXPECT_EQ(numberInput(*filter, kCIInputRadiusKey), 10);
    filter->setValueForKey(NSNumber::numberWithInt(4), kCIInputRadiusKey);
    filter->setDefaults();
    EXPECT_EQ(numberInput(*filter, kCIInputRadiusKey), 10);

    // Key-value coding reaches the inputs and the output as the platform's callers use it.
    auto image = citest::flat(2, 2, { 255, 0, 0, 255 });
    setValueForKey(filter.get(), image, kCIInputImageKey);
    EXPECT_EQ(valueForKey(filter.get(), kCIInputImageKey), rt::Id(image));
    EXPECT_TRUE(rt::dynamicCast<CIImage>(valueForKey(filter.get(), kCIOutputImageKey)));
    EXPECT_THROW(setValueForKey(filter.get(), NSString::string("x"), kCIInputRadiusKey), rt::Exception);
}

TEST(CIFilter, CopiesAreIndependent)
{
    auto filter = CIFilter::filterWithName("CIGaussianBlur");
    auto image = citest::flat(2, 2, { 255, 0, 0, 255 });
    filter->setInputImage(image.get());
    filter->setValueForKey(NSNumber::numberWithInt(2), kCIInputRadiusKey);
    auto copy = filter->copy();
    EXPECT_EQ(copy->name(), "CIGaussianBlur");
    EXPECT_EQ(numberInput(*copy, kCIInputRadiusKey), 2);
    EXPECT_EQ(copy->valueForKey(kCIInputImageKey), rt::Id(image));
    copy->setValueForKey(NSNumber::numberWithInt(5), kCIInputRadiusKey);
    EXPECT_EQ(numberInput(*filter, kCIInputRadiusKey), 2);
}

TEST(CIFilter, KeyedCodingKeepsTheNameAndEveryValueButImages)
{
    auto matrix = CIFilter::filterWithName("CIColorMatrix");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0.5, 0.25, 0, 0), "inputRVector");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0, 0, 0, 0.125), "inputBiasVector");
    matrix->setInputImage(citest::flat(1, 1, { 1, 2, 3, 255 }).get());
    auto monochrome = CIFilter::filterWithName("CIColorMonochrome");
    monochrome->setValueForKey(CIColor::colorWithRed(0.1, 0.2, 0.3, 0.4), kCIInputColorKey);
    auto affine = CIFilter::filterWithName("CIAffineTransform");
    affine->setValueForKey(
        NSValue::valueWithCGAffineTransform(CGAffineTransformMake(1, 2, 3, 4, 5, 6)), kCIInputTransformKey);

    for (auto& filter : { matrix, monochrome, affine }) {
        SCOPED_TRACE(filter->name());
        auto data = NSKeyedArchiver::archivedDataWithRootObject(filter.get());
        ASSERT_TRUE(data);
        auto back = rt::dynamicCast<CIFilter>(NSKeyedUnarchiver::unarchiveObjectWithData(data.get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name(), filter->name());
        for (auto& key : filter->inputKeys()) {
            if (key == kCIInputImageKey)
                EXPECT_FALSE(back->valueForKey(key));
            else
                EXPECT_EQ(describedInput(*back, key.c_str()), describedInput(*filter, key.c_str())) << key;
        }
    }
    auto transform
        = rt::dynamicCast<NSValue>(affine->valueForKey(kCIInputTransformKey))->valueAs<CGAffineTransform>();
    ASSERT_TRUE(transform);
    EXPECT_EQ(*transform, CGAffineTransformMake(1, 2, 3, 4, 5, 6));

    // A filter whose name we do not make reads back as nothing.
    auto renamed = rt::make<CIFilter>();
    auto data = NSKeyedArchiver::archivedDataWithRootObject(renamed.get());
    ASSERT_TRUE(data);
    EXPECT_FALSE(NSKeyedUnarchiver::unarchiveObjectWithData(data.get()));
}

TEST(CIFilter, VectorsAndColoursReadTheirTexts)
{
    EXPECT_EQ(CIVector::vectorWithString("[1 2.5 -3]")->stringRepresentation(), "[1 2.5 -3]");
    EXPECT_EQ(CIVector::vectorWithString(" 7 ")->count(), 1u);
    EXPECT_EQ(CIVector::vectorWithString("[]")->count(), 0u);
    for (const char* bad : { "", "[1 2", "[1 x]", "[nan]", "[1e999]" })
        EXPECT_FALSE(CIVector::vectorWithString(bad)) << bad;
    const double values[] { 1, 2, 3 };
    auto vector = CIVector::vectorWithValuesCount(values, 3);
    EXPECT_EQ(vector->valueAtIndex(2), 3);
    EXPECT_EQ(vector->valueAtIndex(3), 0);
    EXPECT_FALSE(CIVector::vectorWithValuesCount(nullptr, 2));
    EXPECT_TRUE(vector->isEqual(CIVector::vectorWithXYZ(1, 2, 3).get()));
    EXPECT_FALSE(vector->isEqual(CIVector::vectorWithXY(1, 2).get()));

    auto color = CIColor::colorWithString("0.5 0.25 1");
    ASSERT_TRUE(color);
    EXPECT_EQ(color->alpha(), 1);
    EXPECT_FALSE(CIColor::colorWithString("1 2"));
    EXPECT_TRUE(color->isEqual(CIColor::colorWithRed(0.5, 0.25, 1, 1).get()));
}

// The colour filters that have one right answer give it, on opaque and half-transparent colour.
TEST(CIFilter, ExactColourFiltersGiveExactPixels)
{
    using Reference = std::function<std::array<double, 4>(std::array<double, 4>)>;
    struct Case {
        const char* name;
        Reference reference;
    };
    const Case cases[] {
        { "CIColorInvert",
            [](auto c) {
                return std::array { 1 - c[0], 1 - c[1], 1 - c[2], c[3] };
            } },
        { "CISRGBToneCurveToLinear",
            [](auto c) {
                return std::array { referenceToLinear(c[0]), referenceToLinear(c[1]), referenceToLinear(c[2]),
                    c[3] };
            } },
        { "CILinearToSRGBToneCurve",
            [](auto c) {
                return std::array { referenceToSRGB(c[0]), referenceToSRGB(c[1]), referenceToSRGB(c[2]),
                    c[3] };
            } },
        { "CIColorMatrix", [](auto c) { return c; } },
        { "CIPhotoEffectMono",
            [](auto c) {
                double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                return std::array { y, y, y, c[3] };
            } },
    };
    const Bytes pixels[] { { 0, 0, 0, 255 }, { 255, 255, 255, 255 }, { 200, 100, 8, 255 },
        { 3, 250, 128, 255 }, { 100, 50, 10, 128 }, { 10, 2, 0, 16 } };
    for (auto& c : cases) {
        auto filter = CIFilter::filterWithName(c.name);
        for (auto& pixel : pixels) {
            SCOPED_TRACE(testing::Message() << c.name << " " << int(pixel[0]) << " " << int(pixel[1]) << " "
                                            << int(pixel[2]) << " " << int(pixel[3]));
            Bytes expected = premultipliedBytes(c.reference(straight(pixel)));
            Bytes actual = filteredPixel(*filter, pixel);
            for (size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(actual[k], expected[k], 1)
                    << k; // the float and double roundings may differ by one
        }
    }
    // The transparent stays transparent.
    EXPECT_EQ(
        filteredPixel(*CIFilter::filterWithName("CIColorInvert"), { 0, 0, 0, 0 }), (Bytes { 0, 0, 0, 0 }));

    // A colour matrix mixes the straight colour and adds the bias.
    auto matrix = CIFilter::filterWithName("CIColorMatrix");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0, 1, 0, 0), "inputRVector");
    matrix->setValueForKey(CIVector::vectorWithXYZW(1, 0, 0, 0), "inputGVector");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0, 0, 0.5, 0), "inputBVector");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0, 0, 0, 1), "inputAVector");
    matrix->setValueForKey(CIVector::vectorWithXYZW(0.1, 0, 0, -0.5), "inputBiasVector");
    EXPECT_EQ(filteredPixel(*matrix, { 200, 100, 52, 255 }), (Bytes { 63, 100, 13, 128 }));
}

// The curves of our own hold their documented shapes, the same every time.
TEST(CIFilter, OwnCurvesKeepTheirShape)
{
    for (const char* name : { "CIPhotoEffectMono", "CIPhotoEffectNoir", "CIPhotoEffectTonal" }) {
        auto filter = CIFilter::filterWithName(name);
        Bytes grey = filteredPixel(*filter, { 200, 60, 30, 255 });
        EXPECT_EQ(grey[0], grey[1]) << name;
        EXPECT_EQ(grey[1], grey[2]) << name;
        EXPECT_EQ(filteredPixel(*filter, { 200, 60, 30, 255 }), grey) << name;
    }
    auto noir = CIFilter::filterWithName("CIPhotoEffectNoir");
    EXPECT_EQ(filteredPixel(*noir, { 0, 0, 0, 255 }), (Bytes { 0, 0, 0, 255 }));
    EXPECT_EQ(filteredPixel(*noir, { 255, 255, 255, 255 }), (Bytes { 255, 255, 255, 255 }));
    // Fade lifts black and dims white.
    auto fade = CIFilter::filterWithName("CIPhotoEffectFade");
    EXPECT_EQ(filteredPixel(*fade, { 0, 0, 0, 255 }), (Bytes { 20, 20, 20, 255 }));
    EXPECT_EQ(filteredPixel(*fade, { 255, 255, 255, 255 }), (Bytes { 235, 235, 235, 255 }));
    // The warm effects keep more red than blue in white.
    for (const char* name : { "CIPhotoEffectInstant", "CIPhotoEffectTransfer" }) {
        Bytes white = filteredPixel(*CIFilter::filterWithName(name), { 255, 255, 255, 255 });
        EXPECT_GT(white[0], white[2]) << name;
    }
    Bytes processed
        = filteredPixel(*CIFilter::filterWithName("CIPhotoEffectProcess"), { 128, 128, 128, 255 });
    EXPECT_GT(processed[2], processed[0]);
    // Chrome makes colour more saturated.
    Bytes chrome = filteredPixel(*CIFilter::filterWithName("CIPhotoEffectChrome"), { 180, 120, 100, 255 });
    EXPECT_GT(chrome[0] - chrome[2], 180 - 100);

    // Monochrome: black stays black, white white, the middle grey of luminance takes the tint, and
    // intensity 0 leaves the picture alone.
    auto monochrome = CIFilter::filterWithName("CIColorMonochrome");
    EXPECT_EQ(filteredPixel(*monochrome, { 0, 0, 0, 255 }), (Bytes { 0, 0, 0, 255 }));
    EXPECT_EQ(filteredPixel(*monochrome, { 255, 255, 255, 255 }), (Bytes { 255, 255, 255, 255 }));
    monochrome->setValueForKey(CIColor::colorWithRed(0.2, 0.4, 0.8, 1), kCIInputColorKey);
    Bytes middle = filteredPixel(*monochrome, { 128, 128, 128, 255 });
    EXPECT_NEAR(middle[0], 51, 1);
    EXPECT_NEAR(middle[1], 102, 1);
    EXPECT_NEAR(middle[2], 204, 1);
    monochrome->setValueForKey(NSNumber::numberWithDouble(0), kCIInputIntensityKey);
    EXPECT_EQ(filteredPixel(*monochrome, { 12, 200, 99, 255 }), (Bytes { 12, 200, 99, 255 }));
    monochrome->setValueForKey(NSNumber::numberWithDouble(NAN), kCIInputIntensityKey);
    EXPECT_EQ(filteredPixel(*monochrome, { 12, 200, 99, 255 }), (Bytes { 12, 200, 99, 255 }));
}

// Blocks have their edges at centre + k × scale and hold the mean of their pixels; the blocks cut
// by the picture's edge hold the mean of the part inside.
TEST(CIFilter, PixellateBlocksAreMeansOnTheCentredGrid)
{
    auto source = citest::photo(301, 203);
    auto filter = CIFilter::filterWithName("CIPixellate");
    filter->setInputImage(CIImage::imageWithCGImage(source.get()).get());
    auto output = filter->outputImage();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->extent(), CGRectMake(0, 0, 301, 203));
    auto pixels = output->render(output->extent());
    ASSERT_TRUE(pixels);
    auto blockOf = [](long long i) { return static_cast<long long>(std::floor((i + 0.5 - 150) / 8)); };
    // Means of the source per block, premultiplied floats as the renderer reads the bytes.
    std::map<std::pair<long long, long long>, std::array<double, 5>> sums;
    for (long long j = 0; j < 203; ++j)
        for (long long i = 0; i < 301; ++i) {
            Bytes b = citest::bytesAt(*source, static_cast<size_t>(i), static_cast<size_t>(202 - j));
            auto& sum = sums[{ blockOf(i), blockOf(j) }];
            for (size_t c = 0; c < 4; ++c)
                sum[c] += b[c] / 255.0;
            sum[4] += 1;
        }
    for (long long j = 0; j < 203; ++j)
        for (long long i = 0; i < 301; ++i) {
            auto& sum = sums[{ blockOf(i), blockOf(j) }];
            auto actual = citest::rasterAt(*pixels, i, j);
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(actual[c], sum[c] / sum[4], 1e-5) << i << "," << j << " channel " << c;
        }
    // Edges fall at 150 + 8k: 149 and 150 lie in different blocks, 142 and 149 in the same.
    EXPECT_NE(citest::rasterAt(*pixels, 149, 100), citest::rasterAt(*pixels, 150, 100));
    EXPECT_EQ(citest::rasterAt(*pixels, 142, 100), citest::rasterAt(*pixels, 149, 100));
    EXPECT_NE(citest::rasterAt(*pixels, 141, 100), citest::rasterAt(*pixels, 142, 100));

    // Odd scales and centres neither crash nor lose the picture.
    for (double scale : { -3.0, 0.0, 0.5, double(NAN), 1e300, double(INFINITY) }) {
        filter->setValueForKey(NSNumber::numberWithDouble(scale), kCIInputScaleKey);
        auto odd = filter->outputImage();
        ASSERT_TRUE(odd) << scale;
        EXPECT_TRUE(odd->renderCGImage(odd->extent())) << scale;
    }
}

// A blurred straight edge follows the Gaussian's integral, and an impulse spreads with variance
// σ²; outside the extent counts as transparent and the output keeps the input's extent.
TEST(CIFilter, GaussianBlurFollowsSigma)
{
    auto edge = citest::bitmapOf(200, 100, [](size_t x, size_t) -> Bytes {
        return x < 100 ? Bytes { 0, 0, 0, 255 } : Bytes { 255, 255, 255, 255 };
    });
    auto filter = CIFilter::filterWithName("CIGaussianBlur");
    filter->setInputImage(CIImage::imageWithCGImage(edge.get()).get());
    auto output = filter->outputImage();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->extent(), CGRectMake(0, 0, 200, 100));
    auto pixels = output->render(CGRectMake(-5, -5, 210, 110));
    ASSERT_TRUE(pixels);
    for (long long i = 45; i < 155; ++i) {
        double expected = 0.5 * std::erfc(-(i + 0.5 - 100) / (10 * std::sqrt(2.0)));
        auto actual = citest::rasterAt(*pixels, i, 50);
        EXPECT_NEAR(actual[0], expected, 2e-3) << i;
        EXPECT_NEAR(actual[3], 1, 1e-4) << i;
    }
    // Near the border the transparent outside comes in; outside the extent nothing.
    EXPECT_NEAR(citest::rasterAt(*pixels, 0, 0)[3], 0.25, 0.03);
    EXPECT_NEAR(citest::rasterAt(*pixels, 100, 0)[3], 0.5, 0.03);
    EXPECT_EQ(citest::rasterAt(*pixels, -1, 50)[3], 0);
    EXPECT_EQ(citest::rasterAt(*pixels, 50, 100)[3], 0);

    for (double sigma : { 1.5, 4.0, 10.0 }) {
        SCOPED_TRACE(sigma);
        auto impulse = CIImage::imageWithCGImage(citest::bitmapOf(201, 201, [](size_t x, size_t y) -> Bytes {
            return x == 100 && y == 100 ? Bytes { 255, 255, 255, 255 } : Bytes { 0, 0, 0, 0 };
        }).get());
        filter->setInputImage(impulse.get());
        filter->setValueForKey(NSNumber::numberWithDouble(sigma), kCIInputRadiusKey);
        auto spread = filter->outputImage()->render(CGRectMake(0, 0, 201, 201));
        ASSERT_TRUE(spread);
        double mass = 0, variance = 0;
        for (long long j = 0; j < 201; ++j)
            for (long long i = 0; i < 201; ++i) {
                double v = citest::rasterAt(*spread, i, j)[3];
                mass += v;
                variance += v * static_cast<double>((i - 100) * (i - 100));
            }
        EXPECT_NEAR(mass, 1, 1e-3);
        EXPECT_NEAR(std::sqrt(variance / mass), sigma, 0.01 * sigma);
    }

    // Radii that are no radius leave the picture as it was; a huge one is bounded.
    filter->setInputImage(CIImage::imageWithCGImage(edge.get()).get());
    for (double radius : { 0.0, -4.0, double(NAN) }) {
        filter->setValueForKey(NSNumber::numberWithDouble(radius), kCIInputRadiusKey);
        auto same = filter->outputImage()->renderCGImage(CGRectMake(0, 0, 200, 100));
        ASSERT_TRUE(same) << radius;
        EXPECT_TRUE(same->hasSamePixels(*edge)) << radius;
    }
    EXPECT_EQ(ci::gaussianWeights(1e12).size(), ci::gaussianWeights(ci::kMaximumBlurSigma).size());
}

// A blur's work follows the pixels it writes, whatever the radius and however many blurs are
// chained: two blurs of the largest radius over a colour without end, asked for 20 × 20 pixels,
// read the colour once over the pixels they reach and no more, and give the colour back. Each band
// of the outer blur made the inner one render its margins again, each pixel took in every pixel
// its weights reach, and this ran for minutes. Large radii still follow the Gaussian.
TEST(CIFilter, ABlursWorkFollowsThePixelsItWrites)
{
    auto calls = std::make_shared<std::atomic<size_t>>(0);
    auto red = CIImage::imageWithColor(CIColor::colorWithRed(1, 0, 0, 1).get());
    auto counted = rt::make<CIImage>(ci::makeColorNode(red->node(), [calls](float*) { ++*calls; }));
    auto blur = [](const rt::Ref<CIImage>& image, double radius) {
        auto filter = CIFilter::filterWithName("CIGaussianBlur");
        filter->setInputImage(image.get());
        filter->setValueForKey(NSNumber::numberWithDouble(radius), kCIInputRadiusKey);
        return filter->outputImage();
    };
    struct Case {
        double radius;
        int blurs;
    };
    for (const Case& c : { Case { 1e9, 2 }, Case { 40, 3 }, Case { 10, 3 } }) {
        SCOPED_TRACE(testing::Message() << c.blurs << " × " << c.radius);
        auto image = counted;
        for (int k = 0; k < c.blurs; ++k)
            image = blur(image, c.radius);
        *calls = 0;
        auto pixels = image->render(CGRectMake(0, 0, 20, 20));
        ASSERT_TRUE(pixels);
        for (long long j = 0; j < 20; ++j)
            for (long long i = 0; i < 20; ++i) {
                auto pixel = citest::rasterAt(*pixels, i, j);
                ASSERT_NEAR(pixel[0], 1, 1e-3);
                ASSERT_NEAR(pixel[1], 0, 1e-6);
                ASSERT_NEAR(pixel[3], 1, 1e-3);
            }
        // Each blur reaches 3.5 sigma, and a little more where it averages blocks first.
        double sigma = std::min(c.radius, ci::kMaximumBlurSigma);
        double side = 20 + 2 * c.blurs * (3.5 * sigma + 3 * std::ceil(sigma / 8));
        EXPECT_LE(double(calls->load()), side * side);
    }

    // Two blurs of a picture whose extent cuts them are two blurs: away from the cut they are the
    // one blur they make together.
    auto step = citest::bitmapOf(200, 100, [](size_t x, size_t) -> Bytes {
        return x < 100 ? Bytes { 0, 0, 0, 255 } : Bytes { 255, 255, 255, 255 };
    });
    auto twice = blur(blur(CIImage::imageWithCGImage(step.get()), 10), 10);
    auto once = blur(CIImage::imageWithCGImage(step.get()), std::sqrt(200.0));
    auto chained = twice->render(CGRectMake(0, 0, 200, 100));
    auto single = once->render(CGRectMake(0, 0, 200, 100));
    ASSERT_TRUE(chained && single);
    for (long long i = 60; i < 140; ++i)
        EXPECT_NEAR(citest::rasterAt(*chained, i, 50)[0], citest::rasterAt(*single, i, 50)[0], 2e-3) << i;
    // Near the cut the chain loses what the first blur spread outside.
    EXPECT_LT(citest::rasterAt(*chained, 150, 0)[3], citest::rasterAt(*single, 150, 0)[3] - 0.01);

    // A large radius is worked on blocks of pixels; the edge still follows the Gaussian's integral.
    auto edge = citest::bitmapOf(600, 400, [](size_t x, size_t) -> Bytes {
        return x < 300 ? Bytes { 0, 0, 0, 255 } : Bytes { 255, 255, 255, 255 };
    });
    auto filter = CIFilter::filterWithName("CIGaussianBlur");
    filter->setInputImage(CIImage::imageWithCGImage(edge.get()).get());
    filter->setValueForKey(NSNumber::numberWithDouble(40), kCIInputRadiusKey);
    auto pixels = filter->outputImage()->render(CGRectMake(0, 0, 600, 400));
    ASSERT_TRUE(pixels);
    for (long long i = 150; i < 450; ++i) {
        double expected = 0.5 * std::erfc(-(i + 0.5 - 300) / (40 * std::sqrt(2.0)));
        EXPECT_NEAR(citest::rasterAt(*pixels, i, 200)[0], expected, 3e-3) << i;
    }
}

TEST(CIFilter, GeometryAndCompositingFilters)
{
    auto image = citest::flat(4, 2, { 0, 0, 255, 255 });
    auto affine = CIFilter::filterWithName("CIAffineTransform");
    affine->setInputImage(image.get());
    affine->setValueForKey(
        NSValue::valueWithCGAffineTransform(CGAffineTransformMakeTranslation(3, 4)), kCIInputTransformKey);
    EXPECT_EQ(affine->outputImage()->extent(), CGRectMake(3, 4, 4, 2));

    auto over = CIFilter::filterWithName("CISourceOverCompositing");
    over->setInputImage(citest::flat(2, 2, { 128, 0, 0, 128 }).get());
    over->setValueForKey(image, kCIInputBackgroundImageKey);
    auto bitmap = over->outputImage()->renderCGImage(CGRectMake(0, 0, 4, 2));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(citest::bytesAt(*bitmap, 0, 1), (Bytes { 128, 0, 127, 255 }));
    EXPECT_EQ(citest::bytesAt(*bitmap, 3, 1), (Bytes { 0, 0, 255, 255 }));
}

// Work shared out over threads covers every index once, and a slice that fails raises its error
// on the caller's thread rather than ending the process.
TEST(CIFilter, ParallelWorkCoversAllAndReportsFailure)
{
    for (size_t slicesPerThread : { 1u, 4u }) {
        std::vector<std::atomic<int>> seen(1000);
        ci::parallelFor(
            seen.size(),
            [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i)
                    ++seen[i];
            },
            slicesPerThread);
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](auto& n) { return n == 1; }));
    }
    EXPECT_THROW(ci::parallelFor(64,
                     [](size_t begin, size_t) {
                         if (begin > 0)
                             throw std::runtime_error("slice failed");
                     }),
        std::runtime_error);
    ci::parallelFor(0, [](size_t, size_t) { ADD_FAILURE() << "nothing to do"; });
}

// Chains of filters with hostile settings (not numbers, infinities, huge and tiny values, short
// and long vectors) render or give nothing, never crash, and what renders has the size asked for.
TEST(CIFilter, HostileSettingsNeverBreakRendering)
{
    const double hostile[] { 0, -1, 0.5, 3, 1e-300, -1e300, 1e300, double(NAN), double(INFINITY),
        -double(INFINITY) };
    auto names = CIFilter::filterNames();
    ASSERT_FALSE(names.empty());
    uint32_t seed = 2024;
    auto next = [&seed](size_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<size_t>(seed >> 8) % bound;
    };
    auto picture = CIImage::imageWithCGImage(citest::photo(24, 16).get());
    for (int round = 0; round < 300; ++round) {
        rt::Ref<CIImage> image = picture;
        std::string chain;
        for (size_t depth = 1 + next(3); depth > 0 && image; --depth) {
            auto filter = CIFilter::filterWithName(names[next(names.size())]);
            chain += filter->name() + " ";
            for (auto& key : filter->inputKeys()) {
                auto current = filter->valueForKey(key);
                if (rt::dynamicCast<NSNumber>(current)) {
                    filter->setValueForKey(
                        NSNumber::numberWithDouble(hostile[next(std::size(hostile))]), key);
                } else if (rt::dynamicCast<CIVector>(current)) {
                    std::vector<double> values(next(7));
                    for (auto& v : values)
                        v = hostile[next(std::size(hostile))];
                    filter->setValueForKey(rt::make<CIVector>(values), key);
                } else if (rt::dynamicCast<NSValue>(current)) {
                    CGAffineTransform t { hostile[next(10)], hostile[next(10)], hostile[next(10)],
                        hostile[next(10)], hostile[next(10)], hostile[next(10)] };
                    filter->setValueForKey(NSValue::valueWithCGAffineTransform(t), key);
                } else if (rt::dynamicCast<CIColor>(current)) {
                    filter->setValueForKey(CIColor::colorWithRed(hostile[next(10)], hostile[next(10)],
                                               hostile[next(10)], hostile[next(10)]),
                        key);
                } else if (key != kCIInputImageKey) {
                    filter->setValueForKey(picture, key);
                }
            }
            filter->setInputImage(image.get());
            image = filter->outputImage();
        }
        SCOPED_TRACE(chain);
        ASSERT_TRUE(image);
        auto bitmap = image->renderCGImage(CGRectMake(-4, -4, 32, 24));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), 32u);
        EXPECT_EQ(bitmap->height(), 24u);
        // The whole extent renders when it is finite and small enough, and gives nothing otherwise.
        image->renderCGImage(image->extent());
    }
}
