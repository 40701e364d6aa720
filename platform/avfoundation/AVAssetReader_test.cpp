#include "platform/avfoundation/AVAssetReader.h"

#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

rt::Ref<AVURLAsset> readerFixtureAsset(std::string_view name)
{
    std::string path = avtest::videoFixture(name);
    return path.empty() ? nullptr : AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

rt::Ref<AVAssetTrack> firstTrackOf(const AVAsset& asset, std::string_view type)
{
    auto tracks = asset.tracksWithMediaType(type);
    return tracks && tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
}

rt::Ref<NSDictionary> pixelSettings(OSType format)
{
    return NSDictionary::dictionary(
        { { nsstr(kCVPixelBufferPixelFormatTypeKey), NSNumber::numberWithUnsignedInt(format) } });
}

rt::Ref<NSDictionary> pcmSettings(double rate, int channels, int depth = 16, bool isFloat = false)
{
    return NSDictionary::dictionary(
        { { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatLinearPCM) },
            { nsstr(AVSampleRateKey), NSNumber::numberWithDouble(rate) },
            { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(channels) },
            { nsstr(AVLinearPCMBitDepthKey), NSNumber::numberWithInt(depth) },
            { nsstr(AVLinearPCMIsFloatKey), NSNumber::numberWithBool(isFloat) },
            { nsstr(AVLinearPCMIsBigEndianKey), NSNumber::numberWithBool(false) },
            { nsstr(AVLinearPCMIsNonInterleaved), NSNumber::numberWithBool(false) } });
}

std::vector<rt::Ref<CMSampleBuffer>> readAll(AVAssetReaderOutput& output)
{
    std::vector<rt::Ref<CMSampleBuffer>> samples;
    while (auto sample = output.copyNextSampleBuffer())
        samples.push_back(sample);
    return samples;
}

// The luma at the centre of a 4:2:0 picture, or the mean of B, G, R there for 'BGRA'.
int centreLevel(const CVPixelBuffer& pixels)
{
    size_t x = pixels.width() / 2, y = pixels.height() / 2;
    const uint8_t* row = pixels.baseAddressOfPlane(0) + y * pixels.bytesPerRowOfPlane(0);
    if (pixels.pixelFormatType() != kCVPixelFormatType_32BGRA)
        return row[x];
    const uint8_t* p = row + x * 4;
    return (p[0] + p[1] + p[2] + 1) / 3;
}

// The level at (x, y) of a 'BGRA' picture (the mean of its three colours).
int levelAt(const CVPixelBuffer& pixels, size_t x, size_t y)
{
    const uint8_t* p = pixels.baseAddress() + y * pixels.bytesPerRow() + x * 4;
    return (p[0] + p[1] + p[2] + 1) / 3;
}

std::string readerErrorText(const rt::Ref<NSError>& error)
{
    return error ? error->describe() : std::string("no error");
}

double secondsOf(CMTime time)
{
    return CMTimeGetSeconds(time);
}

// PCM of a run of buffers, checked to follow each other without gaps.
struct JoinedPCM {
    std::vector<float> samples;
    uint32_t sampleRate { 0 };
    int channels { 0 };
    CMTime start { kCMTimeInvalid };
    bool contiguous { true };
    double seconds() const { return channels ? double(samples.size()) / channels / sampleRate : 0; }
};

JoinedPCM joinPCM(const std::vector<rt::Ref<CMSampleBuffer>>& buffers)
{
    JoinedPCM pcm;
    CMTime expected = kCMTimeInvalid;
    for (auto& buffer : buffers) {
        const CMAudioFormat& format = buffer->audioFormat();
        if (!pcm.sampleRate) {
            pcm.sampleRate = format.sampleRate;
            pcm.channels = format.channels;
            pcm.start = buffer->presentationTimeStamp();
        }
        if (CMTIME_IS_VALID(expected) && CMTimeCompare(expected, buffer->presentationTimeStamp()) != 0)
            pcm.contiguous = false;
        expected = CMTimeAdd(buffer->presentationTimeStamp(), buffer->duration());
        for (int16_t s : buffer->int16Samples())
            pcm.samples.push_back(float(s) / 32768.0f);
        for (float s : buffer->float32Samples())
            pcm.samples.push_back(s);
    }
    return pcm;
}

// The frequency of the first channel by its upward zero crossings.
double readPCMFrequency(const JoinedPCM& pcm, size_t fromFrame, size_t frames)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = fromFrame + 1; i < fromFrame + frames && i * pcm.channels < pcm.samples.size(); ++i) {
        if (pcm.samples[(i - 1) * pcm.channels] < 0 && pcm.samples[i * pcm.channels] >= 0) {
            if (!crossings)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * pcm.sampleRate / double(last - first) : 0;
}

// The root mean square of the first channel over [from, from + length) seconds.
double readPCMLoudness(const JoinedPCM& pcm, double from, double length)
{
    size_t a = size_t(from * pcm.sampleRate), b = size_t((from + length) * pcm.sampleRate);
    double sum = 0;
    size_t n = 0;
    for (size_t i = a; i < b && i * pcm.channels < pcm.samples.size(); ++i, ++n)
        sum += double(pcm.samples[i * pcm.channels]) * pcm.samples[i * pcm.channels];
    return n ? std::sqrt(sum / double(n)) : 0;
}

class AVAssetReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!avtest::haveFFmpegTools())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
};

TEST_F(AVAssetReaderTest, FrameIndexClipGivesEveryFrameInOrderWithExactTimes)
{
    auto clip = readerFixtureAsset("frameindex.mp4");
    ASSERT_TRUE(clip);
    struct Case {
        OSType format;
        // The centre's level for a frame whose luma is `y` (video range).
        int (*expected)(int y);
        int tolerance;
    } cases[] = {
        { kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, [](int y) { return y; }, 0 },
        { kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
            [](int y) { return std::clamp(int(std::lround((y - 16) * 255.0 / 219.0)), 0, 255); }, 1 },
        { kCVPixelFormatType_32BGRA,
            [](int y) { return std::clamp(int(std::lround((y - 16) * 255.0 / 219.0)), 0, 255); }, 2 },
    };
    for (auto& c : cases) {
        rt::Ref<NSError> error;
        auto reader = AVAssetReader::assetReaderWithAsset(clip, &error);
        ASSERT_TRUE(reader) << readerErrorText(error);
        auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            firstTrackOf(*clip, AVMediaTypeVideo), pixelSettings(c.format));
        ASSERT_TRUE(output);
        ASSERT_TRUE(reader->canAddOutput(output.get()));
        reader->addOutput(output);
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Unknown);
        EXPECT_FALSE(output->copyNextSampleBuffer()) << "nothing before the start";
        ASSERT_TRUE(reader->startReading()) << readerErrorText(reader->error());
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Reading);
        int n = 0;
        while (auto sample = output->copyNextSampleBuffer()) {
            CVPixelBuffer* pixels = CMSampleBufferGetImageBuffer(sample.get());
            ASSERT_TRUE(pixels);
            EXPECT_EQ(pixels->pixelFormatType(), c.format);
            EXPECT_EQ(pixels->width(), 64u);
            EXPECT_EQ(pixels->height(), 48u);
            EXPECT_EQ(
                CMTimeCompare(CMSampleBufferGetPresentationTimeStamp(sample.get()), CMTimeMake(n, 30)), 0)
                << "frame " << n << " at " << secondsOf(sample->presentationTimeStamp());
            EXPECT_NEAR(centreLevel(*pixels), c.expected(2 * n), c.tolerance) << "frame " << n;
            ++n;
        }
        EXPECT_EQ(n, 120);
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
        EXPECT_FALSE(reader->error());
        EXPECT_FALSE(output->copyNextSampleBuffer()) << "nothing after the end";
    }
}

TEST_F(AVAssetReaderTest, AFileWhosePicturesStartLateIsReadFromItsFirst)
{
    // The transport stream's clock starts its pictures at 1.4 s; reading the whole asset from zero
    // gives all of them.
    auto clip = readerFixtureAsset("frameindex.ts");
    ASSERT_TRUE(clip);
    rt::Ref<NSError> error;
    auto reader = AVAssetReader::assetReaderWithAsset(clip, &error);
    ASSERT_TRUE(reader) << readerErrorText(error);
    auto output
        = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(firstTrackOf(*clip, AVMediaTypeVideo),
            pixelSettings(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange));
    ASSERT_TRUE(output);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading()) << readerErrorText(reader->error());
    std::vector<int> levels;
    double firstTime = -1;
    while (auto sample = output->copyNextSampleBuffer()) {
        if (levels.empty())
            firstTime = secondsOf(sample->presentationTimeStamp());
        levels.push_back(centreLevel(*sample->imageBuffer()));
    }
    ASSERT_EQ(levels.size(), 120u);
    EXPECT_NEAR(firstTime, 1.4, 0.05);
    EXPECT_EQ(levels.front(), 0);
    EXPECT_EQ(levels.back(), 2 * 119);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
}

TEST_F(AVAssetReaderTest, TimeRangeLimitsTheFrames)
{
    auto clip = readerFixtureAsset("frameindex.mp4");
    ASSERT_TRUE(clip);
    struct Case {
        const char* name;
        CMTimeRange range;
        int first;
        int last; // -1: no frames
    } cases[] = {
        { "one second from the first", CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)), 30, 59 },
        { "to the end", CMTimeRangeMake(CMTimeMake(3, 1), kCMTimePositiveInfinity), 90, 119 },
        { "between frames", CMTimeRangeMake(CMTimeMake(1001, 30000), CMTimeMake(1, 10)), 1, 4 },
        { "from before the start", CMTimeRangeMake(CMTimeMake(-1, 1), CMTimeMake(2, 1)), 0, 29 },
        { "past the end", CMTimeRangeMake(CMTimeMake(10, 1), CMTimeMake(1, 1)), 0, -1 },
        { "empty", CMTimeRangeMake(CMTimeMake(2, 1), kCMTimeZero), 0, -1 },
        { "empty between frames", CMTimeRangeMake(CMTimeMake(1001, 30000), kCMTimeZero), 0, -1 },
    };
    for (auto& c : cases) {
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto output
            = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(firstTrackOf(*clip, AVMediaTypeVideo),
                pixelSettings(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange));
        reader->addOutput(output);
        reader->setTimeRange(c.range);
        ASSERT_TRUE(reader->startReading()) << c.name;
        auto samples = readAll(*output);
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << c.name;
        if (c.last < 0) {
            EXPECT_TRUE(samples.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(samples.size(), size_t(c.last - c.first + 1)) << c.name;
        for (size_t i = 0; i < samples.size(); ++i) {
            int n = c.first + int(i);
            EXPECT_EQ(CMTimeCompare(samples[i]->presentationTimeStamp(), CMTimeMake(n, 30)), 0)
                << c.name << " " << n;
            EXPECT_EQ(centreLevel(*samples[i]->imageBuffer()), 2 * n) << c.name << " " << n;
        }
    }
}

TEST_F(AVAssetReaderTest, AudioComesAsPCMOfTheTone)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    // FFmpeg's sine source plays at an eighth of full scale: an RMS of 1/8/√2.
    const double sineLevel = 0.125 / std::sqrt(2.0);
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> settings;
        uint32_t rate;
        int channels;
        CMAudioSampleFormat format;
        // Of every channel: the mono source is heard the same in both, at its own level.
        double level;
    } cases[] = {
        { "16-bit stereo", pcmSettings(44100, 2), 44100, 2, CMAudioSampleFormat::Int16, sineLevel },
        { "float mono at 8 kHz", pcmSettings(8000, 1, 32, true), 8000, 1, CMAudioSampleFormat::Float32,
            sineLevel },
        { "the source's own", nullptr, 44100, 1, CMAudioSampleFormat::Int16, sineLevel },
    };
    for (auto& c : cases) {
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            firstTrackOf(*clip, AVMediaTypeAudio), c.settings);
        ASSERT_TRUE(output) << c.name;
        output->setAlwaysCopiesSampleData(false);
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading()) << c.name << " " << readerErrorText(reader->error());
        auto buffers = readAll(*output);
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << c.name;
        ASSERT_FALSE(buffers.empty()) << c.name;
        for (auto& buffer : buffers) {
            EXPECT_EQ(buffer->audioFormat(), (CMAudioFormat { c.rate, c.channels, c.format })) << c.name;
            EXPECT_EQ(CMSampleBufferGetImageBuffer(buffer.get()), nullptr);
        }
        auto pcm = joinPCM(buffers);
        EXPECT_TRUE(pcm.contiguous) << c.name;
        EXPECT_EQ(CMTimeCompare(pcm.start, kCMTimeZero), 0) << c.name;
        EXPECT_NEAR(pcm.seconds(), 2.0, 0.05) << c.name;
        EXPECT_NEAR(readPCMFrequency(pcm, c.rate / 2, c.rate), 440, 2) << c.name;
        EXPECT_NEAR(readPCMLoudness(pcm, 0.5, 1), c.level, 0.01) << c.name;
        for (size_t i = 0; c.channels == 2 && i + 1 < pcm.samples.size(); i += 2)
            ASSERT_EQ(pcm.samples[i], pcm.samples[i + 1]) << c.name << " frame " << i / 2;
    }
}

TEST_F(AVAssetReaderTest, AudioIsCutToTheTimeRange)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    struct Case {
        const char* name;
        CMTimeRange range;
        CMTime start;
        // Frames at 44.1 kHz; 0: to the end, about `seconds`.
        size_t frames;
        double seconds;
    } cases[] = {
        { "a second from half a second", CMTimeRangeMake(CMTimeMake(1, 2), CMTimeMake(1, 1)),
            CMTimeMake(1, 2), 44100, 0 },
        { "from before the start", CMTimeRangeMake(CMTimeMake(-1, 2), CMTimeMake(1, 1)), kCMTimeZero, 22050,
            0 },
        { "to the end", CMTimeRangeMake(CMTimeMake(3, 2), kCMTimePositiveInfinity), CMTimeMake(3, 2), 0,
            0.5 },
    };
    for (auto& c : cases) {
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            firstTrackOf(*clip, AVMediaTypeAudio), pcmSettings(44100, 2));
        reader->addOutput(output);
        reader->setTimeRange(c.range);
        ASSERT_TRUE(reader->startReading()) << c.name;
        auto pcm = joinPCM(readAll(*output));
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << c.name;
        EXPECT_EQ(CMTimeCompare(pcm.start, c.start), 0) << c.name << " starts at " << secondsOf(pcm.start);
        EXPECT_TRUE(pcm.contiguous) << c.name;
        if (c.frames)
            EXPECT_EQ(pcm.samples.size(), c.frames * 2) << c.name;
        else
            EXPECT_NEAR(pcm.seconds(), c.seconds, 0.05) << c.name;
        EXPECT_NEAR(readPCMFrequency(pcm, 0, 22050), 440, 2) << c.name;
    }
}

TEST_F(AVAssetReaderTest, EveryOutputReadsOnlyTheAssetsOwnTime)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    auto audioTrack = firstTrackOf(*clip, AVMediaTypeAudio);
    auto videoTrack = firstTrackOf(*clip, AVMediaTypeVideo);
    // The tone's own length (an encoder's frames may make it a little over 2 s).
    const double toneEnd = secondsOf(CMTimeRangeGetEnd(audioTrack->timeRange()));
    struct Case {
        const char* name;
        CMTimeRange range;
        double start;
        double end; // of the sound; pictures end at 2 s
    } cases[] = {
        { "ten seconds of a two-second clip", CMTimeRangeMake(kCMTimeZero, CMTimeMake(10, 1)), 0, toneEnd },
        { "to the largest time", CMTimeRangeFromTimeToTime(CMTimeMake(1, 1), CMTimeMake(INT64_MAX, 1)), 1,
            toneEnd },
        { "from 5 s before the start", CMTimeRangeMake(CMTimeMake(-5, 1), CMTimeMake(6, 1)), 0, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto trackSound
            = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(audioTrack, pcmSettings(44100, 2));
        auto mixedSound = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
            NSArray::array({ audioTrack }), pcmSettings(44100, 2));
        auto pictures = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            videoTrack, pixelSettings(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange));
        for (auto& output : { rt::Ref<AVAssetReaderOutput>(trackSound),
                 rt::Ref<AVAssetReaderOutput>(mixedSound), rt::Ref<AVAssetReaderOutput>(pictures) })
            reader->addOutput(output);
        reader->setTimeRange(c.range);
        ASSERT_TRUE(reader->startReading());
        // Read with a bound far past the clip, so made-up samples show as a count, not a hang.
        auto readBounded = [](AVAssetReaderOutput& output) {
            std::vector<rt::Ref<CMSampleBuffer>> samples;
            double seconds = 0;
            while (seconds < 30) {
                auto sample = output.copyNextSampleBuffer();
                if (!sample)
                    break;
                seconds += secondsOf(sample->duration());
                samples.push_back(sample);
            }
            return samples;
        };
        for (AVAssetReaderOutput* output : { static_cast<AVAssetReaderOutput*>(trackSound.get()),
                 static_cast<AVAssetReaderOutput*>(mixedSound.get()) }) {
            auto pcm = joinPCM(readBounded(*output));
            EXPECT_TRUE(pcm.contiguous);
            EXPECT_NEAR(secondsOf(pcm.start), c.start, 1e-9);
            EXPECT_NEAR(pcm.seconds(), c.end - c.start, 1.0 / 44100 + 1e-9);
        }
        auto frames = readBounded(*pictures);
        ASSERT_FALSE(frames.empty());
        EXPECT_NEAR(secondsOf(frames.front()->presentationTimeStamp()), c.start, 1e-9);
        EXPECT_EQ(frames.size(), size_t(std::lround((std::min(c.end, 2.0) - c.start) * 30)));
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    }
}

TEST_F(AVAssetReaderTest, AudioMixOutputAppliesTheVolumeRamp)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    auto track = firstTrackOf(*clip, AVMediaTypeAudio);
    auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
    parameters->setVolumeRamp(1, 0, CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)));
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(NSArray::array({ parameters }));

    auto read = [&](rt::Ref<AVAudioMix> audioMix) {
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto output = AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
            NSArray::array({ track }), pcmSettings(44100, 2));
        EXPECT_TRUE(output);
        if (!output)
            return JoinedPCM {};
        output->setAudioMix(audioMix);
        EXPECT_EQ(output->audioMix().get(), audioMix.get());
        reader->addOutput(output);
        EXPECT_TRUE(reader->startReading()) << readerErrorText(reader->error());
        auto pcm = joinPCM(readAll(*output));
        EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
        return pcm;
    };
    JoinedPCM plain = read(nullptr);
    JoinedPCM ramped = read(mix);
    EXPECT_TRUE(ramped.contiguous);
    EXPECT_NEAR(ramped.seconds(), 2.0, 0.05);
    EXPECT_EQ(ramped.samples.size(), plain.samples.size());
    // The volume at the middle of each window: 1 − t / 2.
    struct Window {
        double from;
        double volume;
    } windows[] = { { 0.45, 0.75 }, { 0.95, 0.5 }, { 1.45, 0.25 }, { 1.9, 0.025 } };
    for (auto& w : windows) {
        double full = readPCMLoudness(plain, w.from, 0.1);
        ASSERT_GT(full, 0.01) << w.from;
        EXPECT_NEAR(readPCMLoudness(ramped, w.from, 0.1) / full, w.volume, 0.03) << w.from;
    }
}

TEST_F(AVAssetReaderTest, CompositionOfLoopedInsertsReadsWithContinuousTimes)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    auto composition = AVMutableComposition::composition();
    auto video = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    auto audio = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    // One second of the clip three times over, as a looped background is made.
    CMTimeRange second = CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1));
    for (int i = 0; i < 3; ++i) {
        rt::Ref<NSError> error;
        ASSERT_TRUE(
            video->insertTimeRange(second, firstTrackOf(*clip, AVMediaTypeVideo), CMTimeMake(i, 1), &error));
        ASSERT_TRUE(
            audio->insertTimeRange(second, firstTrackOf(*clip, AVMediaTypeAudio), CMTimeMake(i, 1), &error));
    }
    rt::Ref<NSError> error;
    auto reader = AVAssetReader::assetReaderWithAsset(composition, &error);
    ASSERT_TRUE(reader) << readerErrorText(error);
    auto videoOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        firstTrackOf(*composition, AVMediaTypeVideo), pixelSettings(kCVPixelFormatType_32BGRA));
    auto audioOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        firstTrackOf(*composition, AVMediaTypeAudio), pcmSettings(44100, 2));
    reader->addOutput(videoOutput);
    reader->addOutput(audioOutput);
    ASSERT_TRUE(reader->startReading()) << readerErrorText(reader->error());

    auto frames = readAll(*videoOutput);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Reading) << "the audio output has not ended yet";
    ASSERT_EQ(frames.size(), 90u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(CMTimeCompare(frames[i]->presentationTimeStamp(), CMTimeMake(int64_t(i), 30)), 0) << i;
    auto pcm = joinPCM(readAll(*audioOutput));
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    EXPECT_TRUE(pcm.contiguous);
    EXPECT_EQ(CMTimeCompare(pcm.start, kCMTimeZero), 0);
    EXPECT_NEAR(pcm.seconds(), 3.0, 0.05);
    // Each loop plays the clip's first second again.
    EXPECT_NEAR(readPCMFrequency(pcm, 44100 + 4410, 44100 / 2), 440, 3);
    EXPECT_NEAR(readPCMFrequency(pcm, 2 * 44100 + 4410, 44100 / 2), 440, 3);
}

TEST_F(AVAssetReaderTest, CancelStopsEveryOutput)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    auto video = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        firstTrackOf(*clip, AVMediaTypeVideo), nullptr);
    auto audio = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        firstTrackOf(*clip, AVMediaTypeAudio), pcmSettings(44100, 2));
    reader->addOutput(video);
    reader->addOutput(audio);
    ASSERT_TRUE(reader->startReading());
    ASSERT_TRUE(video->copyNextSampleBuffer());
    ASSERT_TRUE(audio->copyNextSampleBuffer());
    reader->cancelReading();
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Cancelled);
    EXPECT_FALSE(video->copyNextSampleBuffer());
    EXPECT_FALSE(audio->copyNextSampleBuffer());
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Cancelled);
    EXPECT_FALSE(reader->error());
}

TEST_F(AVAssetReaderTest, OutputsReadOnTwoThreadsAndCancelledFromAThird)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    ASSERT_TRUE(clip);
    // Once to the end on two threads, as an export's two passes read; then again, cancelled from
    // this thread once both have a sample (they wait for the cancel, so that neither can reach its
    // end before it).
    for (bool cancel : { false, true }) {
        auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
        auto video
            = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(firstTrackOf(*clip, AVMediaTypeVideo),
                pixelSettings(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange));
        auto audio = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
            firstTrackOf(*clip, AVMediaTypeAudio), pcmSettings(44100, 2));
        reader->addOutput(video);
        reader->addOutput(audio);
        ASSERT_TRUE(reader->startReading());
        dsp::Semaphore bothRead, cancelled;
        // Pictures, and frames of sound.
        std::atomic<size_t> pictures { 0 }, soundFrames { 0 };
        auto pass = [&](AVAssetReaderOutput* output, std::atomic<size_t>* count) {
            bool first = true;
            while (auto sample = output->copyNextSampleBuffer()) {
                *count += size_t(sample->numSamples());
                if (first && cancel) {
                    bothRead.signal();
                    cancelled.wait();
                }
                first = false;
            }
        };
        std::thread videoPass(pass, video.get(), &pictures);
        std::thread audioPass(pass, audio.get(), &soundFrames);
        if (cancel) {
            bothRead.wait();
            bothRead.wait();
            reader->cancelReading();
            cancelled.signal();
            cancelled.signal();
        }
        videoPass.join();
        audioPass.join();
        if (cancel) {
            EXPECT_EQ(reader->status(), AVAssetReaderStatus::Cancelled);
            EXPECT_FALSE(reader->error());
        } else {
            EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
            EXPECT_EQ(pictures.load(), 60u);
            EXPECT_NEAR(double(soundFrames.load()), 2 * 44100, 44100 * 0.05);
        }
    }
}

TEST_F(AVAssetReaderTest, CancelEndsAWaitForTheFilterHandler)
{
    auto clip = readerFixtureAsset("frameindex.mp4");
    ASSERT_TRUE(clip);
    // The handler keeps its second request unanswered, as a filter that never finishes would.
    std::mutex lock;
    std::vector<rt::Ref<AVAsynchronousCIImageFilteringRequest>> held;
    dsp::Semaphore holding;
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        clip, [&](const rt::Ref<AVAsynchronousCIImageFilteringRequest>& request) {
            std::lock_guard guard(lock);
            if (held.empty()) {
                request->finishWithImage(request->sourceImage().get(), nullptr);
                held.push_back(nullptr);
                return;
            }
            held.push_back(request);
            holding.signal();
        });
    auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    auto output = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        clip->tracksWithMediaType(AVMediaTypeVideo), nullptr);
    output->setVideoComposition(composition);
    reader->addOutput(output);
    ASSERT_TRUE(reader->startReading()) << readerErrorText(reader->error());
    ASSERT_TRUE(output->copyNextSampleBuffer());
    rt::Ref<CMSampleBuffer> second;
    std::thread waiting([&] { second = output->copyNextSampleBuffer(); });
    holding.wait();
    reader->cancelReading();
    waiting.join();
    EXPECT_FALSE(second);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Cancelled);
    EXPECT_FALSE(reader->error()) << "the failed request is the cancel's, not the reader's failure";
}

TEST_F(AVAssetReaderTest, StatusTransitionsAndRefusals)
{
    auto clip = readerFixtureAsset("testsrc.mp4");
    auto other = readerFixtureAsset("videoonly.mp4");
    ASSERT_TRUE(clip && other);
    auto videoTrack = firstTrackOf(*clip, AVMediaTypeVideo);
    auto audioTrack = firstTrackOf(*clip, AVMediaTypeAudio);

    // Outputs the reader cannot give are refused when made.
    auto codec = NSDictionary::dictionary({ { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecTypeH264) } });
    auto otherPixels = pixelSettings(0x79343230); // 'y420'
    auto aac = NSDictionary::dictionary(
        { { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatMPEG4AAC) } });
    auto bigEndian
        = NSDictionary::dictionary({ { nsstr(AVLinearPCMIsBigEndianKey), NSNumber::numberWithBool(true) } });
    auto planar = NSDictionary::dictionary(
        { { nsstr(AVLinearPCMIsNonInterleaved), NSNumber::numberWithBool(true) } });
    struct Refused {
        const char* name;
        rt::Ref<AVAssetTrack> track;
        rt::Ref<NSDictionary> settings;
    } refused[] = {
        { "compressed video", videoTrack, codec },
        { "another pixel format", videoTrack, otherPixels },
        { "AAC", audioTrack, aac },
        { "big-endian", audioTrack, bigEndian },
        { "non-interleaved", audioTrack, planar },
        { "24-bit", audioTrack, pcmSettings(44100, 2, 24) },
        { "64-bit float", audioTrack, pcmSettings(44100, 2, 64, true) },
        { "a rate of 0", audioTrack, pcmSettings(0, 2) },
        { "a fractional rate", audioTrack, pcmSettings(44100.5, 2) },
        { "a huge rate", audioTrack, pcmSettings(1e12, 2) },
        { "no channels", audioTrack, pcmSettings(44100, 0) },
        { "too many channels", audioTrack, pcmSettings(44100, 1000) },
        { "no track", nullptr, nullptr },
    };
    for (auto& c : refused)
        EXPECT_FALSE(AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(c.track, c.settings))
            << c.name;
    EXPECT_FALSE(AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        NSArray::array({ videoTrack }), nullptr));
    EXPECT_FALSE(
        AVAssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(NSArray::array({}), nullptr));
    EXPECT_FALSE(AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        NSArray::array({ audioTrack }), nullptr));

    auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    auto foreign = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        firstTrackOf(*other, AVMediaTypeVideo), nullptr);
    EXPECT_FALSE(reader->canAddOutput(foreign.get())) << "a track of another asset";
    auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(videoTrack, nullptr);
    reader->addOutput(output);
    EXPECT_FALSE(reader->canAddOutput(output.get())) << "already added";
    auto second = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    EXPECT_FALSE(second->canAddOutput(output.get())) << "already in another reader";
    EXPECT_EQ(reader->outputs()->count(), 1u);

    ASSERT_TRUE(reader->startReading());
    EXPECT_FALSE(reader->startReading()) << "started once only";
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Reading);
    auto late = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(audioTrack, nullptr);
    EXPECT_FALSE(reader->canAddOutput(late.get())) << "after the start";
    CMTimeRange before = reader->timeRange();
    reader->setTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)));
    EXPECT_TRUE(CMTimeRangeEqual(reader->timeRange(), before)) << "the range is set before the start";
    readAll(*output);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed);
    reader->cancelReading();
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << "a cancel after the end changes nothing";

    // A reader with nothing to read is done at once.
    auto empty = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    EXPECT_TRUE(empty->startReading());
    EXPECT_EQ(empty->status(), AVAssetReaderStatus::Completed);

    // A composition output cannot start without its composition.
    auto composed = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    auto compositionOutput
        = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
            NSArray::array({ videoTrack }), nullptr);
    ASSERT_TRUE(compositionOutput);
    composed->addOutput(compositionOutput);
    EXPECT_FALSE(composed->startReading());
    EXPECT_EQ(composed->status(), AVAssetReaderStatus::Failed);
    ASSERT_TRUE(composed->error());
    EXPECT_EQ(composed->error()->domain()->utf8(), AVFoundationErrorDomain);
    EXPECT_FALSE(compositionOutput->copyNextSampleBuffer());

    rt::Ref<NSError> error;
    EXPECT_FALSE(AVAssetReader::assetReaderWithAsset(nullptr, &error));
    EXPECT_TRUE(error);
}

TEST_F(AVAssetReaderTest, RotatedSourceComesUprightThroughTheFilterHandler)
{
    auto clip = readerFixtureAsset("marked-270.mp4");
    ASSERT_TRUE(clip);
    int calls = 0;
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        clip, [&](const rt::Ref<AVAsynchronousCIImageFilteringRequest>& request) {
            ++calls;
            request->finishWithImage(request->sourceImage().get(), nullptr);
        });
    ASSERT_TRUE(composition);
    auto reader = AVAssetReader::assetReaderWithAsset(clip, nullptr);
    auto output = AVAssetReaderVideoCompositionOutput::assetReaderVideoCompositionOutputWithVideoTracks(
        clip->tracksWithMediaType(AVMediaTypeVideo), pixelSettings(kCVPixelFormatType_32BGRA));
    output->setVideoComposition(composition);
    reader->addOutput(output);
    reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 2)));
    ASSERT_TRUE(reader->startReading()) << readerErrorText(reader->error());
    auto frames = readAll(*output);
    EXPECT_EQ(reader->status(), AVAssetReaderStatus::Completed) << readerErrorText(reader->error());
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_EQ(calls, 15);
    for (size_t i = 0; i < frames.size(); ++i) {
        const CVPixelBuffer& pixels = *frames[i]->imageBuffer();
        EXPECT_EQ(CMTimeCompare(frames[i]->presentationTimeStamp(), CMTimeMake(int64_t(i), 30)), 0) << i;
        ASSERT_EQ(pixels.width(), 48u);
        ASSERT_EQ(pixels.height(), 64u);
        // The white mark the file keeps at its top left shows at the top right once upright.
        EXPECT_GT(levelAt(pixels, 44, 3), 240) << i;
        EXPECT_LT(levelAt(pixels, 3, 3), 100) << i;
        EXPECT_LT(levelAt(pixels, 3, 60), 100) << i;
        EXPECT_LT(levelAt(pixels, 44, 60), 100) << i;
    }
}

} // namespace
