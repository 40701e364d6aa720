// What FFmpeg's libraries tell of a local media file: its duration, its tracks and its container
// metadata, already in the platform's terms. Only self-contained containers are opened, from the
// local file system only, so a playlist or a reference file can never make the probe read another file.
#pragma once

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSError.h"

#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace avprobe {

struct CloseFormat {
    void operator()(AVFormatContext* context) const;
};
using FormatContext = std::unique_ptr<AVFormatContext, CloseFormat>;

// A file cut short keeps an index that names samples past its end. Every reader refuses it, since
// its demuxer would take the part left for the whole; a camera showing a recording plays its
// pictures up to the cut instead (and starts over there, as at any damage).
enum class CutShort { Refuse, PlayToCut };

// Opens a local file by the one rule every reader of media follows (self-contained containers, the
// file protocol only) with its stream information read. Errors: NSURLErrorDomain -1100 for no such
// file, AVFoundationErrorDomain -11828 for no media, -11853 for a file that does not parse (or is
// cut short, unless `cut` says to play to the cut).
FormatContext openLocalFile(
    const std::string& path, rt::Ref<NSError>* error, CutShort cut = CutShort::Refuse);
// The track id the probe gives a stream, and the stream of a track id (-1 when none).
int trackIDOfStream(const AVFormatContext& context, unsigned index);
int streamIndexOfTrackID(const AVFormatContext& context, int trackID);
// A stream's display matrix as the platform's preferred transform; the identity when it has none.
CGAffineTransform displayTransformOf(const AVStream& stream);

struct MetadataEntry final {
    std::string format;
    std::string key;
    // Empty when the key has no common equivalent.
    std::string commonKey;
    std::string value;
};

struct Probe final {
    CMTime duration { kCMTimeZero };
    std::vector<AVAssetTrack::Description> tracks;
    // In the order the formats first appear.
    std::vector<std::string> formats;
    std::vector<MetadataEntry> metadata;
};

struct Outcome final {
    // Set when the file could be read; `error` is set otherwise.
    std::optional<Probe> probe;
    rt::Ref<NSError> error;
};

// Reads the file at `path` (blocking: call it off the main thread).
Outcome probeFile(const std::string& path);

} // namespace avprobe
