#include "platform/avfoundation/AssetSegments.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"

#include <optional>

namespace av {

std::vector<SourceSegment> sourceSegments(const AVAssetTrack& track)
{
    if (auto composed = dynamic_cast<const AVCompositionTrack*>(&track))
        return composed->sourceSegmentList();
    if (!track.mediaURL())
        return {};
    CMTimeRange range = track.timeRange();
    if (!CMTIMERANGE_IS_VALID(range) || CMTIMERANGE_IS_EMPTY(range))
        return {};
    return { SourceSegment { track.mediaURL(), track.trackID(), range, range } };
}

std::optional<SourceSegment> clipSegment(const SourceSegment& segment, CMTimeRange target)
{
    // Whole segments, the common case of a track copied into another, keep their times as they are.
    if (CMTimeRangeContainsTimeRange(target, segment.target))
        return segment;
    CMTimeRange common = CMTimeRangeGetIntersection(segment.target, target);
    if (!CMTIMERANGE_IS_VALID(common) || CMTIMERANGE_IS_EMPTY(common))
        return std::nullopt;
    SourceSegment clipped = segment;
    clipped.target = common;
    if (segment.isEmpty()) {
        clipped.source = kCMTimeRangeInvalid;
        return clipped;
    }
    CMTime start = CMTimeMapTimeFromRangeToRange(common.start, segment.target, segment.source);
    CMTime end = CMTimeMapTimeFromRangeToRange(CMTimeRangeGetEnd(common), segment.target, segment.source);
    if (!CMTIME_IS_NUMERIC(start) || !CMTIME_IS_NUMERIC(end))
        return std::nullopt;
    clipped.source = CMTimeRangeFromTimeToTime(start, end);
    return clipped;
}

CMTimeRange clampRangeToAsset(CMTimeRange range, const AVAsset& asset)
{
    // The asset's end: its duration, unless a track's samples reach further (the container's
    // rounding), which are still the asset's.
    std::optional<CMTime> end;
    auto consider = [&](CMTime time) {
        if (CMTIME_IS_NUMERIC(time) && time.epoch == 0)
            end = end ? CMTimeMaximum(*end, time) : time;
    };
    consider(asset.duration());
    auto tracks = asset.tracks();
    for (auto& item : *tracks) {
        if (auto track = rt::dynamicCast<AVAssetTrack>(item))
            consider(CMTimeRangeGetEnd(track->timeRange()));
    }
    if (end)
        end = CMTimeMaximum(*end, kCMTimeZero);

    // A start that is no number counts from zero, as does its duration.
    CMTime start = CMTIME_IS_NUMERIC(range.start) && range.start.epoch == 0 ? range.start : kCMTimeZero;
    if (CMTIME_IS_POSITIVE_INFINITY(range.start))
        start = end.value_or(kCMTimePositiveInfinity);
    CMTime last = kCMTimePositiveInfinity;
    if (CMTIME_IS_NUMERIC(range.duration) && range.duration.epoch == 0)
        last = range.duration.value < 0 ? start : CMTimeAdd(start, range.duration);
    else if (!CMTIME_IS_VALID(range.duration) || CMTIME_IS_NEGATIVE_INFINITY(range.duration))
        last = start;
    // A sum past 64 bits is an infinity: the end of the asset.
    if (!CMTIME_IS_NUMERIC(last) && !CMTIME_IS_POSITIVE_INFINITY(last))
        last = start;

    start = CMTimeMaximum(start, kCMTimeZero);
    if (end) {
        start = CMTimeMinimum(start, *end);
        last = CMTimeMinimum(last, *end);
    }
    last = CMTimeMaximum(last, start);
    if (!CMTIME_IS_NUMERIC(last))
        return CMTimeRangeMake(start, kCMTimePositiveInfinity);
    return CMTimeRangeFromTimeToTime(start, last);
}

} // namespace av
