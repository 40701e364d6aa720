// Small helpers the player and the two export sessions share: the first track of a kind and an
// error carrying only a description.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"

#include <string_view>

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
