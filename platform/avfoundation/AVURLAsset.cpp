#include "platform/avfoundation/AVURLAsset.h"

#include "platform/avfoundation/MediaProbe.h"
#include "platform/dispatch/Queue.h"

namespace {

rt::Ref<NSError> errorWith(std::string_view domain, long code, std::string_view description)
{
    return NSError::error(
        domain, code, NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

} // namespace

struct AVURLAsset::Loaded {
    rt::Ref<NSError> error;
    CMTime duration { kCMTimeInvalid };
    std::vector<rt::Ref<AVAssetTrack>> tracks;
    std::vector<std::string> formats;
    std::vector<rt::Ref<AVMetadataItem>> metadata;
};

AVURLAsset::~AVURLAsset() = default;

rt::Ref<AVURLAsset> AVURLAsset::URLAssetWithURL(rt::Ref<NSURL> url, rt::Ref<NSDictionary>)
{
    auto asset = rt::make<AVURLAsset>();
    asset->m_url = std::move(url);
    return asset;
}

const AVURLAsset::Loaded& AVURLAsset::load() const
{
    {
        std::lock_guard guard(m_lock);
        if (m_loaded)
            return *m_loaded;
    }
    auto loaded = std::make_unique<Loaded>();
    std::string host = m_url ? m_url->host() : std::string();
    if (!m_url || !m_url->isFileURL() || !(host.empty() || host == "localhost")) {
        loaded->error = errorWith(NSURLErrorDomain, NSURLErrorUnsupportedURL, "unsupported URL");
    } else {
        avprobe::Outcome outcome = avprobe::probeFile(m_url->path());
        if (!outcome.probe) {
            loaded->error = outcome.error;
        } else {
            loaded->duration = outcome.probe->duration;
            for (auto& track : outcome.probe->tracks)
                loaded->tracks.push_back(
                    AVAssetTrack::trackWithDescription(track, const_cast<AVURLAsset*>(this)));
            loaded->formats = outcome.probe->formats;
            for (auto& entry : outcome.probe->metadata) {
                loaded->metadata.push_back(AVMetadataItem::item(nsstr(entry.format), nsstr(entry.key),
                    entry.commonKey.empty() ? nullptr : nsstr(entry.commonKey), nsstr(entry.value)));
            }
        }
    }
    std::lock_guard guard(m_lock);
    // Two readers may race to the first read; the first one to finish is what everyone sees.
    if (!m_loaded)
        m_loaded = std::move(loaded);
    m_loading = false;
    return *m_loaded;
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(
    std::vector<std::string>, std::function<void()> completionHandler)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_loaded)
            m_loading = true;
    }
    rt::Ref<AVURLAsset> self(this);
    dsp::Queue::global().async([self, completionHandler = std::move(completionHandler)] {
        self->load();
        if (completionHandler)
            completionHandler();
    });
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(std::string_view key, rt::Ref<NSError>* error) const
{
    if (!AVAsset::isKnownKey(key)) {
        setError(error,
            errorWith(AVFoundationErrorDomain, AVErrorUnknown, "The operation could not be completed"));
        return AVKeyValueStatus::Failed;
    }
    std::lock_guard guard(m_lock);
    if (!m_loaded)
        return m_loading ? AVKeyValueStatus::Loading : AVKeyValueStatus::Unknown;
    if (m_loaded->error) {
        setError(error, m_loaded->error);
        return AVKeyValueStatus::Failed;
    }
    return AVKeyValueStatus::Loaded;
}

CMTime AVURLAsset::duration() const
{
    return load().duration;
}

rt::Ref<NSArray> AVURLAsset::tracks() const
{
    auto& tracks = load().tracks;
    std::vector<rt::Id> items(tracks.begin(), tracks.end());
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> AVURLAsset::availableMetadataFormats() const
{
    std::vector<rt::Id> items;
    for (auto& format : load().formats)
        items.push_back(nsstr(format));
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> AVURLAsset::metadataForFormat(std::string_view format) const
{
    std::vector<rt::Id> items;
    for (auto& item : load().metadata) {
        if (item->keySpace()->utf8() == format)
            items.push_back(item);
    }
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> AVURLAsset::commonMetadata() const
{
    std::vector<rt::Id> items;
    for (auto& item : load().metadata) {
        if (item->commonKey())
            items.push_back(item);
    }
    return rt::make<NSArray>(std::move(items));
}

RT_IMPLEMENT(AVURLAsset)
{
    cls.classMethod<&AVURLAsset::URLAssetWithURL>("URLAssetWithURL:options:");
    cls.method<&AVURLAsset::URL>("URL");
    cls.method<&AVURLAsset::availableMetadataFormats>("availableMetadataFormats");
    cls.method<&AVURLAsset::commonMetadata>("commonMetadata");
    cls.method<&AVURLAsset::metadataForFormat>("metadataForFormat:");
}
