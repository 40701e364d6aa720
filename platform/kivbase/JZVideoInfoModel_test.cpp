#include "platform/kivbase/JZVideoInfoModel.h"

#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name)
{
    return std::string(ZYL_TEST_SOURCE_DIR) + "/testdata/" + name;
}

// What a compressed file holds, read back with FFmpeg.
struct Probed {
    int width { 0 };
    int height { 0 };
    double frameRate { 0 };
    double rotation { 0 };
    std::string videoCodec;
    std::string audioCodec;
};

Probed probe(const std::string& path)
{
    Probed out;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(context, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            out.width = stream->codecpar->width;
            out.height = stream->codecpar->height;
            out.frameRate = av_q2d(stream->avg_frame_rate);
            out.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
            if (auto* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
                out.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            out.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
        }
    }
    avformat_close_input(&context);
    return out;
}

TEST(JZVideoInfoModel, CompressesToTheGivenSizeAndRateKeepingRotationAndSound)
{
    TemporaryFolder folder;
    std::string output = folder / "small.mp4";
    JZVideoCompressSettings settings;
    settings.bitRate = 200'000;
    settings.frameRate = 30;
    // Half of 202 x 150 is 101 x 75: odd sides come out one smaller.
    settings.width = 101;
    settings.height = 75;
    auto written = JZVideoInfoModel::compress(fixture("turned-202x150-60fps.mp4"), output, settings);
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(*written, fs::file_size(output));
    Probed probed = probe(output);
    EXPECT_EQ(probed.width, 100);
    EXPECT_EQ(probed.height, 74);
    EXPECT_NEAR(probed.frameRate, 30, 0.5);
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_EQ(probed.audioCodec, "aac");
    EXPECT_NEAR(std::abs(probed.rotation), 90, 0.01);
    // The index comes before the media data, so the file plays while it downloads.
    std::string bytes = TemporaryFolder::read(output);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    // Only the file itself: nothing temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(JZVideoInfoModel, SourcesWithoutAPlayableVideoCompleteWithoutAFile)
{
    TemporaryFolder folder;
    folder.write("damaged.mp4",
        std::string("\0\0\0\x18"
                    "ftypmp42",
            12)
            + std::string(5000, '\x55'));
    struct Case {
        std::string source;
    } cases[] = { { fixture("sound-only.m4a") }, { folder / "damaged.mp4" }, { folder / "missing.mp4" },
        { folder.path() } };
    for (auto& c : cases) {
        std::string output = folder / "out.mp4";
        std::mutex lock;
        std::condition_variable done;
        rt::Ref<NSDictionary> result;
        bool completed = false;
        bool onMain = true;
        JZVideoInfoModel::compressVideoWithVideoUrl(NSURL::fileURLWithPath(c.source), nsstr(output), nullptr,
            nullptr, nullptr, nullptr, [&](rt::Ref<NSDictionary> answer) {
                std::lock_guard guard(lock);
                result = std::move(answer);
                onMain = dsp::isMainThread();
                completed = true;
                done.notify_all();
            });
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return completed; });
        ASSERT_TRUE(result) << c.source;
        EXPECT_FALSE(result->objectForKey("tempFilePath")) << c.source;
        EXPECT_FALSE(onMain);
        EXPECT_FALSE(fs::exists(output)) << c.source;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
            << c.source;
    }
}

// The turns a player gives recorded video: the committed clip remuxed by the ffmpeg command line
// with each rotation tag (the tag turns clockwise; the platform's transforms read the same way).
TEST(JZVideoInfoModel, TheOrientationTypeFollowsTheTracksDisplayMatrix)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    TemporaryFolder folder;
    folder.write("notes.txt", "no video here");
    struct Case {
        const char* name;
        int rotateTag; // -1: not made by the command line
        long orientation; // -1: no info
    };
    const Case cases[] = {
        { "upright.mp4", 0, JZVideoOrientationNone },
        { "portrait.mp4", 270, JZVideoOrientationTurnedRight },
        { "upside-down.mp4", 180, JZVideoOrientationUpsideDown },
        { "other-way.mp4", 90, JZVideoOrientationTurnedLeft },
        { "notes.txt", -1, -1 },
        { "missing.mp4", -1, -1 },
    };
    for (auto& c : cases) {
        if (c.rotateTag < 0)
            continue;
        std::string command = "ffmpeg -v error -y -i '" + fixture("turned-202x150-60fps.mp4")
            + "' -c copy -metadata:s:v:0 rotate=" + std::to_string(c.rotateTag) + " '" + (folder / c.name)
            + "' </dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (auto& c : cases) {
        std::string path = folder / c.name;
        // A path and a file URL's text say the same.
        for (auto& given : { path, NSURL::fileURLWithPath(path)->absoluteString() }) {
            auto info = JZVideoInfoModel::getVideoInfoByPath(nsstr(given).get());
            if (c.orientation < 0) {
                EXPECT_FALSE(info) << given;
                continue;
            }
            ASSERT_TRUE(info) << given;
            EXPECT_EQ(info->orientationType(), c.orientation) << given;
            EXPECT_EQ(info->naturalSize().width, 202) << given;
            EXPECT_EQ(info->naturalSize().height, 150) << given;
        }
    }
    // Sound alone, streams and web addresses, and nothing at all, have no video to read.
    for (const char* given : { "", "rtsp://127.0.0.1/live", "http://127.0.0.1/a.mp4", "relative/a.mp4" })
        EXPECT_FALSE(JZVideoInfoModel::getVideoInfoByPath(given)) << given;
    EXPECT_FALSE(JZVideoInfoModel::getVideoInfoByPath(fixture("sound-only.m4a")));
    EXPECT_FALSE(JZVideoInfoModel::getVideoInfoByPath(static_cast<const NSString*>(nullptr)));
}

TEST(JZVideoInfoModel, OnlyWholeQuarterTurnsTurnThePicture)
{
    struct Case {
        CGAffineTransform transform;
        long orientation;
    };
    const Case cases[] = {
        { { 1, 0, 0, 1, 0, 0 }, JZVideoOrientationNone },
        { { 0, 1, -1, 0, 48, 0 }, JZVideoOrientationTurnedRight },
        { { 0, -1, 1, 0, 0, 64 }, JZVideoOrientationTurnedLeft },
        { { -1, 0, 0, -1, 64, 48 }, JZVideoOrientationUpsideDown },
        // Scaled turns are still turns.
        { { 0, 2, -2, 0, 0, 0 }, JZVideoOrientationTurnedRight },
        // An eighth of a turn, a degenerate matrix and one that is no number turn nothing.
        { { 0.7071, 0.7071, -0.7071, 0.7071, 0, 0 }, JZVideoOrientationNone },
        { { 0, 0, 0, 0, 0, 0 }, JZVideoOrientationNone },
        { { NAN, 1, -1, 0, 0, 0 }, JZVideoOrientationNone },
        { { INFINITY, INFINITY, 0, 0, 0, 0 }, JZVideoOrientationNone },
    };
    for (auto& c : cases) {
        EXPECT_EQ(JZVideoInfoModel::orientationTypeOf(c.transform), c.orientation)
            << c.transform.a << " " << c.transform.b;
    }
}

} // namespace
