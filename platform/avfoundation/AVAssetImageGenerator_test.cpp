#include "platform/avfoundation/AVAssetImageGenerator.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

#define REQUIRE_GENERATOR_CLIP(variable, name)                                                               \
    std::string variable = avtest::videoFixture(name);                                                       \
    if (variable.empty())                                                                                    \
        GTEST_SKIP() << "the ffmpeg command line is needed to make " << (name);

rt::Ref<AVAssetImageGenerator> generatorFor(const std::string& path)
{
    return AVAssetImageGenerator::assetImageGeneratorWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path)));
}

// The frame-index clip's frame number shown by a bitmap: its grey is the full-range form of the
// video-range luma 2n. Frames 0–7 (luma under the range's black) all read as 8, and 118–119 (over
// its white) as 118.
int frameShownBy(const CGImage& image)
{
    double grey = image.pixelAt(image.width() / 2, image.height() / 2).g;
    return static_cast<int>(std::lround((grey * 219.0 / 255.0 + 16) / 2));
}

int visibleFrame(int frame)
{
    return std::clamp(frame, 8, 118);
}

TEST(AVAssetImageGenerator, ZeroTolerancesGiveTheExactFrame)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    auto generator = generatorFor(path);
    generator->setRequestedTimeToleranceBefore(kCMTimeZero);
    generator->setRequestedTimeToleranceAfter(kCMTimeZero);
    struct Case {
        CMTime time;
        int frame;
    } cases[] = {
        { CMTimeMake(1, 30), 1 },
        { CMTimeMake(100, 30), 100 },
        { CMTimeMake(45, 30), 45 },
        { CMTimeMake(44, 30), 44 },
        { CMTimeMake(3, 2), 45 },
        { CMTimeMake(1999, 1000), 59 },
        { CMTimeMake(59, 30), 59 },
        { kCMTimeZero, 0 },
    };
    for (auto& c : cases) {
        CMTime actual;
        rt::Ref<NSError> error;
        auto image = generator->copyCGImageAtTime(c.time, &actual, &error);
        ASSERT_TRUE(image) << CMTimeGetSeconds(c.time);
        EXPECT_EQ(image->width(), 64u);
        EXPECT_EQ(image->height(), 48u);
        EXPECT_EQ(image->opacity(), ImageOpacity::Opaque);
        EXPECT_EQ(frameShownBy(*image), visibleFrame(c.frame)) << CMTimeGetSeconds(c.time);
        EXPECT_NEAR(CMTimeGetSeconds(actual), c.frame / 30.0, 1e-9) << CMTimeGetSeconds(c.time);
    }
}

TEST(AVAssetImageGenerator, TolerancesBoundTheFrameTaken)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    // Key frames every 30 frames: 1.9 s lies 27 frames past the one at 1 s.
    struct Case {
        CMTime before;
        CMTime after;
        double earliest;
        double latest;
    } cases[] = {
        { kCMTimePositiveInfinity, kCMTimePositiveInfinity, 0, 1.9 },
        { CMTimeMake(1, 10), kCMTimeZero, 1.8, 1.9 },
        { CMTimeMake(1, 1), kCMTimeZero, 0.9, 1.9 },
        { kCMTimeZero, CMTimeMake(1, 5), 57 / 30.0, 2.1 },
        { kCMTimeZero, kCMTimeZero, 57 / 30.0, 57 / 30.0 },
    };
    for (auto& c : cases) {
        auto generator = generatorFor(path);
        generator->setRequestedTimeToleranceBefore(c.before);
        generator->setRequestedTimeToleranceAfter(c.after);
        CMTime actual;
        auto image = generator->copyCGImageAtTime(CMTimeMake(19, 10), &actual, nullptr);
        ASSERT_TRUE(image);
        double shown = CMTimeGetSeconds(actual);
        EXPECT_GE(shown, c.earliest - 1e-9) << CMTimeGetSeconds(c.before);
        EXPECT_LE(shown, c.latest + 1e-9) << CMTimeGetSeconds(c.before);
        // Whatever frame is taken, the picture is the one at the time reported.
        EXPECT_EQ(frameShownBy(*image), visibleFrame(int(std::lround(shown * 30))))
            << CMTimeGetSeconds(c.before);
    }
    // Negative and invalid tolerances read as none.
    auto generator = generatorFor(path);
    generator->setRequestedTimeToleranceBefore(CMTimeMake(-1, 1));
    generator->setRequestedTimeToleranceAfter(kCMTimeInvalid);
    EXPECT_EQ(generator->requestedTimeToleranceBefore(), kCMTimeZero);
    EXPECT_EQ(generator->requestedTimeToleranceAfter(), kCMTimeZero);
}

TEST(AVAssetImageGenerator, PastTheEndTheLastFrameComesOnlyWithinTheToleranceBefore)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    // 120 frames, the last shown over [119/30 s, 4 s).
    struct Case {
        CMTime time;
        CMTime before;
        CMTime after;
        // The frames the picture may show; -1: no picture.
        int earliest;
        int latest;
    } cases[] = {
        { CMTimeMake(3999, 1000), kCMTimeZero, kCMTimeZero, 119, 119 },
        { CMTimeMake(4, 1), kCMTimeZero, kCMTimeZero, -1, -1 },
        { CMTimeMake(10, 1), kCMTimeZero, kCMTimeZero, -1, -1 },
        { CMTimeMake(10, 1), kCMTimeZero, kCMTimePositiveInfinity, -1, -1 },
        { CMTimeMake(10, 1), CMTimeMake(5, 1), kCMTimeZero, -1, -1 },
        { CMTimeMake(4, 1), CMTimeMake(1, 10), kCMTimeZero, 117, 119 },
        { CMTimeMake(10, 1), kCMTimePositiveInfinity, kCMTimePositiveInfinity, 0, 119 },
    };
    for (auto& c : cases) {
        auto generator = generatorFor(path);
        generator->setRequestedTimeToleranceBefore(c.before);
        generator->setRequestedTimeToleranceAfter(c.after);
        CMTime actual = kCMTimeZero;
        rt::Ref<NSError> error;
        auto image = generator->copyCGImageAtTime(c.time, &actual, &error);
        SCOPED_TRACE(testing::Message() << CMTimeGetSeconds(c.time) << " s, " << CMTimeGetSeconds(c.before)
                                        << " s before, " << CMTimeGetSeconds(c.after) << " s after");
        if (c.earliest < 0) {
            EXPECT_FALSE(image);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), AVErrorNoImageAtTime);
            EXPECT_FALSE(CMTIME_IS_VALID(actual));
            continue;
        }
        ASSERT_TRUE(image);
        int shown = int(std::lround(CMTimeGetSeconds(actual) * 30));
        EXPECT_GE(shown, c.earliest);
        EXPECT_LE(shown, c.latest);
        EXPECT_EQ(frameShownBy(*image), visibleFrame(shown));
    }
}

TEST(AVAssetImageGenerator, SizeAndTransform)
{
    struct Case {
        const char* clip;
        bool applies;
        CGSize maximum;
        size_t width;
        size_t height;
        // Where the white corner is: x, y of a pixel inside it.
        size_t cornerX;
        size_t cornerY;
    } cases[] = {
        { "marked.mp4", false, {}, 64, 48, 1, 1 },
        { "marked-270.mp4", false, {}, 64, 48, 1, 1 },
        { "marked-270.mp4", true, {}, 48, 64, 46, 1 },
        { "marked-270.mp4", true, { 24, 24 }, 18, 24, 17, 0 },
        { "marked-90.mp4", true, { 480, 640 }, 48, 64, 1, 62 },
        { "marked.mp4", false, { 32, 0 }, 32, 24, 0, 0 },
        { "marked-180.mp4", true, { 16, 16 }, 16, 12, 15, 11 },
    };
    for (auto& c : cases) {
        REQUIRE_GENERATOR_CLIP(path, c.clip);
        auto generator = generatorFor(path);
        generator->setAppliesPreferredTrackTransform(c.applies);
        generator->setMaximumSize(c.maximum);
        generator->setApertureMode(AVAssetImageGeneratorApertureModeEncodedPixels);
        auto image = generator->copyCGImageAtTime(CMTimeMake(1, 1), nullptr, nullptr);
        ASSERT_TRUE(image) << c.clip;
        EXPECT_EQ(image->width(), c.width) << c.clip;
        EXPECT_EQ(image->height(), c.height) << c.clip;
        EXPECT_GT(image->pixelAt(c.cornerX, c.cornerY).g, 200) << c.clip;
        EXPECT_LT(image->pixelAt(c.width / 2, c.height / 2).g, 100) << c.clip;
    }
}

TEST(AVAssetImageGenerator, ACompositionEditedBetweenPicturesShowsItsNewTimeline)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    auto clip = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto clipTrack
        = rt::dynamicCast<AVAssetTrack>(clip->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    ASSERT_TRUE(
        track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(4, 1)), clipTrack, kCMTimeZero));
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(composition);
    generator->setRequestedTimeToleranceBefore(kCMTimeZero);
    generator->setRequestedTimeToleranceAfter(kCMTimeZero);
    auto before = generator->copyCGImageAtTime(CMTimeMake(1, 2), nullptr, nullptr);
    ASSERT_TRUE(before);
    EXPECT_EQ(frameShownBy(*before), 15);
    // The clip's 2–3 s put in front: 0.5 s now shows the clip's 2.5 s.
    ASSERT_TRUE(
        track->insertTimeRange(CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1)), clipTrack, kCMTimeZero));
    auto after = generator->copyCGImageAtTime(CMTimeMake(1, 2), nullptr, nullptr);
    ASSERT_TRUE(after);
    EXPECT_EQ(frameShownBy(*after), 75);
    // The track's turn changes the picture too.
    track->setPreferredTransform({ 0, 1, -1, 0, 48, 0 });
    generator->setAppliesPreferredTrackTransform(true);
    auto turned = generator->copyCGImageAtTime(CMTimeMake(1, 2), nullptr, nullptr);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 48u);
    track->setPreferredTransform({});
    auto upright = generator->copyCGImageAtTime(CMTimeMake(1, 2), nullptr, nullptr);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 64u);
}

TEST(AVAssetImageGenerator, AssetsWithoutPicturesFail)
{
    REQUIRE_GENERATOR_CLIP(audio, "audioonly.m4a");
    TemporaryFolder folder;
    for (std::string path :
        { audio, folder.write("noise.mp4", std::string(4096, '\x5A')), folder / "missing.mp4" }) {
        auto generator = generatorFor(path);
        CMTime actual = kCMTimeZero;
        rt::Ref<NSError> error;
        EXPECT_FALSE(generator->copyCGImageAtTime(kCMTimeZero, &actual, &error)) << path;
        ASSERT_TRUE(error) << path;
        EXPECT_FALSE(CMTIME_IS_VALID(actual));
    }
}

// Photo posters and thumbnails are made by generators reached by class name; the settings set
// through runtime messages are the ones a picture is then made with.
TEST(AVAssetImageGenerator, IsFoundByNameAndTakesItsSettingsAsMessages)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    rt::Class* cls = rt::Class::named("AVAssetImageGenerator");
    ASSERT_TRUE(cls);
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto generator = rt::dynamicCast<AVAssetImageGenerator>(
        rt::send<rt::Id>(cls, rt::sel("assetImageGeneratorWithAsset:"), rt::Ref<AVAsset>(asset)));
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->describe().find("AVAssetImageGenerator"), 1u) << generator->describe();
    EXPECT_EQ(rt::send<rt::Id>(generator, rt::sel("asset")).get(), asset.get());
    rt::send(generator, rt::sel("setRequestedTimeToleranceBefore:"), kCMTimeZero);
    rt::send(generator, rt::sel("setRequestedTimeToleranceAfter:"), kCMTimeZero);
    rt::send(generator, rt::sel("setMaximumSize:"), CGSize { 32, 32 });
    rt::send(generator, rt::sel("setAppliesPreferredTrackTransform:"), true);
    EXPECT_TRUE(rt::send<bool>(generator, rt::sel("appliesPreferredTrackTransform")));
    EXPECT_EQ(rt::send<CGSize>(generator, rt::sel("maximumSize")).width, 32);
    EXPECT_EQ(CMTimeCompare(rt::send<CMTime>(generator, rt::sel("requestedTimeToleranceAfter")), kCMTimeZero), 0);
    rt::send(generator, rt::sel("setApertureMode:"), nsstr(AVAssetImageGeneratorApertureModeEncodedPixels));
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(generator, rt::sel("apertureMode"))->utf8(),
        AVAssetImageGeneratorApertureModeEncodedPixels);

    CMTime actual;
    rt::Ref<NSError> error;
    auto image = generator->copyCGImageAtTime(CMTimeMake(45, 30), &actual, &error);
    ASSERT_TRUE(image) << (error ? error->describe() : "");
    EXPECT_EQ(image->width(), 32u);
    EXPECT_EQ(image->height(), 24u);
    // Scaled down, the grey may round to the frame beside it; the time says which frame it is.
    EXPECT_NEAR(frameShownBy(*image), 45, 1);
    EXPECT_EQ(CMTimeCompare(actual, CMTimeMake(45, 30)), 0);
}

struct GeneratorAnswer {
    CMTime requested;
    CMTime actual;
    AVAssetImageGeneratorResult result;
    int frame { -1 };
    bool hadError { false };
    std::thread::id thread;
};

TEST(AVAssetImageGenerator, AnswersEachTimeInOrderOnAWorker)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    auto generator = generatorFor(path);
    generator->setRequestedTimeToleranceBefore(kCMTimeZero);
    generator->setRequestedTimeToleranceAfter(kCMTimeZero);
    std::vector<CMTime> times { CMTimeMake(2, 1), CMTimeMake(-1, 1), kCMTimeZero, CMTimeMake(7, 30),
        kCMTimeInvalid };
    std::mutex lock;
    std::vector<GeneratorAnswer> answers;
    dsp::Semaphore done;
    generator->generateCGImagesAsynchronouslyForTimes(times,
        [&](CMTime requested, CGImage* image, CMTime actual, AVAssetImageGeneratorResult result,
            NSError* error) {
            std::lock_guard guard(lock);
            answers.push_back({ requested, actual, result, image ? frameShownBy(*image) : -1,
                error != nullptr, std::this_thread::get_id() });
            done.signal();
        });
    for (size_t i = 0; i < times.size(); ++i)
        done.wait();
    std::lock_guard guard(lock);
    ASSERT_EQ(answers.size(), times.size());
    struct Expected {
        AVAssetImageGeneratorResult result;
        int frame;
    } expected[] = {
        { AVAssetImageGeneratorResult::Succeeded, 60 },
        { AVAssetImageGeneratorResult::Failed, -1 },
        { AVAssetImageGeneratorResult::Succeeded, 0 },
        { AVAssetImageGeneratorResult::Succeeded, 7 },
        { AVAssetImageGeneratorResult::Failed, -1 },
    };
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(answers[i].requested, times[i]) << i;
        EXPECT_EQ(answers[i].result, expected[i].result) << i;
        EXPECT_EQ(answers[i].frame, expected[i].frame < 0 ? -1 : visibleFrame(expected[i].frame)) << i;
        EXPECT_EQ(answers[i].hadError, expected[i].result == AVAssetImageGeneratorResult::Failed) << i;
        EXPECT_NE(answers[i].thread, std::this_thread::get_id());
        if (expected[i].frame >= 0) {
            EXPECT_NEAR(CMTimeGetSeconds(answers[i].actual), expected[i].frame / 30.0, 1e-9);
        }
    }
}

TEST(AVAssetImageGenerator, CancelAnswersThePendingTimesAsCancelled)
{
    REQUIRE_GENERATOR_CLIP(path, "frameindex.mp4");
    auto generator = generatorFor(path);
    dsp::Semaphore firstAnswered, proceed, allAnswered;
    std::mutex lock;
    std::vector<AVAssetImageGeneratorResult> results;
    std::vector<CMTime> times { kCMTimeZero, CMTimeMake(1, 1), CMTimeMake(2, 1), CMTimeMake(3, 1) };
    generator->generateCGImagesAsynchronouslyForTimes(
        times, [&](CMTime, CGImage* image, CMTime, AVAssetImageGeneratorResult result, NSError*) {
            size_t count;
            {
                std::lock_guard guard(lock);
                results.push_back(result);
                count = results.size();
                EXPECT_EQ(image != nullptr, result == AVAssetImageGeneratorResult::Succeeded);
            }
            if (count == 1) {
                // The worker is held inside the first answer until the test has cancelled.
                firstAnswered.signal();
                proceed.wait();
            }
            allAnswered.signal();
        });
    firstAnswered.wait();
    generator->cancelAllCGImageGeneration();
    proceed.signal();
    for (size_t i = 0; i < times.size(); ++i)
        allAnswered.wait();
    std::lock_guard guard(lock);
    std::vector<AVAssetImageGeneratorResult> expected { AVAssetImageGeneratorResult::Succeeded,
        AVAssetImageGeneratorResult::Cancelled, AVAssetImageGeneratorResult::Cancelled,
        AVAssetImageGeneratorResult::Cancelled };
    EXPECT_EQ(results, expected);

    // Requests made after a cancel are answered again.
    dsp::Semaphore again;
    AVAssetImageGeneratorResult later = AVAssetImageGeneratorResult::Cancelled;
    generator->generateCGImagesAsynchronouslyForTimes(
        { CMTimeMake(1, 1) }, [&](CMTime, CGImage*, CMTime, AVAssetImageGeneratorResult result, NSError*) {
            later = result;
            again.signal();
        });
    again.wait();
    EXPECT_EQ(later, AVAssetImageGeneratorResult::Succeeded);
}

} // namespace
