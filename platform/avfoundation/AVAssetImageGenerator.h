// Pictures of an asset's video at chosen times, as bitmaps. One at a time on the caller's thread
// (copyCGImageAtTime), or many answered one by one on the generator's own worker, in the order
// asked. The first video track is read, by the one frame decoder; the source it opens is kept
// for the next picture while the track's timeline stays the same, so a run of thumbnails of one
// asset pays the opening once.
//
// Tolerances bound how far the picture may lie from the requested time. With the default
// (infinite) tolerances a key frame at or before the time is taken as it comes; zero tolerances
// give exactly the frame shown at the time. Past the end of the video the last frame answers only
// when the tolerance before reaches back into it (so never with zero tolerances:
// AVErrorNoImageAtTime instead). The aperture modes are kept but all give the encoded pixels (no
// clean-aperture crop is read from files).
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view AVAssetImageGeneratorApertureModeCleanAperture = "CleanAperture";
inline constexpr std::string_view AVAssetImageGeneratorApertureModeProductionAperture = "ProductionAperture";
inline constexpr std::string_view AVAssetImageGeneratorApertureModeEncodedPixels = "EncodedPixels";

enum class AVAssetImageGeneratorResult : long { Succeeded = 0, Failed = 1, Cancelled = 2 };

namespace av {
class VideoFrameSource;
}

class AVAssetImageGenerator final : public rt::Object {
    RT_CLASS(AVAssetImageGenerator, rt::Object)
public:
    // requestedTime, image (null unless succeeded), actualTime, result, error (failed only).
    using CompletionHandler = std::function<void(CMTime requestedTime, CGImage* image, CMTime actualTime,
        AVAssetImageGeneratorResult result, NSError* error)>;

    AVAssetImageGenerator() = default;
    ~AVAssetImageGenerator() override;

    static rt::Ref<AVAssetImageGenerator> assetImageGeneratorWithAsset(rt::Ref<AVAsset> asset);

    const rt::Ref<AVAsset>& asset() const { return m_asset; }

    bool appliesPreferredTrackTransform() const;
    void setAppliesPreferredTrackTransform(bool applies);
    // Zero: the picture's own size. Otherwise the picture fits inside, aspect kept, never enlarged;
    // a side given as zero does not limit.
    CGSize maximumSize() const;
    void setMaximumSize(CGSize size);
    std::string apertureMode() const;
    void setApertureMode(std::string_view mode);
    CMTime requestedTimeToleranceBefore() const;
    void setRequestedTimeToleranceBefore(CMTime tolerance);
    CMTime requestedTimeToleranceAfter() const;
    void setRequestedTimeToleranceAfter(CMTime tolerance);

    // The picture at `requestedTime` (an opaque bitmap) and the time of the frame it shows; nothing,
    // with the reason through `error`, for an asset without video or a time without a picture.
    rt::Ref<CGImage> copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, rt::Ref<NSError>* error);
    // Answers each time through `handler` on the generator's worker, in the order given.
    void generateCGImagesAsynchronouslyForTimes(
        std::vector<CMTime> requestedTimes, CompletionHandler handler);
    // Requests not yet answered are answered as cancelled.
    void cancelAllCGImageGeneration();

private:
    // Settings and the open source, under m_lock.
    mutable std::mutex m_lock;
    rt::Ref<AVAsset> m_asset;
    bool m_appliesTransform { false };
    CGSize m_maximumSize {};
    std::string m_apertureMode { AVAssetImageGeneratorApertureModeCleanAperture };
    CMTime m_toleranceBefore { kCMTimePositiveInfinity };
    CMTime m_toleranceAfter { kCMTimePositiveInfinity };
    // Decoding goes one picture at a time.
    std::mutex m_decodeLock;
    std::unique_ptr<av::VideoFrameSource> m_source;
    // What the open source was made from: the settings, the track and its timeline (a
    // composition edited since gets a new source).
    bool m_sourceTransform { false };
    CGSize m_sourceMaximum {};
    rt::Ref<AVAssetTrack> m_sourceTrack;
    std::vector<av::SourceSegment> m_sourceSegments;
    CGAffineTransform m_sourcePreferredTransform {};
    std::unique_ptr<dsp::Queue> m_worker;
    std::atomic<uint64_t> m_cancelGeneration { 0 };
};
