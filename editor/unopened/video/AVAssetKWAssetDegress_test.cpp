// The asset queries on clips the ffmpeg command line makes: rotations read from the file's display
// matrix and from compositions given any transform, displayed sizes, and the first picture
// (upright, bounded by the screen or a size, decoded into a bitmap of its own). The first pictures
// of both rotated clips are compared with stored ones (ZYL_UPDATE_EXPECTED_IMAGES=1 writes them).
#include "editor/unopened/video/AVAssetKWAssetDegress.h"

#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/NSLog.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class AssetDegressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("upright.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void TearDown() override { UIScreen::resetForTests(); }

    static rt::Ref<AVAsset> assetDegressClip(const std::string& name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(unopened_test::unopenedClip(name)));
    }
    // A composition of the upright clip's video given `transform`.
    static rt::Ref<AVAsset> assetDegressTurned(CGAffineTransform transform)
    {
        auto source = assetDegressClip("upright.mp4");
        auto video
            = rt::dynamicCast<AVAssetTrack>(source->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
        auto composition = AVMutableComposition::composition();
        auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 1);
        EXPECT_TRUE(track->insertTimeRange(video->timeRange(), video, kCMTimeZero));
        track->setPreferredTransform(transform);
        return composition;
    }

    dsp::VirtualClockScope m_clock;
};

TEST_F(AssetDegressTest, RotationAndDisplayedSizeFollowTheFirstVideoTrack)
{
    struct Case {
        const char* clip;
        int32_t degrees;
        CGSize displayed;
    } cases[] = {
        { "upright.mp4", 0, { 96, 64 } },
        { "display-90.mp4", 270, { 64, 96 } },
        { "display-270.mp4", 90, { 64, 96 } },
        { "noaudio.mp4", 0, { 64, 48 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        auto asset = assetDegressClip(c.clip);
        EXPECT_EQ(AVAssetKWAssetDegress::kw_degressFromVideo(asset), c.degrees);
        CGSize size = AVAssetKWAssetDegress::videoNaturalSize(asset);
        EXPECT_EQ(size.width, c.displayed.width);
        EXPECT_EQ(size.height, c.displayed.height);
    }
}

TEST_F(AssetDegressTest, OnlyTheFourExactTurnsCountAndTranslationIsIgnored)
{
    struct Case {
        CGAffineTransform transform;
        int32_t degrees;
        CGSize displayed;
    } cases[] = {
        { { 0, 1, -1, 0, 64, 0 }, 90, { 64, 96 } },
        { { 0, -1, 1, 0, 0, 96 }, 270, { 64, 96 } },
        { { -1, 0, 0, -1, 96, 64 }, 180, { 96, 64 } },
        { { 1, 0, 0, 1, 5, 7 }, 0, { 96, 64 } },
        // A mirror and a half-size scale are no turns.
        { { -1, 0, 0, 1, 0, 0 }, 0, { 96, 64 } },
        { { 0.5, 0, 0, 0.5, 0, 0 }, 0, { 48, 32 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.transform.a << " " << c.transform.b << " " << c.transform.c << " " << c.transform.d);
        auto asset = assetDegressTurned(c.transform);
        EXPECT_EQ(AVAssetKWAssetDegress::kw_degressFromVideo(asset), c.degrees);
        CGSize size = AVAssetKWAssetDegress::videoNaturalSize(asset);
        EXPECT_EQ(size.width, c.displayed.width);
        EXPECT_EQ(size.height, c.displayed.height);
    }
}

TEST_F(AssetDegressTest, WithoutVideoTheAnswersAreZeroALogLineAndTheGeneratorsError)
{
    auto asset = assetDegressClip("novideo.m4a");
    devlog::Capture log;
    EXPECT_EQ(AVAssetKWAssetDegress::kw_degressFromVideo(asset), 0);
    CGSize size = AVAssetKWAssetDegress::videoNaturalSize(asset);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    EXPECT_TRUE(log.contains("Error reading the transformed video track"));

    rt::Ref<NSError> error;
    EXPECT_FALSE(AVAssetKWAssetDegress::kw_firstImage(asset, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(log.contains("thumbnailImageGenerationError " + error->describe()));
    // Without an out-parameter the failure is only logged.
    EXPECT_FALSE(AVAssetKWAssetDegress::kw_firstImageWithSize(asset, { 100, 100 }, nullptr));
    EXPECT_FALSE(AVAssetKWAssetDegress::kw_firstImage(nullptr, &error));
}

TEST_F(AssetDegressTest, TheFirstPictureIsTakenAtTheFirstTickNotAtZero)
{
    // The picture starts one tick of the length's timescale late, with nothing before it: time 0
    // has no picture, the first tick has.
    auto source = assetDegressClip("upright.mp4");
    auto video
        = rt::dynamicCast<AVAssetTrack>(source->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 1);
    CMTime late = CMTimeMake(1, CMTimeRangeGetEnd(video->timeRange()).timescale);
    ASSERT_TRUE(track->insertTimeRange(video->timeRange(), video, late));
    ASSERT_EQ(CMTimeCompare(CMTimeMake(1, composition->duration().timescale), late), 0);
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(composition);
    ASSERT_FALSE(generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr));

    devlog::Capture log;
    auto image = AVAssetKWAssetDegress::kw_firstImageWithSize(composition, { 96, 64 }, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 96);
    EXPECT_EQ(image->size().height, 64);
    EXPECT_FALSE(log.contains("thumbnailImageGenerationError"));
}

TEST_F(AssetDegressTest, TheFirstPictureIsBoundedByTheScreenOrTheSizeGiven)
{
    UIScreen::setMainScreen({ 390, 844 }, 3, {});
    struct Case {
        const char* clip;
        std::optional<CGSize> bound; // the screen's pixels when none
        CGSize expected;
    } cases[] = {
        // 1170 × 2532 pixels: the wide clip fits by its width.
        { "wide.mp4", std::nullopt, { 1170, 540 } },
        // The tall one by its height.
        { "tall.mp4", std::nullopt, { 844, 2532 } },
        { "upright.mp4", std::nullopt, { 96, 64 } },
        { "wide.mp4", CGSize { 234, 234 }, { 234, 108 } },
        // A side of zero, or one that is no number, does not limit.
        { "upright.mp4", CGSize { 0, 32 }, { 48, 32 } },
        { "upright.mp4", CGSize { NAN, -5 }, { 96, 64 } },
        { "display-90.mp4", CGSize { 1000, 48 }, { 32, 48 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " " << (c.bound ? c.bound->width : -1));
        auto asset = assetDegressClip(c.clip);
        rt::Ref<NSError> untouched = NSError::error("Untouched", 1);
        auto image = c.bound ? AVAssetKWAssetDegress::kw_firstImageWithSize(asset, *c.bound, &untouched)
                             : AVAssetKWAssetDegress::kw_firstImage(asset, &untouched);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size().width, c.expected.width);
        EXPECT_EQ(image->size().height, c.expected.height);
        EXPECT_EQ(image->scale(), 1);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
        // A frame has no alpha: it is decoded without one.
        EXPECT_EQ(CGImageGetBitmapInfo(image->CGImage().get()), 8198u);
        ASSERT_TRUE(untouched);
        EXPECT_EQ(untouched->code(), 1);
    }
}

TEST_F(AssetDegressTest, RotatedClipsGiveTheirFirstPictureUpright)
{
    for (const char* name : { "display-90", "display-270" }) {
        SCOPED_TRACE(name);
        auto image
            = AVAssetKWAssetDegress::kw_firstImage(assetDegressClip(std::string(name) + ".mp4"), nullptr);
        ASSERT_TRUE(image);
        auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata"
            / ("first-image-" + std::string(name) + ".png");
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected.string());
        EXPECT_TRUE(result.matched) << result.message;
    }
}

} // namespace
