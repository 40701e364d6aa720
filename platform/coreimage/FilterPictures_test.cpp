// Each filter on a photo-like picture, compared with the stored result. ZYL_UPDATE_EXPECTED_IMAGES=1
// writes the pictures afresh (look at them before committing).
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CoreImage_test.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

std::string storedPicture(const std::string& name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
}

struct PictureCase {
    const char* name;
    // Sets the inputs beyond the picture; nothing keeps the defaults.
    std::function<void(CIFilter&)> setUp;
};

} // namespace

TEST(FilterPictures, EachFilterOnAPhoto)
{
    auto photo = CIImage::imageWithCGImage(citest::photo().get());
    const PictureCase cases[] {
        { "CIPixellate", nullptr },
        { "CIGaussianBlur", nullptr },
        { "CIAffineTransform",
            [](CIFilter& f) {
                f.setValueForKey(
                    NSValue::valueWithCGAffineTransform(CGAffineTransformConcat(
                        CGAffineTransformMakeRotation(0.5), CGAffineTransformMakeScale(0.8, 0.6))),
                    kCIInputTransformKey);
            } },
        { "CIColorMatrix",
            [](CIFilter& f) {
                f.setValueForKey(CIVector::vectorWithXYZW(0, 0, 1, 0), "inputRVector");
                f.setValueForKey(CIVector::vectorWithXYZW(0.5, 0.5, 0, 0), "inputGVector");
                f.setValueForKey(CIVector::vectorWithXYZW(1, 0, 0, 0), "inputBVector");
                f.setValueForKey(CIVector::vectorWithXYZW(0, 0, 0, 0.1), "inputBiasVector");
            } },
        { "CIColorInvert", nullptr },
        { "CISRGBToneCurveToLinear", nullptr },
        { "CILinearToSRGBToneCurve", nullptr },
        { "CIColorMonochrome", nullptr },
        { "CIPhotoEffectChrome", nullptr },
        { "CIPhotoEffectFade", nullptr },
        { "CIPhotoEffectInstant", nullptr },
        { "CIPhotoEffectMono", nullptr },
        { "CIPhotoEffectNoir", nullptr },
        { "CIPhotoEffectProcess", nullptr },
        { "CIPhotoEffectTonal", nullptr },
        { "CIPhotoEffectTransfer", nullptr },
        { "CISourceOverCompositing",
            [&photo](CIFilter& f) {
                // The photo becomes the background of a half-transparent moved copy of itself.
                f.setValueForKey(photo, kCIInputBackgroundImageKey);
                auto veil = CIFilter::filterWithName("CIColorMatrix");
                veil->setInputImage(photo.get());
                veil->setValueForKey(CIVector::vectorWithXYZW(0, 0, 0, 0.5), "inputAVector");
                f.setInputImage(veil->outputImage()
                                    ->imageByApplyingTransform(CGAffineTransformMakeTranslation(40, -30))
                                    .get());
            } },
    };
    auto context = CIContext::context();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = CIFilter::filterWithName(c.name);
        ASSERT_TRUE(filter);
        filter->setInputImage(photo.get());
        if (c.setUp)
            c.setUp(*filter);
        auto output = filter->outputImage();
        ASSERT_TRUE(output);
        auto bitmap = context->createCGImage(output.get(), output->extent());
        ASSERT_TRUE(bitmap);
        // The renderer is our own arithmetic: only the float rounding of another compiler may move
        // a channel by one.
        auto result = cg::compareWithExpectedPNG(*bitmap, storedPicture(c.name), { 2, 0 });
        EXPECT_TRUE(result.matched) << result.message;
    }
}
