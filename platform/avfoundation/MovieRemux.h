// Copying tracks into a new movie without decoding them: the export session's passthrough. Each
// track is a list of pieces of source files (a file's track is one piece); the compressed packets
// of each piece are copied in order, placed at the piece's time in the new file. A piece starts
// at the last key frame at or before its start (a picture cannot be shown without it), so a cut
// inside a group of pictures shows a little more than asked, never less; it ends before its end.
// Pieces of one track must share their encoding (same codec, size, rate and setup): a track
// joined from differently encoded files cannot play without re-encoding and is refused.
#pragma once

#include "platform/avfoundation/AssetSegments.h"
#include "platform/avfoundation/MovieEncoder.h"
#include "platform/base/ErrorOr.h"
#include "platform/base/Geometry.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace av {

struct RemuxTrack {
    // Non-overlapping, in target order; targets measured from the new file's start.
    std::vector<SourceSegment> segments;
    CGAffineTransform transform {};
};

struct RemuxSettings {
    std::string path;
    MovieContainer container { MovieContainer::MPEG4 };
    bool fastStart { false };
    std::vector<std::pair<std::string, std::string>> metadata {};
};

// `progress` is told the seconds written so far and answers false to stop (the file is removed).
// Whatever stops the copy removes the file.
ErrorOr<void> remuxMovie(const std::vector<RemuxTrack>& tracks, const RemuxSettings& settings,
    const std::function<bool(double)>& progress);

} // namespace av
