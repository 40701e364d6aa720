#include "platform/avfoundation/AVAssetExportSession.h"

#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVMetadataItem.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace movietest;

rt::Ref<AVAsset> assetAt(const std::string& path)
{
    return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

// What an export ended with, seen inside its handler, and every progress value seen meanwhile.
struct Ended {
    AVAssetExportSessionStatus status { AVAssetExportSessionStatus::Unknown };
    rt::Ref<NSError> error;
    float progress { 0 };
    std::vector<float> progressSeen;
};

Ended exportAndWait(AVAssetExportSession& session)
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    Ended ended;
    session.exportAsynchronouslyWithCompletionHandler([&] {
        std::lock_guard guard(lock);
        ended.status = session.status();
        ended.error = session.error();
        ended.progress = session.progress();
        done = true;
        changed.notify_all();
    });
    std::unique_lock guard(lock);
    while (!done) {
        ended.progressSeen.push_back(session.progress());
        changed.wait_for(guard, std::chrono::milliseconds(5));
    }
    return ended;
}

TEST(AVAssetExportSession, PresetsFitTheirBoxTurnedToThePictureAndNeverEnlarge)
{
    struct Case {
        std::string_view preset;
        CGSize source;
        CGSize expected;
    } cases[] = {
        { AVAssetExportPreset640x480, { 1920, 1080 }, { 640, 360 } },
        { AVAssetExportPreset640x480, { 1440, 1080 }, { 640, 480 } },
        { AVAssetExportPreset960x540, { 1920, 1080 }, { 960, 540 } },
        { AVAssetExportPreset960x540, { 1080, 1920 }, { 540, 960 } },
        { AVAssetExportPreset960x540, { 1000, 1000 }, { 540, 540 } },
        { AVAssetExportPreset1280x720, { 640, 360 }, { 640, 360 } },
        { AVAssetExportPreset1920x1080, { 3840, 2160 }, { 1920, 1080 } },
        { AVAssetExportPreset3840x2160, { 1920, 1080 }, { 1920, 1080 } },
        { AVAssetExportPresetLowQuality, { 1920, 1080 }, { 192, 108 } },
        { AVAssetExportPresetMediumQuality, { 1920, 1080 }, { 480, 270 } },
        { AVAssetExportPresetMediumQuality, { 359, 202 }, { 359, 202 } },
        { AVAssetExportPresetHighestQuality, { 3840, 2160 }, { 3840, 2160 } },
        { AVAssetExportPresetPassthrough, { 1920, 1080 }, { 1920, 1080 } },
    };
    for (auto& c : cases) {
        CGSize size = AVAssetExportSession::outputSizeForPreset(c.preset, c.source);
        EXPECT_EQ(size.width, c.expected.width)
            << c.preset << " " << c.source.width << "x" << c.source.height;
        EXPECT_EQ(size.height, c.expected.height)
            << c.preset << " " << c.source.width << "x" << c.source.height;
    }
    // A source size of nothing, or not a number, stays as it is.
    CGSize nothing = AVAssetExportSession::outputSizeForPreset(AVAssetExportPreset640x480, { 0, 0 });
    EXPECT_EQ(nothing.width, 0);
}

TEST(AVAssetExportSession, PresetsOnOfferFollowTheAssetsTracks)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    auto contains = [](const NSArray* names, std::string_view name) {
        for (size_t i = 0; i < names->count(); ++i) {
            if (rt::dynamicCast<NSString>(names->objectAtIndex(i))->utf8() == name)
                return true;
        }
        return false;
    };
    auto video = AVAssetExportSession::exportPresetsCompatibleWithAsset(
        assetAt(avtest::videoFixture("videoonly.mp4")).get());
    auto sound = AVAssetExportSession::exportPresetsCompatibleWithAsset(
        assetAt(avtest::videoFixture("audioonly.m4a")).get());
    for (auto preset : { AVAssetExportPresetPassthrough, AVAssetExportPresetHighestQuality,
             AVAssetExportPreset640x480, AVAssetExportPreset3840x2160 })
        EXPECT_TRUE(contains(video.get(), preset)) << preset;
    EXPECT_TRUE(contains(sound.get(), AVAssetExportPresetPassthrough));
    EXPECT_TRUE(contains(sound.get(), AVAssetExportPresetMediumQuality));
    EXPECT_FALSE(contains(sound.get(), AVAssetExportPreset640x480));
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAsset(
        assetAt(avtest::videoFixture("videoonly.mp4")), "Preset42"));
}

TEST(AVAssetExportSession, ExportsMakeTheMovieThePresetAsks)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    struct Case {
        const char* name;
        const char* source;
        std::string_view preset;
        std::string_view fileType;
        bool network;
        int width; // 0: no video
        int height;
        bool audio;
        double duration;
    } cases[] = {
        // 320 x 240 inside 640 x 480: not enlarged.
        { "box.mp4", "testsrc.mp4", AVAssetExportPreset640x480, AVFileTypeMPEG4, true, 320, 240, true, 2 },
        { "low.mov", "testsrc.mp4", AVAssetExportPresetLowQuality, AVFileTypeQuickTimeMovie, false, 192, 144,
            true, 2 },
        { "silent.mp4", "videoonly.mp4", AVAssetExportPreset960x540, AVFileTypeMPEG4, true, 160, 120, false,
            1 },
        { "sound.mp4", "audioonly.m4a", AVAssetExportPresetMediumQuality, AVFileTypeMPEG4, false, 0, 0, true,
            1 },
        { "odd.mp4", "odd.mkv", AVAssetExportPresetHighestQuality, AVFileTypeMPEG4, true, 32, 16, false, 1 },
        { "copy.mp4", "testsrc.mp4", AVAssetExportPresetPassthrough, AVFileTypeMPEG4, true, 320, 240, true,
            2 },
    };
    TemporaryFolder folder;
    for (auto& c : cases) {
        std::string source = avtest::videoFixture(c.source);
        ASSERT_FALSE(source.empty()) << c.source;
        std::string path = folder / c.name;
        auto session = AVAssetExportSession::exportSessionWithAsset(assetAt(source), c.preset);
        ASSERT_TRUE(session) << c.name;
        session->setOutputURL(NSURL::fileURLWithPath(path));
        session->setOutputFileType(c.fileType);
        session->setShouldOptimizeForNetworkUse(c.network);
        EXPECT_EQ(session->status(), AVAssetExportSessionStatus::Unknown);
        auto ended = exportAndWait(*session);
        EXPECT_EQ(ended.status, AVAssetExportSessionStatus::Completed)
            << c.name << " " << (ended.error ? ended.error->localizedDescription()->utf8() : "");
        EXPECT_FALSE(ended.error) << c.name;
        EXPECT_EQ(ended.progress, 1.f) << c.name;
        EXPECT_TRUE(std::is_sorted(ended.progressSeen.begin(), ended.progressSeen.end())) << c.name;

        auto movie = probeMovie(path);
        EXPECT_EQ(movie.hasVideo, c.width > 0) << c.name;
        if (c.width) {
            EXPECT_EQ(movie.video["codec_name"], "h264") << c.name;
            EXPECT_EQ(movie.video.integer("width"), c.width) << c.name;
            EXPECT_EQ(movie.video.integer("height"), c.height) << c.name;
            EXPECT_NEAR(movie.video.number("duration"), c.duration, 1.0 / 25 + 1e-6) << c.name;
        }
        EXPECT_EQ(movie.hasAudio, c.audio) << c.name;
        if (c.audio) {
            EXPECT_EQ(movie.audio["codec_name"], "aac") << c.name;
            EXPECT_NEAR(movie.audio.number("duration"), c.duration, 0.05) << c.name;
        }
        EXPECT_EQ(moovBeforeMdat(TemporaryFolder::read(path)), c.network) << c.name;
    }
    // Passthrough copies the compressed pictures as they were.
    auto hash = [](const std::string& path) {
        return run("ffmpeg -v error -i " + shellQuoted(path) + " -map 0:v -c copy -f md5 - 2>/dev/null");
    };
    EXPECT_EQ(hash(folder / "copy.mp4"), hash(avtest::videoFixture("testsrc.mp4")));
}

// Metadata set on the session reads back from the new file under the same common keys, whether the
// pictures are encoded again or copied.
TEST(AVAssetExportSession, MetadataReadsBackUnderItsCommonKeys)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    auto item = [](std::string_view key, std::string_view commonKey, std::string_view value) {
        return AVMetadataItem::item(
            nsstr(AVMetadataFormatiTunesMetadata), nsstr(key), nsstr(commonKey), nsstr(value));
    };
    const std::pair<std::string_view, std::string_view> expected[] = {
        { AVMetadataCommonKeyTitle, "Pier" },
        { AVMetadataCommonKeyAlbumName, "Harbour" },
        { AVMetadataCommonKeyType, "Jazz" },
    };
    TemporaryFolder folder;
    for (auto preset : { AVAssetExportPreset640x480, AVAssetExportPresetPassthrough }) {
        std::string path = folder / (std::string(preset) + ".mp4");
        auto session = AVAssetExportSession::exportSessionWithAsset(
            assetAt(avtest::videoFixture("testsrc.mp4")), preset);
        session->setOutputURL(NSURL::fileURLWithPath(path));
        session->setOutputFileType(AVFileTypeMPEG4);
        session->setMetadata(NSArray::array({ item("title", AVMetadataCommonKeyTitle, "Pier"),
            item("album", AVMetadataCommonKeyAlbumName, "Harbour"),
            item("genre", AVMetadataCommonKeyType, "Jazz") }));
        ASSERT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed) << preset;
        auto metadata = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path))->commonMetadata();
        ASSERT_TRUE(metadata) << preset;
        for (auto [commonKey, value] : expected) {
            bool found = false;
            for (size_t i = 0; i < metadata->count() && !found; ++i) {
                auto read = rt::dynamicCast<AVMetadataItem>(metadata->objectAtIndex(i));
                found = read && read->commonKey() && read->commonKey()->utf8() == commonKey
                    && read->stringValue() && read->stringValue()->utf8() == value;
            }
            EXPECT_TRUE(found) << preset << " " << commonKey;
        }
    }
}

TEST(AVAssetExportSession, RotationRangeAndCompositionsCarryThrough)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    CGAffineTransform portrait { 0, 1, -1, 0, 0, 0 };

    // A turned file keeps its pictures as stored and its turn.
    std::string turned = folder / "turned.mp4";
    auto session = AVAssetExportSession::exportSessionWithAsset(
        assetAt(avtest::videoFixture("marked-270.mp4")), AVAssetExportPresetHighestQuality);
    session->setOutputURL(NSURL::fileURLWithPath(turned));
    session->setOutputFileType(AVFileTypeMPEG4);
    EXPECT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed);
    auto probed = avprobe::probeFile(turned);
    ASSERT_TRUE(probed.probe);
    EXPECT_EQ(probed.probe->tracks[0].preferredTransform, portrait);
    EXPECT_EQ(probeMovie(turned).video.integer("width"), 64);

    // Its video composition draws it upright at the render size.
    std::string upright = folder / "upright.mp4";
    auto asset = assetAt(avtest::videoFixture("marked-270.mp4"));
    session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetHighestQuality);
    session->setVideoComposition(AVVideoComposition::videoCompositionWithPropertiesOfAsset(asset.get()));
    session->setOutputURL(NSURL::fileURLWithPath(upright));
    session->setOutputFileType(AVFileTypeMPEG4);
    EXPECT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed);
    auto movie = probeMovie(upright);
    EXPECT_EQ(movie.video.integer("width"), 48);
    EXPECT_EQ(movie.video.integer("height"), 64);
    probed = avprobe::probeFile(upright);
    ASSERT_TRUE(probed.probe);
    EXPECT_EQ(probed.probe->tracks[0].preferredTransform, CGAffineTransform {});

    // A range: its start is the new file's zero. Frame n of the index clip has Y = 2n, so the
    // first picture written shows which frame came first.
    std::string part = folder / "part.mp4";
    session = AVAssetExportSession::exportSessionWithAsset(
        assetAt(avtest::videoFixture("frameindex.mp4")), AVAssetExportPresetHighestQuality);
    session->setTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)));
    session->setOutputURL(NSURL::fileURLWithPath(part));
    session->setOutputFileType(AVFileTypeMPEG4);
    EXPECT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed);
    EXPECT_NEAR(probeMovie(part).video.number("duration"), 1, 1.0 / 30 + 1e-6);
    EXPECT_NEAR(meanLumaOfFrame(part, 0, 64, 48), 60, 3);

    // A composition slowed to half speed renders at twice the length.
    auto source = assetAt(avtest::videoFixture("videoonly.mp4"));
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    auto sourceTrack
        = rt::dynamicCast<AVAssetTrack>(source->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    rt::Ref<NSError> error;
    ASSERT_TRUE(track->insertTimeRange(
        CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), sourceTrack, kCMTimeZero, &error));
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeMake(2, 1));
    std::string slow = folder / "slow.mp4";
    session = AVAssetExportSession::exportSessionWithAsset(composition, AVAssetExportPresetHighestQuality);
    session->setOutputURL(NSURL::fileURLWithPath(slow));
    session->setOutputFileType(AVFileTypeMPEG4);
    EXPECT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed);
    EXPECT_NEAR(probeMovie(slow).video.number("duration"), 2, 1.0 / 12 + 1e-6);
}

TEST(AVAssetExportSession, RangesAreClampedToTheAssetsOwnTime)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    // 2 s of pictures and a tone; every range below covers one second of it.
    auto clip = assetAt(avtest::videoFixture("testsrc.mp4"));
    const CMTime noTimescale { 1, 0, kCMTimeFlags_Valid, 0 };
    struct Case {
        const char* name;
        std::string_view preset;
        CMTimeRange range;
    } cases[] = {
        { "one second on from 1 s to an hour", AVAssetExportPresetLowQuality,
            CMTimeRangeFromTimeToTime(CMTimeMake(1, 1), CMTimeMake(3600, 1)) },
        { "from 5 s before the start", AVAssetExportPresetLowQuality,
            CMTimeRangeMake(CMTimeMake(-5, 1), CMTimeMake(6, 1)) },
        { "from 5 s before the start, passed through", AVAssetExportPresetPassthrough,
            CMTimeRangeMake(CMTimeMake(-5, 1), CMTimeMake(6, 1)) },
        { "a start of no timescale", AVAssetExportPresetLowQuality,
            CMTimeRangeMake(noTimescale, CMTimeMake(1, 1)) },
        { "to the largest time", AVAssetExportPresetLowQuality,
            CMTimeRangeFromTimeToTime(CMTimeMake(1, 1), CMTimeMake(INT64_MAX, 1)) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / (std::to_string(&c - cases) + ".mp4");
        auto session = AVAssetExportSession::exportSessionWithAsset(clip, c.preset);
        session->setTimeRange(c.range);
        session->setOutputURL(NSURL::fileURLWithPath(path));
        session->setOutputFileType(AVFileTypeMPEG4);
        auto ended = exportAndWait(*session);
        ASSERT_EQ(ended.status, AVAssetExportSessionStatus::Completed)
            << (ended.error ? ended.error->describe() : "");
        auto movie = probeMovie(path);
        ASSERT_TRUE(movie.hasVideo);
        ASSERT_TRUE(movie.hasAudio);
        EXPECT_NEAR(movie.format.number("duration"), 1, 0.1);
        EXPECT_NEAR(movie.video.number("start_time"), 0, 0.05);
        EXPECT_NEAR(movie.video.number("duration"), 1, 0.1);
        EXPECT_NEAR(movie.audio.number("duration"), 1, 0.1);
    }
}

TEST(AVAssetExportSession, AnAudioMixSetsTheSoundsVolume)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    auto asset = assetAt(avtest::videoFixture("testsrc.mp4"));
    auto loudest = [](const std::string& path) {
        std::string text = run("ffmpeg -v info -i " + shellQuoted(path) + " -af volumedetect -f null - 2>&1");
        size_t at = text.find("max_volume:");
        return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 11);
    };
    struct Case {
        const char* name;
        float volume;
        bool quiet;
    } cases[] = { { "full.mp4", 1, false }, { "muted.mp4", 0, true } };
    for (auto& c : cases) {
        auto parameters = AVMutableAudioMixInputParameters::audioMixInputParametersWithTrack(
            rt::dynamicCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeAudio)->objectAtIndex(0)));
        parameters->setVolume(c.volume, kCMTimeZero);
        auto mix = AVMutableAudioMix::audioMix();
        mix->setInputParameters(NSArray::array({ parameters }));
        std::string path = folder / c.name;
        auto session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetLowQuality);
        session->setAudioMix(mix);
        session->setOutputURL(NSURL::fileURLWithPath(path));
        session->setOutputFileType(AVFileTypeMPEG4);
        ASSERT_EQ(exportAndWait(*session).status, AVAssetExportSessionStatus::Completed) << c.name;
        // The fixture's tone peaks near full scale; silence reads as -91 dB.
        EXPECT_EQ(loudest(path) < -60, c.quiet) << c.name << " " << loudest(path);
    }
}

TEST(AVAssetExportSession, FailuresEndInTheHandlerAndLeaveNoFile)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    std::string existing = folder.write("existing.mp4", "an older movie");
    auto file = assetAt(avtest::videoFixture("videoonly.mp4"));
    auto slowed = AVMutableComposition::composition();
    {
        auto track = slowed->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
        auto sourceTrack
            = rt::dynamicCast<AVAssetTrack>(file->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
        ASSERT_TRUE(track->insertTimeRange(
            CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), sourceTrack, kCMTimeZero, nullptr));
        track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeMake(2, 1));
    }
    auto refusedError = NSError::error(AVFoundationErrorDomain, -11847);
    struct Case {
        const char* name;
        rt::Ref<AVAsset> asset;
        std::string_view preset;
        std::string output; // empty: no URL
        std::string_view fileType;
        bool composition;
        bool refuse;
        long code;
    } cases[] = {
        { "existing file", file, AVAssetExportPreset640x480, existing, AVFileTypeMPEG4, false, false,
            AVErrorFileAlreadyExists },
        { "no URL", file, AVAssetExportPreset640x480, "", AVFileTypeMPEG4, false, false,
            AVErrorExportFailed },
        { "no file type", file, AVAssetExportPreset640x480, folder / "a.mp4", "", false, false,
            AVErrorExportFailed },
        { "passthrough of a video composition", file, AVAssetExportPresetPassthrough, folder / "b.mp4",
            AVFileTypeMPEG4, true, false, AVErrorOperationNotSupportedForAsset },
        { "passthrough of a scaled segment", slowed, AVAssetExportPresetPassthrough, folder / "c.mp4",
            AVFileTypeMPEG4, false, false, AVErrorOperationNotSupportedForAsset },
        { "refused by a test", file, AVAssetExportPreset640x480, folder / "d.mp4", AVFileTypeMPEG4, false,
            true, -11847 },
    };
    for (auto& c : cases) {
        auto session = AVAssetExportSession::exportSessionWithAsset(c.asset, c.preset);
        ASSERT_TRUE(session) << c.name;
        if (!c.output.empty())
            session->setOutputURL(NSURL::fileURLWithPath(c.output));
        if (!c.fileType.empty())
            session->setOutputFileType(c.fileType);
        if (c.composition)
            session->setVideoComposition(
                AVVideoComposition::videoCompositionWithPropertiesOfAsset(c.asset.get()));
        if (c.refuse)
            AVAssetExportSession::refuseNextExportForTesting(refusedError);
        auto ended = exportAndWait(*session);
        EXPECT_EQ(ended.status, AVAssetExportSessionStatus::Failed) << c.name;
        ASSERT_TRUE(ended.error) << c.name;
        EXPECT_EQ(ended.error->domain()->utf8(), AVFoundationErrorDomain) << c.name;
        EXPECT_EQ(ended.error->code(), c.code) << c.name;
        if (c.output != existing && !c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.output)) << c.name;
        }
    }
    EXPECT_EQ(TemporaryFolder::read(existing), "an older movie");

    // A session refused before it is made: that one request answers none, the next one a session.
    AVAssetExportSession::refuseNextExportSessionForTesting();
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAsset(file, AVAssetExportPreset640x480));
    EXPECT_TRUE(AVAssetExportSession::exportSessionWithAsset(file, AVAssetExportPreset640x480));
}

TEST(AVAssetExportSession, CancellingEndsWithStatusFiveAndNoFile)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    std::string path = folder / "cancelled.mp4";
    auto session = AVAssetExportSession::exportSessionWithAsset(
        assetAt(avtest::videoFixture("testsrc.mp4")), AVAssetExportPresetHighestQuality);
    session->setOutputURL(NSURL::fileURLWithPath(path));
    session->setOutputFileType(AVFileTypeMPEG4);
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    AVAssetExportSessionStatus seen = AVAssetExportSessionStatus::Unknown;
    session->exportAsynchronouslyWithCompletionHandler([&] {
        std::lock_guard guard(lock);
        seen = session->status();
        done = true;
        changed.notify_all();
    });
    session->cancelExport();
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return done; });
    EXPECT_EQ(seen, AVAssetExportSessionStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AVAssetExportSession, AnExportAskedWhileOneRunsIsAnsweredAndLeavesItAlone)
{
    if (!avtest::haveFFmpegTools())
        GTEST_SKIP() << "needs ffmpeg";
    TemporaryFolder folder;
    std::string path = folder / "running.mp4";
    // The filter handler holds the first frame until the test lets it go, so the first export is
    // still running when the second is asked for.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    auto asset = assetAt(avtest::videoFixture("videoonly.mp4"));
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        asset, [&](AVAsynchronousCIImageFilteringRequest* request) {
            {
                std::unique_lock guard(lock);
                entered = true;
                changed.notify_all();
                changed.wait(guard, [&] { return released; });
            }
            request->finishWithImage(request->sourceImage().get(), nullptr);
        });
    auto session = AVAssetExportSession::exportSessionWithAsset(asset, AVAssetExportPresetHighestQuality);
    session->setVideoComposition(composition);
    session->setOutputURL(NSURL::fileURLWithPath(path));
    session->setOutputFileType(AVFileTypeMPEG4);

    struct Seen {
        bool called { false };
        AVAssetExportSessionStatus status { AVAssetExportSessionStatus::Unknown };
        rt::Ref<NSError> error;
    } first, second;
    auto recordInto = [&](Seen& seen) {
        return [&, into = &seen] {
            std::lock_guard guard(lock);
            into->called = true;
            into->status = session->status();
            into->error = session->error();
            changed.notify_all();
        };
    };
    session->exportAsynchronouslyWithCompletionHandler(recordInto(first));
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return entered; });
    }
    EXPECT_EQ(session->status(), AVAssetExportSessionStatus::Exporting);
    session->exportAsynchronouslyWithCompletionHandler(recordInto(second));
    {
        // Answered while the first still runs: the status and error are the running export's.
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return second.called; });
        EXPECT_FALSE(first.called);
        EXPECT_EQ(second.status, AVAssetExportSessionStatus::Exporting);
        EXPECT_FALSE(second.error);
        released = true;
        changed.notify_all();
        changed.wait(guard, [&] { return first.called; });
    }
    EXPECT_EQ(first.status, AVAssetExportSessionStatus::Completed)
        << (first.error ? first.error->localizedDescription()->utf8() : "");
    EXPECT_NEAR(probeMovie(path).video.number("duration"), 1, 1.0 / 25 + 1e-6);
}

} // namespace
