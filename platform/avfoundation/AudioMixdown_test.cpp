#include "platform/avfoundation/AudioMixdown.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t kMixRate = 44100;

// A 1 kHz tone at a quarter of full scale (exact, in WAV), the same with its second half at 500 Hz,
// and a 440 Hz tone in AAC.
class MixdownTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
            return;
        s_folder = std::make_unique<TemporaryFolder>();
        auto make = [](const std::string& arguments) {
            std::string command
                = "cd '" + s_folder->path() + "' && ffmpeg -v error -y " + arguments + " </dev/null";
            return std::system(command.c_str()) == 0;
        };
        bool made = make("-f lavfi -i 'aevalsrc=0.25*sin(2*PI*1000*t):s=44100:d=4' -c:a pcm_s16le tone1k.wav")
            && make("-f lavfi -i 'aevalsrc=0.25*sin(2*PI*if(lt(t\\,2)\\,1000\\,500)*t):s=44100:d=4' -c:a "
                    "pcm_s16le "
                    "steps.wav")
            && make("-f lavfi -i 'aevalsrc=0.3*sin(2*PI*440*t):s=22050:d=2' -c:a aac -b:a 96k tone440.m4a");
        if (!made)
            s_folder.reset();
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the tones";
    }
    static rt::Ref<AVAssetTrack> audioOf(const std::string& name)
    {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / name));
        auto tracks = asset->tracksWithMediaType(AVMediaTypeAudio);
        return tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
    }
    static inline std::unique_ptr<TemporaryFolder> s_folder;
};

// Every frame of a mono mixdown from `from` to its end, as floats.
std::vector<float> mixdownSamples(
    const AVAsset& asset, const rt::Ref<AVAudioMix>& mix = nullptr, CMTime from = kCMTimeZero)
{
    av::AudioMixdownOptions options;
    options.sampleRate = kMixRate;
    options.channels = 1;
    options.audioMix = mix;
    rt::Ref<NSError> error;
    auto mixdown = av::AudioMixdown::create(asset, {}, options, &error);
    EXPECT_TRUE(mixdown) << (error ? error->localizedDescription()->utf8() : "");
    std::vector<float> samples;
    if (!mixdown)
        return samples;
    mixdown->seek(from);
    CMTime expected = CMTimeConvertScale(CMTimeMaximum(from, kCMTimeZero), kMixRate);
    while (auto chunk = mixdown->nextChunk(&error)) {
        EXPECT_EQ(CMTimeCompare(chunk->time, expected), 0) << "chunks follow one another";
        for (int16_t sample : chunk->samples)
            samples.push_back(sample / 32767.0f);
        expected = CMTimeAdd(expected, CMTimeMake(int64_t(chunk->frames), int32_t(kMixRate)));
    }
    EXPECT_FALSE(error);
    return samples;
}

// The tone's frequency from its upward zero crossings over [from, to) seconds.
double frequencyOf(const std::vector<float>& samples, double from, double to)
{
    size_t begin = size_t(from * kMixRate), end = std::min(samples.size(), size_t(to * kMixRate));
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings / (to - from);
}

// Root mean square over [from, to) seconds.
double levelOf(const std::vector<float>& samples, double from, double to)
{
    size_t begin = size_t(from * kMixRate), end = std::min(samples.size(), size_t(to * kMixRate));
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

constexpr double kToneLevel = 0.25 / M_SQRT2;

} // namespace

TEST_F(MixdownTest, ScaledAudioKeepsItsPitchUnlessAskedNotTo)
{
    struct Case {
        double scaledSeconds; // the 4 s of 1 kHz then 500 Hz made to last this long
        std::string_view algorithm;
        double pitch; // how much higher the tones sound
    };
    const Case cases[] = {
        { 2, AVAudioTimePitchAlgorithmTimeDomain, 1 },
        { 1, AVAudioTimePitchAlgorithmSpectral, 1 }, // x4: two filter stages
        { 8, AVAudioTimePitchAlgorithmTimeDomain, 1 },
        { 2, AVAudioTimePitchAlgorithmVarispeed, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " over " + std::to_string(c.scaledSeconds) + " s");
        auto composition = AVMutableComposition::composition();
        auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
        CMTimeRange whole = CMTimeRangeMake(kCMTimeZero, CMTimeMake(4, 1));
        ASSERT_TRUE(track->insertTimeRange(whole, audioOf("steps.wav"), kCMTimeZero));
        track->scaleTimeRange(whole, CMTimeMakeWithSeconds(c.scaledSeconds, 600));
        auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
        parameters->setAudioTimePitchAlgorithm(nsstr(c.algorithm));
        auto mix = AVMutableAudioMix::audioMix();
        mix->setInputParameters(NSArray::array({ parameters }));

        auto samples = mixdownSamples(*composition, mix);
        EXPECT_EQ(samples.size(), size_t(c.scaledSeconds * kMixRate));
        // The middle of each half: the whole source plays, faster or slower.
        double quarter = c.scaledSeconds / 4, window = c.scaledSeconds / 16;
        EXPECT_NEAR(frequencyOf(samples, quarter - window, quarter + window), 1000 * c.pitch, 10 * c.pitch);
        EXPECT_NEAR(
            frequencyOf(samples, 3 * quarter - window, 3 * quarter + window), 500 * c.pitch, 10 * c.pitch);
        EXPECT_NEAR(levelOf(samples, quarter - window, quarter + window), kToneLevel, kToneLevel * 0.15);
    }
}

TEST_F(MixdownTest, VolumePointsAndRampsApplyPerSample)
{
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / "tone1k.wav"));
    auto track
        = rt::dynamicCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeAudio)->objectAtIndex(0));
    auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(track);
    parameters->setVolumeRamp(1, 0, CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)));
    parameters->setVolume(0.25f, CMTimeMake(3, 1));
    auto mix = AVMutableAudioMix::audioMix();
    mix->setInputParameters(NSArray::array({ parameters }));
    auto samples = mixdownSamples(*asset, mix);
    ASSERT_EQ(samples.size(), size_t(4 * kMixRate));

    struct Window {
        double at;
        double gain;
    };
    const Window windows[] = {
        { 0.01, 0.995 }, // the ramp's start
        { 1.0, 0.5 }, // its middle
        { 1.5, 0.25 }, { 2.5, 0 }, // its end holds
        { 3.5, 0.25 }, // a later point holds too
    };
    for (const Window& w : windows) {
        EXPECT_NEAR(levelOf(samples, w.at - 0.01, w.at + 0.01), kToneLevel * w.gain, kToneLevel * 0.02)
            << "at " << w.at;
    }

    // A ramp as the mix answers it, and a held volume as a flat one up to the next change.
    float start = -1, end = -1;
    CMTimeRange range {};
    ASSERT_TRUE(parameters->getVolumeRampForTime(CMTimeMake(1, 1), &start, &end, &range));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 0);
    EXPECT_TRUE(CMTimeRangeEqual(range, CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1))));
    ASSERT_TRUE(parameters->getVolumeRampForTime(CMTimeMake(5, 2), &start, &end, &range));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_TRUE(CMTimeRangeEqual(range, CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1))));
    ASSERT_TRUE(parameters->getVolumeRampForTime(CMTimeMake(10, 1), &start, &end, &range));
    EXPECT_EQ(start, 0.25f);
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeRangeGetEnd(range)));
    EXPECT_FALSE(parameters->getVolumeRampForTime(CMTimeMake(-1, 1), &start, &end, &range));
}

TEST_F(MixdownTest, EmptySegmentsAreSilentAndTracksAreSummed)
{
    auto composition = AVMutableComposition::composition();
    auto tone = audioOf("tone1k.wav");
    auto first = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    ASSERT_TRUE(
        first->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)), tone, CMTimeMake(1, 1)));
    auto second = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    ASSERT_TRUE(
        second->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), tone, CMTimeMake(2, 1)));
    ASSERT_TRUE(
        second->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), tone, CMTimeMake(4, 1)));
    // first: silence [0,1), tone [1,3); second: silence [0,2), tone [2,3), silence [3,4), tone [4,5).
    auto samples = mixdownSamples(*composition);
    ASSERT_EQ(samples.size(), size_t(5 * kMixRate));

    struct Stretch {
        double from, to;
        double level;
    };
    const Stretch stretches[] = {
        { 0, 0.999, 0 },
        { 1.01, 1.99, kToneLevel },
        // Both tones start at a whole second of the same file, so they are in phase: twice the level.
        { 2.01, 2.99, 2 * kToneLevel },
        { 3.0, 3.999, 0 },
        { 4.01, 4.99, kToneLevel },
    };
    for (const Stretch& s : stretches)
        EXPECT_NEAR(levelOf(samples, s.from, s.to), s.level, 0.005) << s.from << " to " << s.to;
    // Exact silence, not merely quiet.
    for (size_t i = 0; i < size_t(0.999 * kMixRate); ++i)
        ASSERT_EQ(samples[i], 0.0f) << i;
}

TEST_F(MixdownTest, AMonoSourceIsTheSameInEveryChannel)
{
    for (const char* name : { "tone1k.wav", "tone440.m4a" }) {
        SCOPED_TRACE(name);
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / name));
        auto mono = mixdownSamples(*asset);
        av::AudioMixdownOptions options;
        options.sampleRate = kMixRate;
        options.channels = 2;
        rt::Ref<NSError> error;
        auto stereo = av::AudioMixdown::create(*asset, {}, options, &error);
        ASSERT_TRUE(stereo);
        std::vector<int16_t> interleaved;
        while (auto chunk = stereo->nextChunk(&error))
            interleaved.insert(interleaved.end(), chunk->samples.begin(), chunk->samples.end());
        ASSERT_EQ(interleaved.size(), 2 * mono.size());
        float monoPeak = 0, stereoPeak = 0;
        for (size_t i = 0; i < mono.size(); ++i) {
            ASSERT_EQ(interleaved[2 * i], interleaved[2 * i + 1]) << i;
            monoPeak = std::max(monoPeak, std::fabs(mono[i]));
            stereoPeak = std::max(stereoPeak, std::fabs(interleaved[2 * i] / 32767.0f));
        }
        EXPECT_GT(monoPeak, 0.2f);
        EXPECT_NEAR(stereoPeak, monoPeak, 1e-3);
    }
}

TEST_F(MixdownTest, SumsClipAndSeeksLandOnTheSameSamples)
{
    // Five copies of a quarter-scale tone reach past full scale: the mix clips.
    auto composition = AVMutableComposition::composition();
    auto tone = audioOf("tone1k.wav");
    for (int i = 0; i < 5; ++i) {
        auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
        ASSERT_TRUE(
            track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), tone, kCMTimeZero));
    }
    auto loud = mixdownSamples(*composition);
    ASSERT_FALSE(loud.empty());
    float peak = 0;
    for (float sample : loud)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_FLOAT_EQ(peak, 1.0f);

    // A seek starts exactly where a decode from the start is at that time, in a compressed file too.
    for (const char* name : { "tone1k.wav", "tone440.m4a" }) {
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / name));
        auto all = mixdownSamples(*asset);
        CMTime at = CMTimeMake(13, 10);
        auto later = mixdownSamples(*asset, nullptr, at);
        size_t offset = size_t(1.3 * kMixRate);
        ASSERT_EQ(all.size() - offset, later.size()) << name;
        double difference = 0;
        // The resampler's first few samples after a seek lack history; past them both agree.
        for (size_t i = 100; i < 2100; ++i)
            difference = std::max(difference, double(std::fabs(all[offset + i] - later[i])));
        EXPECT_LT(difference, 0.01) << name;
    }
}
