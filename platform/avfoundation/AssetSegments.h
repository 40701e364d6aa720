// A track's timeline as pieces of source files: the one place a decoder learns which file, which
// track in it and which range plays where, whether the track is a file's or a composition's.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSURL.h"

#include <optional>
#include <vector>

namespace av {

struct SourceSegment {
    rt::Ref<NSURL> url; // null for an empty segment (nothing plays there)
    int sourceTrackID { 0 }; // the track in that file (the probe's track id)
    CMTimeRange source; // in the file's track
    CMTimeRange target; // in the asset's timeline; source.duration != target.duration = scaled

    bool isEmpty() const { return !url; }
    bool isScaled() const { return !isEmpty() && CMTimeCompare(source.duration, target.duration) != 0; }
};

// The track's timeline as pieces of source files, in target order, non-overlapping: one segment
// for a file's track; a composition track's segments flattened through nested compositions.
// Nothing for a file track whose asset is gone.
std::vector<SourceSegment> sourceSegments(const AVAssetTrack& track);

// The part of `segment` that plays over `target` (within its own target range), the source cut to
// match; nothing when they do not meet.
std::optional<SourceSegment> clipSegment(const SourceSegment& segment, CMTimeRange target);

// `range` within the asset's timeline, from zero to its end (its duration, or a track's end where
// one reaches further): what a reader or an export of that range reads. A start before zero, or one
// that is no number (negative infinity, indefinite, a timescale of 0), reads from zero; an end past
// the asset's, or an infinite or indefinite duration, stops at the asset's end; a start past the
// end, a negative or an invalid duration give an empty range. Without a numeric end (an asset that
// failed to load) only the start is clamped.
CMTimeRange clampRangeToAsset(CMTimeRange range, const AVAsset& asset);

} // namespace av
