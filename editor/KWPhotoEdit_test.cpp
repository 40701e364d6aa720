#include "editor/KWPhotoEdit.h"

#include "editor/KWMEImageOutput.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr cg::PixelRGBA kPosterRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kPosterBlue { 0, 0, 255, 255 };

rt::Ref<UIImage> still(size_t width, size_t height, double scale = 1)
{
    return UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(width, height, kPosterRed), scale, UIImageOrientationUp);
}

rt::Ref<UIImage> animated(size_t frames, double duration)
{
    std::vector<rt::Ref<UIImage>> images;
    for (size_t k = 0; k < frames; ++k)
        images.push_back(
            UIImage::imageWithCGImage(CGImage::filled(30, 20, k % 2 ? kPosterBlue : kPosterRed)));
    return UIImage::animatedImageWithImages(std::move(images), duration);
}

rt::Ref<NSArray> seconds(size_t count)
{
    std::vector<rt::Id> items;
    for (size_t k = 0; k < count; ++k)
        items.push_back(NSNumber::numberWithDouble(0.1 * static_cast<double>(k + 1)));
    return rt::make<NSArray>(std::move(items));
}

std::vector<double> delaysOf(const rt::Ref<NSData>& data)
{
    std::vector<double> delays;
    auto source = CGImageSource::create(data, nullptr);
    if (!source || source->type() != kUTTypeGIF)
        return delays;
    for (size_t k = 0; k < source->count(); ++k) {
        auto gif = rt::dynamicCast<NSDictionary>(
            source->propertiesAtIndex(k)->objectForKey(kCGImagePropertyGIFDictionary));
        delays.push_back(rt::dynamicCast<NSNumber>(gif->objectForKey(kCGImagePropertyGIFUnclampedDelayTime))
                             ->doubleValue());
    }
    return delays;
}

} // namespace

TEST(KWPhotoEditTest, StillResultsGetAPosterWhoseShorterSideIsAtMost160AndJPEGData)
{
    struct Case {
        size_t width, height;
        double scale;
        CGSize poster;
    };
    const Case cases[] = {
        { 4000, 3000, 1, { 214, 160 } }, // 4000 × 160 ÷ 3000 = 213.3 rounds up
        { 1000, 500, 1, { 320, 160 } }, { 500, 1000, 1, { 160, 320 } }, { 120, 90, 1, { 120, 90 } },
        { 400, 300, 2, { 200, 150 } }, // points: 200 × 150 is under the bound
    };
    for (const auto& c : cases) {
        auto result = still(c.width, c.height, c.scale);
        auto source = still(10, 10);
        auto data = NSDictionary::dictionary({ { NSString::string("k"), NSString::string("v") } });
        auto edit = rt::make<KWPhotoEdit>()->initWithEditImage(source, result, data);
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->editPosterImage()) << c.width;
        EXPECT_EQ(edit->editPosterImage()->size(), c.poster) << c.width;
        EXPECT_EQ(edit->editPosterImage()->scale(), c.scale) << c.width;
        EXPECT_EQ(edit->editPreviewImage().get(), result.get());
        EXPECT_EQ(edit->editImage().get(), source.get());
        EXPECT_EQ(edit->editData().get(), data.get());
        EXPECT_FALSE(edit->durations());
        auto jpeg = CGImageSource::create(edit->editPreviewData(), nullptr);
        ASSERT_TRUE(jpeg) << c.width;
        EXPECT_EQ(jpeg->type(), kUTTypeJPEG);
        auto properties = jpeg->propertiesAtIndex(0);
        EXPECT_EQ(
            rt::dynamicCast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelWidth))->doubleValue(),
            static_cast<double>(c.width));
    }
}

TEST(KWPhotoEditTest, AnimatedResultsAreGIFWithTheirDurationsWhenTheCountsAgree)
{
    struct Case {
        const char* name;
        size_t durations;
        double imageDuration;
        std::vector<double> delays;
    };
    const Case cases[] = {
        { "ten durations", 10, 5, { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 } },
        { "nine durations: the total split evenly", 9, 5, std::vector<double>(10, 0.5) },
        { "no durations", 0, 2, std::vector<double>(10, 0.2) },
        { "no durations and no duration", 0, 0, std::vector<double>(10, 0) },
    };
    for (const auto& c : cases) {
        auto result = animated(10, c.imageDuration);
        auto durations = c.durations ? seconds(c.durations) : nullptr;
        auto edit = rt::make<KWPhotoEdit>()->initWithEditImageDurations(result, result, durations, nullptr);
        EXPECT_EQ(edit->durations().get(), durations.get()) << c.name;
        auto delays = delaysOf(edit->editPreviewData());
        ASSERT_EQ(delays.size(), c.delays.size()) << c.name;
        for (size_t k = 0; k < delays.size(); ++k)
            EXPECT_NEAR(delays[k], c.delays[k], 1e-9) << c.name << " " << k;
        // The poster is the first frame: 30 × 20 is under the bound.
        ASSERT_TRUE(edit->editPosterImage()) << c.name;
        EXPECT_EQ(edit->editPosterImage()->size(), (CGSize { 30, 20 })) << c.name;
        EXPECT_TRUE(edit->editPosterImage()->images().empty()) << c.name;
        EXPECT_EQ(edit->editPosterImage()->CGImage()->pixelAt(0, 0), kPosterRed) << c.name;
    }
}

TEST(KWPhotoEditTest, MissingOrUnwritableResultsLeaveTheDataEmpty)
{
    auto none = rt::make<KWPhotoEdit>()->initWithEditImage(nullptr, nullptr, nullptr);
    EXPECT_FALSE(none->editPosterImage());
    EXPECT_FALSE(none->editPreviewData());

    auto empty = rt::make<KWPhotoEdit>()->initWithEditImage(nullptr, rt::make<UIImage>(), nullptr);
    EXPECT_FALSE(empty->editPreviewData());

    // Frames of two sizes make no GIF; the edit is still made.
    auto mixed
        = UIImage::animatedImageWithImages({ UIImage::imageWithCGImage(CGImage::filled(4, 4, kPosterRed)),
                                               UIImage::imageWithCGImage(CGImage::filled(5, 4, kPosterRed)) },
            1);
    auto edit = rt::make<KWPhotoEdit>()->initWithEditImage(nullptr, mixed, nullptr);
    EXPECT_FALSE(edit->editPreviewData());
    EXPECT_TRUE(edit->editPosterImage());
}

TEST(KWPhotoEditTest, TheRuntimeClassAnswersByTheSelectors)
{
    auto result = still(1000, 500);
    auto data = NSDictionary::dictionary({});
    auto durations = seconds(1);
    auto made = rt::make<KWPhotoEdit>();
    auto edit = rt::send<rt::Ref<KWPhotoEdit>>(made.get(),
        rt::sel("initWithEditImage:previewImage:durations:data:"), result, result, durations, data);
    ASSERT_EQ(edit.get(), made.get());
    EXPECT_EQ(
        rt::send<rt::Ref<UIImage>>(edit.get(), rt::sel("editPosterImage"))->size(), (CGSize { 320, 160 }));
    EXPECT_EQ(rt::send<rt::Ref<UIImage>>(edit.get(), rt::sel("editPreviewImage")).get(), result.get());
    EXPECT_EQ(rt::send<rt::Ref<UIImage>>(edit.get(), rt::sel("editImage")).get(), result.get());
    EXPECT_TRUE(rt::send<rt::Ref<NSData>>(edit.get(), rt::sel("editPreviewData")));
    EXPECT_EQ(rt::send<rt::Ref<NSArray>>(edit.get(), rt::sel("durations")).get(), durations.get());
    EXPECT_EQ(rt::send<rt::Ref<NSDictionary>>(edit.get(), rt::sel("editData")).get(), data.get());
    auto plain = rt::send<rt::Ref<KWPhotoEdit>>(
        rt::make<KWPhotoEdit>().get(), rt::sel("initWithEditImage:previewImage:data:"), result, result, data);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->durations());
}

TEST(KWPhotoEditTest, ABackgroundThreadBuildsTheSameResult)
{
    auto result = UIImage::imageWithCGImageScaleOrientation(
        CGImage::filled(600, 300, kPosterBlue), 2, UIImageOrientationUp);
    auto here = rt::make<KWPhotoEdit>()->initWithEditImage(result, result, nullptr);
    rt::Ref<KWPhotoEdit> there;
    std::thread background(
        [&] { there = rt::make<KWPhotoEdit>()->initWithEditImage(result, result, nullptr); });
    background.join();
    ASSERT_TRUE(there && there->editPosterImage() && there->editPreviewData());
    EXPECT_EQ(there->editPosterImage()->size(), (CGSize { 300, 150 })); // points, under the bound
    EXPECT_TRUE(there->editPosterImage()->hasSamePixelsAs(*here->editPosterImage()));
    EXPECT_TRUE(there->editPreviewData()->isEqual(here->editPreviewData().get()));
}
