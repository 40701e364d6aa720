// What FFmpeg's libraries tell of a local media file: its duration, its tracks and its container
// metadata, already in the platform's terms. Only self-contained containers are opened, from the
// local file system only, so a playlist or a reference file can never make the probe read another file.
#pragma once

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSError.h"

#include <string>
#include <vector>

namespace avprobe {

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
