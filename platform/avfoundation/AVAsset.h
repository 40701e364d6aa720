// What every asset answers, whether it is a file (AVURLAsset) or an edit of files (AVComposition):
// its duration, its tracks and whether it can be played. Values of a file are read by a probe and
// may be loaded ahead on a worker; a composition's are known at once.
//
// Keys of loadValuesAsynchronouslyForKeys and statusOfValueForKey: "duration", "tracks",
// "playable", "availableMetadataFormats", "metadata", "commonMetadata"; an unknown key fails with
// AVFoundationErrorDomain -11800.
#pragma once

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class AVAssetTrack;

class AVAsset : public rt::Object {
    RT_CLASS(AVAsset, rt::Object)
public:
    AVAsset() = default;
    ~AVAsset() override;

    // Loads the values on a worker; `completionHandler` runs on a worker once they are settled, also
    // when nothing needed loading, so that callers see one behaviour.
    virtual void loadValuesAsynchronouslyForKeys(
        std::vector<std::string> keys, std::function<void()> completionHandler);
    // Where a key stands; the loading error of a failed key through `error`.
    virtual AVKeyValueStatus statusOfValueForKey(
        std::string_view key, rt::Ref<NSError>* error = nullptr) const;

    // The values (read at once when not loaded yet); an asset that failed to load has none.
    virtual CMTime duration() const;
    // AVAssetTrack objects.
    virtual rt::Ref<NSArray> tracks() const;
    virtual rt::Ref<NSArray> tracksWithMediaType(std::string_view mediaType) const;
    // Nothing when no track has that id.
    virtual rt::Ref<AVAssetTrack> trackWithTrackID(int trackID) const;
    // Whether a player could play it: at least one audio or video track that decodes.
    virtual bool isPlayable() const;
    // The first video track's natural size (zero without video).
    virtual CGSize naturalSize() const;
    // The identity for a file; a composition's own.
    virtual CGAffineTransform preferredTransform() const { return {}; }

    // True for the keys assets answer.
    static bool isKnownKey(std::string_view key);
};
