// Small helpers the player, the canvas and the two export sessions share: the first track of a
// kind, an error carrying only a description, the check of an export's output name, the part of a
// range an export reads, and times of an edit on a fine clock.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The asset's first track of `mediaType`; nothing without an asset or such a track.
inline rt::Ref<AVAssetTrack> kwFirstTrack(const rt::Ref<AVAsset>& asset, std::string_view mediaType)
{
    auto tracks = asset ? asset->tracksWithMediaType(mediaType) : nullptr;
    return tracks ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndexOrNil(0)) : nullptr;
}

// An error of the domain and code whose user info holds only the description.
inline rt::Ref<NSError> kwDescribedError(std::string_view domain, long code, std::string_view description)
{
    auto info = NSMutableDictionary::dictionary();
    info->setObject(nsstr(description), NSLocalizedDescriptionKey);
    return NSError::error(domain, code, info);
}

// Whether an export may give its finished movie the name `path`. The movie is written under a
// name of its own beside it and renamed only at the end, so nothing there is removed beforehand:
// the way is clear when nothing is there or a regular file that is none of `sources`, the files
// the export reads. A folder (with whatever it holds) or a symbolic link is not the export's to
// replace, and a file it reads, by whatever name it is reached (a link, "..", another hard link),
// would be lost under the movie: each stays, and the answer is an error.
inline rt::Ref<NSError> kwCheckExportOutput(const std::string& path, const std::vector<std::string>& sources)
{
    struct stat output { };
    if (::lstat(path.c_str(), &output) != 0)
        return errno == ENOENT ? nullptr : NSError::posixError(errno);
    if (!S_ISREG(output.st_mode))
        return kwDescribedError(AVFoundationErrorDomain, AVErrorFileAlreadyExists,
            "Something other than a file is at the output URL");
    for (const auto& source : sources) {
        struct stat read { };
        if (::stat(source.c_str(), &read) == 0 && read.st_dev == output.st_dev
            && read.st_ino == output.st_ino)
            return kwDescribedError(AVFoundationErrorDomain, AVErrorFileAlreadyExists,
                "The output URL is a file the export reads");
    }
    return nullptr;
}

// The part of `range` within an asset of `length`, as an export reads it: no start, or one before
// zero, is the asset's start; no length, or one past the asset's end, ends there. Nothing when
// that part holds no time: a range past the end, of no length or a negative one, or one that ends
// before the asset starts.
inline std::optional<CMTimeRange> kwExportRangeWithin(CMTimeRange range, CMTime length)
{
    if (CMTIME_IS_POSITIVE_INFINITY(range.start))
        return std::nullopt;
    CMTime start = CMTIME_IS_NUMERIC(range.start) ? range.start : kCMTimeZero;
    // The end from the start as asked, so that a range before zero stays before zero.
    CMTime end = CMTIME_IS_NUMERIC(range.duration) || CMTIME_IS_NEGATIVE_INFINITY(range.duration)
        ? CMTimeAdd(start, range.duration)
        : kCMTimePositiveInfinity;
    start = CMTimeMaximum(start, kCMTimeZero);
    if (CMTIME_IS_NUMERIC(length))
        end = CMTimeMinimum(end, length);
    if (!CMTIME_IS_NUMERIC(end) && !CMTIME_IS_POSITIVE_INFINITY(end))
        return std::nullopt;
    if (CMTimeCompare(end, start) <= 0)
        return std::nullopt;
    return CMTimeRangeMake(
        start, CMTIME_IS_NUMERIC(end) ? CMTimeSubtract(end, start) : kCMTimePositiveInfinity);
}

// Seconds of an edit (a range's edge, a place to seek to) as a time on the asset's clock made
// finer: at least a million ticks a second, and a whole multiple of the asset's own timescale so
// that every time of the asset is still exact. Rounded to the asset's own clock, an edge of a clip
// of one tick a second would move by up to half a second, out of its range or onto its other edge.
inline CMTime kwEditTime(double seconds, int32_t assetTimescale)
{
    constexpr int32_t kFine = 1'000'000;
    int32_t timescale = assetTimescale;
    if (timescale > 0 && timescale < kFine)
        timescale *= (kFine + timescale - 1) / timescale;
    return CMTimeMakeWithSeconds(seconds, timescale);
}
