// A media asset over a file URL. Its values (duration, tracks, metadata formats) are read once, by
// a probe of the file with FFmpeg's libraries: loadValuesAsynchronouslyForKeys reads them on a
// worker and then calls its handler there; reading a value that has not been loaded reads it at
// once, blocking, as the platform does. Only "file:" URLs of this machine are read; anything else
// fails to load with NSURLErrorDomain -1002.
//
// Keys: "duration", "tracks", "playable", "availableMetadataFormats", "metadata", "commonMetadata".
// All of them load or fail together; an unknown key fails with AVFoundationErrorDomain -11800. It
// is playable when at least one audio or video track has a decoder.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVMetadataItem.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avprobe {
struct Outcome;
}

class AVURLAsset final : public AVAsset {
    RT_CLASS(AVURLAsset, AVAsset)
public:
    AVURLAsset() = default;
    ~AVURLAsset() override;

    // URLAssetWithURL:options: (no options are read).
    static rt::Ref<AVURLAsset> URLAssetWithURL(rt::Ref<NSURL> url, rt::Ref<NSDictionary> options = nullptr);

    const rt::Ref<NSURL>& URL() const { return m_url; }

    // Loads the values on a worker; `completionHandler` runs on that worker once they are settled.
    void loadValuesAsynchronouslyForKeys(
        std::vector<std::string> keys, std::function<void()> completionHandler) override;
    // Where a key stands; the loading error of a failed key through `error`.
    AVKeyValueStatus statusOfValueForKey(
        std::string_view key, rt::Ref<NSError>* error = nullptr) const override;

    // The values (read at once when not loaded yet); an asset that failed to load has none.
    CMTime duration() const override;
    rt::Ref<NSArray> tracks() const override;
    // The identifiers of the metadata formats the file holds items of.
    rt::Ref<NSArray> availableMetadataFormats() const;
    rt::Ref<NSArray> metadataForFormat(std::string_view format) const;
    // Every item that has a common key.
    rt::Ref<NSArray> commonMetadata() const;

private:
    struct Loaded;
    // Reads the file once; later calls answer what that read found.
    const Loaded& load() const;

    rt::Ref<NSURL> m_url;
    mutable std::mutex m_lock;
    mutable std::unique_ptr<Loaded> m_loaded;
    mutable bool m_loading { false };
};
