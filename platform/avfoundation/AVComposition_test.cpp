#include "platform/avfoundation/AVComposition.h"

#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// The edits' clips: a 10 s video, music of 3, 5 and 12 s (WAV, so their lengths are exact).
class CompositionEditTest : public ::testing::Test {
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
        bool made = make("-f lavfi -i color=c=red:s=64x48:r=10:d=10 -c:v libx264 -preset ultrafast -pix_fmt "
                         "yuv420p video10.mp4")
            && make(
                "-f lavfi -i color=c=blue:s=32x16:r=10:d=4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                "video4.mp4");
        for (int seconds : { 3, 5, 12 }) {
            made = made
                && make("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds)
                    + " -c:a pcm_s16le music" + std::to_string(seconds) + ".wav");
        }
        if (!made)
            s_folder.reset();
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override
    {
        if (!s_folder)
            GTEST_SKIP() << "the ffmpeg command line is needed to make the clips";
    }
    static rt::Ref<AVURLAsset> asset(const std::string& name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*s_folder / name));
    }
    static rt::Ref<AVAssetTrack> firstTrack(const rt::Ref<AVAsset>& asset, std::string_view type)
    {
        auto tracks = asset->tracksWithMediaType(type);
        return tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
    }
    static inline std::unique_ptr<TemporaryFolder> s_folder;
};

std::string secondsText(CMTime time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", CMTimeGetSeconds(time));
    return text;
}

// "name [source start, source end) @ target start +duration", or "empty @ start +duration".
std::vector<std::string> segmentLines(const AVCompositionTrack& track)
{
    std::vector<std::string> lines;
    auto list = track.segments();
    for (auto& item : *list) {
        auto segment = rt::dynamicCast<AVCompositionTrackSegment>(item);
        CMTimeMapping mapping = segment->timeMapping();
        std::string where
            = "@" + secondsText(mapping.target.start) + " +" + secondsText(mapping.target.duration);
        if (segment->isEmpty()) {
            lines.push_back("empty " + where);
            continue;
        }
        std::string path = segment->sourceURL()->path();
        lines.push_back(path.substr(path.rfind('/') + 1) + " [" + secondsText(mapping.source.start) + ","
            + secondsText(CMTimeRangeGetEnd(mapping.source)) + ") " + where);
    }
    return lines;
}

// Segments must start at zero, follow one another exactly and be numeric.
void expectLaidEndToEnd(const AVCompositionTrack& track)
{
    CMTime cursor = kCMTimeZero;
    auto list = track.segments();
    for (auto& item : *list) {
        auto mapping = rt::dynamicCast<AVAssetTrackSegment>(item)->timeMapping();
        EXPECT_EQ(CMTimeCompare(mapping.target.start, cursor), 0) << secondsText(mapping.target.start);
        EXPECT_TRUE(CMTIME_IS_NUMERIC(mapping.target.duration));
        cursor = CMTimeRangeGetEnd(mapping.target);
    }
}

// What an editor does with background music under a video: the music from zero, cut to the video's
// length, repeated until the video's end, the last copy cut so both end together.
void loopMusic(AVMutableCompositionTrack& track, const rt::Ref<AVAssetTrack>& music, CMTime musicLength,
    CMTime videoLength)
{
    CMTimeRange clip = CMTimeRangeMake(kCMTimeZero, CMTimeMinimum(musicLength, videoLength));
    int copies = 0;
    if (CMTimeCompare(clip.duration, videoLength) < 0)
        copies = int(std::ceil(CMTimeGetSeconds(videoLength) / CMTimeGetSeconds(musicLength))) - 1;
    EXPECT_TRUE(track.insertTimeRange(clip, music, kCMTimeZero));
    CMTime cursor = kCMTimeZero;
    for (int i = 1; i <= copies; ++i) {
        cursor = CMTimeAdd(cursor, clip.duration);
        CMTimeRange range
            = i == copies ? CMTimeRangeMake(kCMTimeZero, CMTimeSubtract(videoLength, cursor)) : clip;
        EXPECT_TRUE(track.insertTimeRange(range, music, cursor));
    }
}

} // namespace

TEST_F(CompositionEditTest, MusicLoopsUnderTheVideoAndScalesWithIt)
{
    struct Case {
        const char* music;
        float rate;
        std::vector<std::string> segments;
    };
    const Case cases[] = {
        { "music3.wav", 1,
            { "music3.wav [0,3) @0 +3", "music3.wav [0,3) @3 +3", "music3.wav [0,3) @6 +3",
                "music3.wav [0,1) @9 +1" } },
        { "music5.wav", 1, { "music5.wav [0,5) @0 +5", "music5.wav [0,5) @5 +5" } },
        { "music12.wav", 1, { "music12.wav [0,10) @0 +10" } },
        // Twice as fast: every piece takes half its time, the sources stay whole.
        { "music3.wav", 2,
            { "music3.wav [0,3) @0 +1.5", "music3.wav [0,3) @1.5 +1.5", "music3.wav [0,3) @3 +1.5",
                "music3.wav [0,1) @4.5 +0.5" } },
        { "music5.wav", 0.5f, { "music5.wav [0,5) @0 +10", "music5.wav [0,5) @10 +10" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.music) + " at rate " + std::to_string(c.rate));
        auto video = asset("video10.mp4");
        auto music = asset(c.music);
        auto composition = AVMutableComposition::composition();
        auto videoTrack = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
        auto sourceVideo = firstTrack(video, AVMediaTypeVideo);
        CMTimeRange range = CMTimeRangeMake(kCMTimeZero, video->duration());
        ASSERT_TRUE(videoTrack->insertTimeRange(range, sourceVideo, kCMTimeZero));
        auto musicTrack = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
        loopMusic(*musicTrack, firstTrack(music, AVMediaTypeAudio), music->duration(), range.duration);
        if (c.rate != 1) {
            // The scaled length as an editor computes it: the value over the rate, in single
            // precision, truncated.
            CMTime scaled
                = CMTimeMake(int64_t(float(range.duration.value) / c.rate), range.duration.timescale);
            videoTrack->scaleTimeRange(range, scaled);
            musicTrack->scaleTimeRange(range, scaled);
        }
        EXPECT_EQ(segmentLines(*musicTrack), c.segments);
        expectLaidEndToEnd(*musicTrack);
        EXPECT_EQ(CMTimeCompare(composition->duration(), CMTimeRangeGetEnd(videoTrack->timeRange())), 0);
        EXPECT_EQ(CMTimeGetSeconds(composition->duration()), 10 / c.rate);
    }
}

TEST_F(CompositionEditTest, EditsMoveWhatFollowsAndLeaveNoGaps)
{
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    auto three = firstTrack(asset("music3.wav"), AVMediaTypeAudio);
    auto five = firstTrack(asset("music5.wav"), AVMediaTypeAudio);
    auto range = [](double start, double duration) {
        return CMTimeRangeMake(CMTimeMakeWithSeconds(start, 600), CMTimeMakeWithSeconds(duration, 600));
    };
    auto at = [](double seconds) { return CMTimeMakeWithSeconds(seconds, 600); };

    struct Step {
        const char* name;
        std::function<void()> edit;
        std::vector<std::string> segments;
    };
    const Step steps[] = {
        { "an insert past the end leaves an empty gap",
            [&] { track->insertTimeRange(range(0, 3), three, at(2)); },
            { "empty @0 +2", "music3.wav [0,3) @2 +3" } },
        { "an insert inside a segment cuts it and moves its rest",
            [&] { track->insertTimeRange(range(1, 2), five, at(3)); },
            { "empty @0 +2", "music3.wav [0,1) @2 +1", "music5.wav [1,3) @3 +2", "music3.wav [1,3) @5 +2" } },
        { "an empty range moves the rest", [&] { track->insertEmptyTimeRange(range(1, 0.5)); },
            { "empty @0 +2.5", "music3.wav [0,1) @2.5 +1", "music5.wav [1,3) @3.5 +2",
                "music3.wav [1,3) @5.5 +2" } },
        { "a removal across segments joins what is left", [&] { track->removeTimeRange(range(3, 3)); },
            { "empty @0 +2.5", "music3.wav [0,0.5) @2.5 +0.5", "music3.wav [1.5,3) @3 +1.5" } },
        { "scaling a part slows it and moves the rest", [&] { track->scaleTimeRange(range(2.5, 1), at(2)); },
            { "empty @0 +2.5", "music3.wav [0,0.5) @2.5 +1", "music3.wav [1.5,2) @3.5 +1",
                "music3.wav [2,3) @4.5 +1" } },
        { "removing past the end takes only what is there", [&] { track->removeTimeRange(range(4, 100)); },
            { "empty @0 +2.5", "music3.wav [0,0.5) @2.5 +1", "music3.wav [1.5,1.75) @3.5 +0.5" } },
    };
    for (const Step& step : steps) {
        step.edit();
        EXPECT_EQ(segmentLines(*track), step.segments) << step.name;
        expectLaidEndToEnd(*track);
    }
}

TEST_F(CompositionEditTest, RefusedInsertsChangeNothing)
{
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    auto three = firstTrack(asset("music3.wav"), AVMediaTypeAudio);
    auto video = firstTrack(asset("video4.mp4"), AVMediaTypeVideo);
    ASSERT_TRUE(track->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)), three, kCMTimeZero));
    const auto before = segmentLines(*track);

    const CMTime huge = CMTimeMake(std::numeric_limits<int64_t>::max(), 1);
    struct Case {
        const char* name;
        CMTimeRange range;
        rt::Ref<AVAssetTrack> source;
        CMTime at;
    };
    const Case cases[] = {
        { "past the source's end", CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(2, 1)), three, kCMTimeZero },
        { "before the source's start", CMTimeRangeMake(CMTimeMake(-1, 1), CMTimeMake(2, 1)), three,
            kCMTimeZero },
        { "a negative duration", CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(-1, 1)), three, kCMTimeZero },
        { "an invalid range", kCMTimeRangeInvalid, three, kCMTimeZero },
        { "an infinite range", CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), three, kCMTimeZero },
        { "a negative time", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), three, CMTimeMake(-1, 1) },
        { "an indefinite time", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), three, kCMTimeIndefinite },
        { "another media type", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), video, kCMTimeZero },
        { "no source", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), nullptr, kCMTimeZero },
        { "an end past 64 bits", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), three, huge },
    };
    for (const Case& c : cases) {
        rt::Ref<NSError> error;
        EXPECT_FALSE(track->insertTimeRange(c.range, c.source, c.at, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain) << c.name;
        EXPECT_EQ(segmentLines(*track), before) << c.name;
    }

    // A track inserted into itself doubles its segments; past the limit it is refused, not grown.
    auto doubling = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    ASSERT_TRUE(
        doubling->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1000)), three, kCMTimeZero));
    ASSERT_TRUE(doubling->insertTimeRange(
        CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1000)), three, CMTimeMake(1, 500)));
    size_t count = 2;
    for (;;) {
        rt::Ref<NSError> error;
        if (!doubling->insertTimeRange(doubling->timeRange(), doubling, kCMTimeZero, &error)) {
            EXPECT_TRUE(error);
            break;
        }
        count = doubling->sourceSegmentList().size();
    }
    EXPECT_LE(count, AVMutableCompositionTrack::kMaximumSegmentCount);
    EXPECT_GT(count * 2, AVMutableCompositionTrack::kMaximumSegmentCount);
    EXPECT_EQ(doubling->sourceSegmentList().size(), count);

    // The other edits refuse quietly what would not fit either.
    track->insertEmptyTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), huge));
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1000)), huge);
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), kCMTimeZero);
    track->removeTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(-1, 1)));
    EXPECT_EQ(segmentLines(*track), before);
}

TEST_F(CompositionEditTest, TracksIdsSizesAndNesting)
{
    auto composition = AVMutableComposition::composition();
    struct Add {
        std::string_view type;
        CMPersistentTrackID asked;
        CMPersistentTrackID given; // 0 = refused
    };
    const Add adds[] = {
        { AVMediaTypeVideo, 0, 1 },
        { AVMediaTypeAudio, 200, 200 },
        { AVMediaTypeAudio, 0, 201 },
        { AVMediaTypeAudio, 200, 0 },
        { AVMediaTypeAudio, -3, 0 },
        { AVMediaTypeVideo, 100, 100 },
    };
    for (const Add& add : adds) {
        auto track = composition->addMutableTrackWithMediaType(add.type, add.asked);
        EXPECT_EQ(track ? track->trackID() : 0, add.given) << add.asked;
    }
    EXPECT_EQ(composition->tracks()->count(), 4u);
    EXPECT_EQ(composition->tracksWithMediaType(AVMediaTypeAudio)->count(), 2u);
    auto video = rt::dynamicCast<AVMutableCompositionTrack>(composition->trackWithTrackID(1));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->asset().get(), composition.get());
    composition->removeTrack(rt::dynamicCast<AVCompositionTrack>(composition->trackWithTrackID(100)));
    EXPECT_FALSE(composition->trackWithTrackID(100));

    // The first source gives the size; the transform is the track's own.
    auto small = firstTrack(asset("video4.mp4"), AVMediaTypeVideo);
    auto large = firstTrack(asset("video10.mp4"), AVMediaTypeVideo);
    ASSERT_TRUE(video->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)), small, kCMTimeZero));
    ASSERT_TRUE(video->insertTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), large, kCMTimeZero));
    EXPECT_EQ(video->naturalSize(), (CGSize { 32, 16 }));
    video->setPreferredTransform({ 0, 1, -1, 0, 16, 0 });
    EXPECT_EQ(video->preferredTransform(), (CGAffineTransform { 0, 1, -1, 0, 16, 0 }));
    EXPECT_EQ(CMTimeGetSeconds(composition->duration()), 3);
    EXPECT_TRUE(composition->isPlayable());

    // A track of this composition inserted into another one names the files under it, cut and
    // scaled as they play there.
    video->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeMake(2, 1));
    auto outer = AVMutableComposition::composition();
    auto outerTrack = outer->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    ASSERT_TRUE(outerTrack->insertTimeRange(
        CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(3, 1)), video, CMTimeMake(1, 1)));
    EXPECT_EQ(segmentLines(*outerTrack),
        (std::vector<std::string> { "empty @0 +1", "video10.mp4 [0.5,1) @1 +1", "video4.mp4 [0,2) @2 +2" }));
    auto flattened = av::sourceSegments(*outerTrack);
    ASSERT_EQ(flattened.size(), 3u);
    EXPECT_TRUE(flattened[0].isEmpty());
    EXPECT_TRUE(flattened[1].isScaled());
    EXPECT_FALSE(flattened[2].isScaled());

    // Messages to the asset base reach each kind of asset's own values.
    EXPECT_EQ(CMTimeCompare(rt::send<CMTime>(composition, rt::sel("duration")), CMTimeMake(4, 1)), 0);
    auto file = asset("video4.mp4");
    EXPECT_EQ(rt::send<CMTime>(file, rt::sel("duration")), file->duration());
    EXPECT_EQ(rt::send<rt::Ref<NSArray>>(file, rt::sel("tracks"))->count(), 1u);
    EXPECT_TRUE(rt::send<bool>(composition, rt::sel("isPlayable")));

    // A frozen copy keeps what it saw.
    auto frozen = composition->copy();
    video->removeTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)));
    EXPECT_EQ(CMTimeGetSeconds(frozen->duration()), 4);
    EXPECT_EQ(CMTimeGetSeconds(composition->duration()), 3);
}

TEST_F(CompositionEditTest, AnIdPickedPastTheLargestTakesTheLowestFree)
{
    // Once a track holds the largest id there is no next one, but lower ids are still free.
    const CMPersistentTrackID largest = std::numeric_limits<CMPersistentTrackID>::max();
    auto composition = AVMutableComposition::composition();
    struct Add {
        CMPersistentTrackID asked;
        CMPersistentTrackID given; // 0 = refused
    };
    const Add adds[] = {
        { 2, 2 },
        { largest, largest },
        { 0, 1 },
        { 0, 3 },
        { largest, 0 },
        { 4, 4 },
        { 0, 5 },
    };
    for (const Add& add : adds) {
        auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, add.asked);
        EXPECT_EQ(track ? track->trackID() : 0, add.given) << add.asked;
    }
}

TEST_F(CompositionEditTest, FileTracksAnswerTheirRangeScaleAndOneSegment)
{
    auto video = asset("video10.mp4");
    auto track = firstTrack(video, AVMediaTypeVideo);
    ASSERT_TRUE(track);
    EXPECT_EQ(CMTimeGetSeconds(track->timeRange().start), 0);
    EXPECT_NEAR(CMTimeGetSeconds(track->timeRange().duration), 10, 0.001);
    EXPECT_GT(track->naturalTimeScale(), 0);
    EXPECT_EQ(track->timeRange().duration.timescale, track->naturalTimeScale());
    EXPECT_EQ(track->asset().get(), video.get());
    EXPECT_EQ(video->trackWithTrackID(track->trackID()).get(), track.get());
    EXPECT_FALSE(video->trackWithTrackID(999));
    EXPECT_TRUE(video->isPlayable());

    auto segments = av::sourceSegments(*track);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].url->path(), *s_folder / "video10.mp4");
    EXPECT_EQ(segments[0].sourceTrackID, track->trackID());
    EXPECT_TRUE(CMTimeRangeEqual(segments[0].source, track->timeRange()));
    EXPECT_EQ(track->segments()->count(), 1u);

    // A track outlives the asset it was read from: its asset is gone, its media is not.
    auto orphan = firstTrack(asset("video4.mp4"), AVMediaTypeVideo);
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->asset());
    ASSERT_EQ(av::sourceSegments(*orphan).size(), 1u);
    EXPECT_EQ(av::sourceSegments(*orphan)[0].url->path(), *s_folder / "video4.mp4");
}

TEST(CompositionRounding, JoinedEmptyPiecesStillMeetWhatFollows)
{
    // A scale that ends inside an empty stretch cuts it in two and then joins the halves again. With
    // timescales whose common multiple is too fine, the joined length and the following start are
    // each rounded; they must still agree, or the track has a gap a reader trips over.
    auto file = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nonexistent/clip.m4a"));
    AVAssetTrack::Description description;
    description.trackID = 1;
    description.mediaType = std::string(AVMediaTypeAudio);
    description.timeRange = CMTimeRangeMake(kCMTimeZero, CMTimeMake(10 * 44100, 44100));
    description.naturalTimeScale = 44100;
    auto source = AVAssetTrack::trackWithDescription(description, file.get());

    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    ASSERT_TRUE(track);
    // In the source's timescale, so that halving it stays exact.
    CMTimeRange clip = CMTimeRangeMake(kCMTimeZero, CMTimeMake(3 * 44100, 44100));
    ASSERT_TRUE(track->insertTimeRange(clip, source, kCMTimeZero));
    // An odd timescale prime to the source's: the gap before this clip is kept in it.
    const int32_t fine = 6946817;
    ASSERT_TRUE(track->insertTimeRange(clip, source, CMTimeMake(20 * int64_t(fine) + 1, fine)));
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(10, 1)), CMTimeMake(5, 1));

    expectLaidEndToEnd(*track);
    EXPECT_EQ(segmentLines(*track),
        (std::vector<std::string> { "clip.m4a [0,3) @0 +1.5", "empty @1.5 +13.5", "clip.m4a [0,3) @15 +3" }));
    EXPECT_EQ(CMTimeCompare(composition->duration(), CMTimeRangeGetEnd(track->timeRange())), 0);
    EXPECT_EQ(CMTimeCompare(composition->copy()->duration(), composition->duration()), 0);
}
