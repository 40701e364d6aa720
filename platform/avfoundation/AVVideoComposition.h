// Video compositions: how an asset's video tracks become one picture every frame duration at a
// render size. Either by instructions (time ranges whose layer instructions place each track's
// frames with an affine transform and an opacity, topmost first, over a background colour), or by
// a Core Image handler that gets each frame of the asset's first video track, upright, and answers
// the picture to show.
//
// The filter handler is called for one frame at a time (per composition, across everything that
// renders it). A request must be finished, with an image or an error, by the handler or later from
// any thread while the handler or its work still holds it. A request that is released unfinished
// (nobody holds it any more, so nobody can finish it) fails that frame with
// AVErrorInvalidVideoComposition at once: a forgotten request is an error, never a wait.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AVVideoCompositionLayerInstruction : public rt::Object {
    RT_CLASS(AVVideoCompositionLayerInstruction, rt::Object)
public:
    AVVideoCompositionLayerInstruction() = default;

    int trackID() const { return m_trackID; }
    // The transform ramp in effect at `time`: its start and end transforms and its range. Before
    // the first setting the identity holds; after a ramp its end transform; false when nothing was
    // set at all.
    bool getTransformRampForTime(CMTime time, CGAffineTransform* startTransform,
        CGAffineTransform* endTransform, CMTimeRange* timeRange) const;
    bool getOpacityRampForTime(
        CMTime time, float* startOpacity, float* endOpacity, CMTimeRange* timeRange) const;
    // The transform and opacity at `time`, ramps interpolated linearly.
    CGAffineTransform transformAtTime(CMTime time) const;
    float opacityAtTime(CMTime time) const;

protected:
    template <class T> struct Ramp {
        T start;
        T end;
        CMTimeRange range;
    };
    int m_trackID { 0 };
    // Settings at a time are ramps of no duration; kept ordered by start.
    std::vector<Ramp<CGAffineTransform>> m_transforms;
    std::vector<Ramp<float>> m_opacities;
};

class AVMutableVideoCompositionLayerInstruction final : public AVVideoCompositionLayerInstruction {
    RT_CLASS(AVMutableVideoCompositionLayerInstruction, AVVideoCompositionLayerInstruction)
public:
    AVMutableVideoCompositionLayerInstruction() = default;

    static rt::Ref<AVMutableVideoCompositionLayerInstruction> videoCompositionLayerInstruction();
    static rt::Ref<AVMutableVideoCompositionLayerInstruction> videoCompositionLayerInstructionWithAssetTrack(
        const AVAssetTrack* track);

    void setTrackID(int trackID) { m_trackID = trackID; }
    // From `time` on (until a later setting or ramp).
    void setTransform(CGAffineTransform transform, CMTime time);
    void setTransformRampFromStartTransform(
        CGAffineTransform startTransform, CGAffineTransform endTransform, CMTimeRange timeRange);
    void setOpacity(float opacity, CMTime time);
    void setOpacityRampFromStartOpacity(float startOpacity, float endOpacity, CMTimeRange timeRange);
};

class AVVideoCompositionInstruction : public rt::Object {
    RT_CLASS(AVVideoCompositionInstruction, rt::Object)
public:
    AVVideoCompositionInstruction() = default;

    CMTimeRange timeRange() const { return m_timeRange; }
    // Of AVVideoCompositionLayerInstruction, the topmost layer first.
    rt::Ref<NSArray> layerInstructions() const { return m_layerInstructions; }
    // Nothing: black.
    const std::optional<CGColor>& backgroundColor() const { return m_backgroundColor; }
    bool enablePostProcessing() const { return m_enablePostProcessing; }

protected:
    CMTimeRange m_timeRange { kCMTimeRangeZero };
    rt::Ref<NSArray> m_layerInstructions;
    std::optional<CGColor> m_backgroundColor;
    bool m_enablePostProcessing { true };
};

class AVMutableVideoCompositionInstruction final : public AVVideoCompositionInstruction {
    RT_CLASS(AVMutableVideoCompositionInstruction, AVVideoCompositionInstruction)
public:
    AVMutableVideoCompositionInstruction() = default;

    static rt::Ref<AVMutableVideoCompositionInstruction> videoCompositionInstruction();

    void setTimeRange(CMTimeRange range) { m_timeRange = range; }
    void setLayerInstructions(rt::Ref<NSArray> instructions)
    {
        m_layerInstructions = std::move(instructions);
    }
    void setBackgroundColor(std::optional<CGColor> color) { m_backgroundColor = std::move(color); }
    void setEnablePostProcessing(bool enable) { m_enablePostProcessing = enable; }
};

namespace av {
struct FilteringOutcome;
}

// One frame for a composition's Core Image handler.
class AVAsynchronousCIImageFilteringRequest final : public rt::Object {
    RT_CLASS(AVAsynchronousCIImageFilteringRequest, rt::Object)
public:
    AVAsynchronousCIImageFilteringRequest() = default;
    ~AVAsynchronousCIImageFilteringRequest() override;

    // The frame with its track's preferred transform applied, its extent at the origin.
    rt::Ref<CIImage> sourceImage() const { return m_sourceImage; }
    CMTime compositionTime() const { return m_compositionTime; }
    CGSize renderSize() const { return m_renderSize; }

    // The picture to show (drawn over (0, 0)–renderSize); the context is not needed to render it.
    // Only the first finish counts.
    void finishWithImage(const CIImage* image, const CIContext* context);
    void finishWithError(const NSError* error);

    // The compositor's side.
    static rt::Ref<AVAsynchronousCIImageFilteringRequest> make(rt::Ref<CIImage> source, CMTime time,
        CGSize renderSize, std::shared_ptr<av::FilteringOutcome> outcome);

private:
    rt::Ref<CIImage> m_sourceImage;
    CMTime m_compositionTime { kCMTimeInvalid };
    CGSize m_renderSize {};
    std::shared_ptr<av::FilteringOutcome> m_outcome;
};

class AVVideoComposition : public rt::Object {
    RT_CLASS(AVVideoComposition, rt::Object)
public:
    using FilterHandler = std::function<void(AVAsynchronousCIImageFilteringRequest* request)>;

    AVVideoComposition() = default;

    // A composition that shows the asset's video tracks as they are: render size the first video
    // track's natural size turned by its preferred transform, frame duration from its nominal rate
    // (1/30 s without one), one instruction over the whole duration with a layer per video track
    // set to its preferred transform (moved to the origin).
    static rt::Ref<AVVideoComposition> videoCompositionWithPropertiesOfAsset(const AVAsset* asset);
    // A composition whose frames come from `handler` (the same render size and frame duration as
    // above). The handler runs on the thread that renders, one call at a time.
    static rt::Ref<AVVideoComposition> videoCompositionWithAsset(
        rt::Ref<AVAsset> asset, FilterHandler handler);

    CMTime frameDuration() const { return m_frameDuration; }
    CGSize renderSize() const { return m_renderSize; }
    float renderScale() const { return m_renderScale; }
    // Of AVVideoCompositionInstruction, ordered by time and not overlapping.
    rt::Ref<NSArray> instructions() const { return m_instructions; }
    // Set for compositions made with a Core Image handler.
    const FilterHandler& filterHandler() const { return m_handler; }
    // Whether the composition can be rendered over this asset: a positive frame duration and render
    // size, and instructions in order without overlap whose layers name tracks of the asset. The
    // reason through `error` (AVErrorInvalidVideoComposition) when not.
    bool isValidForAsset(const AVAsset* asset, rt::Ref<NSError>* error) const;

    // Handler calls of this composition go one at a time.
    std::mutex& handlerLock() const { return m_handlerLock; }

protected:
    CMTime m_frameDuration { kCMTimeInvalid };
    CGSize m_renderSize {};
    float m_renderScale { 1 };
    rt::Ref<NSArray> m_instructions;
    FilterHandler m_handler;
    mutable std::mutex m_handlerLock;
};

class AVMutableVideoComposition final : public AVVideoComposition {
    RT_CLASS(AVMutableVideoComposition, AVVideoComposition)
public:
    AVMutableVideoComposition() = default;

    static rt::Ref<AVMutableVideoComposition> videoComposition();
    static rt::Ref<AVMutableVideoComposition> videoCompositionWithPropertiesOfAsset(const AVAsset* asset);
    static rt::Ref<AVMutableVideoComposition> videoCompositionWithAsset(
        rt::Ref<AVAsset> asset, FilterHandler handler);

    void setFrameDuration(CMTime duration) { m_frameDuration = duration; }
    void setRenderSize(CGSize size) { m_renderSize = size; }
    void setRenderScale(float scale) { m_renderScale = scale; }
    void setInstructions(rt::Ref<NSArray> instructions) { m_instructions = std::move(instructions); }
};

namespace av {

// What a filtering request came to: shared by the request and the compositor waiting on it.
struct FilteringOutcome {
    std::mutex lock;
    std::condition_variable changed;
    bool finished { false };
    // The request is gone unfinished.
    bool abandoned { false };
    // The compositor stopped waiting (cancelled).
    bool cancelled { false };
    rt::Ref<CIImage> image;
    rt::Ref<NSError> error;
};

// The frames of an asset through a video composition: one every frame duration from the start,
// each at the render size, until the asset's duration. Used by one thread at a time, except
// cancel(), which any thread may call.
class VideoCompositionSource {
public:
    static std::unique_ptr<VideoCompositionSource> create(rt::Ref<AVAsset> asset,
        rt::Ref<AVVideoComposition> composition, OSType pixelFormat, rt::Ref<NSError>* error);
    ~VideoCompositionSource();

    CGSize renderSize() const;
    CMTime frameDuration() const;
    CMTime duration() const;

    // The composition's frame at `time` (the one whose interval holds it).
    std::optional<VideoFrame> frameAtTime(CMTime time, rt::Ref<NSError>* error);
    // Frames in order from the one whose interval holds `time`.
    void seek(CMTime time);
    std::optional<VideoFrame> nextFrame(rt::Ref<NSError>* error);
    // Stops: a filter request being waited for fails, and every later frame too.
    void cancel();

private:
    struct State;
    explicit VideoCompositionSource(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

} // namespace av
