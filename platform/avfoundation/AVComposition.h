// Compositions: assets made of pieces of other assets' tracks, edited in place (AVMutableComposition)
// or frozen as a copy (AVComposition). Each track keeps its timeline as segments that start at
// zero and follow one another without gaps or overlaps; a gap left by an edit is an empty segment
// (nothing plays there). Segments always name source files: a composition's track inserted into
// another one is flattened to the files under it.
//
// Times keep their timescales through the edits (mixed ones meet as CMTimeAdd does). An edit whose
// result would not fit a 64-bit time, or would leave a track with more than kMaximumSegmentCount
// segments (a track inserted into itself doubles them), or an insert of a range its source does
// not cover, changes nothing.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSURL.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

using CMPersistentTrackID = int32_t;
inline constexpr CMPersistentTrackID kCMPersistentTrackID_Invalid = 0;

class AVCompositionTrackSegment final : public AVAssetTrackSegment {
    RT_CLASS(AVCompositionTrackSegment, AVAssetTrackSegment)
public:
    AVCompositionTrackSegment() = default;
    // compositionTrackSegmentWithURL:trackID:sourceTimeRange:targetTimeRange:
    static rt::Ref<AVCompositionTrackSegment> compositionTrackSegmentWithURL(rt::Ref<NSURL> url,
        CMPersistentTrackID trackID, CMTimeRange sourceTimeRange, CMTimeRange targetTimeRange);
    // compositionTrackSegmentWithTimeRange: (an empty one).
    static rt::Ref<AVCompositionTrackSegment> compositionTrackSegmentWithTimeRange(CMTimeRange timeRange);

    const rt::Ref<NSURL>& sourceURL() const { return m_url; }
    CMPersistentTrackID sourceTrackID() const { return m_trackID; }

private:
    rt::Ref<NSURL> m_url;
    CMPersistentTrackID m_trackID { kCMPersistentTrackID_Invalid };
};

class AVCompositionTrack : public AVAssetTrack {
    RT_CLASS(AVCompositionTrack, AVAssetTrack)
public:
    AVCompositionTrack() = default;

    // From zero to the end of the last segment.
    CMTimeRange timeRange() const override;
    // AVCompositionTrackSegment objects.
    rt::Ref<NSArray> segments() const override;
    // The first source's (zero while the track is empty).
    CGSize naturalSize() const override;
    CGAffineTransform preferredTransform() const override;
    bool isPlayable() const override;

    // The segments as plain values, in timeline order.
    std::vector<av::SourceSegment> sourceSegmentList() const;

    // Set up by the composition that owns the track.
    void adoptDescription(Description description, AVAsset* owner);
    void adoptContent(const AVCompositionTrack& other, AVAsset* owner);

protected:
    mutable std::mutex m_lock;
    std::vector<av::SourceSegment> m_segments;
    CGSize m_naturalSize {};
    bool m_playable { false };
};

class AVMutableCompositionTrack final : public AVCompositionTrack {
    RT_CLASS(AVMutableCompositionTrack, AVCompositionTrack)
public:
    AVMutableCompositionTrack() = default;

    static constexpr size_t kMaximumSegmentCount = 100'000;

    // insertTimeRange:ofTrack:atTime:error: — `timeRange` of `track` plays from `startTime`; what
    // was at or after `startTime` moves later by its duration, and a gap before it becomes an empty
    // segment. A range its source does not cover, an invalid or negative range or time, a track of
    // another media type, a result past 64 bits or too many segments: AVFoundationErrorDomain -11800,
    // nothing changed.
    bool insertTimeRange(CMTimeRange timeRange, const rt::Ref<AVAssetTrack>& track, CMTime startTime,
        rt::Ref<NSError>* error = nullptr);
    // Nothing plays over `timeRange`; later segments move later.
    void insertEmptyTimeRange(CMTimeRange timeRange);
    // What plays over `timeRange` is taken out; later segments move earlier.
    void removeTimeRange(CMTimeRange timeRange);
    // What plays over `timeRange` now lasts `duration` (faster or slower); later segments move.
    void scaleTimeRange(CMTimeRange timeRange, CMTime duration);
    void setPreferredTransform(CGAffineTransform transform);

private:
    // Applies an edit to a copy of the segments and keeps it only when every time is representable.
    bool edit(const std::function<bool(std::vector<av::SourceSegment>&)>& change);
};

class AVComposition : public AVAsset {
    RT_CLASS(AVComposition, AVAsset)
public:
    AVComposition() = default;
    ~AVComposition() override;

    // The end of the track that ends last.
    CMTime duration() const override;
    rt::Ref<NSArray> tracks() const override;
    CGSize naturalSize() const override;

    // A frozen copy: later edits of this composition do not show in it.
    rt::Ref<AVComposition> copy() const;
    rt::Ref<class AVMutableComposition> mutableCopy() const;

protected:
    mutable std::mutex m_lock;
    std::vector<rt::Ref<AVCompositionTrack>> m_tracks;
    std::optional<CGSize> m_naturalSize;
};

class AVMutableComposition final : public AVComposition {
    RT_CLASS(AVMutableComposition, AVComposition)
public:
    AVMutableComposition() = default;

    // composition
    static rt::Ref<AVMutableComposition> composition();

    // addMutableTrackWithMediaType:preferredTrackID: — 0 (kCMPersistentTrackID_Invalid) picks the
    // id after the largest one held (the lowest free id once a track holds INT32_MAX); an id
    // already taken, or a negative one, gives nothing.
    rt::Ref<AVMutableCompositionTrack> addMutableTrackWithMediaType(
        std::string_view mediaType, CMPersistentTrackID preferredTrackID);
    void removeTrack(const rt::Ref<AVCompositionTrack>& track);
    void setNaturalSize(CGSize size);

    // The first of its own editable tracks of the same media type as `track` (nothing when none).
    rt::Ref<AVMutableCompositionTrack> mutableTrackCompatibleWithTrack(
        const rt::Ref<AVAssetTrack>& track) const;
};
