#include "platform/avfoundation/MovieEncoder.h"

#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using namespace movietest;

av::MovieEncoderSettings videoOnly(const std::string& path, int width, int height)
{
    av::MovieEncoderSettings settings;
    settings.path = path;
    av::MovieVideoSettings video;
    video.width = width;
    video.height = height;
    settings.video = video;
    return settings;
}

// `count` grey pictures at `rate` a second.
void appendGreys(
    av::MovieEncoder& encoder, int count, int rate, OSType format, size_t width, size_t height, int grey)
{
    for (int i = 0; i < count; ++i) {
        auto buffer = greyBuffer(width, height, format, grey);
        ASSERT_TRUE(buffer);
        auto appended = encoder.appendPixelBuffer(*buffer, CMTimeMake(i, rate));
        ASSERT_TRUE(appended.ok()) << appended.error().message;
    }
}

TEST(MovieEncoder, PicturesOfEachLayoutComeOutAtTheirLevelWithOddSidesMadeEven)
{
    struct Case {
        OSType format;
        const char* name;
    } cases[] = {
        { kCVPixelFormatType_32BGRA, "BGRA" },
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "420v" },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, "420f" },
    };
    TemporaryFolder folder;
    for (auto& c : cases) {
        std::string path = folder / (std::string(c.name) + ".mp4");
        auto encoder = av::MovieEncoder::create(videoOnly(path, 65, 49));
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        EXPECT_EQ((*encoder)->width(), 64);
        EXPECT_EQ((*encoder)->height(), 48);
        appendGreys(**encoder, 15, 30, c.format, 65, 49, 200);
        auto finished = (*encoder)->finish();
        ASSERT_TRUE(finished.ok()) << finished.error().message;
        auto movie = probeMovie(path);
        EXPECT_EQ(movie.video["codec_name"], "h264") << c.name;
        EXPECT_EQ(movie.video.integer("width"), 64) << c.name;
        EXPECT_EQ(movie.video.integer("height"), 48) << c.name;
        EXPECT_FALSE(movie.hasAudio);
        EXPECT_NEAR(movie.video.number("duration"), 0.5, 1.0 / 30) << c.name;
        // A full-range level read as a studio one (or the reverse) is off by a dozen steps.
        EXPECT_NEAR(meanLumaOfFrame(path, 7, 64, 48), studioLevel(200), 3) << c.name;
    }
}

TEST(MovieEncoder, RateControlProfileAndReorderingReachTheStream)
{
    struct Case {
        const char* name;
        int64_t bitRate;
        std::string profile;
        bool reordering;
        const char* expectedProfile;
        bool expectBFrames;
    } cases[] = {
        { "high-no-b", 7'900'000, "high", false, "High", false },
        { "main-b", 1'000'000, "main", true, "Main", true },
        { "crf-high-b", 0, "high", true, "High", true },
        { "baseline", 500'000, "baseline", true, "Constrained Baseline", false },
    };
    TemporaryFolder folder;
    for (auto& c : cases) {
        std::string path = folder / (std::string(c.name) + ".mp4");
        auto settings = videoOnly(path, 96, 64);
        settings.video->averageBitRate = c.bitRate;
        settings.video->profile = c.profile;
        settings.video->allowFrameReordering = c.reordering;
        auto encoder = av::MovieEncoder::create(settings);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        appendGreys(**encoder, 10, 30, kCVPixelFormatType_32BGRA, 96, 64, 90);
        ASSERT_TRUE((*encoder)->finish().ok());
        auto movie = probeMovie(path);
        EXPECT_EQ(movie.video["profile"], c.expectedProfile) << c.name;
        EXPECT_EQ(movie.video.integer("has_b_frames") > 0, c.expectBFrames) << c.name;
    }
}

TEST(MovieEncoder, ContainerIndexPlacementMetadataAndDisplayMatrix)
{
    struct Case {
        const char* name;
        av::MovieContainer container;
        bool fastStart;
        const char* brand;
    } cases[] = {
        { "fast.mp4", av::MovieContainer::MPEG4, true, "isom" },
        { "slow.mp4", av::MovieContainer::MPEG4, false, "isom" },
        { "fast.mov", av::MovieContainer::QuickTime, true, "qt  " },
        { "slow.mov", av::MovieContainer::QuickTime, false, "qt  " },
    };
    TemporaryFolder folder;
    // A phone's portrait recording: a quarter turn.
    CGAffineTransform turned { 0, 1, -1, 0, 0, 0 };
    for (auto& c : cases) {
        std::string path = folder / c.name;
        auto settings = videoOnly(path, 64, 48);
        settings.container = c.container;
        settings.fastStart = c.fastStart;
        settings.video->transform = turned;
        settings.metadata = { { "title", "Harbour at dawn" }, { "comment", "made in a test" } };
        auto encoder = av::MovieEncoder::create(settings);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        appendGreys(**encoder, 5, 30, kCVPixelFormatType_32BGRA, 64, 48, 60);
        ASSERT_TRUE((*encoder)->finish().ok());
        EXPECT_EQ(moovBeforeMdat(TemporaryFolder::read(path)), c.fastStart) << c.name;
        auto movie = probeMovie(path);
        EXPECT_EQ(movie.format["major_brand"], c.brand) << c.name;
        EXPECT_EQ(movie.format["title"], "Harbour at dawn") << c.name;
        // The asset layer reads the same transform back as the track's preferred transform.
        auto probed = avprobe::probeFile(path);
        ASSERT_TRUE(probed.probe) << c.name;
        ASSERT_FALSE(probed.probe->tracks.empty());
        EXPECT_EQ(probed.probe->tracks[0].preferredTransform, turned) << c.name;
    }
}

TEST(MovieEncoder, SoundOfAnyRateAndLayoutBecomesTheTracksAAC)
{
    struct Case {
        const char* name;
        av::PCMFormat format;
        int rate;
        int channels;
        double seconds;
    } cases[] = {
        { "s16-stereo-44k", av::PCMFormat::S16, 44100, 2, 1.0 },
        { "f32-mono-48k", av::PCMFormat::F32, 48000, 1, 0.75 },
        { "s16-six-22k", av::PCMFormat::S16, 22050, 6, 0.5 },
    };
    TemporaryFolder folder;
    for (auto& c : cases) {
        std::string path = folder / (std::string(c.name) + ".m4a");
        av::MovieEncoderSettings settings;
        settings.path = path;
        settings.audio = av::MovieAudioSettings {};
        auto encoder = av::MovieEncoder::create(settings);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message;
        int frames = static_cast<int>(c.rate * c.seconds);
        // Pieces of 1000 frames, as a reader hands them out.
        for (int start = 0; start < frames; start += 1000) {
            int count = std::min(1000, frames - start);
            std::vector<int16_t> s16(static_cast<size_t>(count) * c.channels);
            std::vector<float> f32(s16.size());
            for (int i = 0; i < count; ++i) {
                double value = 0.3 * std::sin(2 * M_PI * 440 * (start + i) / c.rate);
                for (int ch = 0; ch < c.channels; ++ch) {
                    s16[i * c.channels + ch] = static_cast<int16_t>(value * 32767);
                    f32[i * c.channels + ch] = static_cast<float>(value);
                }
            }
            const void* data
                = c.format == av::PCMFormat::S16 ? static_cast<const void*>(s16.data()) : f32.data();
            auto appended
                = (*encoder)->appendPCM(data, count, c.format, c.rate, c.channels, CMTimeMake(start, c.rate));
            ASSERT_TRUE(appended.ok()) << appended.error().message;
        }
        ASSERT_TRUE((*encoder)->finish().ok());
        auto movie = probeMovie(path);
        EXPECT_FALSE(movie.hasVideo) << c.name;
        ASSERT_TRUE(movie.hasAudio) << c.name;
        EXPECT_EQ(movie.audio["codec_name"], "aac") << c.name;
        EXPECT_EQ(movie.audio.integer("channels"), 2) << c.name;
        EXPECT_EQ(movie.audio.integer("sample_rate"), 44100) << c.name;
        EXPECT_NEAR(movie.audio.number("duration"), c.seconds, 0.05) << c.name;
    }
}

TEST(MovieEncoder, PicturesOfAnotherShapeAreStretchedCutOrBarred)
{
    // 128 x 48: white quarters at the sides, black between them; the track is 64 x 48.
    auto source = CVPixelBuffer::create(128, 48, kCVPixelFormatType_32BGRA);
    for (size_t y = 0; y < 48; ++y) {
        uint8_t* row = source->baseAddress() + y * source->bytesPerRow();
        for (size_t x = 0; x < 128; ++x) {
            uint8_t level = x < 32 || x >= 96 ? 255 : 0;
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
            row[4 * x + 3] = 255;
        }
    }
    struct Case {
        const char* name;
        av::MovieScaling scaling;
        int leftMiddle; // luma at (2, 24)
        int leftTop; // luma at (2, 2)
    } cases[] = {
        { "stretch", av::MovieScaling::Stretch, 235, 235 },
        { "fill", av::MovieScaling::AspectFill, 16, 16 },
        { "fit", av::MovieScaling::AspectFit, 235, 16 },
    };
    TemporaryFolder folder;
    for (auto& c : cases) {
        std::string path = folder / (std::string(c.name) + ".mp4");
        auto settings = videoOnly(path, 64, 48);
        settings.video->scaling = c.scaling;
        auto encoder = av::MovieEncoder::create(settings);
        ASSERT_TRUE(encoder.ok());
        ASSERT_TRUE((*encoder)->appendPixelBuffer(*source, kCMTimeZero).ok());
        ASSERT_TRUE((*encoder)->finish().ok());
        std::string luma = lumaOfFrame(path, 0, 64, 48);
        ASSERT_EQ(luma.size(), 64u * 48) << c.name;
        EXPECT_NEAR(static_cast<unsigned char>(luma[24 * 64 + 2]), c.leftMiddle, 12) << c.name;
        EXPECT_NEAR(static_cast<unsigned char>(luma[2 * 64 + 2]), c.leftTop, 12) << c.name;
    }
}

TEST(MovieEncoder, PicturesOnATakenTickAreDroppedAndTheClockOnlyGrows)
{
    TemporaryFolder folder;
    std::string path = folder / "ticks.mp4";
    auto settings = videoOnly(path, 32, 32);
    settings.video->timeScale = 10;
    auto encoder = av::MovieEncoder::create(settings);
    ASSERT_TRUE(encoder.ok());
    auto buffer = greyBuffer(32, 32, kCVPixelFormatType_32BGRA, 128);
    // At ten ticks a second: 0, 0.04 (rounds onto 0), 0.1, 0.05 (earlier), 0.2, a negative time.
    CMTime times[] = { CMTimeMake(0, 100), CMTimeMake(4, 100), CMTimeMake(10, 100), CMTimeMake(5, 100),
        CMTimeMake(20, 100), CMTimeMake(-1, 100) };
    for (CMTime time : times)
        ASSERT_TRUE((*encoder)->appendPixelBuffer(*buffer, time).ok());
    EXPECT_EQ((*encoder)->videoFrameCount(), 3);
    EXPECT_FALSE((*encoder)->appendPixelBuffer(*buffer, kCMTimeInvalid).ok());
    ASSERT_TRUE((*encoder)->finish().ok());
    EXPECT_EQ(probeMovie(path).video.integer("nb_frames"), 3);
}

TEST(MovieEncoder, FailuresLeaveNoFileAndNeverTouchOneAlreadyThere)
{
    TemporaryFolder folder;
    std::string existing = folder.write("keep.mp4", "someone else's movie");
    struct Case {
        const char* name;
        av::MovieEncoderSettings settings;
    } cases[] = {
        { "no size", videoOnly(existing, 0, 48) },
        { "no track", av::MovieEncoderSettings { .path = existing } },
        { "absurd size", videoOnly(existing, 1 << 20, 48) },
    };
    for (auto& c : cases) {
        EXPECT_FALSE(av::MovieEncoder::create(c.settings).ok()) << c.name;
        EXPECT_EQ(TemporaryFolder::read(existing), "someone else's movie") << c.name;
    }
    // A movie given up is removed, whether abandoned or dropped unfinished.
    std::string abandoned = folder / "abandoned.mp4";
    std::string dropped = folder / "dropped.mp4";
    {
        auto first = av::MovieEncoder::create(videoOnly(abandoned, 32, 32));
        auto second = av::MovieEncoder::create(videoOnly(dropped, 32, 32));
        ASSERT_TRUE(first.ok() && second.ok());
        appendGreys(**first, 3, 30, kCVPixelFormatType_32BGRA, 32, 32, 10);
        EXPECT_TRUE(std::filesystem::exists(abandoned));
        (*first)->abandon();
        EXPECT_FALSE(std::filesystem::exists(abandoned));
    }
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

TEST(MovieEncoder, AMovieMadeAnewNeverWritesThroughWhatIsAtItsName)
{
    TemporaryFolder folder;
    enum class There { Nothing, LinkToAFile, DanglingLink, File };
    struct Case {
        const char* name;
        There there;
        bool fastStart;
        bool made;
    } cases[] = {
        { "nothing there", There::Nothing, false, true },
        { "nothing there, the index moved to the front", There::Nothing, true, true },
        { "a link to a file elsewhere", There::LinkToAFile, false, false },
        { "a link to nothing yet", There::DanglingLink, false, false },
        { "a file", There::File, false, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        std::string path = folder / "movie.mp4";
        std::string elsewhere = folder / "elsewhere.txt";
        switch (c.there) {
        case There::Nothing:
            break;
        case There::LinkToAFile:
            folder.write("elsewhere.txt", "someone else's file");
            std::filesystem::create_symlink(elsewhere, path);
            break;
        case There::DanglingLink:
            std::filesystem::create_symlink(elsewhere, path);
            break;
        case There::File:
            folder.write("movie.mp4", "someone else's file");
            break;
        }
        auto settings = videoOnly(path, 32, 32);
        settings.createNew = true;
        settings.fastStart = c.fastStart;
        auto encoder = av::MovieEncoder::create(settings);
        ASSERT_EQ(encoder.ok(), c.made);
        if (c.made) {
            appendGreys(**encoder, 3, 30, kCVPixelFormatType_32BGRA, 32, 32, 10);
            ASSERT_TRUE((*encoder)->finish().ok());
            EXPECT_EQ(moovBeforeMdat(TemporaryFolder::read(path)), c.fastStart);
            EXPECT_EQ(probeMovie(path).video.integer("nb_frames"), 3);
            continue;
        }
        switch (c.there) {
        case There::LinkToAFile:
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            EXPECT_EQ(TemporaryFolder::read(elsewhere), "someone else's file");
            break;
        case There::DanglingLink:
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            EXPECT_FALSE(std::filesystem::exists(elsewhere));
            break;
        default:
            EXPECT_EQ(TemporaryFolder::read(path), "someone else's file");
            break;
        }
    }
}

} // namespace
