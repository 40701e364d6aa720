#include "platform/avfoundation/AVURLAsset.h"

#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

bool haveFFmpeg()
{
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

// Runs the ffmpeg command line with `arguments`, writing into the folder; true when it succeeded.
bool ffmpeg(const TemporaryFolder& folder, const std::string& arguments)
{
    std::string command = "cd '" + folder.path() + "' && ffmpeg -v error -y " + arguments + " </dev/null";
    return std::system(command.c_str()) == 0;
}

// Clips made once for the whole suite: the ffmpeg command line is the slow part.
class AVURLAssetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveFFmpeg())
            return;
        s_folder = std::make_unique<TemporaryFolder>();
        bool made = ffmpeg(*s_folder,
                        "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p -b:v 200k "
                        "plain.mp4")
            && ffmpeg(*s_folder, "-i plain.mp4 -c copy -metadata:s:v:0 rotate=270 portrait.mp4")
            && ffmpeg(*s_folder, "-i plain.mp4 -c copy -metadata:s:v:0 rotate=180 upsidedown.mp4")
            && ffmpeg(*s_folder,
                "-f lavfi -i testsrc=size=32x16:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 -t "
                "1.2 "
                "-c:v libx264 -pix_fmt yuv420p -c:a aac -metadata title=\"Clip é\" -metadata artist=Someone "
                "av.mp4")
            && ffmpeg(*s_folder,
                "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.5 -c:a libmp3lame -metadata "
                "title=Song -metadata album=Disc song.mp3");
        if (!made)
            s_folder.reset();
        else
            s_folder->write("list.ffconcat", "ffconcat version 1.0\nfile plain.mp4\n");
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    static rt::Ref<AVURLAsset> asset(std::string_view name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / name));
    }
    static std::unique_ptr<TemporaryFolder> s_folder;
};
std::unique_ptr<TemporaryFolder> AVURLAssetTest::s_folder;

rt::Ref<AVAssetTrack> firstTrack(const AVURLAsset& asset, std::string_view type)
{
    auto tracks = asset.tracksWithMediaType(type);
    return tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
}

TEST_F(AVURLAssetTest, VideoTracksReportSizeRateAndTheTransformTheFileKeeps)
{
    struct Case {
        const char* file;
        CGAffineTransform transform;
    } cases[] = {
        { "plain.mp4", { 1, 0, 0, 1, 0, 0 } },
        // The platform records a portrait picture as landscape turned a quarter clockwise.
        { "portrait.mp4", { 0, 1, -1, 0, 48, 0 } },
        { "upsidedown.mp4", { -1, 0, 0, -1, 64, 48 } },
    };
    for (auto& c : cases) {
        auto clip = asset(c.file);
        auto video = firstTrack(*clip, AVMediaTypeVideo);
        ASSERT_TRUE(video) << c.file;
        EXPECT_EQ(video->naturalSize(), (CGSize { 64, 48 })) << c.file;
        auto t = video->preferredTransform();
        EXPECT_EQ((std::array { t.a, t.b, t.c, t.d }),
            (std::array { c.transform.a, c.transform.b, c.transform.c, c.transform.d }))
            << c.file;
        EXPECT_FLOAT_EQ(video->nominalFrameRate(), 25) << c.file;
        EXPECT_GT(video->estimatedDataRate(), 0) << c.file;
        EXPECT_NEAR(CMTimeGetSeconds(clip->duration()), 1.0, 0.05) << c.file;
        EXPECT_EQ(clip->tracksWithMediaType(AVMediaTypeAudio)->count(), 0u) << c.file;
    }
}

TEST_F(AVURLAssetTest, ContainerTagsBecomeItemsOfTheirFormatWithCommonKeys)
{
    struct Case {
        const char* file;
        const char* format;
        const char* commonKey;
        const char* value;
    } cases[] = {
        { "av.mp4", "com.apple.itunes", "title", "Clip é" },
        { "av.mp4", "com.apple.itunes", "artist", "Someone" },
        { "song.mp3", "org.id3", "title", "Song" },
        { "song.mp3", "org.id3", "albumName", "Disc" },
    };
    for (auto& c : cases) {
        auto clip = asset(c.file);
        EXPECT_TRUE(clip->availableMetadataFormats()->containsObject(nsstr(c.format).get())) << c.file;
        bool found = false;
        auto items = clip->metadataForFormat(c.format);
        for (auto& entry : *items) {
            auto item = rt::dynamicCast<AVMetadataItem>(entry);
            if (item->commonKey() && item->commonKey()->utf8() == c.commonKey) {
                found = true;
                EXPECT_EQ(item->stringValue()->utf8(), c.value) << c.file;
            }
        }
        EXPECT_TRUE(found) << c.file << " " << c.commonKey;
    }
}

TEST_F(AVURLAssetTest, AudioAndVideoTracksAreBothListed)
{
    auto clip = asset("av.mp4");
    auto audio = firstTrack(*clip, AVMediaTypeAudio);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->naturalSize(), (CGSize {}));
    EXPECT_GT(audio->estimatedDataRate(), 0);
    EXPECT_EQ(clip->tracks()->count(), 2u);
    EXPECT_NEAR(CMTimeGetSeconds(clip->duration()), 1.2, 0.05);
}

TEST_F(AVURLAssetTest, LoadingAnswersOnAWorkerAndSettlesEveryKey)
{
    auto clip = asset("plain.mp4");
    EXPECT_EQ(clip->statusOfValueForKey("duration"), AVKeyValueStatus::Unknown);
    dsp::Semaphore done;
    clip->loadValuesAsynchronouslyForKeys({ "duration", "tracks" }, [&] { done.signal(); });
    done.wait();
    for (auto key : { "duration", "tracks", "availableMetadataFormats" })
        EXPECT_EQ(clip->statusOfValueForKey(key), AVKeyValueStatus::Loaded) << key;
    rt::Ref<NSError> error;
    EXPECT_EQ(clip->statusOfValueForKey("noSuchKey", &error), AVKeyValueStatus::Failed);
    EXPECT_EQ(error->code(), AVErrorUnknown);
}

TEST_F(AVURLAssetTest, WhatCannotBeReadFailsWithThePlatformsErrors)
{
    s_folder->write("notes.txt", "no media here");
    struct Case {
        rt::Ref<NSURL> url;
        std::string_view domain;
        long code;
    } cases[] = {
        { NSURL::fileURLWithPath(*s_folder / "notes.txt"), AVFoundationErrorDomain,
            AVErrorFileFormatNotRecognized },
        { NSURL::fileURLWithPath(*s_folder / "missing.mp4"), NSURLErrorDomain, -1100 },
        { NSURL::fileURLWithPath(s_folder->path()), NSURLErrorDomain, -1100 },
        // A list that names other files would let a probe read beyond the file it was given.
        { NSURL::fileURLWithPath(*s_folder / "list.ffconcat"), AVFoundationErrorDomain,
            AVErrorFileFormatNotRecognized },
        { NSURL::URLWithString("http://127.0.0.1:9/clip.mp4"), NSURLErrorDomain, -1002 },
    };
    for (auto& c : cases) {
        auto clip = AVURLAsset::URLAssetWithURL(c.url);
        EXPECT_EQ(clip->tracks()->count(), 0u) << c.url->absoluteString();
        rt::Ref<NSError> error;
        EXPECT_EQ(clip->statusOfValueForKey("duration", &error), AVKeyValueStatus::Failed)
            << c.url->absoluteString();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain()->utf8(), c.domain) << c.url->absoluteString();
        EXPECT_EQ(error->code(), c.code) << c.url->absoluteString();
    }
}

TEST_F(AVURLAssetTest, PlayableMeansAnAudioOrVideoTrackThatDecodes)
{
    s_folder->write("subtitles.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
    ASSERT_TRUE(ffmpeg(*s_folder, "-i subtitles.srt subtitles.mkv"));
    s_folder->write("noise.mp4", "not a movie");
    struct Case {
        const char* file;
        bool playable;
    } cases[] = {
        { "plain.mp4", true }, // video only
        { "song.mp3", true }, // audio only
        { "av.mp4", true },
        { "subtitles.mkv", false }, // a track, but nothing to see or hear
        { "noise.mp4", false },
        { "missing.mp4", false },
    };
    for (auto& c : cases) {
        auto clip = asset(c.file);
        dsp::Semaphore done;
        clip->loadValuesAsynchronouslyForKeys({ "playable" }, [&] { done.signal(); });
        done.wait();
        EXPECT_EQ(clip->isPlayable(), c.playable) << c.file;
        // The key settles with the others: loaded, or failed with the file's error.
        EXPECT_EQ(clip->statusOfValueForKey("playable"),
            clip->tracks()->count() ? AVKeyValueStatus::Loaded : AVKeyValueStatus::Failed)
            << c.file;
    }
    auto subtitles = asset("subtitles.mkv");
    EXPECT_EQ(subtitles->tracks()->count(), 1u);
}

TEST_F(AVURLAssetTest, TrackRangesStartWhereTheirStreamsStartAndLastTheirOwnLength)
{
    // Matroska keeps no stream durations, only each stream's end in a tag.
    ASSERT_TRUE(ffmpeg(*s_folder,
        "-f lavfi -i color=c=red:s=64x48:r=10:d=2 -itsoffset 0.5 -f lavfi -i "
        "sine=sample_rate=8000:duration=1 "
        "-map 0 -map 1 -c:v libx264 -preset ultrafast -c:a pcm_s16le delayed.mkv"));
    struct Case {
        const char* file;
        std::string_view type;
        double start, duration;
        int32_t timescale;
    } cases[] = {
        { "plain.mp4", AVMediaTypeVideo, 0, 1, 12800 },
        { "delayed.mkv", AVMediaTypeVideo, 0, 2, 1000 },
        { "delayed.mkv", AVMediaTypeAudio, 0.5, 1, 1000 },
    };
    for (auto& c : cases) {
        auto clip = asset(c.file);
        auto track = firstTrack(*clip, c.type);
        ASSERT_TRUE(track) << c.file;
        CMTimeRange range = track->timeRange();
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(range.start), c.start) << c.file << " " << c.type;
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(range.duration), c.duration) << c.file << " " << c.type;
        EXPECT_EQ(track->naturalTimeScale(), c.timescale) << c.file << " " << c.type;
    }
}

} // namespace
