#include "platform/avfoundation/AVVideoComposition.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

#define REQUIRE_COMPOSITION_CLIP(variable, name)                                                             \
    std::string variable = avtest::videoFixture(name);                                                       \
    if (variable.empty())                                                                                    \
        GTEST_SKIP() << "the ffmpeg command line is needed to make " << (name);

rt::Ref<AVURLAsset> compositionAssetAt(const std::string& path)
{
    return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

rt::Ref<AVAssetTrack> compositionVideoTrack(const AVAsset& asset)
{
    auto tracks = asset.tracksWithMediaType(AVMediaTypeVideo);
    return tracks && tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
}

// B, G, R, A of a 'BGRA' buffer's pixel.
std::array<int, 4> bgraPixelOf(const CVPixelBuffer& pixels, size_t x, size_t y)
{
    const uint8_t* p = pixels.baseAddress() + y * pixels.bytesPerRow() + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

// The frame-index clip's frame number from the grey of a full-range picture; frames 0–7 (luma
// under the video range's black) read as 8, 118–119 (over its white) as 118.
int frameOfGrey(int grey)
{
    return static_cast<int>(std::lround((grey * 219.0 / 255.0 + 16) / 2));
}

int visibleFrameIndex(int frame)
{
    return std::clamp(frame, 8, 118);
}

bool sameAffineTransform(const CGAffineTransform& a, const CGAffineTransform& b)
{
    return std::fabs(a.a - b.a) < 1e-9 && std::fabs(a.b - b.b) < 1e-9 && std::fabs(a.c - b.c) < 1e-9
        && std::fabs(a.d - b.d) < 1e-9 && std::fabs(a.tx - b.tx) < 1e-9 && std::fabs(a.ty - b.ty) < 1e-9;
}

TEST(AVVideoComposition, LayerInstructionsHoldAndRampTheirValues)
{
    auto layer = AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    CGAffineTransform identity {};
    CGAffineTransform moved { 1, 0, 0, 1, 10, 20 };
    CGAffineTransform halved { 0.5, 0, 0, 0.5, 0, 0 };
    // Nothing set: identity and full opacity, and no ramp to report.
    EXPECT_TRUE(sameAffineTransform(layer->transformAtTime(CMTimeMake(5, 1)), identity));
    EXPECT_EQ(layer->opacityAtTime(CMTimeMake(5, 1)), 1.0f);
    EXPECT_FALSE(layer->getTransformRampForTime(kCMTimeZero, nullptr, nullptr, nullptr));

    layer->setTransform(moved, CMTimeMake(1, 1));
    layer->setTransformRampFromStartTransform(
        moved, halved, CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(2, 1)));
    layer->setOpacity(0.25f, CMTimeMake(1, 1));
    layer->setOpacityRampFromStartOpacity(0, 1, CMTimeRangeMake(CMTimeMake(3, 1), CMTimeMake(1, 1)));
    struct Case {
        double time;
        CGAffineTransform transform;
        float opacity;
    } cases[] = {
        { 0.5, identity, 1 },
        { 1, moved, 0.25f },
        { 1.5, moved, 0.25f },
        { 3, { 0.75, 0, 0, 0.75, 5, 10 }, 0 },
        { 3.5, { 0.625, 0, 0, 0.625, 2.5, 5 }, 0.5f },
        { 4, halved, 1 },
        { 9, halved, 1 },
    };
    for (auto& c : cases) {
        CMTime time = CMTimeMakeWithSeconds(c.time, 600);
        EXPECT_TRUE(sameAffineTransform(layer->transformAtTime(time), c.transform)) << c.time;
        EXPECT_FLOAT_EQ(layer->opacityAtTime(time), c.opacity) << c.time;
    }
    CGAffineTransform start, end;
    CMTimeRange range;
    ASSERT_TRUE(layer->getTransformRampForTime(CMTimeMake(3, 1), &start, &end, &range));
    EXPECT_TRUE(sameAffineTransform(start, moved));
    EXPECT_TRUE(sameAffineTransform(end, halved));
    EXPECT_EQ(CMTimeGetSeconds(range.start), 2);
    EXPECT_EQ(CMTimeGetSeconds(range.duration), 2);
    // A setting at a time already set replaces it.
    layer->setOpacity(0.75f, CMTimeMake(1, 1));
    EXPECT_FLOAT_EQ(layer->opacityAtTime(CMTimeMake(3, 2)), 0.75f);
}

TEST(AVVideoComposition, PropertiesOfAnAssetShowItUpright)
{
    REQUIRE_COMPOSITION_CLIP(path, "marked-270.mp4");
    auto asset = compositionAssetAt(path);
    auto composition = AVVideoComposition::videoCompositionWithPropertiesOfAsset(asset.get());
    EXPECT_EQ(composition->renderSize(), CGSizeMake(48, 64));
    EXPECT_EQ(composition->frameDuration(), CMTimeMake(1, 30));
    ASSERT_EQ(composition->instructions()->count(), 1u);
    auto instruction
        = rt::dynamicCast<AVVideoCompositionInstruction>(composition->instructions()->objectAtIndex(0));
    EXPECT_EQ(CMTimeGetSeconds(instruction->timeRange().duration), CMTimeGetSeconds(asset->duration()));
    auto layer = rt::dynamicCast<AVVideoCompositionLayerInstruction>(
        instruction->layerInstructions()->objectAtIndex(0));
    EXPECT_EQ(layer->trackID(), compositionVideoTrack(*asset)->trackID());
    EXPECT_TRUE(sameAffineTransform(layer->transformAtTime(kCMTimeZero), { 0, 1, -1, 0, 48, 0 }));

    rt::Ref<NSError> error;
    auto source = av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, &error);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->renderSize(), CGSizeMake(48, 64));
    int index = 0;
    while (auto frame = source->nextFrame(&error)) {
        ASSERT_EQ(frame->pixels->width(), 48u);
        ASSERT_EQ(frame->pixels->height(), 64u);
        EXPECT_EQ(frame->time, CMTimeMake(index, 30));
        EXPECT_EQ(frame->duration, CMTimeMake(1, 30));
        // The white corner at the top right; the frame's own grey in the middle.
        EXPECT_GT(bgraPixelOf(*frame->pixels, 46, 1)[1], 200) << index;
        EXPECT_EQ(frameOfGrey(bgraPixelOf(*frame->pixels, 24, 32)[1]), visibleFrameIndex(index)) << index;
        EXPECT_EQ(bgraPixelOf(*frame->pixels, 24, 32)[3], 255);
        ++index;
    }
    EXPECT_FALSE(error);
    EXPECT_EQ(index, 120);
    // Random access: the frame whose interval holds the time.
    auto frame = source->frameAtTime(CMTimeMake(1001, 1000), &error);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->time, CMTimeMake(30, 30));
}

TEST(AVVideoComposition, AnEditedCompositionRendersItsScaledAndEmptyStretches)
{
    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto clip = compositionAssetAt(path);
    auto composition = AVMutableComposition::composition();
    auto track = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0);
    // [0, 2 s): the clip's first second slowed down; [2 s, 3 s): nothing; [3 s, 4 s): its 2–3 s.
    ASSERT_TRUE(track->insertTimeRange(
        CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), compositionVideoTrack(*clip), kCMTimeZero, nullptr));
    track->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), CMTimeMake(2, 1));
    track->insertEmptyTimeRange(CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1)));
    ASSERT_TRUE(track->insertTimeRange(CMTimeRangeMake(CMTimeMake(2, 1), CMTimeMake(1, 1)),
        compositionVideoTrack(*clip), CMTimeMake(3, 1), nullptr));
    auto videoComposition = AVVideoComposition::videoCompositionWithPropertiesOfAsset(composition.get());
    EXPECT_EQ(videoComposition->renderSize(), CGSizeMake(64, 48));
    rt::Ref<NSError> error;
    auto source = av::VideoCompositionSource::create(
        composition, videoComposition, kCVPixelFormatType_32BGRA, &error);
    ASSERT_TRUE(source) << (error ? error->localizedDescription()->utf8() : std::string());
    struct Case {
        CMTime time;
        // -1: the black of an empty stretch.
        int frame;
    } cases[] = {
        { CMTimeMake(1, 1), 15 },
        { CMTimeMake(59, 30), 29 },
        { CMTimeMake(5, 2), -1 },
        { CMTimeMake(3, 1), 60 },
        { CMTimeMake(105, 30), 75 },
    };
    for (auto& c : cases) {
        auto frame = source->frameAtTime(c.time, &error);
        ASSERT_TRUE(frame) << CMTimeGetSeconds(c.time);
        int grey = bgraPixelOf(*frame->pixels, 32, 24)[1];
        if (c.frame < 0)
            EXPECT_EQ(grey, 0) << CMTimeGetSeconds(c.time);
        else
            EXPECT_EQ(frameOfGrey(grey), visibleFrameIndex(c.frame)) << CMTimeGetSeconds(c.time);
    }
}

TEST(AVVideoComposition, InstructionsPlaceLayersOverTheBackground)
{
    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto asset = compositionAssetAt(path);
    auto track = compositionVideoTrack(*asset);
    struct Case {
        const char* what;
        CGAffineTransform transform;
        float opacity;
        std::optional<CGColor> background;
        // A pixel inside the picture, and its expected B, G, R; one outside with its colour.
        size_t insideX, insideY;
        std::array<int, 3> inside;
        size_t outsideX, outsideY;
        std::array<int, 3> outside;
    } cases[] = {
        { "half size in the corner over red", { 0.5, 0, 0, 0.5, 0, 0 }, 1,
            CGColorCreateGenericRGB(1, 0, 0, 1), 10, 10, { 51, 51, 51 }, 50, 40, { 0, 0, 255 } },
        { "moved right over black", { 1, 0, 0, 1, 32, 0 }, 1, std::nullopt, 40, 10, { 51, 51, 51 }, 10, 10,
            { 0, 0, 0 } },
        { "half opacity over white", { 1, 0, 0, 1, 0, 0 }, 0.5f, CGColorCreateGenericGray(1, 1), 32, 24,
            { 153, 153, 153 }, 0, 0, { 153, 153, 153 } },
        { "mirrored", { -1, 0, 0, 1, 64, 0 }, 1, std::nullopt, 32, 24, { 51, 51, 51 }, 0, 0, { 51, 51, 51 } },
    };
    for (auto& c : cases) {
        auto layer
            = AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
                track.get());
        layer->setTransform(c.transform, kCMTimeZero);
        layer->setOpacity(c.opacity, kCMTimeZero);
        auto instruction = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
        instruction->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()));
        instruction->setLayerInstructions(NSArray::array({ layer }));
        instruction->setBackgroundColor(c.background);
        auto composition = AVMutableVideoComposition::videoComposition();
        composition->setRenderSize({ 64, 48 });
        composition->setFrameDuration(CMTimeMake(1, 10));
        composition->setInstructions(NSArray::array({ instruction }));
        rt::Ref<NSError> error;
        auto source
            = av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, &error);
        ASSERT_TRUE(source) << c.what;
        // 1 s: frame 30, grey 51.
        auto frame = source->frameAtTime(CMTimeMake(1, 1), &error);
        ASSERT_TRUE(frame) << c.what;
        auto inside = bgraPixelOf(*frame->pixels, c.insideX, c.insideY);
        auto outside = bgraPixelOf(*frame->pixels, c.outsideX, c.outsideY);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(inside[i], c.inside[i], 2) << c.what << " inside " << i;
            EXPECT_NEAR(outside[i], c.outside[i], 2) << c.what << " outside " << i;
        }
        EXPECT_EQ(inside[3], 255) << c.what;
    }
}

TEST(AVVideoComposition, CompositionsThatCannotRenderAreRefused)
{
    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto asset = compositionAssetAt(path);
    auto layer = AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    layer->setTrackID(99);
    auto strayLayer = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    strayLayer->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()));
    strayLayer->setLayerInstructions(NSArray::array({ layer }));
    auto first = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    first->setTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMake(2, 1)));
    auto overlapping = AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    overlapping->setTimeRange(CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(2, 1)));
    struct Case {
        const char* what;
        CGSize renderSize;
        CMTime frameDuration;
        rt::Ref<NSArray> instructions;
    } cases[] = {
        { "no frame duration", { 64, 48 }, kCMTimeInvalid, NSArray::array({ first }) },
        { "zero frame duration", { 64, 48 }, kCMTimeZero, NSArray::array({ first }) },
        { "empty render size", { 0, 48 }, CMTimeMake(1, 30), NSArray::array({ first }) },
        { "render size past the bitmap limits", { 40000, 48 }, CMTimeMake(1, 30), NSArray::array({ first }) },
        { "no instructions", { 64, 48 }, CMTimeMake(1, 30), NSArray::array({}) },
        { "overlapping instructions", { 64, 48 }, CMTimeMake(1, 30), NSArray::array({ first, overlapping }) },
        { "a layer of no track", { 64, 48 }, CMTimeMake(1, 30), NSArray::array({ strayLayer }) },
    };
    for (auto& c : cases) {
        auto composition = AVMutableVideoComposition::videoComposition();
        composition->setRenderSize(c.renderSize);
        composition->setFrameDuration(c.frameDuration);
        composition->setInstructions(c.instructions);
        rt::Ref<NSError> error;
        EXPECT_FALSE(
            av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, &error))
            << c.what;
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code(), AVErrorInvalidVideoComposition) << c.what;
    }
}

TEST(AVVideoComposition, FilterHandlerGetsTheRotatedSourceUpright)
{
    REQUIRE_COMPOSITION_CLIP(path, "marked-270.mp4");
    auto asset = compositionAssetAt(path);
    std::vector<CMTime> times;
    std::vector<CGRect> extents;
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        asset, [&](AVAsynchronousCIImageFilteringRequest* request) {
            times.push_back(request->compositionTime());
            extents.push_back(request->sourceImage()->extent());
            EXPECT_EQ(request->renderSize(), CGSizeMake(48, 64));
            request->finishWithImage(request->sourceImage().get(), nullptr);
        });
    EXPECT_EQ(composition->renderSize(), CGSizeMake(48, 64));
    EXPECT_EQ(composition->frameDuration(), CMTimeMake(1, 30));
    for (OSType format : { kCVPixelFormatType_32BGRA, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange }) {
        rt::Ref<NSError> error;
        auto source = av::VideoCompositionSource::create(asset, composition, format, &error);
        ASSERT_TRUE(source);
        source->seek(CMTimeMake(2, 1));
        auto frame = source->nextFrame(&error);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->pixels->width(), 48u);
        ASSERT_EQ(frame->pixels->height(), 64u);
        EXPECT_EQ(frame->time, CMTimeMake(60, 30));
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back(), CMTimeMake(60, 30));
        EXPECT_EQ(extents.back(), CGRectMake(0, 0, 48, 64));
        if (format == kCVPixelFormatType_32BGRA) {
            EXPECT_GT(bgraPixelOf(*frame->pixels, 46, 1)[1], 200);
            EXPECT_LT(bgraPixelOf(*frame->pixels, 1, 1)[1], 150);
            EXPECT_EQ(frameOfGrey(bgraPixelOf(*frame->pixels, 24, 32)[1]), 60);
        } else {
            const uint8_t* luma = frame->pixels->baseAddressOfPlane(0);
            size_t row = frame->pixels->bytesPerRowOfPlane(0);
            EXPECT_GT(luma[row + 46], 200);
            EXPECT_NEAR(luma[32 * row + 24], 120, 2);
        }
    }
}

// Editors reach these classes by name and build compositions with runtime messages, and a filter
// handler may finish its request the same way.
TEST(AVVideoComposition, ClassesAreFoundByNameAndBuiltWithMessages)
{
    struct Named {
        const char* name;
        const char* superclass;
    } classes[] = {
        { "AVVideoComposition", "NSObject" },
        { "AVMutableVideoComposition", "AVVideoComposition" },
        { "AVVideoCompositionInstruction", "NSObject" },
        { "AVMutableVideoCompositionInstruction", "AVVideoCompositionInstruction" },
        { "AVVideoCompositionLayerInstruction", "NSObject" },
        { "AVMutableVideoCompositionLayerInstruction", "AVVideoCompositionLayerInstruction" },
        { "AVAsynchronousCIImageFilteringRequest", "NSObject" },
    };
    for (auto& c : classes) {
        rt::Class* cls = rt::Class::named(c.name);
        ASSERT_TRUE(cls) << c.name;
        ASSERT_TRUE(cls->superclass()) << c.name;
        EXPECT_EQ(cls->superclass()->name(), c.superclass) << c.name;
        // An instance made by name knows its class, as a description or any message asks.
        auto instance = cls->alloc();
        ASSERT_TRUE(instance) << c.name;
        EXPECT_EQ(instance->describe().find(c.name), 1u) << instance->describe();
    }

    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto asset = compositionAssetAt(path);
    auto track = compositionVideoTrack(*asset);
    rt::Id layer = rt::send<rt::Id>(rt::Class::named("AVMutableVideoCompositionLayerInstruction"),
        rt::sel("videoCompositionLayerInstructionWithAssetTrack:"), track);
    rt::send(layer, rt::sel("setTransform:atTime:"), CGAffineTransform { 0.5, 0, 0, 0.5, 0, 0 }, kCMTimeZero);
    rt::send(layer, rt::sel("setOpacity:atTime:"), 1.0f, kCMTimeZero);
    EXPECT_EQ(rt::send<int>(layer, rt::sel("trackID")), track->trackID());
    rt::Id instruction = rt::send<rt::Id>(
        rt::Class::named("AVMutableVideoCompositionInstruction"), rt::sel("videoCompositionInstruction"));
    CMTimeRange whole = CMTimeRangeMake(kCMTimeZero, asset->duration());
    rt::send(instruction, rt::sel("setTimeRange:"), whole);
    rt::send(instruction, rt::sel("setLayerInstructions:"), NSArray::array({ layer }));
    EXPECT_TRUE(CMTimeRangeEqual(rt::send<CMTimeRange>(instruction, rt::sel("timeRange")), whole));
    EXPECT_EQ(rt::send<rt::Ref<NSArray>>(instruction, rt::sel("layerInstructions"))->count(), 1u);
    rt::Id made = rt::send<rt::Id>(rt::Class::named("AVMutableVideoComposition"), rt::sel("videoComposition"));
    rt::send(made, rt::sel("setRenderSize:"), CGSize { 64, 48 });
    rt::send(made, rt::sel("setFrameDuration:"), CMTimeMake(1, 10));
    rt::send(made, rt::sel("setInstructions:"), NSArray::array({ instruction }));
    EXPECT_EQ(rt::send<CGSize>(made, rt::sel("renderSize")).height, 48);
    EXPECT_EQ(CMTimeCompare(rt::send<CMTime>(made, rt::sel("frameDuration")), CMTimeMake(1, 10)), 0);

    auto composition = rt::dynamicCast<AVVideoComposition>(made);
    ASSERT_TRUE(composition);
    rt::Ref<NSError> error;
    auto source = av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, &error);
    ASSERT_TRUE(source);
    // 1 s: frame 30 (grey 51) in the top-left quarter, black beside it.
    auto frame = source->frameAtTime(CMTimeMake(1, 1), &error);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(bgraPixelOf(*frame->pixels, 10, 10)[1], 51, 2);
    EXPECT_NEAR(bgraPixelOf(*frame->pixels, 50, 40)[1], 0, 2);

    auto filtered = AVVideoComposition::videoCompositionWithAsset(
        asset, [](AVAsynchronousCIImageFilteringRequest* request) {
            rt::send(request, rt::sel("finishWithError:"), NSError::error("Test", 9));
        });
    source = av::VideoCompositionSource::create(asset, filtered, kCVPixelFormatType_32BGRA, &error);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->frameAtTime(CMTimeMake(1, 2), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 9);
}

TEST(AVVideoComposition, FilterRequestsFinishOnceOrFailTheFrame)
{
    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto asset = compositionAssetAt(path);
    rt::Ref<AVAsynchronousCIImageFilteringRequest> kept;
    std::thread finisher;
    enum class Way { Error, Forget, Later, Twice, NoImage };
    Way way = Way::Error;
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        asset, [&](AVAsynchronousCIImageFilteringRequest* request) {
            switch (way) {
            case Way::Error:
                request->finishWithError(NSError::error("Test", 7).get());
                break;
            case Way::Forget:
                break;
            case Way::Later:
                kept = request;
                finisher = std::thread(
                    [request = kept] { request->finishWithImage(request->sourceImage().get(), nullptr); });
                kept = nullptr;
                break;
            case Way::Twice:
                request->finishWithImage(request->sourceImage().get(), nullptr);
                request->finishWithError(NSError::error("Test", 8).get());
                break;
            case Way::NoImage:
                request->finishWithImage(nullptr, nullptr);
                break;
            }
        });
    struct Case {
        Way way;
        bool succeeds;
        std::string domain;
        long code;
    } cases[] = {
        { Way::Error, false, "Test", 7 },
        { Way::Forget, false, std::string(AVFoundationErrorDomain), AVErrorInvalidVideoComposition },
        { Way::Later, true, "", 0 },
        { Way::Twice, true, "", 0 },
        { Way::NoImage, false, std::string(AVFoundationErrorDomain), AVErrorInvalidVideoComposition },
    };
    rt::Ref<NSError> error;
    auto source = av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, &error);
    ASSERT_TRUE(source);
    for (auto& c : cases) {
        way = c.way;
        auto frame = source->frameAtTime(CMTimeMake(1, 2), &error);
        if (finisher.joinable())
            finisher.join();
        EXPECT_EQ(frame.has_value(), c.succeeds) << int(c.way);
        if (c.succeeds) {
            EXPECT_EQ(frameOfGrey(bgraPixelOf(*frame->pixels, 32, 24)[1]), 15);
            continue;
        }
        ASSERT_TRUE(error) << int(c.way);
        EXPECT_EQ(error->domain()->utf8(), c.domain);
        EXPECT_EQ(error->code(), c.code);
    }
}

TEST(AVVideoComposition, HandlerCallsGoOneAtATimeAndCancelStopsAWait)
{
    REQUIRE_COMPOSITION_CLIP(path, "frameindex.mp4");
    auto asset = compositionAssetAt(path);
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
    auto composition = AVVideoComposition::videoCompositionWithAsset(
        asset, [&](AVAsynchronousCIImageFilteringRequest* request) {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::yield();
            inside.fetch_sub(1);
            request->finishWithImage(request->sourceImage().get(), nullptr);
        });
    std::vector<std::thread> renderers;
    for (int i = 0; i < 3; ++i) {
        renderers.emplace_back([&] {
            auto source
                = av::VideoCompositionSource::create(asset, composition, kCVPixelFormatType_32BGRA, nullptr);
            ASSERT_TRUE(source);
            for (int n = 0; n < 10; ++n)
                EXPECT_TRUE(source->nextFrame(nullptr));
        });
    }
    for (auto& renderer : renderers)
        renderer.join();
    EXPECT_FALSE(overlapped);

    // A request the handler keeps and never finishes holds its frame until the source is cancelled.
    dsp::Semaphore called;
    rt::Ref<AVAsynchronousCIImageFilteringRequest> kept;
    auto stuck = AVVideoComposition::videoCompositionWithAsset(
        asset, [&](AVAsynchronousCIImageFilteringRequest* request) {
            kept = request;
            called.signal();
        });
    auto source = av::VideoCompositionSource::create(asset, stuck, kCVPixelFormatType_32BGRA, nullptr);
    ASSERT_TRUE(source);
    std::thread canceller([&] {
        called.wait();
        source->cancel();
    });
    rt::Ref<NSError> error;
    EXPECT_FALSE(source->frameAtTime(kCMTimeZero, &error));
    canceller.join();
    ASSERT_TRUE(error);
    EXPECT_FALSE(source->nextFrame(&error));
    // Finishing after the cancel changes nothing.
    kept->finishWithImage(kept->sourceImage().get(), nullptr);
}

} // namespace
