// The filtered export: its composition arithmetic as tables, then real exports of clips the ffmpeg
// command line makes, read back with ffprobe and ffmpeg: lengths at a rate, rotated sources, the
// source's sound dropped, the music's fade, the completion's outcomes, and one stored frame.
#include "editor/unopened/filters/KWFilterVideoExportSession.h"

#include "editor/KWFilter.h"
#include "editor/KWFilterEffects.h"
#include "editor/unopened/filters/KWAssetExportSession.h"
#include "editor/unopened/video/UnopenedClips_test.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(KWFilterVideoExportArithmetic, ScaledDurationIsTheValueOverTheRateInSinglePrecision)
{
    struct Case {
        CMTime duration;
        float rate;
        std::optional<CMTime> expected;
    };
    const Case cases[] = {
        { CMTimeMake(6000, 600), 2, CMTimeMake(3000, 600) },
        { CMTimeMake(6000, 600), 0.5f, CMTimeMake(12000, 600) },
        // Truncated, not rounded.
        { CMTimeMake(10, 1), 3, CMTimeMake(3, 1) },
        { CMTimeMake(1999, 1000), 2, CMTimeMake(999, 1000) },
        // The division is in single precision: 16777217 is no float.
        { CMTimeMake(16777217, 1), 1, CMTimeMake(16777216, 1) },
        // Less than one unit is nothing to export.
        { CMTimeMake(1, 600), 2, std::nullopt },
        { kCMTimeZero, 1, std::nullopt },
        { CMTimeMake(-600, 600), 1, std::nullopt },
        { kCMTimeInvalid, 1, std::nullopt },
        { kCMTimePositiveInfinity, 1, std::nullopt },
        { CMTimeMake(600, 600), 0, std::nullopt },
        { CMTimeMake(600, 600), -1, std::nullopt },
        { CMTimeMake(600, 600), NAN, std::nullopt },
        { CMTimeMake(600, 600), INFINITY, std::nullopt },
        // Past 64 bits.
        { CMTimeMake(INT64_MAX / 2, 600), 0.25f, std::nullopt },
        { CMTimeMake(INT64_MAX, 600), 1e-30f, std::nullopt },
    };
    for (const auto& c : cases) {
        auto scaled = KWFilterVideoExportSession::scaledDuration(c.duration, c.rate);
        SCOPED_TRACE(std::to_string(c.duration.value) + "/" + std::to_string(c.duration.timescale) + " at "
            + std::to_string(c.rate));
        ASSERT_EQ(scaled.has_value(), c.expected.has_value());
        if (scaled) {
            EXPECT_EQ(scaled->value, c.expected->value);
            EXPECT_EQ(scaled->timescale, c.expected->timescale);
        }
    }
}

TEST(KWFilterVideoExportArithmetic, OrientationCodesAndTheirUprightFrames)
{
    // Only the four exact quarter-turn transforms have a code of their own.
    struct OrientationCase {
        CGAffineTransform transform;
        int code;
    };
    const OrientationCase orientations[] = {
        { CGAffineTransformMake(1, 0, 0, 1, 0, 0), 0 },
        { CGAffineTransformMake(-1, 0, 0, -1, 96, 64), 1 },
        { CGAffineTransformMake(0, -1, 1, 0, 0, 96), 2 },
        { CGAffineTransformMake(0, 1, -1, 0, 64, 0), 3 },
        { CGAffineTransformMake(-1, 0, 0, 1, 96, 0), 0 },
        { CGAffineTransformMake(0.5, 0, 0, 0.5, 0, 0), 0 },
    };
    for (const auto& c : orientations) {
        auto composition = AVMutableComposition::composition();
        auto track
            = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
        track->setPreferredTransform(c.transform);
        EXPECT_EQ(KWFilterVideoExportSession::orientationFromAVAssetTrack(track), c.code)
            << c.transform.a << " " << c.transform.b << " " << c.transform.c << " " << c.transform.d;
    }
    EXPECT_EQ(KWFilterVideoExportSession::orientationFromAVAssetTrack(nullptr), 0);

    // Each code's transform turns the natural frame exactly onto the render size.
    const CGSize natural = CGSizeMake(96, 64);
    struct RotationCase {
        int code;
        CGSize renderSize;
    };
    const RotationCase rotations[] = {
        { 0, CGSizeMake(96, 64) },
        { 1, CGSizeMake(96, 64) },
        { 2, CGSizeMake(64, 96) },
        { 3, CGSizeMake(64, 96) },
        { 7, CGSizeMake(96, 64) },
    };
    for (const auto& c : rotations) {
        SCOPED_TRACE(c.code);
        auto rotation = KWFilterVideoExportSession::rotationForOrientation(c.code, natural);
        EXPECT_EQ(rotation.renderSize, c.renderSize);
        CGRect turned = CGRectApplyAffineTransform(CGRect { CGPointZero, natural }, rotation.transform);
        EXPECT_NEAR(turned.origin.x, 0, 1e-9);
        EXPECT_NEAR(turned.origin.y, 0, 1e-9);
        EXPECT_NEAR(turned.size.width, c.renderSize.width, 1e-9);
        EXPECT_NEAR(turned.size.height, c.renderSize.height, 1e-9);
    }
    // The quarter turns are the track transforms they undo: code 3 is the track's own (0, 1, −1, 0).
    auto clockwise = KWFilterVideoExportSession::rotationForOrientation(3, natural).transform;
    EXPECT_NEAR(clockwise.a, 0, 1e-12);
    EXPECT_NEAR(clockwise.b, 1, 1e-12);
    EXPECT_NEAR(clockwise.c, -1, 1e-12);
    EXPECT_NEAR(clockwise.d, 0, 1e-12);
}

TEST(KWFilterVideoExportArithmetic, OverlayDrawingSizeRoundsToWholeAndHalfPoints)
{
    struct Case {
        double side;
        double drawn;
    };
    const Case cases[] = {
        { 100.6, 101 },
        { 100.3, 100.5 },
        { 100.05, 100 },
        { 100, 100 },
        // The thresholds are the single-precision 0.59 and 0.1: a fraction a hair above 0.59f
        // already rounds up, one below 0.1f rounds down.
        { 100.59, 101 },
        { 100.1, 100 },
        { 100.11, 100.5 },
        { 1, 1 },
        { 1.7, 2 },
        { 0.99, 0 },
        { 0, 0 },
        { -5, 0 },
        { NAN, 0 },
        { INFINITY, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        CGSize drawn = KWFilterVideoExportSession::overlayDrawingSize(CGSizeMake(c.side, 10.3));
        EXPECT_EQ(drawn.width, c.drawn);
        EXPECT_EQ(drawn.height, 10.5);
    }
}

TEST(KWFilterVideoExportArithmetic, RateSetterTakesOnlyFinitePositiveRates)
{
    auto session = KWFilterVideoExportSession::initWithAsset(nullptr);
    EXPECT_EQ(session->rate(), 1.0f);
    EXPECT_TRUE(session->isOrignalSound());
    const std::pair<float, float> steps[] = {
        { 2, 2 },
        { 0, 2 },
        { -1, 2 },
        { NAN, 2 },
        { INFINITY, 2 },
        { 0.5f, 0.5f },
    };
    for (auto [given, kept] : steps) {
        session->setRate(given);
        EXPECT_EQ(session->rate(), kept) << given;
    }
}

// Exports of real clips, on the main loop while the export's queues work.
class FilterVideoExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (unopened_test::unopenedClip("upright.mp4").empty())
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    void TearDown() override
    {
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
    }

    static rt::Ref<KWFilterVideoExportSession> sessionOver(const std::string& clip)
    {
        std::string path = unopened_test::unopenedClip(clip);
        EXPECT_FALSE(path.empty()) << clip;
        return KWFilterVideoExportSession::initWithURL(NSURL::fileURLWithPath(path));
    }
    std::string outputPath(const std::string& name) const
    {
        return (std::filesystem::path(m_folder.path()) / name).string();
    }

    struct Outcome {
        bool called { false };
        int calls { 0 };
        rt::Ref<NSError> error;
        std::vector<float> progress;
    };
    // Starts an export to `name` and records what it answers.
    static void start(const rt::Ref<KWFilterVideoExportSession>& session, const std::string& path,
        const std::shared_ptr<Outcome>& outcome)
    {
        session->setOutputURL(NSURL::fileURLWithPath(path));
        session->exportAsynchronouslyWithCompletionHandlerProgress(
            [outcome](rt::Ref<NSError> error) {
                outcome->called = true;
                ++outcome->calls;
                outcome->error = error;
            },
            [outcome](float progress) { outcome->progress.push_back(progress); });
    }
    static bool waitFor(const std::shared_ptr<Outcome>& outcome)
    {
        return dsp::runUntil(dsp::Clock::now() + 600s, [&] { return outcome->called; });
    }
    // Exports to `name` and waits; the file's path, empty when the export failed.
    std::string exported(const rt::Ref<KWFilterVideoExportSession>& session, const std::string& name)
    {
        auto outcome = std::make_shared<Outcome>();
        std::string path = outputPath(name);
        start(session, path, outcome);
        EXPECT_TRUE(waitFor(outcome));
        EXPECT_FALSE(outcome->error) << (outcome->error ? outcome->error->localizedDescription()->utf8()
                                                        : "");
        EXPECT_TRUE(std::filesystem::exists(path));
        // The running export's progress reaches the receiver, never falls back, and ends at 1.
        EXPECT_FALSE(outcome->progress.empty());
        EXPECT_TRUE(std::is_sorted(outcome->progress.begin(), outcome->progress.end()));
        if (!outcome->progress.empty()) {
            EXPECT_EQ(outcome->progress.back(), 1.0f);
        }
        return outcome->error ? std::string() : path;
    }

    TemporaryFolder m_folder;
};

TEST_F(FilterVideoExportTest, CompositionLaysMusicInLoopsAndScalesEveryTrack)
{
    // A 10 s range at rate 2: the music of 3 s lies at 0, 3, 6 and (its first second) at 9, then
    // the whole track plays in 5 s like the video; 12 s is cut to the range, 5 s lies twice.
    struct Case {
        std::string music;
        std::vector<std::pair<double, double>> pieces; // source length, start in the range
    };
    const Case cases[] = {
        { "music3.m4a", { { 3, 0 }, { 3, 3 }, { 3, 6 }, { 1, 9 } } },
        { "music12.m4a", { { 10, 0 } } },
        { "music5.m4a", { { 5, 0 }, { 5, 5 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.music);
        auto session = sessionOver("testsrc10.mp4");
        session->setRate(2);
        session->setAudioUrls(
            NSArray::array({ rt::Id(NSURL::fileURLWithPath(unopened_test::unopenedClip(c.music))) }));
        exported(session, "music.mp4");
        auto composition = session->composition();
        ASSERT_TRUE(composition);
        auto audio = composition->tracksWithMediaType(AVMediaTypeAudio);
        ASSERT_EQ(audio->count(), 2u);
        auto video = rt::dynamicCast<AVCompositionTrack>(
            composition->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
        auto music = rt::dynamicCast<AVCompositionTrack>(audio->objectAtIndex(1));
        EXPECT_NEAR(CMTimeGetSeconds(CMTimeRangeGetEnd(video->timeRange())), 5, 1e-6);
        EXPECT_NEAR(CMTimeGetSeconds(CMTimeRangeGetEnd(music->timeRange())), 5, 1e-6);
        auto segments = music->sourceSegmentList();
        ASSERT_EQ(segments.size(), c.pieces.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_NEAR(CMTimeGetSeconds(segments[i].source.duration), c.pieces[i].first, 1e-3) << i;
            EXPECT_NEAR(CMTimeGetSeconds(segments[i].target.start), c.pieces[i].second / 2, 1e-3) << i;
        }
        // The music fades from full to 0.3 over the whole result; the source's sound keeps its level.
        auto mix = session->audioMix();
        ASSERT_TRUE(mix);
        auto fade = mix->parametersForTrackID(music->trackID());
        ASSERT_TRUE(fade);
        EXPECT_FLOAT_EQ(fade->volumeAtSeconds(0), 1.0f);
        EXPECT_FLOAT_EQ(fade->volumeAtSeconds(2.5), 0.65f);
        EXPECT_FLOAT_EQ(fade->volumeAtSeconds(5), 0.3f);
        EXPECT_EQ(fade->audioTimePitchAlgorithm()->utf8(), AVAudioTimePitchAlgorithmTimeDomain);
        auto own = rt::dynamicCast<AVCompositionTrack>(audio->objectAtIndex(0));
        EXPECT_FALSE(mix->parametersForTrackID(own->trackID()));
    }
}

TEST_F(FilterVideoExportTest, ExportedMoviesHaveTheirLengthSidesAndSound)
{
    struct Case {
        std::string clip;
        float rate;
        bool sound;
        std::vector<std::string> music;
        double duration;
        int width;
        int height;
        bool hasAudio;
        bool hasVideoComposition;
    };
    const Case cases[] = {
        // Upright, no filter, no overlay: the frames go straight through.
        { "testsrc10.mp4", 1, true, {}, 10, 96, 64, true, false },
        { "testsrc10.mp4", 2, true, {}, 5, 96, 64, true, false },
        { "testsrc10.mp4", 0.5f, true, {}, 20, 96, 64, true, false },
        // A turned source is written upright, through a pass-through filter.
        { "display-90.mp4", 1, true, {}, 1, 64, 96, false, true },
        { "display-270.mp4", 1, true, {}, 1, 64, 96, false, true },
        // Without its own sound and without music there is no sound at all.
        { "testsrc10.mp4", 1, false, {}, 10, 96, 64, false, false },
        { "testsrc10.mp4", 1, false, { "music3.m4a" }, 10, 96, 64, true, false },
        // A music file of no length is left out, not repeated for ever.
        { "testsrc10.mp4", 1, false, { "music-empty.wav" }, 10, 96, 64, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip + " at " + std::to_string(c.rate) + (c.sound ? " with" : " without") + " sound");
        auto session = sessionOver(c.clip);
        session->setRate(c.rate);
        session->setIsOrignalSound(c.sound);
        auto urls = NSMutableArray::array();
        for (const auto& name : c.music)
            urls->addObject(rt::Id(NSURL::fileURLWithPath(unopened_test::unopenedClip(name))));
        session->setAudioUrls(urls);
        std::string path = exported(session, "movie.mp4");
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(session->videoComposition() != nullptr, c.hasVideoComposition);
        auto movie = movietest::probeMovie(path);
        ASSERT_TRUE(movie.hasVideo);
        EXPECT_EQ(movie.video["codec_name"], "h264");
        EXPECT_EQ(movie.video["profile"], "High");
        EXPECT_EQ(movie.video.integer("width"), c.width);
        EXPECT_EQ(movie.video.integer("height"), c.height);
        EXPECT_NEAR(movie.format.number("duration"), c.duration, 0.11);
        EXPECT_EQ(movie.hasAudio, c.hasAudio);
        if (movie.hasAudio) {
            EXPECT_EQ(movie.audio["codec_name"], "aac");
            EXPECT_EQ(movie.audio.integer("channels"), 2);
            EXPECT_EQ(movie.audio.integer("sample_rate"), 44100);
        }
    }
}

// The mean level of the movie's sound over [from, to) seconds, decoded by the ffmpeg program.
double soundLevel(const std::string& path, double from, double to)
{
    std::string raw = movietest::run(
        "ffmpeg -v error -i " + movietest::shellQuoted(path) + " -vn -ac 1 -ar 44100 -f s16le - 2>/dev/null");
    size_t first = static_cast<size_t>(from * 44100);
    size_t last = std::min(raw.size() / 2, static_cast<size_t>(to * 44100));
    double sum = 0;
    size_t count = 0;
    for (size_t i = first; i < last; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, raw.data() + 2 * i, 2);
        sum += static_cast<double>(sample) * sample;
        ++count;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

TEST_F(FilterVideoExportTest, MusicFadesToAThirdOfItsStartAtTheEnd)
{
    auto session = sessionOver("testsrc10.mp4");
    session->setIsOrignalSound(false);
    session->setAudioUrls(
        NSArray::array({ rt::Id(NSURL::fileURLWithPath(unopened_test::unopenedClip("music3.m4a"))) }));
    std::string path = exported(session, "fade.mp4");
    ASSERT_FALSE(path.empty());
    // The ramp over 10 s averages 0.979 over [0.2, 0.4) and 0.321 over [9.6, 9.8).
    double start = soundLevel(path, 0.2, 0.4);
    double end = soundLevel(path, 9.6, 9.8);
    ASSERT_GT(start, 1000);
    EXPECT_NEAR(end / start, 0.321 / 0.979, 0.04);
}

TEST_F(FilterVideoExportTest, CompletionAlwaysSaysWhyThereIsNoFile)
{
    // No asset: at once, before the call returns.
    {
        auto session = KWFilterVideoExportSession::initWithAsset(nullptr);
        auto outcome = std::make_shared<Outcome>();
        start(session, outputPath("none.mp4"), outcome);
        ASSERT_TRUE(outcome->called);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain()->utf8(), kKWFilterVideoExportSessionErrorDomain);
        EXPECT_EQ(outcome->error->code(), kKWFilterVideoExportSessionInitFailCode);
        EXPECT_EQ(outcome->error->localizedDescription()->utf8(), "exportSession init fail");
    }
    // No output URL: the export session's own refusal reaches the completion.
    {
        auto session = sessionOver("upright.mp4");
        auto outcome = std::make_shared<Outcome>();
        session->exportAsynchronouslyWithCompletionHandler([outcome](rt::Ref<NSError> error) {
            outcome->called = true;
            outcome->error = error;
        });
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), -11820);
    }
    // A second export cancels the first, whose completion says so, and the second's file stays.
    {
        devlog::Capture log;
        auto session = sessionOver("testsrc10.mp4");
        auto first = std::make_shared<Outcome>();
        auto second = std::make_shared<Outcome>();
        start(session, outputPath("same.mp4"), first);
        start(session, outputPath("same.mp4"), second);
        ASSERT_TRUE(waitFor(first));
        ASSERT_TRUE(waitFor(second));
        EXPECT_EQ(first->calls, 1);
        ASSERT_TRUE(first->error);
        EXPECT_EQ(first->error->code(), kKWFilterVideoExportSessionCanceledCode);
        EXPECT_TRUE(log.contains("Export canceled"));
        for (float step : first->progress)
            EXPECT_LT(step, 1.0f);
        EXPECT_FALSE(second->error);
        EXPECT_TRUE(log.contains("Export completed"));
        dsp::runUntilIdle();
        EXPECT_NEAR(movietest::probeMovie(outputPath("same.mp4")).format.number("duration"), 10, 0.11);
        EXPECT_EQ(second->calls, 1);
    }
    // A cancelled export leaves no file and gets an error.
    {
        auto session = sessionOver("testsrc10.mp4");
        auto outcome = std::make_shared<Outcome>();
        start(session, outputPath("cancelled.mp4"), outcome);
        session->cancelExport();
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome->error);
        EXPECT_FALSE(std::filesystem::exists(outputPath("cancelled.mp4")));
        dsp::runUntilIdle();
        EXPECT_EQ(outcome->calls, 1);
    }
    // A cancel from the progress receiver, once frames are flowing through the effect and the
    // overlay: no step reaches 1, the completion runs once with the cancel, and nothing is left in
    // the folder, neither the movie nor the session's own working file.
    {
        devlog::Capture log;
        std::filesystem::path folder = outputPath("midstream");
        std::filesystem::create_directory(folder);
        auto session = sessionOver("testsrc10.mp4");
        session->setFilter(KWFilterForType(5));
        session->setOverlayView(rt::make<UIView>(CGRectMake(0, 0, 48, 32)));
        auto outcome = std::make_shared<Outcome>();
        KWFilterVideoExportSession* running = session.get();
        session->setOutputURL(NSURL::fileURLWithPath((folder / "midstream.mp4").string()));
        session->exportAsynchronouslyWithCompletionHandlerProgress(
            [outcome](rt::Ref<NSError> error) {
                outcome->called = true;
                ++outcome->calls;
                outcome->error = error;
            },
            [outcome, running](float progress) {
                outcome->progress.push_back(progress);
                if (outcome->progress.size() == 1)
                    running->cancelExport();
            });
        ASSERT_TRUE(waitFor(outcome));
        dsp::runUntilIdle();
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_FALSE(outcome->progress.empty());
        for (float step : outcome->progress)
            EXPECT_LT(step, 1.0f);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain()->utf8(), kKWFilterVideoExportSessionErrorDomain);
        EXPECT_EQ(outcome->error->code(), kKWFilterVideoExportSessionCanceledCode);
        EXPECT_TRUE(log.contains("Export canceled"));
        EXPECT_FALSE(log.contains("Export completed"));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(FilterVideoExportTest, AnOldOutputThatCannotBeReplacedStaysAndIsAnError)
{
    // Places whose file stays: a file in a folder without write permission (which does not stop
    // the superuser) and a file of the kernel's that nobody can replace.
    std::vector<std::string> unremovable;
    if (::geteuid() != 0) {
        std::filesystem::path locked = outputPath("locked");
        std::filesystem::create_directory(locked);
        {
            std::ofstream(locked / "old.mp4") << "old";
        }
        std::filesystem::permissions(
            locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        unremovable.push_back((locked / "old.mp4").string());
    }
    if (std::filesystem::exists("/proc/version"))
        unremovable.push_back("/proc/version");
    for (const auto& path : unremovable) {
        SCOPED_TRACE(path);
        auto session = sessionOver("upright.mp4");
        auto outcome = std::make_shared<Outcome>();
        start(session, path, outcome);
        ASSERT_TRUE(waitFor(outcome));
        // The old file is still there, so the export cannot put its own in its place.
        EXPECT_TRUE(outcome->error);
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // Writable again, so that the temporary folder can go.
    std::error_code ignored;
    std::filesystem::permissions(outputPath("locked"), std::filesystem::perms::owner_all,
        std::filesystem::perm_options::replace, ignored);
}

TEST_F(FilterVideoExportTest, TheSourceAsTheOutputIsAnErrorAndStaysWhole)
{
    // The source, or a sound laid under it, named as the output directly or by another road.
    const std::string source = outputPath("source.mp4");
    const std::string music = outputPath("music.m4a");
    std::filesystem::copy_file(unopened_test::unopenedClip("upright.mp4"), source);
    std::filesystem::copy_file(unopened_test::unopenedClip("music3.m4a"), music);
    std::filesystem::create_directory(outputPath("inner"));
    auto bytesOf = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::string sourceBytes = bytesOf(source);
    const std::string musicBytes = bytesOf(music);
    struct Case {
        const char* name;
        std::string output;
    };
    const Case cases[] = {
        { "the source", source },
        { "the source through \"..\"", outputPath("inner/../source.mp4") },
        { "the music under it", music },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = KWFilterVideoExportSession::initWithURL(NSURL::fileURLWithPath(source));
        session->setAudioUrls(NSArray::array({ rt::Id(NSURL::fileURLWithPath(music)) }));
        auto outcome = std::make_shared<Outcome>();
        start(session, c.output, outcome);
        ASSERT_TRUE(waitFor(outcome));
        dsp::runUntilIdle();
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code(), AVErrorFileAlreadyExists);
        EXPECT_EQ(bytesOf(source), sourceBytes);
        EXPECT_EQ(bytesOf(music), musicBytes);
        // Nothing of the export's own is left beside them either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()),
                      std::filesystem::directory_iterator()),
            3);
    }
}

TEST_F(FilterVideoExportTest, ARangePartlyOutsideTheClipIsCutToIt)
{
    // Over the 1 s clip, as the export session cuts its own range; one that keeps nothing of the
    // clip is refused before starting.
    struct Case {
        double start, length;
        double seconds; // 0: refused
    };
    const Case cases[] = { { 0.5, 98, 0.5 }, { 0, 100, 1 }, { -0.5, 1, 0.5 }, { 2, 3, 0 }, { -3, 2, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.length));
        auto session = sessionOver("upright.mp4");
        session->setTimeRange(
            CMTimeRangeMake(CMTimeMakeWithSeconds(c.start, 600), CMTimeMakeWithSeconds(c.length, 600)));
        if (c.seconds == 0) {
            auto outcome = std::make_shared<Outcome>();
            start(session, outputPath("range.mp4"), outcome);
            // Refused before the call returns.
            EXPECT_TRUE(outcome->called);
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->code(), kKWFilterVideoExportSessionInitFailCode);
            EXPECT_FALSE(std::filesystem::exists(outputPath("range.mp4")));
            continue;
        }
        std::string path = exported(session, "range.mp4");
        ASSERT_FALSE(path.empty());
        EXPECT_NEAR(movietest::probeMovie(path).format.number("duration"), c.seconds, 0.11);
        std::filesystem::remove(path);
    }
}

TEST_F(FilterVideoExportTest, AFolderAtTheOutputIsAnErrorAndStaysWhole)
{
    std::filesystem::path folder = outputPath("movie.mp4");
    std::filesystem::create_directories(folder / "inner");
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "inner" / "b.txt") << "b";
    auto session = sessionOver("upright.mp4");
    auto outcome = std::make_shared<Outcome>();
    start(session, folder.string(), outcome);
    ASSERT_TRUE(waitFor(outcome));
    dsp::runUntilIdle();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->error);
    std::ifstream kept(folder / "a.txt");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "inner" / "b.txt"));
    // Nothing of the export's own is left beside it either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()),
                  std::filesystem::directory_iterator()),
        1);
}

TEST_F(FilterVideoExportTest, TheRenderingFilterIsACopyAndNothingWhenItDoesNothing)
{
    auto overlay = rt::make<UIView>(CGRectMake(0, 0, 48, 32));
    auto sticker = rt::make<UIView>(CGRectMake(0, 0, 48, 16));
    sticker->setBackgroundColor(UIColor::redColor());
    overlay->addSubview(sticker);
    auto emptyChain
        = KWMutableFilter::filterWithFilters({ KWFilter::emptyFilter(), KWFilter::emptyFilter() });
    struct Case {
        std::string name;
        rt::Ref<KWFilter> filter;
        bool withOverlay;
        bool expected;
    };
    const Case cases[] = {
        { "no filter", nullptr, false, false },
        { "empty filter", KWFilter::emptyFilter(), false, false },
        { "chain of empty filters", emptyChain, false, false },
        { "effect", KWFilterForType(5), false, true },
        { "overlay only", nullptr, true, true },
        { "empty filter and overlay", KWFilter::emptyFilter(), true, true },
        { "effect in a chain", KWMutableFilter::filterWithFilters({ KWFilterForType(5) }), false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = sessionOver("upright.mp4");
        session->setFilter(c.filter);
        if (c.withOverlay)
            session->setOverlayView(overlay);
        auto rendering = session->generateRenderingFilterForVideoSize(CGSizeMake(96, 64));
        EXPECT_EQ(rendering != nullptr, c.expected);
        if (!rendering || !c.filter)
            continue;
        // Neither the caller's filter nor any filter below it is the one the frames go through.
        std::vector<const KWFilter*> used { rendering.get() };
        for (size_t i = 0; i < used.size(); ++i) {
            EXPECT_NE(used[i], c.filter.get());
            if (auto chain = dynamic_cast<const KWMutableFilter*>(used[i]))
                for (const auto& sub : chain->subFilters())
                    used.push_back(sub.get());
        }
        if (auto chain = rt::dynamicCast<KWMutableFilter>(c.filter)) {
            for (const auto& sub : chain->subFilters())
                EXPECT_EQ(std::find(used.begin(), used.end(), sub.get()), used.end());
        }
    }
    // Exported, an upright clip through a filter that does nothing gets no video composition; a
    // turned one still gets its pass-through filter.
    const std::pair<std::string, bool> clips[] = { { "upright.mp4", false }, { "display-90.mp4", true } };
    for (const auto& [clip, composed] : clips) {
        SCOPED_TRACE(clip);
        auto session = sessionOver(clip);
        session->setFilter(emptyChain);
        ASSERT_FALSE(exported(session, "empty-" + clip).empty());
        EXPECT_EQ(session->videoComposition() != nullptr, composed);
    }
}

TEST_F(FilterVideoExportTest, OverlayOnATurnedSourceCoversTheUprightPicture)
{
    // A sticker over the overlay's top half. The 96 x 64 source turned a quarter is a 64 x 96
    // movie: the overlay stretched over that covers rows 0 to 47 whole; stretched over the natural
    // size it would end at row 31 and leave rows 32 to 47 as the source.
    auto overlay = rt::make<UIView>(CGRectMake(0, 0, 32, 48));
    auto sticker = rt::make<UIView>(CGRectMake(0, 0, 32, 24));
    sticker->setBackgroundColor(UIColor::redColor());
    overlay->addSubview(sticker);
    for (const std::string clip : { "display-90.mp4", "display-270.mp4" }) {
        SCOPED_TRACE(clip);
        auto session = sessionOver(clip);
        session->setOverlayView(overlay);
        std::string path = exported(session, "turned-overlay.mp4");
        ASSERT_FALSE(path.empty());
        std::string frame = outputPath("turned-frame.png");
        ASSERT_TRUE(movietest::runOK("ffmpeg -v error -y -i " + movietest::shellQuoted(path) + " -frames:v 1 "
            + movietest::shellQuoted(frame)));
        auto picture = UIImage::imageWithContentsOfFile(frame);
        ASSERT_TRUE(picture);
        auto bitmap = picture->CGImage();
        ASSERT_TRUE(bitmap);
        const ::CGImage& image = *bitmap;
        ASSERT_EQ(image.width(), 64u);
        ASSERT_EQ(image.height(), 96u);
        auto isRed = [&](size_t x, size_t y) {
            auto pixel = image.pixelAt(x, y);
            return pixel.r > 200 && pixel.g < 60 && pixel.b < 60;
        };
        struct Probe {
            size_t x;
            size_t y;
            bool red;
        };
        const Probe probes[] = {
            { 4, 4, true },
            { 60, 4, true },
            { 4, 40, true },
            { 32, 40, true },
            { 60, 40, true },
        };
        for (const auto& probe : probes)
            EXPECT_EQ(isRed(probe.x, probe.y), probe.red) << probe.x << ", " << probe.y;
        // Below the overlay's drawn half the source shows: not all of that row is the sticker.
        bool sourceBelow = false;
        for (size_t x = 2; x < 62; x += 4)
            sourceBelow = sourceBelow || !isRed(x, 70);
        EXPECT_TRUE(sourceBelow);
    }
}

TEST_F(FilterVideoExportTest, EffectAndStickerOverlayReachTheFrames)
{
    // Effect 5 with a red sticker in the top-left quarter of an overlay as large as the picture.
    auto session = sessionOver("upright.mp4");
    auto filter = KWFilterForType(5);
    ASSERT_TRUE(filter);
    session->setFilter(filter);
    auto overlay = rt::make<UIView>(CGRectMake(0, 0, 48, 32));
    auto sticker = rt::make<UIView>(CGRectMake(4, 4, 16, 10));
    sticker->setBackgroundColor(UIColor::redColor());
    overlay->addSubview(sticker);
    session->setOverlayView(overlay);
    // The export runs the filter as it was when it started: switching the caller's filter off
    // right after changes nothing in the movie.
    auto outcome = std::make_shared<Outcome>();
    std::string path = outputPath("effect5-sticker.mp4");
    start(session, path, outcome);
    filter->setEnabled(false);
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_FALSE(outcome->error);
    ASSERT_TRUE(session->videoComposition());

    std::string frame = outputPath("frame.png");
    ASSERT_TRUE(movietest::runOK("ffmpeg -v error -y -i " + movietest::shellQuoted(path)
        + " -vf \"select=eq(n\\,5)\" -frames:v 1 " + movietest::shellQuoted(frame)));
    auto picture = UIImage::imageWithContentsOfFile(frame);
    ASSERT_TRUE(picture);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "export-effect5-sticker.png";
    // The codec's loss: a few levels on flat areas, more along the bars' edges.
    auto result = cg::compareWithExpectedPNG(*picture->CGImage(), expected.string(), { 24, 0.03 });
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
