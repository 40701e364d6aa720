// Small helpers the player and the two export sessions share: the first track of a kind, an
// error carrying only a description, and clearing the way for an export's movie.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// Clears the way for an export's movie at `path`: a regular file there is removed, and nothing
// there is fine. Anything else (a folder above all, with whatever it holds, or a symbolic link)
// is not the export's to remove: it stays, and the answer is an error, as it is when the file
// cannot be removed.
inline rt::Ref<NSError> kwClearExportOutput(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? nullptr : NSError::posixError(errno);
    if (!S_ISREG(info.st_mode))
        return kwDescribedError(AVFoundationErrorDomain, AVErrorFileAlreadyExists,
            "Something other than a file is at the output URL");
    if (::unlink(path.c_str()) != 0)
        return NSError::posixError(errno);
    return nullptr;
}
