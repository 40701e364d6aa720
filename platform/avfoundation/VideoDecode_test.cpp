#include "platform/avfoundation/VideoDecode.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using av::VideoDecodeOptions;
using av::VideoFrameSource;
using av::VideoPiece;

constexpr OSType kDecodeBGRA = kCVPixelFormatType_32BGRA;
constexpr OSType kDecode420v = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
constexpr OSType kDecode420f = kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;

// The fixture's path, or a skip of the test when the ffmpeg tools are missing.
#define REQUIRE_DECODE_CLIP(variable, name)                                                                  \
    std::string variable = avtest::videoFixture(name);                                                       \
    if (variable.empty())                                                                                    \
        GTEST_SKIP() << "the ffmpeg command line is needed to make " << (name);

std::unique_ptr<VideoFrameSource> openDecodeClip(const std::string& path, VideoDecodeOptions options = {})
{
    rt::Ref<NSError> error;
    auto source = VideoFrameSource::createForFile(NSURL::fileURLWithPath(path).get(), 0, options, &error);
    EXPECT_TRUE(source) << (error ? error->localizedDescription()->utf8() : std::string());
    return source;
}

// Luma at a pixel of a 4:2:0 buffer, or the green byte of a 'BGRA' one.
int decodedLumaAt(const CVPixelBuffer& pixels, size_t x, size_t y)
{
    if (pixels.isPlanar())
        return pixels.baseAddressOfPlane(0)[y * pixels.bytesPerRowOfPlane(0) + x];
    return pixels.baseAddress()[y * pixels.bytesPerRow() + x * 4 + 1];
}

int centreLuma(const CVPixelBuffer& pixels)
{
    return decodedLumaAt(pixels, pixels.width() / 2, pixels.height() / 2);
}

// The frame-index clip's frame number shown by a 4:2:0 video-range picture.
int frameIndexOf(const CVPixelBuffer& pixels)
{
    return centreLuma(pixels) / 2;
}

CMTime microTime(double value)
{
    return CMTimeMake(std::llround(value * 1'000'000), 1'000'000);
}

TEST(VideoDecode, FrameAtTimeIsTheFrameShownThenWhicheverWayTheRequestsGo)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    auto source = openDecodeClip(path, { .pixelFormat = kDecode420v });
    ASSERT_TRUE(source);
    // Key frames every 30 frames, frames reordered (B-frames): backward and forward jumps, times on
    // a frame's start, just before one, on key frames and the frames next to them.
    struct Case {
        CMTime time;
        int frame;
    } cases[] = {
        { kCMTimeZero, 0 },
        { CMTimeMake(1, 30), 1 },
        { CMTimeMake(2, 1), 60 },
        { CMTimeMake(29, 30), 29 },
        { microTime(1.0 - 1e-6), 29 },
        { CMTimeMake(1, 1), 30 },
        { CMTimeMake(31, 30), 31 },
        { CMTimeMake(5, 10), 15 },
        { microTime(3.9), 117 },
        { CMTimeMake(119, 30), 119 },
        { CMTimeMake(61, 30), 61 },
        { CMTimeMake(59, 30), 59 },
        { CMTimeMake(1, 60), 0 },
        // Past the end: the last frame stays shown.
        { CMTimeMake(10, 1), 119 },
    };
    for (auto& c : cases) {
        rt::Ref<NSError> error;
        auto frame = source->frameAtTime(c.time, &error);
        ASSERT_TRUE(frame) << CMTimeGetSeconds(c.time);
        EXPECT_EQ(frameIndexOf(*frame->pixels), c.frame) << CMTimeGetSeconds(c.time);
        EXPECT_NEAR(CMTimeGetSeconds(frame->time), c.frame / 30.0, 1e-9) << CMTimeGetSeconds(c.time);
        EXPECT_NEAR(CMTimeGetSeconds(frame->duration), 1 / 30.0, 1e-9) << CMTimeGetSeconds(c.time);
    }
    for (CMTime bad : { CMTimeMake(-1, 30), kCMTimeInvalid, kCMTimeIndefinite }) {
        rt::Ref<NSError> error;
        EXPECT_FALSE(source->frameAtTime(bad, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), AVErrorNoImageAtTime);
    }
}

TEST(VideoDecode, OtherContainersSeekToTheExactFrameToo)
{
    // Matroska keeps times in milliseconds and the transport stream starts its clock late: times
    // in the middle of frames, jumping across key frames both ways.
    const int frames[] = { 45, 5, 29, 30, 31, 118, 59, 60, 0, 89, 61 };
    for (const char* clip : { "frameindex.mkv", "frameindex.ts" }) {
        REQUIRE_DECODE_CLIP(path, clip);
        auto source = openDecodeClip(path, { .pixelFormat = kDecode420v });
        ASSERT_TRUE(source) << clip;
        // Before the first picture: the first picture, at the time the file starts it.
        auto first = source->frameAtTime(kCMTimeZero, nullptr);
        ASSERT_TRUE(first) << clip;
        EXPECT_EQ(frameIndexOf(*first->pixels), 0) << clip;
        double start = CMTimeGetSeconds(first->time);
        for (int n : frames) {
            rt::Ref<NSError> error;
            auto frame = source->frameAtTime(microTime(start + (n + 0.5) / 30.0), &error);
            ASSERT_TRUE(frame) << clip << " " << n;
            EXPECT_EQ(frameIndexOf(*frame->pixels), n) << clip;
            EXPECT_NEAR(CMTimeGetSeconds(frame->time), start + n / 30.0, 1e-3) << clip << " " << n;
        }
    }
}

TEST(VideoDecode, FramesInOrderFromTheStartOrFromASeek)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    auto source = openDecodeClip(path, { .pixelFormat = kDecode420v });
    ASSERT_TRUE(source);
    int expected = 0;
    rt::Ref<NSError> error;
    while (auto frame = source->nextFrame(&error)) {
        ASSERT_EQ(frameIndexOf(*frame->pixels), expected);
        EXPECT_EQ(frame->time, CMTimeMake(expected * 512, 15360));
        EXPECT_EQ(frame->duration, CMTimeMake(512, 15360));
        ++expected;
    }
    EXPECT_FALSE(error);
    EXPECT_EQ(expected, 120);

    // A seek between frames starts at the frame shown there; a random access in between does not
    // disturb where reading in order starts.
    source->seek(microTime(2.51));
    EXPECT_TRUE(source->frameAtTime(kCMTimeZero, nullptr));
    for (int n = 75; n < 80; ++n) {
        auto frame = source->nextFrame(&error);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frameIndexOf(*frame->pixels), n);
    }
}

// Pictures large enough to be converted by several threads, one after another into buffers the
// decoder takes back from its pool: each must be its own frame whole, with nothing left of the one
// the buffer held before (every frame is one grey, lighter than the one before).
TEST(VideoDecode, PooledPicturesAreEachTheirFrameWhole)
{
    REQUIRE_DECODE_CLIP(path, "frameindex-vga.mp4");
    for (OSType format : { kDecode420v, kDecodeBGRA }) {
        SCOPED_TRACE(format);
        auto source = openDecodeClip(path, { .pixelFormat = format });
        ASSERT_TRUE(source);
        int frames = 0;
        int previous = -1;
        rt::Ref<NSError> error;
        while (auto frame = source->nextFrame(&error)) {
            const CVPixelBuffer& pixels = *frame->pixels;
            ASSERT_EQ(pixels.width(), 640u);
            ASSERT_EQ(pixels.height(), 480u);
            int grey = centreLuma(pixels);
            size_t others = 0;
            for (size_t y = 0; y < pixels.height(); ++y)
                for (size_t x = 0; x < pixels.width(); ++x)
                    others += std::abs(decodedLumaAt(pixels, x, y) - grey) > 1;
            EXPECT_EQ(others, 0u) << "frame " << frames;
            if (previous > 0)
                EXPECT_GT(grey, previous) << "frame " << frames;
            else
                EXPECT_GE(grey, previous) << "frame " << frames;
            previous = grey;
            ++frames;
        }
        EXPECT_FALSE(error);
        EXPECT_EQ(frames, 30);
    }
}

TEST(VideoDecode, PiecesMapTimesLinearlyAndEmptyPiecesShowNothing)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    // [0, 2 s): the clip's first second slowed to half speed; [2 s, 3 s): nothing; [3 s, 3.5 s):
    // the clip's 2–3 s at double speed; [3.5 s, 4 s): its first half second again.
    std::vector<VideoPiece> pieces {
        { path, 0, kCMTimeZero, CMTimeMake(1, 1), kCMTimeZero, CMTimeMake(2, 1) },
        { "", 0, kCMTimeZero, CMTimeMake(1, 1), CMTimeMake(2, 1), CMTimeMake(1, 1) },
        { path, 0, CMTimeMake(2, 1), CMTimeMake(1, 1), CMTimeMake(3, 1), CMTimeMake(1, 2) },
        { path, 0, kCMTimeZero, CMTimeMake(1, 2), CMTimeMake(7, 2), CMTimeMake(1, 2) },
    };
    rt::Ref<NSError> error;
    auto source = VideoFrameSource::createForPieces(pieces, {}, { .pixelFormat = kDecode420v }, &error);
    ASSERT_TRUE(source);
    EXPECT_NEAR(CMTimeGetSeconds(source->duration()), 4, 1e-9);
    struct Case {
        double time;
        int frame;
        double shownFrom;
    } cases[] = {
        { 0, 0, 0 },
        { 1.0, 15, 1.0 },
        { 1.99, 29, 58 / 30.0 },
        { 3.0, 60, 3.0 },
        { 3.25, 75, 3.25 },
        { 3.49, 89, 3 + 29 / 60.0 },
        { 3.5, 0, 3.5 },
        { 3.99, 14, 3.5 + 14 / 30.0 },
    };
    for (auto& c : cases) {
        auto frame = source->frameAtTime(microTime(c.time), &error);
        ASSERT_TRUE(frame) << c.time;
        EXPECT_EQ(frameIndexOf(*frame->pixels), c.frame) << c.time;
        EXPECT_NEAR(CMTimeGetSeconds(frame->time), c.shownFrom, 1e-6) << c.time;
    }
    for (double empty : { 2.0, 2.5, 2.999 }) {
        EXPECT_FALSE(source->frameAtTime(microTime(empty), &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), AVErrorNoImageAtTime);
    }

    // In order: each piece's frames, times rising without overlap, nothing from the empty piece.
    std::vector<int> order;
    double lastEnd = 0;
    while (auto frame = source->nextFrame(&error)) {
        double start = CMTimeGetSeconds(frame->time);
        EXPECT_GE(start, lastEnd - 1e-9);
        EXPECT_FALSE(start >= 2 && start < 3) << start;
        lastEnd = start + CMTimeGetSeconds(frame->duration);
        order.push_back(frameIndexOf(*frame->pixels));
    }
    EXPECT_FALSE(error);
    std::vector<int> expected;
    for (int n = 0; n < 30; ++n)
        expected.push_back(n);
    for (int n = 60; n < 90; ++n)
        expected.push_back(n);
    for (int n = 0; n < 15; ++n)
        expected.push_back(n);
    EXPECT_EQ(order, expected);
    EXPECT_NEAR(lastEnd, 4, 1e-6);
}

TEST(VideoDecode, PiecesThatStartAndEndBetweenTwoTicksShowThePictureOnScreenThere)
{
    REQUIRE_DECODE_CLIP(path, "frameindex-1fps.mp4");
    // [0, 0.3 s): the clip's 2.6–2.9 s, inside its third picture; [0.3 s, 1.5 s): its 0.4–1.6 s.
    std::vector<VideoPiece> pieces {
        { path, 0, microTime(2.6), microTime(0.3), kCMTimeZero, microTime(0.3) },
        { path, 0, microTime(0.4), microTime(1.2), microTime(0.3), microTime(1.2) },
    };
    rt::Ref<NSError> error;
    auto source = VideoFrameSource::createForPieces(pieces, {}, { .pixelFormat = kDecode420v }, &error);
    ASSERT_TRUE(source);
    struct Case {
        double time;
        int frame;
        double shownFrom, shownFor;
    } cases[] = {
        { 0, 2, 0, 0.3 },
        { 0.29, 2, 0, 0.3 },
        { 0.3, 0, 0.3, 0.6 },
        { 0.89, 0, 0.3, 0.6 },
        { 0.9, 1, 0.9, 0.6 },
        { 1.49, 1, 0.9, 0.6 },
    };
    for (auto& c : cases) {
        auto frame = source->frameAtTime(microTime(c.time), &error);
        ASSERT_TRUE(frame) << c.time;
        EXPECT_EQ(frameIndexOf(*frame->pixels), c.frame) << c.time;
        EXPECT_NEAR(CMTimeGetSeconds(frame->time), c.shownFrom, 1e-6) << c.time;
        EXPECT_NEAR(CMTimeGetSeconds(frame->duration), c.shownFor, 1e-6) << c.time;
    }

    // In order, from the start and from a seek inside the first piece: the same pictures, each
    // lasting until the next or its piece's end.
    for (double from : { 0.0, 0.2 }) {
        SCOPED_TRACE(from);
        source->seek(microTime(from));
        std::vector<int> order;
        std::vector<std::pair<double, double>> spans;
        while (auto frame = source->nextFrame(&error)) {
            order.push_back(frameIndexOf(*frame->pixels));
            double start = CMTimeGetSeconds(frame->time);
            spans.push_back({ start, start + CMTimeGetSeconds(frame->duration) });
        }
        EXPECT_FALSE(error);
        EXPECT_EQ(order, (std::vector<int> { 2, 0, 1 }));
        ASSERT_EQ(spans.size(), 3u);
        const std::pair<double, double> expected[] = { { 0, 0.3 }, { 0.3, 0.9 }, { 0.9, 1.5 } };
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, expected[i].first, 1e-6) << i;
            EXPECT_NEAR(spans[i].second, expected[i].second, 1e-6) << i;
        }
    }
}

TEST(VideoDecode, PieceEdgesKeptInMicrosecondsAreTheFrameStartsTheyWereCutAt)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    // Cuts at frames 1 and 4 of the clip of 30 a second, kept in microseconds (0.033333 s and
    // 0.133333 s, a fraction of a microsecond short of them), played plain and at half speed:
    // each piece starts on the frame it was cut at, with no sliver of the one before, and ends
    // before the frame it was cut at.
    struct Case {
        const char* name;
        double secondLength;
        std::vector<int> frames;
    } cases[] = {
        { "plain", 0.1, { 0, 1, 2, 3 } },
        { "at half speed", 0.2, { 0, 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VideoPiece> pieces {
            { path, 0, kCMTimeZero, microTime(1 / 30.0), kCMTimeZero, microTime(1 / 30.0) },
            { path, 0, microTime(1 / 30.0), microTime(0.1), microTime(1 / 30.0), microTime(c.secondLength) },
        };
        rt::Ref<NSError> error;
        auto source = VideoFrameSource::createForPieces(pieces, {}, { .pixelFormat = kDecode420v }, &error);
        ASSERT_TRUE(source);
        auto second = source->frameAtTime(microTime(1 / 30.0), &error);
        ASSERT_TRUE(second);
        EXPECT_EQ(frameIndexOf(*second->pixels), 1);
        std::vector<int> order;
        double lastEnd = 0;
        while (auto frame = source->nextFrame(&error)) {
            order.push_back(frameIndexOf(*frame->pixels));
            double start = CMTimeGetSeconds(frame->time);
            EXPECT_NEAR(start, lastEnd, 1e-6) << order.size();
            EXPECT_GT(CMTimeGetSeconds(frame->duration), 0.01) << order.size();
            lastEnd = start + CMTimeGetSeconds(frame->duration);
        }
        EXPECT_FALSE(error);
        EXPECT_EQ(order, c.frames);
        EXPECT_NEAR(lastEnd, 1 / 30.0 + c.secondLength, 1e-6);
    }
}

TEST(VideoDecode, CompositionTracksReadThroughTheirEditedSegments)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    REQUIRE_DECODE_CLIP(turnedPath, "marked-270.mp4");
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto clipTrack
        = rt::dynamicCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    // [0, 1 s) of the clip looped three times, 1 s of nothing put in at 1 s, then the clip's
    // [2 s, 3 s); the first loop slowed to 2 s.
    for (int loop = 0; loop < 3; ++loop)
        ASSERT_TRUE(track->insertTimeRange(
            CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), clipTrack, CMTimeMake(loop, 1), nullptr));
    track->insertEmptyTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)));
    ASSERT_TRUE(track->insertTimeRange(
        CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1)), clipTrack, CMTimeMake(4, 1), nullptr));
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeMake(2, 1));
    // Now: [0, 2) loop 1 slowed, [2, 3) empty, [3, 4) loop 2, [4, 5) loop 3, [5, 6) the clip's 2–3 s.
    rt::Ref<NSError> error;
    auto source = VideoFrameSource::create(*track, { .pixelFormat = kDecode420v }, &error);
    ASSERT_TRUE(source) << (error ? error->localizedDescription()->utf8() : std::string());
    struct Case {
        double time;
        int frame;
    } cases[] = {
        { 0.5, 7 },
        { 1.5, 22 },
        { 3.0, 0 },
        { 3.5, 15 },
        { 4.0 + 29 / 30.0, 29 },
        { 5.0, 60 },
        { 5.9, 87 },
        { 2.0 - 1e-6, 29 },
    };
    for (auto& c : cases) {
        auto frame = source->frameAtTime(microTime(c.time), &error);
        ASSERT_TRUE(frame) << c.time;
        EXPECT_EQ(frameIndexOf(*frame->pixels), c.frame) << c.time;
    }
    EXPECT_FALSE(source->frameAtTime(microTime(2.5), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AVErrorNoImageAtTime);
    int frames = 0;
    while (source->nextFrame(&error))
        ++frames;
    EXPECT_FALSE(error);
    EXPECT_EQ(frames, 4 * 30);

    // The composition track's own preferred transform is the one applied.
    auto turnedAsset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(turnedPath));
    auto turnedTrack
        = rt::dynamicCast<AVAssetTrack>(turnedAsset->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto upright = AVMutableComposition::composition();
    auto uprightTrack = upright->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    ASSERT_TRUE(uprightTrack->insertTimeRange(turnedTrack->timeRange(), turnedTrack, kCMTimeZero, nullptr));
    uprightTrack->setPreferredTransform(turnedTrack->preferredTransform());
    auto turned = VideoFrameSource::create(*uprightTrack, { .applyPreferredTransform = true }, &error);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->outputSize(), CGSizeMake(48, 64));
    // Audio tracks have no frames.
    auto audio = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, 0);
    EXPECT_FALSE(VideoFrameSource::create(*audio, {}, &error));
    EXPECT_TRUE(error);
}

TEST(VideoDecode, PixelFormatsKeepTheSourceRangeRight)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    // Frame 30 has Y = 60 in the video range: 60 in '420v', (60 − 16) × 255 / 219 = 51 in '420f'
    // and as the grey of 'BGRA'.
    struct Case {
        OSType format;
        int value;
    } cases[] = { { kDecode420v, 60 }, { kDecode420f, 51 }, { kDecodeBGRA, 51 } };
    for (auto& c : cases) {
        auto source = openDecodeClip(path, { .pixelFormat = c.format });
        ASSERT_TRUE(source);
        auto frame = source->frameAtTime(CMTimeMake(1, 1), nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixels->pixelFormatType(), c.format);
        EXPECT_NEAR(centreLuma(*frame->pixels), c.value, 1);
        if (c.format == kDecodeBGRA) {
            const uint8_t* pixel = frame->pixels->baseAddress() + 24 * frame->pixels->bytesPerRow() + 32 * 4;
            EXPECT_NEAR(pixel[0], c.value, 1);
            EXPECT_NEAR(pixel[2], c.value, 1);
            EXPECT_EQ(pixel[3], 255);
        } else {
            const uint8_t* chroma
                = frame->pixels->baseAddressOfPlane(1) + 12 * frame->pixels->bytesPerRowOfPlane(1);
            EXPECT_NEAR(chroma[32], 128, 1);
        }
    }
    // A full-range source: frame 20 has Y = 28 of 0–255, 16 + 28 × 219 / 255 = 40 in '420v'.
    REQUIRE_DECODE_CLIP(full, "fullrange.mp4");
    Case fullCases[] = { { kDecode420v, 40 }, { kDecode420f, 28 }, { kDecodeBGRA, 28 } };
    for (auto& c : fullCases) {
        auto source = openDecodeClip(full, { .pixelFormat = c.format });
        ASSERT_TRUE(source);
        auto frame = source->frameAtTime(CMTimeMake(20, 30), nullptr);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(centreLuma(*frame->pixels), c.value, 1) << c.format;
    }
    VideoDecodeOptions unknown { .pixelFormat = 0x79757632 };
    rt::Ref<NSError> error;
    EXPECT_FALSE(VideoFrameSource::createForFile(NSURL::fileURLWithPath(path).get(), 0, unknown, &error));
    EXPECT_TRUE(error);
}

TEST(VideoDecode, MaximumSizeFitsKeepingTheAspect)
{
    REQUIRE_DECODE_CLIP(path, "frameindex.mp4");
    struct Case {
        CGSize maximum;
        bool enlarge;
        CGSize expected;
    } cases[] = {
        { { 0, 0 }, false, { 64, 48 } },
        { { 32, 32 }, false, { 32, 24 } },
        { { 100, 12 }, false, { 16, 12 } },
        { { 0, 24 }, false, { 32, 24 } },
        { { 1000, 1000 }, false, { 64, 48 } },
        { { 1000, 1000 }, true, { 1000, 750 } },
        { { 1, 1 }, false, { 1, 1 } },
    };
    for (auto& c : cases) {
        auto source = openDecodeClip(
            path, { .pixelFormat = kDecode420v, .maximumSize = c.maximum, .enlarge = c.enlarge });
        ASSERT_TRUE(source);
        EXPECT_EQ(source->outputSize(), c.expected);
        auto frame = source->frameAtTime(CMTimeMake(1, 1), nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixels->width(), size_t(c.expected.width));
        EXPECT_EQ(frame->pixels->height(), size_t(c.expected.height));
        EXPECT_NEAR(centreLuma(*frame->pixels), 60, 1);
    }
    // Enlarging past the bitmap limits is refused before anything is allocated; sizes that are no
    // numbers do not limit.
    rt::Ref<NSError> error;
    VideoDecodeOptions huge { .maximumSize = { 1e9, 1e9 }, .enlarge = true };
    EXPECT_FALSE(VideoFrameSource::createForFile(NSURL::fileURLWithPath(path).get(), 0, huge, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AVErrorInvalidSourceMedia);
    auto unlimited = openDecodeClip(path, { .maximumSize = { NAN, INFINITY } });
    ASSERT_TRUE(unlimited);
    EXPECT_EQ(unlimited->outputSize(), CGSizeMake(64, 48));
}

// Where the white 8 × 8 corner of the marked clip lands: 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right; -1 when no corner is white.
int markedCorner(const CVPixelBuffer& pixels)
{
    size_t w = pixels.width(), h = pixels.height();
    std::pair<size_t, size_t> corners[] = { { 1, 1 }, { w - 2, 1 }, { 1, h - 2 }, { w - 2, h - 2 } };
    for (int i = 0; i < 4; ++i) {
        if (decodedLumaAt(pixels, corners[i].first, corners[i].second) > 200)
            return i;
    }
    return -1;
}

TEST(VideoDecode, ThePreferredTransformTurnsThePictureUpright)
{
    struct Case {
        const char* clip;
        bool apply;
        OSType format;
        CGSize size;
        int corner;
    } cases[] = {
        { "marked.mp4", true, kDecode420v, { 64, 48 }, 0 },
        { "marked-270.mp4", false, kDecode420v, { 64, 48 }, 0 },
        // (0, 1, −1, 0): a quarter turn clockwise; the top-left corner goes to the top right.
        { "marked-270.mp4", true, kDecode420v, { 48, 64 }, 1 },
        { "marked-270.mp4", true, kDecodeBGRA, { 48, 64 }, 1 },
        { "marked-90.mp4", true, kDecode420f, { 48, 64 }, 2 },
        { "marked-180.mp4", true, kDecodeBGRA, { 64, 48 }, 3 },
        { "marked-180.mp4", true, kDecode420v, { 64, 48 }, 3 },
    };
    for (auto& c : cases) {
        REQUIRE_DECODE_CLIP(path, c.clip);
        auto source = openDecodeClip(path, { .pixelFormat = c.format, .applyPreferredTransform = c.apply });
        ASSERT_TRUE(source);
        EXPECT_EQ(source->outputSize(), c.size) << c.clip;
        auto frame = source->frameAtTime(CMTimeMake(1, 1), nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixels->width(), size_t(c.size.width)) << c.clip;
        EXPECT_EQ(frame->pixels->height(), size_t(c.size.height)) << c.clip;
        EXPECT_EQ(markedCorner(*frame->pixels), c.corner) << c.clip << " " << c.format;
        EXPECT_NEAR(centreLuma(*frame->pixels), c.format == kDecode420v ? 60 : 51, 1) << c.clip;
    }
    // The fit applies to the turned size.
    REQUIRE_DECODE_CLIP(turned, "marked-270.mp4");
    auto source = openDecodeClip(turned, { .maximumSize = { 24, 24 }, .applyPreferredTransform = true });
    ASSERT_TRUE(source);
    EXPECT_EQ(source->outputSize(), CGSizeMake(18, 24));
}

TEST(VideoDecode, OddSidesInEveryFormat)
{
    struct Case {
        const char* clip;
        OSType format;
        CGSize maximum;
        CGSize size;
        bool turn { false };
    } cases[] = {
        { "odd.mp4", kDecode420v, {}, { 33, 17 } },
        { "odd.mp4", kDecodeBGRA, {}, { 33, 17 } },
        { "odd.mkv", kDecode420f, {}, { 33, 17 } },
        { "odd.mkv", kDecode420v, { 11, 11 }, { 11, 6 } },
        { "frameindex.mp4", kDecode420v, { 31, 31 }, { 31, 23 } },
        { "odd-90.mp4", kDecode420v, {}, { 17, 33 }, true },
        { "odd-90.mp4", kDecode420f, { 9, 0 }, { 9, 17 }, true },
        { "odd-90.mp4", kDecodeBGRA, {}, { 17, 33 }, true },
    };
    for (auto& c : cases) {
        REQUIRE_DECODE_CLIP(path, c.clip);
        auto source = openDecodeClip(
            path, { .pixelFormat = c.format, .maximumSize = c.maximum, .applyPreferredTransform = c.turn });
        ASSERT_TRUE(source);
        auto frame = source->frameAtTime(CMTimeMake(10, 30), nullptr);
        ASSERT_TRUE(frame) << c.clip;
        EXPECT_EQ(frame->pixels->width(), size_t(c.size.width)) << c.clip;
        EXPECT_EQ(frame->pixels->height(), size_t(c.size.height)) << c.clip;
        int expected = c.format == kDecode420v ? 20 : 5;
        EXPECT_NEAR(decodedLumaAt(*frame->pixels, frame->pixels->width() - 1, frame->pixels->height() - 1),
            expected, 1)
            << c.clip;
    }
}

TEST(VideoDecode, TracksWithoutPicturesAndFilesThatAreNotSelfContainedFail)
{
    REQUIRE_DECODE_CLIP(audio, "audioonly.m4a");
    REQUIRE_DECODE_CLIP(video, "frameindex.mp4");
    TemporaryFolder folder;
    std::string playlist = folder.write("list.ffconcat", "ffconcat version 1.0\nfile " + video + "\n");
    std::string m3u = folder.write("list.m3u8", "#EXTM3U\n#EXTINF:4,\n" + video + "\n");
    const std::string av(AVFoundationErrorDomain), url(NSURLErrorDomain);
    struct Case {
        std::string path;
        int trackID;
        std::string domain;
    } cases[] = {
        { audio, 0, av },
        { video, 7, av },
        { playlist, 0, av },
        { m3u, 0, av },
        { folder / "missing.mp4", 0, url },
        { folder.path(), 0, url },
    };
    for (auto& c : cases) {
        rt::Ref<NSError> error;
        EXPECT_FALSE(
            VideoFrameSource::createForFile(NSURL::fileURLWithPath(c.path).get(), c.trackID, {}, &error))
            << c.path;
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(error->domain()->utf8(), c.domain) << c.path;
    }
}

std::string decodeTestBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Replaces the first `from` after `marker` with `to` (same length); false when not found.
bool patchBytesAfter(std::string& bytes, std::string_view marker, std::string_view from, std::string_view to)
{
    size_t at = bytes.find(marker);
    if (at == std::string::npos)
        return false;
    size_t found = bytes.find(from, at);
    if (found == std::string::npos)
        return false;
    bytes.replace(found, from.size(), to);
    return true;
}

TEST(VideoDecode, HostileFilesFailWithoutCrashOrHang)
{
    REQUIRE_DECODE_CLIP(clip, "frameindex.mp4");
    REQUIRE_DECODE_CLIP(mkv, "strip.mkv");
    TemporaryFolder folder;
    std::string bytes = decodeTestBytes(clip);
    std::string mkvBytes = decodeTestBytes(mkv);
    std::mt19937 random(42);
    std::string noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    // The mdhd box's timescale (15360 = 0x00003C00) turned into absurd values.
    auto withTimescale = [&](std::string_view value) {
        std::string patched = bytes;
        EXPECT_TRUE(patchBytesAfter(patched, "mdhd", std::string_view("\x00\x00\x3C\x00", 4), value));
        return patched;
    };
    // Matroska's PixelWidth (0xB0, two bytes: 320) made 40000, past the bitmap limits.
    std::string huge = mkvBytes;
    EXPECT_TRUE(patchBytesAfter(
        huge, "", std::string_view("\xB0\x82\x01\x40", 4), std::string_view("\xB0\x82\x9C\x40", 4)));
    struct Case {
        const char* name;
        std::string contents;
        bool mustFailToOpen;
    } cases[] = {
        { "noise.mp4", noise, true },
        { "empty.mp4", "", true },
        { "half.mp4", bytes.substr(0, bytes.size() / 2), false },
        { "head.mp4", bytes.substr(0, 64), true },
        { "timescale1.mp4", withTimescale(std::string_view("\x00\x00\x00\x01", 4)), false },
        { "timescale0.mp4", withTimescale(std::string_view("\x00\x00\x00\x00", 4)), false },
        { "timescalemax.mp4", withTimescale("\x7F\xFF\xFF\xFF"), false },
        { "wide.mkv", huge, true },
        { "noise-tail.mp4", bytes.substr(0, bytes.size() / 3) + noise, false },
    };
    for (auto& c : cases) {
        std::string path = folder.write(c.name, c.contents);
        rt::Ref<NSError> error;
        auto source = VideoFrameSource::createForFile(NSURL::fileURLWithPath(path).get(), 0, {}, &error);
        if (!source) {
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain) << c.name;
            EXPECT_FALSE(c.name == std::string("wide.mkv") && error->code() != AVErrorInvalidSourceMedia)
                << error->code();
            continue;
        }
        EXPECT_FALSE(c.mustFailToOpen) << c.name;
        for (double time : { 0.0, 1.5, 3.9, 1e12 }) {
            auto frame = source->frameAtTime(microTime(std::min(time, 1e6)), &error);
            if (!frame) {
                ASSERT_TRUE(error) << c.name;
                EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain) << c.name;
            }
        }
        for (int n = 0; n < 200 && source->nextFrame(&error); ++n) { }
    }
}

TEST(VideoDecode, AStreamWithoutPicturesIsNotReadAgainForEveryFrame)
{
    REQUIRE_DECODE_CLIP(clip, "frameindex.mp4");
    TemporaryFolder folder;
    // Its coded pictures all zeros: the stream opens, and not one picture of it decodes.
    std::string bytes = decodeTestBytes(clip);
    size_t data = bytes.find("mdat");
    ASSERT_NE(data, std::string::npos);
    ASSERT_GE(data, 4u);
    size_t dataSize = 0;
    for (size_t i = data - 4; i < data; ++i)
        dataSize = dataSize << 8 | static_cast<uint8_t>(bytes[i]);
    ASSERT_GT(dataSize, 8u);
    ASSERT_LE(data - 4 + dataSize, bytes.size());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(data + 4),
        bytes.begin() + static_cast<std::ptrdiff_t>(data - 4 + dataSize), '\0');
    std::string path = folder.write("nopictures.mp4", bytes);
    rt::Ref<NSError> error;
    auto source = VideoFrameSource::createForFile(NSURL::fileURLWithPath(path).get(), 0, {}, &error);
    ASSERT_TRUE(source) << (error ? error->localizedDescription()->utf8() : std::string());
    EXPECT_FALSE(source->frameAtTime(microTime(1.0), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AVErrorNoImageAtTime);
    // Once read through, the stream is known to hold nothing: later frames are answered without
    // opening the file again, which would now fail as a missing file.
    std::filesystem::remove(path);
    for (double time : { 2.0, 0.5, 3.9 }) {
        error = nullptr;
        EXPECT_FALSE(source->frameAtTime(microTime(time), &error)) << time;
        ASSERT_TRUE(error) << time;
        EXPECT_EQ(error->domain()->utf8(), AVFoundationErrorDomain) << time;
        EXPECT_EQ(error->code(), AVErrorNoImageAtTime) << time;
    }
}

} // namespace
