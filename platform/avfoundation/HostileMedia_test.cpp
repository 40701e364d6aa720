// Files that are broken or made to hurt, through every way in that reads media: the asset, the
// reader's outputs and the image generator. Each must end in an AVFoundationErrorDomain error; none
// may crash, hang or take memory its content does not justify.
#include "platform/avfoundation/AVAssetImageGenerator.h"
#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every 32-bit field `offset` bytes after each box of type `box` set to `value` (big-endian).
std::string patchedBoxes(std::string bytes, std::string_view box, size_t offset, uint32_t value)
{
    for (size_t at = bytes.find(box); at != std::string::npos; at = bytes.find(box, at + 4)) {
        if (at + offset + 4 > bytes.size())
            break;
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

// A Matroska file's lengths made 99 hours longer: the segment's duration (a big-endian double of
// milliseconds) and every stream's "DURATION" tag. Nothing indexes its samples to tell otherwise.
std::string lengthenedMatroska(std::string bytes)
{
    size_t at = bytes.find("\x44\x89\x88");
    if (at != std::string::npos && at + 11 <= bytes.size()) {
        double milliseconds = 99 * 3600 * 1000.0;
        uint64_t bits = 0;
        std::memcpy(&bits, &milliseconds, sizeof bits);
        for (int i = 0; i < 8; ++i)
            bytes[at + 3 + size_t(i)] = char((bits >> (56 - 8 * i)) & 0xFF);
    }
    for (size_t tag = bytes.find("00:00:0"); tag != std::string::npos; tag = bytes.find("00:00:0", tag + 1))
        bytes.replace(tag, 2, "99");
    return bytes;
}

std::string noiseBytes(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 0x2545F491;
    for (auto& byte : bytes) {
        state = state * 1664525 + 1013904223;
        byte = char(state >> 24);
    }
    return bytes;
}

std::string hostileErrorText(const rt::Ref<NSError>& error)
{
    return error ? error->describe() : std::string("no error");
}

struct HostileFile {
    const char* name;
    // How it is made in the folder; empty when it is written from `bytes`.
    std::string ffmpegArguments;
    std::string bytes;
};

class HostileMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!avtest::haveFFmpegTools())
            return;
        s_folder = std::make_unique<TemporaryFolder>();
        const std::string& dir = s_folder->path();
        // A whole clip with its index in front, and one with its index at the end.
        bool made
            = avtest::runFFmpegIn(dir,
                  "-f lavfi -i testsrc2=size=64x48:rate=30 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                  "-t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart whole.mp4")
            && avtest::runFFmpegIn(dir,
                "-f lavfi -i testsrc2=size=64x48:rate=30 -t 1 -c:v libx264 -pix_fmt yuv420p indexlast.mp4")
            && avtest::runFFmpegIn(dir, "-i whole.mp4 -c copy whole.mkv")
            // One picture held for an hour: a single sample of that length in the index.
            && avtest::runFFmpegIn(dir,
                "-f lavfi -i color=c=red:size=64x48:rate=1/3600:duration=3600 -frames:v 1 -c:v libx264 "
                "-pix_fmt yuv420p still.mp4")
            // Ten pictures in the first thousandth of a second, the last held for five seconds.
            && avtest::runFFmpegIn(dir,
                "-f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -fps_mode passthrough -r 1/5 -c:v "
                "libx264 "
                "-bf 0 -pix_fmt yuv420p held.mp4")
            // Pictures wider than any bitmap may be, in a file of a few kilobytes.
            && avtest::runFFmpegIn(
                dir, "-f lavfi -i color=size=40000x8:rate=10:duration=0.3 -c:v png wide.mov");
        if (!made) {
            s_folder.reset();
            return;
        }
        std::string whole = fileBytes(*s_folder / "whole.mp4");
        std::string indexLast = fileBytes(*s_folder / "indexlast.mp4");
        writeBytes(*s_folder / "truncated.mp4", whole.substr(0, whole.size() / 2));
        writeBytes(*s_folder / "noindex.mp4", indexLast.substr(0, indexLast.size() - indexLast.size() / 5));
        writeBytes(*s_folder / "noise.mp4", noiseBytes(8192));
        writeBytes(*s_folder / "empty.mp4", "");
        // Media time scales (after version, flags and two dates) of 0, 1 and the largest there is.
        writeBytes(*s_folder / "timescale0.mp4", patchedBoxes(whole, "mdhd", 16, 0));
        writeBytes(*s_folder / "timescale1.mp4", patchedBoxes(whole, "mdhd", 16, 1));
        writeBytes(*s_folder / "timescalemax.mp4", patchedBoxes(whole, "mdhd", 16, 0xFFFFFFFF));
        // Durations of about 136 years.
        writeBytes(*s_folder / "forever.mp4",
            patchedBoxes(patchedBoxes(patchedBoxes(whole, "mvhd", 20, 0xFFFFFFFF), "mdhd", 20, 0xFFFFFFFF),
                "tkhd", 28, 0xFFFFFFFF));
        writeBytes(*s_folder / "forever.mkv", lengthenedMatroska(fileBytes(*s_folder / "whole.mkv")));
        // Lists that name other files, whatever they are called.
        writeBytes(*s_folder / "list.m3u8",
            "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nwhole.mp4\n#EXT-X-ENDLIST\n");
        writeBytes(*s_folder / "list.ffconcat", "ffconcat version 1.0\nfile whole.mp4\n");
        writeBytes(*s_folder / "list.txt", "file 'whole.mp4'\nfile 'whole.mp4'\n");
        writeBytes(*s_folder / "list.mp4", "#EXTM3U\n#EXTINF:1,\nfile:" + (*s_folder / "whole.mp4") + "\n");
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the files";
    }
    static std::unique_ptr<TemporaryFolder> s_folder;
};
std::unique_ptr<TemporaryFolder> HostileMediaTest::s_folder;

// Reads every output to its end, a sample from each in turn, at most `limit` samples in all; the
// reader's status then.
AVAssetReaderStatus readToTheEnd(AVAssetReader& reader, size_t limit)
{
    auto outputs = reader.outputs();
    size_t taken = 0;
    bool any = true;
    while (any && taken < limit) {
        any = false;
        for (auto& item : *outputs) {
            if (rt::dynamicCast<AVAssetReaderOutput>(item)->copyNextSampleBuffer()) {
                any = true;
                ++taken;
            }
        }
    }
    return reader.status();
}

TEST_F(HostileMediaTest, EveryWayInFailsInTheMediaDomain)
{
    struct Case {
        const char* file;
        // Whether the file's tracks are listed (the damage is past its index, or it is not damage
        // to the index at all); the samples then fail or stay within what the file holds.
        bool opens;
        // Whether reading it must fail; else it may also end well, within bounds.
        bool readFails;
    } cases[] = {
        // Its index is whole, but names samples the file no longer has.
        { "truncated.mp4", false, true },
        { "noindex.mp4", false, true },
        { "noise.mp4", false, true },
        { "empty.mp4", false, true },
        { "wide.mov", true, true },
        { "timescale0.mp4", true, false },
        { "timescale1.mp4", true, false },
        { "timescalemax.mp4", true, false },
        { "forever.mp4", true, false },
        { "forever.mkv", true, false },
        { "list.m3u8", false, true },
        { "list.ffconcat", false, true },
        { "list.txt", false, true },
        { "list.mp4", false, true },
    };
    // Far more samples than any of the files holds: reaching it means the reader made samples of
    // nothing.
    const size_t limit = 5000;
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / c.file));
        // Reading a value loads the asset, blocking.
        asset->tracks();
        rt::Ref<NSError> error;
        auto status = asset->statusOfValueForKey("tracks", &error);
        // Pictures at the start, inside, far past the end and at no real time: each is one, or an
        // error of the media domain.
        auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
        generator->setAppliesPreferredTrackTransform(true);
        for (CMTime time :
            { kCMTimeZero, CMTimeMake(1, 2), CMTimeMake(INT64_MAX / 2, 1), kCMTimePositiveInfinity }) {
            rt::Ref<NSError> pictureError;
            CMTime actual = kCMTimeInvalid;
            auto picture = generator->copyCGImageAtTime(time, &actual, &pictureError);
            if (!c.opens) {
                EXPECT_FALSE(picture) << CMTimeGetSeconds(time);
            }
            if (!picture) {
                ASSERT_TRUE(pictureError) << CMTimeGetSeconds(time);
                EXPECT_EQ(pictureError->domain()->utf8(), AVFoundationErrorDomain) << CMTimeGetSeconds(time);
            }
        }
        if (!c.opens) {
            EXPECT_EQ(status, AVKeyValueStatus::Failed);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain);
            EXPECT_FALSE(asset->isPlayable());
            rt::Ref<NSError> readerError;
            EXPECT_FALSE(AVAssetReader::assetReaderWithAsset(asset, &readerError));
            ASSERT_TRUE(readerError);
            EXPECT_EQ(readerError->domain()->utf8(), AVFoundationErrorDomain);
            // Asked for while the asset still loads on a worker, the reader waits for the answer.
            auto loading = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / c.file));
            // Shared with the handler, which may outlive a failed assertion here.
            auto loaded = std::make_shared<dsp::Semaphore>();
            loading->loadValuesAsynchronouslyForKeys({ "tracks" }, [loaded] { loaded->signal(); });
            rt::Ref<NSError> whileLoading;
            EXPECT_FALSE(AVAssetReader::assetReaderWithAsset(loading, &whileLoading));
            EXPECT_TRUE(whileLoading && whileLoading->domain()->utf8() == AVFoundationErrorDomain)
                << hostileErrorText(whileLoading);
            loaded->wait();
            continue;
        }
        EXPECT_EQ(status, AVKeyValueStatus::Loaded) << hostileErrorText(error);
        rt::Ref<NSError> readerError;
        auto reader = AVAssetReader::assetReaderWithAsset(asset, &readerError);
        ASSERT_TRUE(reader) << hostileErrorText(readerError);
        auto tracks = asset->tracks();
        for (auto& item : *tracks) {
            auto track = rt::dynamicCast<AVAssetTrack>(item);
            rt::Ref<NSDictionary> settings;
            if (track->mediaTypeText() == AVMediaTypeVideo)
                settings = NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
                    NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) } });
            else if (track->mediaTypeText() == AVMediaTypeAudio)
                settings
                    = NSDictionary::dictionary({ { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
                        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) } });
            else
                continue;
            auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(track, settings);
            ASSERT_TRUE(output);
            reader->addOutput(output);
        }
        // The same tracks again through the outputs that mix and compose: the sound of every audio
        // track mixed, and the pictures through a video composition's filter handler.
        auto mixedReader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
        ASSERT_TRUE(mixedReader);
        auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
        if (audio->count()) {
            auto mixed
                = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(audio, nullptr);
            ASSERT_TRUE(mixed);
            mixedReader->addOutput(mixed);
        }
        auto video = asset->tracksWithMediaType(AVMediaTypeVideo);
        if (video->count()) {
            auto composed
                = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
                    video, nullptr);
            ASSERT_TRUE(composed);
            composed->setVideoComposition(AVVideoComposition::videoCompositionWithAsset(
                asset, [](const rt::Ref<AVAsynchronousCIImageFilteringRequest>& request) {
                    request->finishWithImage(request->sourceImage().get(), nullptr);
                }));
            mixedReader->addOutput(composed);
        }
        for (auto* read : { reader.get(), mixedReader.get() }) {
            SCOPED_TRACE(read == reader.get() ? "track outputs" : "mix and composition outputs");
            AVAssetReaderStatus ended = read->startReading() ? readToTheEnd(*read, limit) : read->status();
            EXPECT_NE(ended, AVAssetReaderStatus::Reading) << "still reading after " << limit << " samples";
            if (c.readFails) {
                EXPECT_EQ(ended, AVAssetReaderStatus::Failed);
            }
            if (ended == AVAssetReaderStatus::Failed) {
                ASSERT_TRUE(read->error());
                EXPECT_EQ(read->error()->domain()->utf8(), AVFoundationErrorDomain);
            }
        }
    }
}

// A header may claim any length; where the container indexes every sample, the asset and its tracks
// last as long as the samples do, and a single sample that lasts long is as long as it says.
TEST_F(HostileMediaTest, LengthIsWhatTheSamplesCover)
{
    struct Case {
        const char* file;
        double seconds;
    } cases[] = {
        { "whole.mp4", 1 },
        { "forever.mp4", 1 },
        { "still.mp4", 3600 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / c.file));
        EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), c.seconds, 0.05);
        auto tracks = asset->tracks();
        ASSERT_GT(tracks->count(), 0u);
        for (auto& item : *tracks) {
            auto track = rt::dynamicCast<AVAssetTrack>(item);
            SCOPED_TRACE(track->mediaTypeText());
            EXPECT_NEAR(CMTimeGetSeconds(CMTimeRangeGetEnd(track->timeRange())), c.seconds, 0.05);
        }
    }
    // The held picture is there all along.
    auto still = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / "still.mp4"));
    auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(still);
    rt::Ref<NSError> error;
    EXPECT_TRUE(generator->copyCGImageAtTime(CMTimeMake(3000, 1), nullptr, &error))
        << hostileErrorText(error);
}

// A picture held long by an index that says so is composed to its end, in order, not cut as if its
// samples had run out.
TEST_F(HostileMediaTest, HeldPicturesAreComposedToTheirEnd)
{
    struct Case {
        const char* file;
        CMTimeRange range;
        // The last composed picture starts at least this late (0: there is one).
        double lastAtLeast;
    } cases[] = {
        { "held.mp4", CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), 4.4 },
        { "still.mp4", CMTimeRangeMake(CMTimeMake(3000, 1), kCMTimePositiveInfinity), 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / c.file));
        auto reader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
        ASSERT_TRUE(reader);
        reader->setTimeRange(c.range);
        auto composed = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            asset->tracksWithMediaType(AVMediaTypeVideo), nullptr);
        ASSERT_TRUE(composed);
        composed->setVideoComposition(AVVideoComposition::videoCompositionWithAsset(
            asset, [](const rt::Ref<AVAsynchronousCIImageFilteringRequest>& request) {
                request->finishWithImage(request->sourceImage().get(), nullptr);
            }));
        reader->addOutput(composed);
        ASSERT_TRUE(reader->startReading()) << hostileErrorText(reader->error());
        double last = -1;
        for (int taken = 0; taken < 1000; ++taken) {
            auto sample = composed->copyNextSampleBuffer();
            if (!sample)
                break;
            last = CMTimeGetSeconds(CMSampleBufferGetPresentationTimeStamp(sample.get()));
        }
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << hostileErrorText(reader->error());
        EXPECT_GE(last, c.lastAtLeast);
    }
}

// Read to the end, the outputs of a file that claims far more than its second of samples stop soon
// after them: sound a chunk (4096 frames) past the decoded samples (Matroska keeps the encoder's
// priming, a few hundredths more), pictures with the one that starts within a frame after the last.
TEST_F(HostileMediaTest, ClaimsPastTheSamplesEndWithThem)
{
    for (const char* file : { "forever.mp4", "forever.mkv" }) {
        SCOPED_TRACE(file);
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / file));
        auto reader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
        ASSERT_TRUE(reader);
        auto mixed = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
            asset->tracksWithMediaType(AVMediaTypeAudio), nullptr);
        auto composed = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            asset->tracksWithMediaType(AVMediaTypeVideo), nullptr);
        ASSERT_TRUE(mixed && composed);
        composed->setVideoComposition(AVVideoComposition::videoCompositionWithPropertiesOfAsset(asset.get()));
        reader->addOutput(mixed);
        reader->addOutput(composed);
        ASSERT_TRUE(reader->startReading()) << hostileErrorText(reader->error());
        struct Limit {
            AVAssetReaderOutput* output;
            double endsBy;
        } limits[] = { { mixed.get(), 1.05 + 4096 / 44100.0 }, { composed.get(), 1.03 + 2 / 30.0 } };
        for (auto& limit : limits) {
            double end = 0;
            for (int taken = 0; taken < 5000; ++taken) {
                auto sample = limit.output->copyNextSampleBuffer();
                if (!sample)
                    break;
                end = CMTimeGetSeconds(CMTimeAdd(CMSampleBufferGetPresentationTimeStamp(sample.get()),
                    CMSampleBufferGetDuration(sample.get())));
            }
            EXPECT_GT(end, 0.9);
            EXPECT_LE(end, limit.endsBy + 1e-6);
        }
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << hostileErrorText(reader->error());
    }
}

} // namespace
