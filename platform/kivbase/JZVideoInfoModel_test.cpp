#include "platform/kivbase/JZVideoInfoModel.h"

#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/Thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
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

} // namespace
