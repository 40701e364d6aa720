#include "platform/avfoundation/MovieRemux.h"

#include "platform/avfoundation/MediaProbe.h"
#include "platform/avfoundation/MovieProbe_test.h"
#include "platform/base/TemporaryFolder_test.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace movietest;

// A clip with a key frame every half second (15 frames), and sound.
std::string makeRemuxClip(const TemporaryFolder& folder, const std::string& name, const std::string& size)
{
    std::string path = folder / name;
    bool made = runOK("ffmpeg -v error -f lavfi -i testsrc2=size=" + size
        + ":rate=30:duration=2 -f lavfi -i sine=frequency=440:duration=2 -c:v libx264 -g 15 -keyint_min 15 "
          "-sc_threshold 0 -bf 2 -c:a aac -shortest -y "
        + shellQuoted(path));
    EXPECT_TRUE(made);
    return path;
}

// The md5 of one kind of stream's packets, as stored.
std::string packetHash(const std::string& path, const char* stream)
{
    return run(
        "ffmpeg -v error -i " + shellQuoted(path) + " -map 0:" + stream + " -c copy -f md5 - 2>/dev/null");
}

av::SourceSegment piece(const std::string& path, int trackID, double from, double to, double at)
{
    av::SourceSegment segment;
    segment.url = NSURL::fileURLWithPath(path);
    segment.sourceTrackID = trackID;
    segment.source
        = CMTimeRangeFromTimeToTime(CMTimeMake(int64_t(from * 600), 600), CMTimeMake(int64_t(to * 600), 600));
    segment.target = CMTimeRangeMake(CMTimeMake(int64_t(at * 600), 600), segment.source.duration);
    return segment;
}

TEST(MovieRemux, AWholeFileIsCopiedPacketForPacket)
{
    TemporaryFolder folder;
    std::string source = makeRemuxClip(folder, "source.mp4", "160x120");
    std::string copy = folder / "copy.mov";
    CGAffineTransform turned { 0, 1, -1, 0, 0, 0 };
    av::RemuxTrack video { { piece(source, 1, 0, 2, 0) }, turned };
    av::RemuxTrack audio { { piece(source, 2, 0, 2, 0) }, {} };
    av::RemuxSettings settings { copy, av::MovieContainer::QuickTime, true, { { "title", "Copied" } } };
    double last = 0;
    bool grew = true;
    auto outcome = av::remuxMovie({ video, audio }, settings, [&](double seconds) {
        grew = grew && seconds >= last - 0.2;
        last = std::max(last, seconds);
        return true;
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_TRUE(grew);
    EXPECT_NEAR(last, 2, 0.1);
    EXPECT_EQ(packetHash(copy, "v"), packetHash(source, "v"));
    EXPECT_EQ(packetHash(copy, "a"), packetHash(source, "a"));
    EXPECT_TRUE(moovBeforeMdat(TemporaryFolder::read(copy)));
    auto movie = probeMovie(copy);
    EXPECT_EQ(movie.format["major_brand"], "qt  ");
    EXPECT_EQ(movie.format["title"], "Copied");
    EXPECT_NEAR(movie.video.number("duration"), 2, 1.0 / 30 + 1e-6);
    auto probed = avprobe::probeFile(copy);
    ASSERT_TRUE(probed.probe);
    EXPECT_EQ(probed.probe->tracks[0].preferredTransform, turned);
}

TEST(MovieRemux, PiecesFollowEachOtherAndRefusalsLeaveNoFile)
{
    TemporaryFolder folder;
    std::string source = makeRemuxClip(folder, "source.mp4", "160x120");
    std::string other = makeRemuxClip(folder, "other.mp4", "96x64");

    // The second half, then the first second: two seconds and a half in all.
    std::string joined = folder / "joined.mp4";
    av::RemuxTrack video { { piece(source, 1, 0.5, 2, 0), piece(source, 1, 0, 1, 1.5) }, {} };
    auto outcome = av::remuxMovie({ video }, { .path = joined }, nullptr);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    auto movie = probeMovie(joined);
    EXPECT_NEAR(movie.video.number("duration"), 2.5, 1.0 / 30 + 1e-6);
    EXPECT_EQ(movie.video.integer("nb_frames"), 75);
    EXPECT_FALSE(movie.hasAudio);
    // It decodes from start to end.
    EXPECT_TRUE(runOK("ffmpeg -v error -xerror -i " + shellQuoted(joined) + " -f null -"));

    struct Case {
        const char* name;
        av::RemuxTrack track;
        bool stop;
    } cases[] = {
        { "encoded differently", { { piece(source, 1, 0, 1, 0), piece(other, 1, 0, 1, 1) }, {} }, false },
        { "no such track", { { piece(source, 7, 0, 1, 0) }, {} }, false },
        { "stopped", { { piece(source, 1, 0, 2, 0) }, {} }, true },
    };
    for (auto& c : cases) {
        std::string path = folder / "refused.mp4";
        auto refused = av::remuxMovie({ c.track }, { .path = path }, [&](double) { return !c.stop; });
        EXPECT_FALSE(refused.ok()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}

} // namespace
