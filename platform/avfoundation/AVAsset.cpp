#include "platform/avfoundation/AVAsset.h"

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/base/NSDictionary.h"
#include "platform/dispatch/Queue.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 6> kAssetKeys {
    "duration",
    "tracks",
    "playable",
    "availableMetadataFormats",
    "metadata",
    "commonMetadata",
};

} // namespace

AVAsset::~AVAsset() = default;

bool AVAsset::isKnownKey(std::string_view key)
{
    for (auto known : kAssetKeys) {
        if (known == key)
            return true;
    }
    return false;
}

void AVAsset::loadValuesAsynchronouslyForKeys(
    std::vector<std::string>, std::function<void()> completionHandler)
{
    if (!completionHandler)
        return;
    rt::Ref<AVAsset> self(this);
    dsp::Queue::global().async(
        [self, completionHandler = std::move(completionHandler)] { completionHandler(); });
}

AVKeyValueStatus AVAsset::statusOfValueForKey(std::string_view key, rt::Ref<NSError>* error) const
{
    if (!isKnownKey(key)) {
        setError(error,
            NSError::error(AVFoundationErrorDomain, AVErrorUnknown,
                NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey),
                    nsstr("The operation could not be completed") } })));
        return AVKeyValueStatus::Failed;
    }
    return AVKeyValueStatus::Loaded;
}

CMTime AVAsset::duration() const
{
    return kCMTimeZero;
}

rt::Ref<NSArray> AVAsset::tracks() const
{
    return rt::make<NSArray>();
}

rt::Ref<NSArray> AVAsset::tracksWithMediaType(std::string_view mediaType) const
{
    std::vector<rt::Id> items;
    auto list = tracks();
    for (auto& item : *list) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        if (track && track->mediaTypeText() == mediaType)
            items.push_back(track);
    }
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<AVAssetTrack> AVAsset::trackWithTrackID(int trackID) const
{
    auto list = tracks();
    for (auto& item : *list) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        if (track && track->trackID() == trackID)
            return track;
    }
    return nullptr;
}

bool AVAsset::isPlayable() const
{
    auto list = tracks();
    for (auto& item : *list) {
        auto track = rt::dynamicCast<AVAssetTrack>(item);
        if (track
            && (track->mediaTypeText() == AVMediaTypeVideo || track->mediaTypeText() == AVMediaTypeAudio)
            && track->isPlayable())
            return true;
    }
    return false;
}

CGSize AVAsset::naturalSize() const
{
    auto videos = tracksWithMediaType(AVMediaTypeVideo);
    auto first = videos->count() ? rt::dynamicCast<AVAssetTrack>(videos->objectAtIndex(0)) : nullptr;
    return first ? first->naturalSize() : CGSize {};
}

RT_IMPLEMENT(AVAsset)
{
    cls.method<&AVAsset::duration>("duration");
    cls.method<&AVAsset::tracks>("tracks");
    cls.method<&AVAsset::tracksWithMediaType>("tracksWithMediaType:");
    cls.method<&AVAsset::trackWithTrackID>("trackWithTrackID:");
    cls.method<&AVAsset::isPlayable>("isPlayable");
    cls.method<&AVAsset::naturalSize>("naturalSize");
    cls.method<&AVAsset::preferredTransform>("preferredTransform");
}
