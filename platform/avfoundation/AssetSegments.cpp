#include "platform/avfoundation/AssetSegments.h"

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"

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

} // namespace av
