// What the library reads of a media file: kind, type identifier, displayed size, orientation and
// duration. Pictures are read by the image codec's header reader (what CGImageSource would say of
// their first frame), videos and sounds through the media probe.
#pragma once

#include "platform/photos/PhotoAssetRecord.h"

#include <optional>
#include <span>
#include <string>

namespace photos {

struct MediaFacts final {
    PHAssetMediaType mediaType { PHAssetMediaTypeUnknown };
    std::string uniformTypeIdentifier;
    // Displayed: turned by the orientation (or a video's display matrix).
    long pixelWidth { 0 };
    long pixelHeight { 0 };
    std::optional<int> orientation;
    double duration { 0 };
    // The file name extension the platform gives such a file ("JPG", "HEIC", "MP4" …).
    std::string extension;
};

// Nothing when no decoder reads the bytes as a picture.
std::optional<MediaFacts> imageFacts(std::span<const uint8_t> bytes);
// A picture first, then a video or sound; nothing when neither reads the file. Reads headers only:
// a picture (up to cg::kMaximumSourceFileBytes) is mapped and its decoder touches only the pages of
// its header; a video's or sound's headers are read through the probe.
std::optional<MediaFacts> fileFacts(const std::string& path);
// Only as a video or sound.
std::optional<MediaFacts> movieFacts(const std::string& path);

} // namespace photos
