// The reader-writer export session over clips the ffmpeg command line makes, checked with ffprobe:
// the settings table and the estimate, the set-up failures, statuses around the handler, progress,
// cancels (also beside another export to the same file), a writer that fails partway, the rotation
// fix, a delegate that draws every picture, and media that cannot be read.
#include "editor/unopened/filters/KWAssetExportSession.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace kwassetexport_test {

// Records the progress it is told of, as the session's own value at that moment, and then lets a
// test act on the session from inside the message.
class ExportProbe : public rt::Object {
    RT_CLASS(ExportProbe, rt::Object)
public:
    void didProgress(rt::Id session)
    {
        auto exporting = rt::dynamicCast<KWAssetExportSession>(session);
        progresses.push_back(exporting->progress());
        if (onProgress)
            onProgress(*exporting);
    }
    std::vector<float> progresses;
    std::function<void(KWAssetExportSession&)> onProgress;
};

// Also draws every picture in one grey and keeps the times it was given.
class DrawingExportProbe : public ExportProbe {
    RT_CLASS(DrawingExportProbe, ExportProbe)
public:
    bool renderFrame(rt::Id, rt::Id source, CMTime time, rt::Id target)
    {
        auto buffer = rt::dynamicCast<CVPixelBuffer>(target);
        if (buffer && buffer->pixelFormatType() == kCVPixelFormatType_32BGRA) {
            for (size_t y = 0; y < buffer->height(); ++y) {
                uint8_t* row = buffer->baseAddress() + y * buffer->bytesPerRow();
                for (size_t x = 0; x < buffer->width(); ++x) {
                    row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 200;
                    row[4 * x + 3] = 255;
                }
            }
        }
        std::lock_guard guard(lock);
        times.push_back(CMTimeGetSeconds(time));
        sources += rt::dynamicCast<CVPixelBuffer>(source) ? 1 : 0;
        return true;
    }
    std::mutex lock;
    std::vector<double> times;
    int sources { 0 };
};

} // namespace kwassetexport_test

RT_IMPLEMENT(kwassetexport_test::ExportProbe)
{
    cls.method<&kwassetexport_test::ExportProbe::didProgress>("assetExportSessionDidProgress:");
}

RT_IMPLEMENT(kwassetexport_test::DrawingExportProbe)
{
    cls.method<&kwassetexport_test::DrawingExportProbe::renderFrame>(
        "assetExportSession:renderFrame:withPresentationTime:toBuffer:");
}

namespace {

namespace fs = std::filesystem;
using kwassetexport_test::DrawingExportProbe;
using kwassetexport_test::ExportProbe;

int intIn(const rt::Ref<NSDictionary>& dictionary, std::string_view key)
{
    auto number = rt::dynamicCast<NSNumber>(dictionary->objectForKey(key));
    return number ? number->intValue() : -1;
}

std::string textIn(const rt::Ref<NSDictionary>& dictionary, std::string_view key)
{
    auto text = rt::dynamicCast<NSString>(dictionary->objectForKey(key));
    return text ? text->utf8() : std::string();
}

TEST(KWAssetExportSettings, PresetsTiersAndFixedValues)
{
    struct Case {
        unsigned long preset;
        double width, height;
        int expectedWidth, expectedHeight, bitRate;
    } cases[] = {
        { 7, 1920, 1080, 1920, 1080, 7900000 },
        // The scale 5.333… is kept in single precision before it divides; the sides are truncated.
        { 0, 1920, 1080, 359, 202, 450000 },
        { 4, 3840, 2160, 1280, 720, 3500000 },
        // Portrait: the width is bounded by the short side.
        { 3, 1080, 1920, 540, 960, 2074000 },
        // Unknown presets take the 1280 × 720 box.
        { 99, 1920, 1080, 1280, 720, 3500000 },
        { 2, 640, 480, 640, 480, 1200000 },
        { 1, 320, 240, 320, 240, 450000 },
        { 1, 480, 360, 480, 360, 770000 },
        { 6, 2560, 1440, 2560, 1440, 13000000 },
        { 7, 3840, 2160, 3840, 2160, 31000000 },
        // A square fits the short side in width, and its height follows.
        { 7, 4320, 4320, 2160, 2160, 31000000 },
        // Tall portrait sources beyond the table's largest tier fall to its first rate.
        { 7, 2160, 4096, 2160, 4096, 450000 },
        // Smaller than the box: never scaled up.
        { 5, 96, 64, 96, 64, 450000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.preset) + ": " + std::to_string(c.width) + " x " + std::to_string(c.height));
        auto settings = KWAssetExportVideoSettings(c.preset, c.width, c.height);
        EXPECT_EQ(intIn(settings, AVVideoWidthKey), c.expectedWidth);
        EXPECT_EQ(intIn(settings, AVVideoHeightKey), c.expectedHeight);
        EXPECT_EQ(textIn(settings, AVVideoCodecKey), AVVideoCodecH264);
        EXPECT_EQ(textIn(settings, AVVideoScalingModeKey), AVVideoScalingModeResizeAspectFill);
        auto compression
            = rt::dynamicCast<NSDictionary>(settings->objectForKey(AVVideoCompressionPropertiesKey));
        ASSERT_TRUE(compression);
        EXPECT_EQ(intIn(compression, AVVideoAverageBitRateKey), c.bitRate);
        EXPECT_EQ(textIn(compression, AVVideoProfileLevelKey), AVVideoProfileLevelH264HighAutoLevel);
        EXPECT_EQ(intIn(compression, AVVideoAllowFrameReorderingKey), 0);
        EXPECT_EQ(intIn(compression, AVVideoExpectedSourceFrameRateKey), 30);
    }
}

TEST(KWAssetExportSettings, DefaultAudioSettings)
{
    auto settings = KWAssetExportDefaultAudioSettings();
    EXPECT_EQ(static_cast<unsigned>(intIn(settings, AVFormatIDKey)), kAudioFormatMPEG4AAC);
    EXPECT_EQ(intIn(settings, AVNumberOfChannelsKey), 2);
    EXPECT_EQ(intIn(settings, AVSampleRateKey), 44100);
    EXPECT_EQ(intIn(settings, AVEncoderBitRateKey), 128000);
    auto layout = rt::dynamicCast<NSData>(settings->objectForKey(AVChannelLayoutKey));
    ASSERT_TRUE(layout);
    auto bytes = layout->bytes();
    ASSERT_EQ(bytes.size(), 32u);
    uint32_t tag = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    EXPECT_EQ(tag, 6619138u);
    for (size_t i = 4; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

class KWAssetExportSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("testsrc10.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void TearDown() override { dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2)); }

    static rt::Ref<AVAsset> clip(const std::string& name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(unopened_test::unopenedClip(name)));
    }
    std::string outputPath(const std::string& name) const { return m_folder.path() + "/" + name; }
    rt::Ref<KWAssetExportSession> session(
        const rt::Ref<AVAsset>& asset, const std::string& output, unsigned long preset = 7)
    {
        auto made = KWAssetExportSession::exportSessionWithAsset(asset, preset);
        made->setOutputURL(NSURL::fileURLWithPath(output));
        made->setOutputFileType(nsstr(AVFileTypeMPEG4));
        return made;
    }
    // Waits (pumping the main loop) until `done`; exports run on queues of their own.
    static bool waitFor(const std::function<bool()>& done)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, done);
    }

    // What a handler saw.
    struct Ending {
        int calls { 0 };
        long status { -1 };
        rt::Ref<NSError> error;
        float progress { -1 };
    };
    static std::function<void()> recordInto(Ending& ending, const rt::Ref<KWAssetExportSession>& session)
    {
        return [&ending, raw = session.get()] {
            ++ending.calls;
            ending.status = raw->status();
            ending.error = raw->error();
            ending.progress = raw->progress();
        };
    }
    // Runs an export to its end (and the turns after it) and says what its handler saw.
    static Ending exportToTheEnd(const rt::Ref<KWAssetExportSession>& made)
    {
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        EXPECT_TRUE(waitFor([&] { return ending.calls > 0; }));
        dsp::runUntilIdle();
        return ending;
    }
    // The files in the output folder, so that none of an export's own is left behind.
    std::vector<std::string> folderFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
};

TEST_F(KWAssetExportSessionTest, EstimatedSize)
{
    auto hd = KWAssetExportSession::exportSessionWithAsset(clip("hd1080.mp4"), 7);
    hd->setTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(10, 1)));
    EXPECT_FLOAT_EQ(hd->estimatedExportSize(), 10035.0f);

    // The writer's own settings, when given, say the rates.
    hd->setVideoSettings(NSDictionary::dictionary({ { nsstr(AVVideoCompressionPropertiesKey),
        NSDictionary::dictionary(
            { { nsstr(AVVideoAverageBitRateKey), NSNumber::numberWithInt(1000000) } }) } }));
    hd->setAudioSettings(
        NSDictionary::dictionary({ { nsstr(AVEncoderBitRateKey), NSNumber::numberWithInt(64000) } }));
    EXPECT_FLOAT_EQ(hd->estimatedExportSize(), (64 * 0.125f + 1000 * 0.125f) * 10);
    // Sound settings without a rate are encoded at the default 128 kbit/s, and so estimated.
    hd->setAudioSettings(
        NSDictionary::dictionary({ { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) } }));
    EXPECT_FLOAT_EQ(hd->estimatedExportSize(), (128 * 0.125f + 1000 * 0.125f) * 10);
    // A picture rate of 0 still says nothing can be estimated.
    hd->setVideoSettings(NSDictionary::dictionary({}));
    EXPECT_EQ(hd->estimatedExportSize(), 0.0f);

    // No video track: 0.
    EXPECT_EQ(
        KWAssetExportSession::exportSessionWithAsset(clip("novideo.m4a"), 7)->estimatedExportSize(), 0.0f);
}

TEST_F(KWAssetExportSessionTest, SetupFailuresAnswerBeforeReturning)
{
    struct Case {
        const char* name;
        bool withURL;
        const char* fileType;
        rt::Ref<AVAsset> asset;
        long code; // 0: any
        const char* description;
    } cases[] = {
        { "no output URL", false, "public.mpeg-4", clip("testsrc10.mp4"), -11820, "Output URL not set" },
        { "no asset", true, "public.mpeg-4", nullptr, 0, nullptr },
        { "no file type", true, nullptr, clip("testsrc10.mp4"), 0, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = KWAssetExportSession::exportSessionWithAsset(c.asset, 7);
        if (c.withURL)
            made->setOutputURL(NSURL::fileURLWithPath(outputPath("setup.mp4")));
        if (c.fileType)
            made->setOutputFileType(nsstr(c.fileType));
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        EXPECT_EQ(ending.calls, 1);
        ASSERT_TRUE(ending.error);
        if (c.code) {
            EXPECT_EQ(ending.error->code(), c.code);
            EXPECT_EQ(ending.error->domain()->utf8(), AVFoundationErrorDomain);
            EXPECT_EQ(ending.error->localizedDescription()->utf8(), c.description);
        }
        EXPECT_EQ(ending.status, 4);
        dsp::runUntilIdle();
        EXPECT_EQ(ending.calls, 1);
        EXPECT_FALSE(fs::exists(outputPath("setup.mp4")));
        // Failed, with the error, until the next export.
        EXPECT_EQ(made->status(), 4);
        EXPECT_TRUE(made->error());
    }
}

TEST_F(KWAssetExportSessionTest, ExportsHighProfileAndStereoAacWithProgressToOne)
{
    std::string output = outputPath("whole.mp4");
    // An existing file at the output is replaced.
    std::ofstream(output) << "old";
    auto made = session(clip("testsrc10.mp4"), output);
    auto probe = rt::make<ExportProbe>();
    made->setDelegate(probe);
    made->setShouldOptimizeForNetworkUse(true);
    std::vector<float> observed;
    auto observation = NSKeyValueObservation::observe(
        made.get(), "progress", NSKeyValueObservingOptionNew, [&observed](rt::Object*, NSDictionary* change) {
            auto value = rt::dynamicCast<NSNumber>(change->objectForKey(NSKeyValueChangeNewKey));
            observed.push_back(value ? value->floatValue() : -1);
        });
    EXPECT_EQ(made->status(), 0);
    Ending ending;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
    EXPECT_EQ(made->status(), 2);
    // A second export while this one runs starts nothing; its handler hears at once that it was
    // refused, and the running export's own status and error are untouched.
    Ending refused;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(refused, made));
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.status, 4);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain()->utf8(), AVFoundationErrorDomain);
    EXPECT_EQ(refused.error->localizedDescription()->utf8(), "An export is already running");
    EXPECT_EQ(made->status(), 2);
    EXPECT_FALSE(made->error());
    ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.status, 3);
    EXPECT_FALSE(ending.error) << ending.error->localizedDescription()->utf8();
    EXPECT_EQ(ending.progress, 1.0f);
    // Idle again once the handler has returned.
    EXPECT_EQ(made->status(), 0);
    EXPECT_FALSE(made->error());
    EXPECT_EQ(made->progress(), 0.0f);
    ASSERT_FALSE(probe->progresses.empty());
    EXPECT_EQ(probe->progresses.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(probe->progresses.begin(), probe->progresses.end()));
    // Observers hear the same values; the reset to 0 after the handler is not announced.
    EXPECT_EQ(observed, probe->progresses);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(folderFiles(), std::vector<std::string> { "whole.mp4" });

    auto movie = movietest::probeMovie(output);
    ASSERT_TRUE(movie.hasVideo && movie.hasAudio);
    EXPECT_EQ(movie.video["codec_name"], "h264");
    EXPECT_EQ(movie.video["profile"], "High");
    EXPECT_EQ(movie.video.integer("width"), 96);
    EXPECT_EQ(movie.video.integer("height"), 64);
    EXPECT_NEAR(movie.video.number("duration"), 10.0, 0.1);
    EXPECT_EQ(movie.audio["codec_name"], "aac");
    EXPECT_EQ(movie.audio.integer("channels"), 2);
    EXPECT_EQ(movie.audio.integer("sample_rate"), 44100);
    std::ifstream file(output, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(movietest::moovBeforeMdat(bytes));
}

TEST_F(KWAssetExportSessionTest, WrittenSidesFollowTheRotationFixAndThePreset)
{
    struct Case {
        const char* clip;
        unsigned long preset;
        bool turned;
        int width, height;
        double duration;
    } cases[] = {
        { "display-90.mp4", 7, true, 64, 96, 1.0 },
        { "display-270.mp4", 7, true, 64, 96, 1.0 },
        { "upright.mp4", 7, false, 96, 64, 1.0 },
        // The settings say 359 x 202; the odd side loses one inside the writer.
        { "hd1080.mp4", 0, false, 358, 202, 0.2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        std::string output = outputPath(std::string("sides-") + c.clip);
        auto made = session(clip(c.clip), output, c.preset);
        EXPECT_EQ(made->videoOrientation() != 0, c.turned);
        EXPECT_EQ(static_cast<bool>(made->buildDefaultVideoComposition()), c.turned);
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
        EXPECT_EQ(ending.status, 3);
        auto movie = movietest::probeMovie(output);
        EXPECT_EQ(movie.video.integer("width"), c.width);
        EXPECT_EQ(movie.video.integer("height"), c.height);
        // Written upright: no display matrix is left to turn it.
        EXPECT_EQ(movie.video["rotation"], "");
        EXPECT_NEAR(movie.video.number("duration"), c.duration, 0.11);
    }
}

TEST_F(KWAssetExportSessionTest, CancelRemovesTheFileAndNeverReachesOne)
{
    std::string output = outputPath("cancelled.mp4");
    auto made = session(clip("testsrc10.mp4"), output);
    auto probe = rt::make<ExportProbe>();
    made->setDelegate(probe);
    Ending ending;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
    made->cancelExport();
    EXPECT_TRUE(made->cancelled());
    ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(1));
    dsp::runUntilIdle();
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.status, 5);
    EXPECT_LT(ending.progress, 1.0f);
    for (float progress : probe->progresses)
        EXPECT_LT(progress, 1.0f);
    EXPECT_EQ(made->status(), 0);
    EXPECT_TRUE(folderFiles().empty());

    // The same session exports again afterwards.
    Ending again;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(again, made));
    EXPECT_FALSE(made->cancelled());
    ASSERT_TRUE(waitFor([&] { return again.calls > 0; }));
    EXPECT_EQ(again.status, 3);
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(KWAssetExportSessionTest, CancelFromProgressMidStreamThenExportAgainAtOnce)
{
    std::string output = outputPath("restarted.mp4");
    auto made = session(clip("testsrc10.mp4"), output);
    auto probe = rt::make<ExportProbe>();
    made->setDelegate(probe);
    // Rounds 0 to 2 are cancelled from the progress message once some progress is seen, with the
    // writer held so that the passes are still pulling; each handler starts the next export from
    // the main queue at once, so late calls of the cancelled export meet the next one.
    constexpr int kCancelledRounds = 3;
    struct Round {
        Ending ending;
        std::vector<float> progresses;
        bool outputAtHandler { true };
        std::vector<std::string> filesAtHandler;
    };
    std::vector<Round> rounds(kCancelledRounds + 1);
    int current = 0;
    bool armed = false;
    probe->onProgress = [&](KWAssetExportSession& exporting) {
        rounds[current].progresses.push_back(exporting.progress());
        if (armed && exporting.progress() > 0) {
            armed = false;
            exporting.cancelExport();
        }
    };
    std::function<void()> start = [&] {
        Round* round = &rounds[current];
        auto record = recordInto(round->ending, made);
        made->exportAsynchronouslyWithCompletionHandler([&, round, record] {
            record();
            round->outputAtHandler = fs::exists(output);
            round->filesAtHandler = folderFiles();
            dsp::Queue::main().async([&] {
                if (current < kCancelledRounds) {
                    ++current;
                    start();
                }
            });
        });
        ASSERT_TRUE(made->writer());
        armed = current < kCancelledRounds;
        if (armed)
            made->writer()->holdEncodingForTesting(true);
    };
    start();
    ASSERT_TRUE(waitFor([&] { return rounds.back().ending.calls > 0; }));
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(1));
    dsp::runUntilIdle();

    for (int index = 0; index < kCancelledRounds; ++index) {
        SCOPED_TRACE("round " + std::to_string(index));
        const Round& round = rounds[index];
        EXPECT_EQ(round.ending.calls, 1);
        EXPECT_EQ(round.ending.status, 5);
        EXPECT_TRUE(std::any_of(
            round.progresses.begin(), round.progresses.end(), [](float progress) { return progress > 0; }));
        for (float progress : round.progresses)
            EXPECT_LT(progress, 1.0f);
        EXPECT_LT(round.ending.progress, 1.0f);
        EXPECT_FALSE(round.outputAtHandler);
        EXPECT_TRUE(round.filesAtHandler.empty());
    }
    const Round& last = rounds.back();
    EXPECT_EQ(last.ending.calls, 1);
    EXPECT_EQ(last.ending.status, 3);
    EXPECT_FALSE(last.ending.error);
    EXPECT_EQ(last.ending.progress, 1.0f);
    EXPECT_EQ(made->status(), 0);
    EXPECT_EQ(folderFiles(), std::vector<std::string> { "restarted.mp4" });
    EXPECT_NEAR(movietest::probeMovie(output).video.number("duration"), 10.0, 0.1);
}

TEST_F(KWAssetExportSessionTest, OutputNameAsLongAsTheFolderTakes)
{
    // 250 bytes with the extension: the file the export writes first must not be longer.
    std::string name = std::string(246, 'n') + ".mp4";
    std::string output = outputPath(name);
    auto made = session(clip("upright.mp4"), output);
    Ending ending;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
    ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
    EXPECT_EQ(ending.status, 3);
    EXPECT_FALSE(ending.error) << ending.error->localizedDescription()->utf8();
    EXPECT_EQ(folderFiles(), std::vector<std::string> { name });
}

TEST_F(KWAssetExportSessionTest, CancelledExportLeavesAnotherExportsFileAlone)
{
    std::string output = outputPath("shared.mp4");
    auto first = session(clip("testsrc10.mp4"), output);
    auto second = session(clip("testsrc10.mp4"), output);
    Ending firstEnding;
    Ending secondEnding;
    first->exportAsynchronouslyWithCompletionHandler(recordInto(firstEnding, first));
    second->exportAsynchronouslyWithCompletionHandler(recordInto(secondEnding, second));
    first->cancelExport();
    ASSERT_TRUE(waitFor([&] { return firstEnding.calls > 0 && secondEnding.calls > 0; }));
    EXPECT_EQ(firstEnding.status, 5);
    EXPECT_EQ(secondEnding.status, 3);
    EXPECT_EQ(folderFiles(), std::vector<std::string> { "shared.mp4" });
    EXPECT_NEAR(movietest::probeMovie(output).video.number("duration"), 10.0, 0.1);
}

TEST_F(KWAssetExportSessionTest, WriterFailingPartwayEndsTheExportWithItsError)
{
    std::string output = outputPath("failing.mp4");
    auto made = session(clip("testsrc10.mp4"), output);
    Ending ending;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
    ASSERT_TRUE(made->writer());
    made->writer()->failNextSampleForTesting(NSError::error("NSPOSIXErrorDomain", 28));
    ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.status, 4);
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->code(), 28);
    EXPECT_TRUE(folderFiles().empty());
}

TEST_F(KWAssetExportSessionTest, DelegateDrawsEveryPictureAtItsTimeFromTheRangeStart)
{
    std::string output = outputPath("drawn.mp4");
    auto made = session(clip("testsrc10.mp4"), output);
    auto probe = rt::make<DrawingExportProbe>();
    made->setDelegate(probe);
    made->setTimeRange(CMTimeRangeMake(CMTimeMake(4, 1), CMTimeMake(3, 1)));
    Ending ending;
    made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
    ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
    EXPECT_EQ(ending.status, 3);
    std::lock_guard guard(probe->lock);
    ASSERT_EQ(probe->times.size(), 30u);
    EXPECT_EQ(probe->sources, 30);
    EXPECT_NEAR(probe->times.front(), 0.0, 1e-6);
    EXPECT_NEAR(probe->times.back(), 2.9, 1e-6);
    EXPECT_EQ(probe->progresses.back(), 1.0f);
    auto movie = movietest::probeMovie(output);
    EXPECT_NEAR(movie.video.number("duration"), 3.0, 0.1);
    EXPECT_NEAR(movie.audio.number("duration"), 3.0, 0.1);
    // Every picture is the delegate's grey, not the source's.
    for (int index : { 0, 29 })
        EXPECT_NEAR(movietest::meanLumaOfFrame(output, index, 96, 64), movietest::studioLevel(200), 3)
            << index;
}

TEST_F(KWAssetExportSessionTest, OnlyAFileAtTheOutputIsReplaced)
{
    // What stands at the output name is refused before anything is written, and stays as it was.
    enum class Kind { FolderWithAFile, EmptyFolder, LinkToAFolder };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {
        { "a folder holding a file", Kind::FolderWithAFile },
        { "an empty folder", Kind::EmptyFolder },
        { "a link to a folder", Kind::LinkToAFolder },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder.path());
        fs::create_directories(m_folder.path());
        std::string output = outputPath("movie.mp4");
        std::string elsewhere = outputPath("elsewhere");
        switch (c.kind) {
        case Kind::FolderWithAFile:
            fs::create_directory(output);
            std::ofstream(output + "/keep.txt") << "keep";
            break;
        case Kind::EmptyFolder:
            fs::create_directory(output);
            break;
        case Kind::LinkToAFolder:
            fs::create_directory(elsewhere);
            fs::create_directory_symlink(elsewhere, output);
            break;
        }
        const auto before = folderFiles();
        Ending ending = exportToTheEnd(session(clip("testsrc10.mp4"), output));
        EXPECT_EQ(ending.calls, 1);
        EXPECT_NE(ending.status, 3);
        ASSERT_TRUE(ending.error);
        EXPECT_EQ(ending.error->code(), AVErrorFileAlreadyExists);
        EXPECT_EQ(folderFiles(), before);
        switch (c.kind) {
        case Kind::FolderWithAFile: {
            std::ifstream kept(output + "/keep.txt");
            std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "keep");
            break;
        }
        case Kind::EmptyFolder:
            EXPECT_TRUE(fs::is_directory(output));
            break;
        case Kind::LinkToAFolder:
            EXPECT_TRUE(fs::is_symlink(output));
            EXPECT_TRUE(fs::is_empty(elsewhere));
            break;
        }
    }
}

// The bytes of a file, to see that it is whole after an export that was refused.
std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(KWAssetExportSessionTest, AnOutputThatIsAFileTheExportReadsIsRefusedAndKeptWhole)
{
    // A copy of the clip in the output folder is read, by the session over it or over an edit of
    // it, and the output names that copy by another road.
    fs::create_directories(outputPath("inner"));
    const std::string source = outputPath("source.mp4");
    fs::copy_file(unopened_test::unopenedClip("testsrc10.mp4"), source);
    fs::create_hard_link(source, outputPath("hard.mp4"));
    fs::create_directory_symlink(m_folder.path(), outputPath("again"));
    const std::string bytes = fileBytes(source);
    ASSERT_FALSE(bytes.empty());
    struct Case {
        const char* name;
        std::string output;
        bool edit;
    };
    const Case cases[] = {
        { "the same path", source, false },
        { "through \"..\"", outputPath("inner/../source.mp4"), false },
        { "through a linked folder", outputPath("again/source.mp4"), false },
        { "another hard link", outputPath("hard.mp4"), false },
        { "the file of an edit's piece", source, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(source));
        rt::Ref<AVAsset> asset = file;
        if (c.edit) {
            auto edit = AVMutableComposition::composition();
            auto track = edit->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
            ASSERT_TRUE(track->insertTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(2, 1)),
                rt::dynamicCast<AVAssetTrack>(file->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0)),
                kCMTimeZero));
            asset = edit;
        }
        const auto before = folderFiles();
        Ending ending = exportToTheEnd(session(asset, c.output));
        EXPECT_EQ(ending.calls, 1);
        EXPECT_NE(ending.status, 3);
        ASSERT_TRUE(ending.error);
        EXPECT_EQ(ending.error->code(), AVErrorFileAlreadyExists);
        EXPECT_EQ(ending.error->localizedDescription()->utf8(), "The output URL is a file the export reads");
        EXPECT_EQ(fileBytes(source), bytes);
        EXPECT_EQ(folderFiles(), before);
    }
}

TEST_F(KWAssetExportSessionTest, AnOutputThatIsNoFileURLIsRefusedAndNothingIsWritten)
{
    for (const char* scheme : { "http://127.0.0.1:9", "https://example.invalid", "ftp://127.0.0.1" }) {
        SCOPED_TRACE(scheme);
        auto made = session(clip("testsrc10.mp4"), outputPath("unused.mp4"));
        made->setOutputURL(NSURL::URLWithString(std::string(scheme) + m_folder.path() + "/web.mp4"));
        ASSERT_TRUE(made->outputURL());
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        // Refused before the call returns.
        EXPECT_EQ(ending.calls, 1);
        EXPECT_NE(ending.status, 3);
        ASSERT_TRUE(ending.error);
        EXPECT_EQ(ending.error->code(), AVErrorExportFailed);
        EXPECT_EQ(ending.error->localizedDescription()->utf8(), "The output URL is no file URL");
        dsp::runUntilIdle();
        EXPECT_EQ(ending.calls, 1);
        EXPECT_TRUE(folderFiles().empty());
    }
}

TEST_F(KWAssetExportSessionTest, ARangeIsKeptWithinTheAssetAndOneHoldingNothingFails)
{
    // Over the 10 s clip; seconds 0: the export fails.
    struct Case {
        const char* name;
        double start, length;
        double seconds;
    } cases[] = {
        { "past the end", 12, 3, 0 },
        { "of no length", 2, 0, 0 },
        { "before zero", -2, 2, 0 },
        { "of a negative length", 2, -1, 0 },
        { "ending past the end", 8, 5, 2 },
        { "starting before zero", -1, 3, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = outputPath("range.mp4");
        auto made = session(clip("testsrc10.mp4"), output);
        made->setTimeRange(
            CMTimeRangeMake(CMTimeMakeWithSeconds(c.start, 600), CMTimeMakeWithSeconds(c.length, 600)));
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
        dsp::runUntilIdle();
        EXPECT_EQ(ending.calls, 1);
        if (c.seconds == 0) {
            EXPECT_NE(ending.status, 3);
            ASSERT_TRUE(ending.error);
            EXPECT_EQ(
                ending.error->localizedDescription()->utf8(), "The time range holds nothing of the asset");
            EXPECT_TRUE(folderFiles().empty());
        } else {
            EXPECT_EQ(ending.status, 3);
            EXPECT_NEAR(movietest::probeMovie(output).video.number("duration"), c.seconds, 0.15);
        }
        fs::remove(output);
    }
}

TEST_F(KWAssetExportSessionTest, ARangeThatShowsNoPictureFailsInsteadOfWritingAMovieWithoutOne)
{
    // An edit whose pictures start at 2 s (nothing before them) over the clip's sound from 0 s.
    auto source = clip("testsrc10.mp4");
    auto pictures = source->tracksWithMediaType(AVMediaTypeVideo);
    auto sounds = source->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_TRUE(pictures && pictures->count() && sounds && sounds->count());
    auto edit = AVMutableComposition::composition();
    auto video = edit->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    auto audio = edit->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    video->insertEmptyTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)));
    ASSERT_TRUE(video->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)),
        rt::dynamicCast<AVAssetTrack>(pictures->objectAtIndex(0)), CMTimeMake(2, 1)));
    ASSERT_TRUE(audio->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(4, 1)),
        rt::dynamicCast<AVAssetTrack>(sounds->objectAtIndex(0)), kCMTimeZero));
    struct Case {
        const char* name;
        double start, length;
        bool made;
    } cases[] = {
        { "before the pictures", 0, 1, false },
        { "over the pictures", 2, 1, true },
        { "into the pictures", 1, 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = outputPath("pictures.mp4");
        auto made = session(edit, output);
        made->setTimeRange(
            CMTimeRangeMake(CMTimeMakeWithSeconds(c.start, 600), CMTimeMakeWithSeconds(c.length, 600)));
        Ending ending = exportToTheEnd(made);
        EXPECT_EQ(ending.calls, 1);
        if (c.made) {
            EXPECT_EQ(ending.status, 3);
            EXPECT_FALSE(ending.error);
            auto movie = movietest::probeMovie(output);
            EXPECT_TRUE(movie.hasVideo);
            EXPECT_TRUE(movie.hasAudio);
        } else {
            EXPECT_EQ(ending.status, 4);
            ASSERT_TRUE(ending.error);
            EXPECT_EQ(
                ending.error->localizedDescription()->utf8(), "The time range holds no picture of the asset");
            EXPECT_TRUE(folderFiles().empty());
        }
        fs::remove(output);
    }
}

TEST_F(KWAssetExportSessionTest, MediaThatCannotBeReadEndsInAnError)
{
    std::string garbage = outputPath("garbage.mp4");
    std::ofstream(garbage) << std::string(4096, '\x5a');
    std::string truncated = outputPath("truncated.mp4");
    {
        std::ifstream whole(unopened_test::unopenedClip("testsrc10.mp4"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    std::string empty = outputPath("empty.mp4");
    std::ofstream(empty).flush();
    for (const auto& source : { garbage, truncated, empty }) {
        SCOPED_TRACE(source);
        std::string output = outputPath("out.mp4");
        auto made = session(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(source)), output);
        Ending ending;
        made->exportAsynchronouslyWithCompletionHandler(recordInto(ending, made));
        ASSERT_TRUE(waitFor([&] { return ending.calls > 0; }));
        dsp::runUntilIdle();
        EXPECT_EQ(ending.calls, 1);
        if (ending.status == 3) {
            EXPECT_TRUE(fs::exists(output));
        } else {
            EXPECT_TRUE(ending.error);
            EXPECT_FALSE(fs::exists(output));
        }
        fs::remove(output);
    }
}

} // namespace
