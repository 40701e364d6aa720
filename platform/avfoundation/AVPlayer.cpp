#include "platform/avfoundation/AVPlayer.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVPlayerItemVideoOutput.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/AudioMixdown.h"
#include "platform/avfoundation/VideoDecode.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace {

double playerSecondsOf(std::chrono::nanoseconds d)
{
    return double(d.count()) / 1e9;
}

// A wait on the clock. Any double comes in (a crawling rate or a length a header made up gives
// spans past what 64 bits of nanoseconds hold): those wait for ever, as the clock's deadlines
// saturate, rather than wrap into a span that ends at once.
std::chrono::nanoseconds clockSpanOf(double seconds)
{
    double nanoseconds = std::ceil(seconds * 1e9);
    if (!(nanoseconds > 0))
        return std::chrono::nanoseconds::zero();
    if (nanoseconds >= 0x1p63)
        return std::chrono::nanoseconds::max();
    return std::chrono::nanoseconds(int64_t(nanoseconds));
}

// Periodic observers are called no more often than the screen shows frames (60 a second of the
// clock): a finer interval gives nothing anyone could see, and at a nanosecond it made the main
// loop do nothing else. Calls stay on multiples of the asked interval.
constexpr double kShortestObserverSpan = 1.0 / 60;

rt::Ref<NSError> cannotOpen()
{
    return NSError::error(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized,
        NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr("Cannot Open") } }));
}

rt::Ref<AVAssetTrack> itemVideoTrackOf(const AVAsset& asset)
{
    auto tracks = asset.tracksWithMediaType(AVMediaTypeVideo);
    return tracks && tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr;
}

double finiteSeconds(CMTime time)
{
    double seconds = CMTimeGetSeconds(time);
    return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
}

} // namespace

// ---- Pictures of an item

namespace av {

// The pictures of one item in each form asked for (a lane per pixel format and orientation): the
// one shown last, and a few decoded ahead of it on the item's worker while the caller shows them.
class ItemPictures final {
public:
    explicit ItemPictures(rt::Ref<AVAssetTrack> track)
        : m_track(std::move(track))
    {
    }

    std::optional<VideoFrame> frameAt(CMTime time, OSType format, bool upright)
    {
        return frameAt(lane(format, upright), time);
    }

    // Decodes the picture at `time` in each of `forms`; for a seek also in every form asked for
    // so far (upright 'BGRA' when there is none at all).
    void prepare(CMTime time, const std::vector<std::pair<OSType, bool>>& forms, bool forSeek,
        std::function<void(bool)> done)
    {
        std::vector<std::shared_ptr<Lane>> lanes;
        for (auto [format, upright] : forms)
            lanes.push_back(lane(format, upright));
        if (forSeek) {
            std::lock_guard guard(m_lanesLock);
            lanes = m_lanes;
        }
        if (lanes.empty())
            lanes.push_back(lane(kCVPixelFormatType_32BGRA, true));
        // A run of seeks (a finger scrubbing) decodes only the picture of the last one: those it
        // overtook have been cancelled anyway.
        std::optional<uint64_t> seek;
        if (forSeek)
            seek = ++m_lastSeek;
        // The worker holds the pictures alive; what it decodes stays for the next caller.
        m_worker.async([self = m_self.lock(), lanes, time, seek, done = std::move(done)]() mutable {
            bool decoded = self != nullptr && (!seek || *seek == self->m_lastSeek);
            if (decoded) {
                for (auto& lane : lanes)
                    decoded = self->frameAt(lane, time).has_value() && decoded;
            }
            dsp::Queue::main().async([decoded, done = std::move(done)] { done(decoded); });
        });
    }

    void setSelf(const std::shared_ptr<ItemPictures>& self) { m_self = self; }

    bool holds(CMTime time, OSType format, bool upright)
    {
        auto lane = this->lane(format, upright);
        double wanted = CMTimeGetSeconds(time) + 1e-6;
        std::lock_guard guard(lane->lock);
        auto covers
            = [&](const VideoFrame& frame) { return startOf(frame) <= wanted && wanted < endOf(frame); };
        return (lane->shown && covers(*lane->shown))
            || std::any_of(lane->ahead.begin(), lane->ahead.end(), covers);
    }

private:
    // Frames decoded ahead of the shown one: enough to ride out one slow decode.
    static constexpr size_t kAhead = 4;

    struct Lane {
        OSType format { kCVPixelFormatType_32BGRA };
        bool upright { false };
        std::mutex lock;
        std::unique_ptr<VideoFrameSource> source;
        bool failed { false };
        // The source read to its end after the last frame in `ahead` (or after `shown`).
        bool atEnd { false };
        bool reading { false };
        std::optional<VideoFrame> shown;
        std::deque<VideoFrame> ahead;
    };

    static double startOf(const VideoFrame& frame) { return CMTimeGetSeconds(frame.time); }
    static double endOf(const VideoFrame& frame)
    {
        double duration = CMTimeGetSeconds(frame.duration);
        return startOf(frame) + (std::isfinite(duration) && duration > 0 ? duration : 0);
    }

    std::shared_ptr<Lane> lane(OSType format, bool upright)
    {
        std::lock_guard guard(m_lanesLock);
        for (auto& lane : m_lanes) {
            if (lane->format == format && lane->upright == upright)
                return lane;
        }
        auto lane = std::make_shared<Lane>();
        lane->format = format;
        lane->upright = upright;
        m_lanes.push_back(lane);
        return lane;
    }

    std::optional<VideoFrame> frameAt(const std::shared_ptr<Lane>& lane, CMTime time)
    {
        double wanted = CMTimeGetSeconds(time);
        if (!std::isfinite(wanted))
            return std::nullopt;
        // The output clock keeps microseconds: a time that lands a hair before a frame's start
        // (1/30 s as 0.033333) means that frame.
        wanted += 1e-6;
        std::unique_lock guard(lane->lock);
        if (!lane->source && !lane->failed) {
            VideoDecodeOptions options;
            options.pixelFormat = lane->format;
            options.applyPreferredTransform = lane->upright;
            rt::Ref<NSError> error;
            lane->source = VideoFrameSource::create(*m_track, options, &error);
            lane->failed = !lane->source;
        }
        if (lane->failed)
            return std::nullopt;
        auto covers = [&](const VideoFrame& frame, bool last) {
            return startOf(frame) <= wanted && (wanted < endOf(frame) || last);
        };
        if (lane->shown && covers(*lane->shown, lane->ahead.empty() && lane->atEnd))
            return lane->shown;
        if (lane->shown && startOf(*lane->shown) <= wanted) {
            while (!lane->ahead.empty() && endOf(lane->ahead.front()) <= wanted && lane->ahead.size() > 1)
                lane->ahead.pop_front();
            if (!lane->ahead.empty() && covers(lane->ahead.front(), lane->ahead.size() == 1 && lane->atEnd)) {
                lane->shown = lane->ahead.front();
                lane->ahead.pop_front();
                readAheadLocked(lane);
                return lane->shown;
            }
        }
        // Not in the read-ahead (a seek, or a caller faster than the worker): decoded now, and
        // the read-ahead starts again after it.
        rt::Ref<NSError> error;
        auto frame = lane->source->frameAtTime(CMTimeMakeWithSeconds(wanted, 1'000'000'000), &error);
        if (!frame)
            return std::nullopt;
        lane->shown = frame;
        lane->ahead.clear();
        lane->atEnd = false;
        lane->source->seek(CMTimeMakeWithSeconds(endOf(*frame), 1'000'000'000));
        readAheadLocked(lane);
        return frame;
    }

    void readAheadLocked(const std::shared_ptr<Lane>& lane)
    {
        if (lane->reading || lane->atEnd || lane->ahead.size() >= kAhead)
            return;
        lane->reading = true;
        m_worker.async([weak = m_self, lane] {
            // One frame a turn of the lock, so that a caller waits for one decode at most.
            for (;;) {
                if (!weak.lock())
                    return;
                std::lock_guard guard(lane->lock);
                if (lane->atEnd || lane->ahead.size() >= kAhead) {
                    lane->reading = false;
                    return;
                }
                rt::Ref<NSError> error;
                auto frame = lane->source->nextFrame(&error);
                if (!frame) {
                    lane->atEnd = true;
                    lane->reading = false;
                    return;
                }
                double after = lane->ahead.empty() ? (lane->shown ? startOf(*lane->shown) : -1)
                                                   : startOf(lane->ahead.back());
                if (startOf(*frame) > after)
                    lane->ahead.push_back(std::move(*frame));
            }
        });
    }

    rt::Ref<AVAssetTrack> m_track;
    std::weak_ptr<ItemPictures> m_self;
    std::atomic<uint64_t> m_lastSeek { 0 };
    dsp::Queue m_worker { dsp::Queue::serial("player pictures") };
    std::mutex m_lanesLock;
    std::vector<std::shared_ptr<Lane>> m_lanes;
};

} // namespace av

// ---- AVPlayerItem

AVPlayerItem::~AVPlayerItem() = default;

rt::Ref<AVPlayerItem> AVPlayerItem::playerItemWithURL(const rt::Ref<NSURL>& url)
{
    return rt::make<AVPlayerItem>()->initWithURL(url);
}

rt::Ref<AVPlayerItem> AVPlayerItem::initWithURL(const rt::Ref<NSURL>& url)
{
    if (!url || m_url || m_asset)
        return nullptr;
    std::string source;
    if (url->isFileURL())
        source = url->path();
    else if (url->scheme() == "http" || url->scheme() == "https")
        source = url->absoluteString();
    else
        return nullptr;
    rt::Ref<AVPlayerItem> item(this);
    item->m_url = url;
    item->m_asset = AVURLAsset::URLAssetWithURL(url);
    rt::Weak<AVPlayerItem> weak(item);
    rt::Ref<AVAsset> asset = url->isFileURL() ? item->m_asset : nullptr;
    dsp::Queue::global().async([weak, source, asset] {
        // Only the length is kept: the output takes samples by the clock, so none need to be held.
        auto decoded = avaudio::decodeAudio(source, 0, 1, [](const int16_t*, size_t) {});
        double seconds = decoded.ok() ? decoded.value().seconds() : 0;
        rt::Ref<NSError> error = decoded.ok() ? nullptr : decoded.error();
        // A file's pictures play for the container's length, with or without sound.
        rt::Ref<AVAssetTrack> video = asset ? itemVideoTrackOf(*asset) : nullptr;
        CMTime exact = kCMTimeInvalid;
        if (video && (!error || error->code() == AVErrorFileFormatNotRecognized)) {
            double container = finiteSeconds(asset->duration());
            if (!decoded.ok() || container >= seconds) {
                seconds = container;
                exact = asset->duration();
            }
            error = nullptr;
        }
        dsp::Queue::main().async([weak, seconds, exact, video, error] {
            if (auto self = weak.lock())
                self->loaded(seconds, exact, video, error);
        });
    });
    return item;
}

rt::Ref<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const rt::Ref<AVAsset>& asset)
{
    return rt::make<AVPlayerItem>()->initWithAsset(asset);
}

rt::Ref<AVPlayerItem> AVPlayerItem::initWithAsset(const rt::Ref<AVAsset>& asset)
{
    if (!asset || m_url || m_asset)
        return nullptr;
    m_asset = asset;
    if (auto file = rt::dynamicCast<AVURLAsset>(asset))
        m_url = file->URL();
    rt::Weak<AVPlayerItem> weak(this);
    asset->loadValuesAsynchronouslyForKeys({ "duration", "tracks", "playable" }, [weak, asset] {
        rt::Ref<NSError> error;
        rt::Ref<AVAssetTrack> video;
        double seconds = 0;
        CMTime exact = kCMTimeInvalid;
        if (asset->statusOfValueForKey("tracks", &error) == AVKeyValueStatus::Loaded) {
            error = nullptr;
            video = itemVideoTrackOf(*asset);
            seconds = finiteSeconds(asset->duration());
            exact = asset->duration();
            auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
            if (!asset->isPlayable()) {
                // No track with anything that decodes (no tracks, or only empty ones).
                video = nullptr;
                error = cannotOpen();
            } else if (audio && audio->count()) {
                // The sound must open through the mixdown the output takes it from; a picture
                // plays without it.
                rt::Ref<NSError> audioError;
                auto mixdown = av::AudioMixdown::create(*asset, {}, {}, &audioError);
                if (!mixdown && !video)
                    error = audioError ? audioError : cannotOpen();
            } else if (!video) {
                error = cannotOpen();
            }
        } else if (!error) {
            error = cannotOpen();
        }
        dsp::Queue::main().async([weak, seconds, exact, video, error] {
            if (auto self = weak.lock())
                self->loaded(seconds, exact, video, error);
        });
    });
    return rt::Ref<AVPlayerItem>(this);
}

rt::Ref<AVAudioMix> AVPlayerItem::audioMix() const
{
    std::lock_guard guard(m_lock);
    return m_audioMix;
}

void AVPlayerItem::setAudioMix(const rt::Ref<AVAudioMix>& mix)
{
    std::lock_guard guard(m_lock);
    m_audioMix = mix;
}

rt::Ref<NSString> AVPlayerItem::audioTimePitchAlgorithm() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_pitchAlgorithm);
}

void AVPlayerItem::setAudioTimePitchAlgorithm(const rt::Ref<NSString>& algorithm)
{
    if (!algorithm)
        return;
    std::string text = algorithm->utf8();
    for (auto known : { AVAudioTimePitchAlgorithmLowQualityZeroLatency, AVAudioTimePitchAlgorithmTimeDomain,
             AVAudioTimePitchAlgorithmSpectral, AVAudioTimePitchAlgorithmVarispeed }) {
        if (text == known) {
            std::lock_guard guard(m_lock);
            m_pitchAlgorithm = text;
        }
    }
}

void AVPlayerItem::loaded(
    double seconds, CMTime exact, rt::Ref<AVAssetTrack> videoTrack, rt::Ref<NSError> error)
{
    // Only the current item has a player; its status is the player's. The did notices go out in
    // the reverse order of the scopes: the status first, then the buffer's keys.
    auto player = m_player.lock();
    std::optional<KeyValueChangeScope> size, duration, keepUp, empty, ranges;
    if (!error) {
        // The item's own values settle with it, heard after the buffer's keys.
        if (videoTrack)
            size.emplace(this, "presentationSize");
        duration.emplace(this, "duration");
        keepUp.emplace(this, "playbackLikelyToKeepUp");
        empty.emplace(this, "playbackBufferEmpty");
        ranges.emplace(this, "loadedTimeRanges");
    }
    KeyValueChangeScope status(this, "status");
    KeyValueChangeScope playerStatus(player.get(), "status");
    {
        std::lock_guard guard(m_lock);
        if (error) {
            m_status = AVPlayerItemStatus::Failed;
            m_error = error;
        } else {
            m_status = AVPlayerItemStatus::ReadyToPlay;
            m_duration = seconds;
            // The asset's own time when it is a number, so that its timescale carries through.
            if ((exact.flags & kCMTimeFlags_Valid) && !(exact.flags & kCMTimeFlags_Indefinite)
                && std::isfinite(CMTimeGetSeconds(exact)) && exact.timescale > 0)
                m_exactDuration = exact;
            m_videoTrack = std::move(videoTrack);
            if (m_videoTrack) {
                m_pictures = std::make_shared<av::ItemPictures>(m_videoTrack);
                m_pictures->setSelf(m_pictures);
            }
            m_bufferEmpty = false;
            m_likelyToKeepUp = true;
        }
    }
    if (player && !error) {
        player->itemBecameReady();
        player->tellPictureListeners();
    }
}

void AVPlayerItem::setBuffer(bool empty)
{
    KeyValueChangeScope keepUp(this, "playbackLikelyToKeepUp");
    KeyValueChangeScope bufferEmpty(this, "playbackBufferEmpty");
    {
        std::lock_guard guard(m_lock);
        m_bufferEmpty = empty;
        m_likelyToKeepUp = !empty;
    }
    // While the buffer is empty the output takes no samples, so no end is due.
    if (auto player = m_player.lock())
        player->itemBecameReady();
}

rt::Ref<AVAsset> AVPlayerItem::asset() const
{
    std::lock_guard guard(m_lock);
    return m_asset;
}

rt::Ref<AVAssetTrack> AVPlayerItem::videoTrack() const
{
    std::lock_guard guard(m_lock);
    return m_videoTrack;
}

CGSize AVPlayerItem::presentationSize() const
{
    auto track = videoTrack();
    if (!track)
        return CGSizeMake(0, 0);
    CGSize turned = CGSizeApplyAffineTransform(track->naturalSize(), track->preferredTransform());
    return CGSizeMake(std::fabs(turned.width), std::fabs(turned.height));
}

rt::Ref<NSArray> AVPlayerItem::outputs() const
{
    std::lock_guard guard(m_lock);
    std::vector<rt::Id> outputs(m_outputs.begin(), m_outputs.end());
    return rt::make<NSArray>(std::move(outputs));
}

void AVPlayerItem::addOutput(const rt::Ref<AVPlayerItemOutput>& output)
{
    if (!output)
        return;
    if (auto old = output->item(); old && old.get() != this)
        old->removeOutput(output);
    {
        std::lock_guard guard(m_lock);
        if (std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end())
            return;
        m_outputs.push_back(output);
    }
    output->attach(this);
}

void AVPlayerItem::removeOutput(const rt::Ref<AVPlayerItemOutput>& output)
{
    {
        std::lock_guard guard(m_lock);
        auto found = std::find(m_outputs.begin(), m_outputs.end(), output);
        if (found == m_outputs.end())
            return;
        m_outputs.erase(found);
    }
    output->attach(nullptr);
}

std::optional<av::VideoFrame> AVPlayerItem::videoFrameAtTime(CMTime time, OSType format, bool upright)
{
    std::shared_ptr<av::ItemPictures> pictures;
    {
        std::lock_guard guard(m_lock);
        pictures = m_pictures;
    }
    if (!pictures)
        return std::nullopt;
    return pictures->frameAt(time, format, upright);
}

void AVPlayerItem::prepareVideoFrame(CMTime time, std::function<void(bool)> done)
{
    std::shared_ptr<av::ItemPictures> pictures;
    {
        std::lock_guard guard(m_lock);
        pictures = m_pictures;
    }
    // The outputs' forms too, also those of outputs that have not asked for a picture yet.
    std::vector<std::pair<OSType, bool>> forms;
    auto outputs = this->outputs();
    for (size_t i = 0; i < outputs->count(); ++i) {
        if (auto output = rt::dynamicCast<AVPlayerItemVideoOutput>(outputs->objectAtIndex(i)))
            forms.emplace_back(output->pixelFormatType(), false);
    }
    if (pictures)
        pictures->prepare(time, forms, true, std::move(done));
    else
        dsp::Queue::main().async([done = std::move(done)] { done(false); });
}

void AVPlayerItem::prepareVideoFrame(CMTime time, OSType format, bool upright, std::function<void(bool)> done)
{
    std::shared_ptr<av::ItemPictures> pictures;
    {
        std::lock_guard guard(m_lock);
        pictures = m_pictures;
    }
    if (pictures)
        pictures->prepare(time, { { format, upright } }, false, std::move(done));
    else
        dsp::Queue::main().async([done = std::move(done)] { done(false); });
}

bool AVPlayerItem::isVideoFrameDecoded(CMTime time, OSType format, bool upright) const
{
    std::shared_ptr<av::ItemPictures> pictures;
    {
        std::lock_guard guard(m_lock);
        pictures = m_pictures;
    }
    return pictures && pictures->holds(time, format, upright);
}

bool AVPlayerItem::suppressesPlayerRendering() const
{
    std::lock_guard guard(m_lock);
    return std::any_of(m_outputs.begin(), m_outputs.end(),
        [](const rt::Ref<AVPlayerItemOutput>& output) { return output->suppressesPlayerRendering(); });
}

AVPlayerItemStatus AVPlayerItem::status() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

rt::Ref<NSError> AVPlayerItem::error() const
{
    std::lock_guard guard(m_lock);
    return m_error;
}

CMTime AVPlayerItem::duration() const
{
    std::lock_guard guard(m_lock);
    if (!m_duration)
        return kCMTimeIndefinite;
    return m_exactDuration ? *m_exactDuration : CMTimeMakeWithSeconds(*m_duration, 1'000'000);
}

CMTime AVPlayerItem::currentTime() const
{
    if (auto player = m_player.lock()) {
        if (player->currentItem().get() == this)
            return player->currentTime();
    }
    return kCMTimeZero;
}

std::vector<CMTimeRange> AVPlayerItem::loadedTimeRanges() const
{
    std::lock_guard guard(m_lock);
    if (!m_duration)
        return {};
    return { CMTimeRange {
        kCMTimeZero, m_exactDuration ? *m_exactDuration : CMTimeMakeWithSeconds(*m_duration, 1'000'000) } };
}

bool AVPlayerItem::isPlaybackBufferEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_bufferEmpty;
}

bool AVPlayerItem::isPlaybackLikelyToKeepUp() const
{
    std::lock_guard guard(m_lock);
    return m_likelyToKeepUp;
}

bool AVPlayerItem::isPlaybackBufferFull() const
{
    std::lock_guard guard(m_lock);
    return m_status == AVPlayerItemStatus::ReadyToPlay && !m_bufferEmpty;
}

rt::Ref<NSArray> AVPlayerItem::loadedTimeRangeValues() const
{
    std::vector<rt::Id> values;
    for (const CMTimeRange& range : loadedTimeRanges())
        values.push_back(NSValue::valueWith(range));
    return rt::make<NSArray>(std::move(values));
}

void AVPlayerItem::simulateStall(dsp::Clock::duration refill)
{
    auto player = m_player.lock();
    if (player)
        player->holdPosition();
    if (status() != AVPlayerItemStatus::ReadyToPlay)
        return;
    setBuffer(true);
    rt::Weak<AVPlayerItem> weak(this);
    dsp::performAfter(refill, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto p = self->m_player.lock())
            p->holdPosition();
        self->setBuffer(false);
    });
}

// ---- AVPlayer

AVPlayer::~AVPlayer()
{
    if (m_endPerform)
        dsp::cancelPerform(*m_endPerform);
    for (auto& observer : m_timeObservers) {
        observer->m_removed = true;
        if (observer->m_due)
            dsp::cancelPerform(*observer->m_due);
    }
}

rt::Ref<AVPlayer> AVPlayer::playerWithPlayerItem(rt::Ref<AVPlayerItem> item)
{
    return rt::make<AVPlayer>()->initWithPlayerItem(std::move(item));
}

rt::Ref<AVPlayer> AVPlayer::initWithPlayerItem(rt::Ref<AVPlayerItem> item)
{
    replaceCurrentItemWithPlayerItem(std::move(item));
    return rt::Ref<AVPlayer>(this);
}

rt::Ref<AVPlayerItem> AVPlayer::currentItem() const
{
    std::lock_guard guard(m_lock);
    return m_item;
}

void AVPlayer::replaceCurrentItemWithPlayerItem(rt::Ref<AVPlayerItem> item)
{
    // The status is the item's, so it changes with the item. Announced outside the lock: the
    // observers read the values through the getters.
    KeyValueChangeScope status(this, "status");
    KeyValueChangeScope current(this, "currentItem");
    std::lock_guard guard(m_lock);
    if (m_item)
        m_item->m_player = rt::Weak<AVPlayer>();
    m_item = std::move(item);
    if (m_item)
        m_item->m_player = rt::Weak<AVPlayer>(this);
    m_basePosition = 0;
    m_baseTime = dsp::Clock::now();
    ++m_seekGeneration;
    scheduleEndLocked();
    dsp::Queue::main().async([weak = rt::Weak<AVPlayer>(this)] {
        if (auto self = weak.lock())
            self->tellPictureListeners();
    });
}

AVPlayerStatus AVPlayer::status() const
{
    auto item = currentItem();
    if (!item)
        return AVPlayerStatus::Unknown;
    switch (item->status()) {
    case AVPlayerItemStatus::ReadyToPlay:
        return AVPlayerStatus::ReadyToPlay;
    case AVPlayerItemStatus::Failed:
        return AVPlayerStatus::Failed;
    default:
        return AVPlayerStatus::Unknown;
    }
}

void AVPlayer::play()
{
    setRate(1);
}

void AVPlayer::pause()
{
    setRate(0);
}

float AVPlayer::rate() const
{
    std::lock_guard guard(m_lock);
    return m_rate;
}

void AVPlayer::setRate(float rate)
{
    KeyValueChangeScope change(this, "rate");
    std::lock_guard guard(m_lock);
    rebaseLocked();
    float old = m_rate;
    m_rate = std::isfinite(rate) ? std::max(rate, 0.0f) : 0.0f;
    scheduleEndLocked();
    if (m_rate != old)
        tellPeriodicObserversLocked();
    if (m_rate > 0 && old <= 0)
        tellOutputsLocked();
}

bool AVPlayer::isMuted() const
{
    std::lock_guard guard(m_lock);
    return m_muted;
}

void AVPlayer::setMuted(bool muted)
{
    std::lock_guard guard(m_lock);
    m_muted = muted;
}

float AVPlayer::volume() const
{
    std::lock_guard guard(m_lock);
    return m_volume;
}

void AVPlayer::setVolume(float volume)
{
    std::lock_guard guard(m_lock);
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

bool AVPlayer::automaticallyWaitsToMinimizeStalling() const
{
    std::lock_guard guard(m_lock);
    return m_waitsToMinimizeStalling;
}

void AVPlayer::setAutomaticallyWaitsToMinimizeStalling(bool waits)
{
    std::lock_guard guard(m_lock);
    m_waitsToMinimizeStalling = waits;
}

CMTime AVPlayer::currentTime() const
{
    std::lock_guard guard(m_lock);
    return CMTimeMakeWithSeconds(positionLocked(), 1'000'000);
}

void AVPlayer::seekToTime(CMTime time, std::function<void(bool)> completionHandler)
{
    uint64_t generation;
    rt::Ref<AVPlayerItem> item;
    CMTime landed;
    {
        std::lock_guard guard(m_lock);
        if (m_seeks.size() == kSeekHistoryLength)
            m_seeks.pop_front();
        m_seeks.push_back(time);
        ++m_seekCount;
        double wanted = CMTimeGetSeconds(time);
        double duration = m_item ? CMTimeGetSeconds(m_item->duration()) : 0;
        if (!std::isfinite(wanted))
            wanted = 0;
        m_basePosition = std::isfinite(duration) ? std::clamp(wanted, 0.0, duration) : std::max(wanted, 0.0);
        m_baseTime = dsp::Clock::now();
        generation = ++m_seekGeneration;
        scheduleEndLocked();
        tellPeriodicObserversLocked();
        tellOutputsLocked();
        item = m_item;
        landed = CMTimeMakeWithSeconds(m_basePosition, 1'000'000'000);
    }
    // The seek completes once the picture at its time is decoded (at once without pictures).
    rt::Weak<AVPlayer> weak(this);
    auto complete = [weak, generation, handler = std::move(completionHandler)](bool) {
        auto self = weak.lock();
        bool finished = false;
        if (self) {
            std::lock_guard guard(self->m_lock);
            finished = self->m_seekGeneration == generation;
        }
        if (finished && self)
            self->tellPictureListeners();
        if (handler)
            handler(finished);
    };
    if (item && item->hasVideo())
        item->prepareVideoFrame(landed, std::move(complete));
    else
        dsp::Queue::main().async([complete = std::move(complete)] { complete(false); });
}

void AVPlayer::seekToTime(CMTime time, CMTime, CMTime, std::function<void(bool)> completionHandler)
{
    seekToTime(time, std::move(completionHandler));
}

rt::Id AVPlayer::addPeriodicTimeObserverForInterval(
    CMTime interval, std::optional<dsp::Queue> queue, std::function<void(CMTime)> block)
{
    double seconds = CMTimeGetSeconds(interval);
    if (!block || !(seconds > 0) || !std::isfinite(seconds))
        return nullptr;
    auto observer = rt::make<AVPlayerTimeObserver>();
    observer->m_interval = interval;
    observer->m_queue = queue.value_or(dsp::Queue::main());
    observer->m_periodic = std::move(block);
    std::lock_guard guard(m_lock);
    m_timeObservers.push_back(observer);
    scheduleTimeObserverLocked(*observer);
    return observer;
}

rt::Id AVPlayer::addBoundaryTimeObserverForTimes(
    std::vector<CMTime> times, std::optional<dsp::Queue> queue, std::function<void()> block)
{
    if (!block)
        return nullptr;
    auto observer = rt::make<AVPlayerTimeObserver>();
    for (CMTime time : times) {
        double seconds = CMTimeGetSeconds(time);
        if (std::isfinite(seconds))
            observer->m_boundaries.push_back(seconds);
    }
    std::sort(observer->m_boundaries.begin(), observer->m_boundaries.end());
    observer->m_queue = queue.value_or(dsp::Queue::main());
    observer->m_boundary = std::move(block);
    std::lock_guard guard(m_lock);
    m_timeObservers.push_back(observer);
    scheduleTimeObserverLocked(*observer);
    return observer;
}

void AVPlayer::removeTimeObserver(const rt::Id& token)
{
    auto observer = rt::dynamicCast<AVPlayerTimeObserver>(token);
    if (!observer)
        return;
    std::lock_guard guard(m_lock);
    auto found = std::find(m_timeObservers.begin(), m_timeObservers.end(), observer);
    if (found == m_timeObservers.end())
        return;
    observer->m_removed = true;
    if (observer->m_due)
        dsp::cancelPerform(*observer->m_due);
    observer->m_due.reset();
    m_timeObservers.erase(found);
}

bool AVPlayer::flowingLocked() const
{
    return m_item && m_rate > 0 && m_item->isPlaybackBufferFull()
        && std::isfinite(CMTimeGetSeconds(m_item->duration()));
}

void AVPlayer::scheduleTimeObserversLocked()
{
    for (auto& observer : m_timeObservers)
        scheduleTimeObserverLocked(*observer);
}

void AVPlayer::scheduleTimeObserverLocked(AVPlayerTimeObserver& observer)
{
    if (observer.m_due)
        dsp::cancelPerform(*observer.m_due);
    observer.m_due.reset();
    observer.m_generation = m_generation;
    if (!flowingLocked())
        return;
    const double position = positionLocked();
    const double duration = CMTimeGetSeconds(m_item->duration());
    // The next time strictly after the position (a hair of rounding aside, so that a call due
    // exactly now is not made twice); the end itself is the rate's change, heard as such.
    std::optional<double> next;
    if (observer.m_periodic) {
        const double interval
            = CMTimeGetSeconds(observer.m_interval) * double(periodicStrideLocked(observer));
        double step = std::floor(position / interval + 1e-9) + 1;
        double at = step * interval;
        if (at < duration && std::isfinite(at))
            next = at;
    } else {
        for (double boundary : observer.m_boundaries) {
            if (boundary > position + 1e-9 && boundary <= duration) {
                next = boundary;
                break;
            }
        }
    }
    if (!next)
        return;
    rt::Weak<AVPlayer> weak(this);
    rt::Ref<AVPlayerTimeObserver> held(&observer);
    uint64_t generation = m_generation;
    observer.m_due = dsp::performAfter(clockSpanOf((*next - position) / m_rate), [weak, held, generation] {
        if (auto self = weak.lock())
            self->timeObserverDue(held, generation);
    });
}

void AVPlayer::timeObserverDue(const rt::Ref<AVPlayerTimeObserver>& observer, uint64_t generation)
{
    std::lock_guard guard(m_lock);
    if (observer->m_removed || observer->m_generation != generation)
        return;
    observer->m_due.reset();
    if (observer->m_periodic) {
        // The multiple of the interval that fell due, exactly, in the interval's own timescale
        // (rounded to it where the multiple passes 64 bits).
        const CMTime interval = observer->m_interval;
        const int64_t stride = periodicStrideLocked(*observer);
        const double position = positionLocked();
        const double span = CMTimeGetSeconds(interval) * double(stride);
        const double step = std::round(position / span);
        CMTime time;
        int64_t units = 0;
        if (step < 0x1p62 && !__builtin_mul_overflow(int64_t(step), stride, &units)
            && !__builtin_mul_overflow(units, interval.value, &units))
            time = CMTimeMake(units, interval.timescale);
        else
            time = CMTimeMakeWithSeconds(step * span, interval.timescale);
        observer->m_queue.async([observer, time] {
            if (!observer->m_removed)
                observer->m_periodic(time);
        });
    } else {
        observer->m_queue.async([observer] {
            if (!observer->m_removed)
                observer->m_boundary();
        });
    }
    scheduleTimeObserverLocked(*observer);
}

int64_t AVPlayer::periodicStrideLocked(const AVPlayerTimeObserver& observer) const
{
    // Whole intervals of item time per call, so that calls come at least a screen frame apart on
    // the clock at the present rate (the rounding of the division forgiven).
    const double intervals
        = kShortestObserverSpan * std::max(double(m_rate), 1e-9) / CMTimeGetSeconds(observer.m_interval);
    if (!(intervals > 1))
        return 1;
    return int64_t(std::min(std::ceil(intervals - 1e-9), 0x1p62));
}

void AVPlayer::tellPeriodicObserversLocked()
{
    const CMTime now = CMTimeMakeWithSeconds(positionLocked(), 1'000'000);
    for (auto& observer : m_timeObservers) {
        if (!observer->m_periodic)
            continue;
        observer->m_queue.async([observer, now] {
            if (!observer->m_removed)
                observer->m_periodic(now);
        });
    }
}

std::vector<int16_t> AVPlayer::outputSamples(CMTime from, CMTime to, uint32_t sampleRate) const
{
    rt::Ref<AVPlayerItem> item;
    float gain;
    {
        std::lock_guard guard(m_lock);
        item = m_item;
        gain = m_muted ? 0.0f : m_volume;
    }
    double start = CMTimeGetSeconds(from), end = CMTimeGetSeconds(to);
    if (!item || item->status() != AVPlayerItemStatus::ReadyToPlay || !item->asset() || !(end > start)
        || !std::isfinite(start) || !std::isfinite(end) || sampleRate == 0)
        return {};
    av::AudioMixdownOptions options;
    options.sampleRate = sampleRate;
    options.channels = 1;
    options.audioMix = item->audioMix();
    options.end = to;
    rt::Ref<NSError> error;
    auto mixdown = av::AudioMixdown::create(*item->asset(), {}, options, &error);
    if (!mixdown)
        return {};
    mixdown->seek(from);
    const size_t wanted = size_t(std::llround((end - start) * sampleRate));
    std::vector<int16_t> samples;
    while (samples.size() < wanted) {
        auto chunk = mixdown->nextChunk(&error);
        if (!chunk)
            break;
        samples.insert(samples.end(), chunk->samples.begin(), chunk->samples.end());
    }
    samples.resize(std::min(samples.size(), wanted));
    for (int16_t& sample : samples)
        sample = int16_t(std::lround(std::clamp(sample * gain, -32768.0f, 32767.0f)));
    return samples;
}

CMTime AVPlayer::itemTimeForHostTime(double hostTime) const
{
    std::lock_guard guard(m_lock);
    if (!m_item || m_item->status() != AVPlayerItemStatus::ReadyToPlay || !std::isfinite(hostTime))
        return kCMTimeInvalid;
    double position = positionLocked();
    if (flowingLocked()) {
        double now = std::chrono::duration<double>(dsp::Clock::now().time_since_epoch()).count();
        double duration = CMTimeGetSeconds(m_item->duration());
        position = std::clamp(position + (hostTime - now) * m_rate, 0.0, duration);
    }
    return CMTimeMakeWithSeconds(position, 1'000'000'000);
}

uint64_t AVPlayer::addPictureListener(std::function<void()> changed)
{
    std::lock_guard guard(m_lock);
    uint64_t token = ++m_nextPictureListener;
    m_pictureListeners.emplace_back(token, std::move(changed));
    return token;
}

void AVPlayer::removePictureListener(uint64_t token)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_pictureListeners, [token](const auto& listener) { return listener.first == token; });
}

void AVPlayer::tellPictureListeners()
{
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(m_lock);
        for (auto& listener : m_pictureListeners)
            listeners.push_back(listener.second);
    }
    for (auto& listener : listeners)
        listener();
}

void AVPlayer::tellOutputsLocked()
{
    if (!m_item)
        return;
    auto outputs = m_item->outputs();
    for (size_t i = 0; i < outputs->count(); ++i) {
        if (auto output = rt::dynamicCast<AVPlayerItemOutput>(outputs->objectAtIndex(i)))
            output->mediaDataWillChange();
    }
}

std::vector<CMTime> AVPlayer::seekHistory() const
{
    std::lock_guard guard(m_lock);
    return { m_seeks.begin(), m_seeks.end() };
}

uint64_t AVPlayer::seekCount() const
{
    std::lock_guard guard(m_lock);
    return m_seekCount;
}

double AVPlayer::positionLocked() const
{
    if (!m_item)
        return 0;
    double duration = CMTimeGetSeconds(m_item->duration());
    bool flowing = m_rate > 0 && m_item->isPlaybackBufferFull() && std::isfinite(duration);
    double position
        = m_basePosition + (flowing ? playerSecondsOf(dsp::Clock::now() - m_baseTime) * m_rate : 0);
    return std::isfinite(duration) ? std::min(position, duration) : position;
}

void AVPlayer::rebaseLocked()
{
    m_basePosition = positionLocked();
    m_baseTime = dsp::Clock::now();
}

void AVPlayer::scheduleEndLocked()
{
    if (m_endPerform) {
        dsp::cancelPerform(*m_endPerform);
        m_endPerform.reset();
    }
    uint64_t generation = ++m_generation;
    scheduleTimeObserversLocked();
    if (!m_item || m_rate <= 0 || !m_item->isPlaybackBufferFull())
        return;
    double duration = CMTimeGetSeconds(m_item->duration());
    if (!std::isfinite(duration))
        return;
    double left = std::max(duration - m_basePosition, 0.0) / m_rate;
    rt::Weak<AVPlayer> weak(this);
    m_endPerform = dsp::performAfter(clockSpanOf(left), [weak, generation] {
        if (auto self = weak.lock())
            self->reachedEnd(generation);
    });
}

void AVPlayer::holdPosition()
{
    std::lock_guard guard(m_lock);
    rebaseLocked();
}

void AVPlayer::itemBecameReady()
{
    std::lock_guard guard(m_lock);
    // The output held still while the item could not be played; it starts from where it stood.
    m_baseTime = dsp::Clock::now();
    scheduleEndLocked();
    if (m_rate > 0)
        tellOutputsLocked();
}

void AVPlayer::reachedEnd(uint64_t generation)
{
    rt::Ref<AVPlayerItem> item;
    {
        std::lock_guard guard(m_lock);
        if (generation != m_generation || !m_item)
            return;
    }
    {
        // The rate falls to 0 by itself here: its observers hear it as any other change.
        KeyValueChangeScope change(this, "rate");
        std::lock_guard guard(m_lock);
        if (generation != m_generation || !m_item)
            return;
        m_endPerform.reset();
        m_basePosition = CMTimeGetSeconds(m_item->duration());
        m_baseTime = dsp::Clock::now();
        m_rate = 0;
        item = m_item;
        scheduleTimeObserversLocked();
        tellPeriodicObserversLocked();
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(
        AVPlayerItemDidPlayToEndTimeNotification, rt::Id(item));
}

RT_IMPLEMENT(AVPlayerItem)
{
    cls.classMethod<&AVPlayerItem::playerItemWithURL>("playerItemWithURL:");
    cls.method<&AVPlayerItem::initWithURL>("initWithURL:");
    cls.classMethod<&AVPlayerItem::playerItemWithAsset>("playerItemWithAsset:");
    cls.method<&AVPlayerItem::initWithAsset>("initWithAsset:");
    cls.property<&AVPlayerItem::audioMix, &AVPlayerItem::setAudioMix>("audioMix", rt::Ownership::Copy);
    cls.property<&AVPlayerItem::audioTimePitchAlgorithm, &AVPlayerItem::setAudioTimePitchAlgorithm>(
        "audioTimePitchAlgorithm", rt::Ownership::Copy);
    cls.property<&AVPlayerItem::status>("status");
    cls.property<&AVPlayerItem::error>("error", rt::Ownership::Strong);
    cls.property<&AVPlayerItem::duration>("duration");
    cls.property<&AVPlayerItem::asset>("asset", rt::Ownership::Strong);
    cls.property<&AVPlayerItem::presentationSize>("presentationSize");
    cls.property<&AVPlayerItem::outputs>("outputs", rt::Ownership::Copy);
    cls.method<&AVPlayerItem::addOutput>("addOutput:");
    cls.method<&AVPlayerItem::removeOutput>("removeOutput:");
    cls.method<&AVPlayerItem::currentTime>("currentTime");
    cls.property<&AVPlayerItem::loadedTimeRangeValues>("loadedTimeRanges", rt::Ownership::Copy);
    cls.property<&AVPlayerItem::isPlaybackBufferEmpty>(
        "playbackBufferEmpty", rt::Ownership::Assign, "isPlaybackBufferEmpty");
    cls.property<&AVPlayerItem::isPlaybackLikelyToKeepUp>(
        "playbackLikelyToKeepUp", rt::Ownership::Assign, "isPlaybackLikelyToKeepUp");
    cls.property<&AVPlayerItem::isPlaybackBufferFull>(
        "playbackBufferFull", rt::Ownership::Assign, "isPlaybackBufferFull");
}

RT_IMPLEMENT(AVPlayerTimeObserver) { }

RT_IMPLEMENT(AVPlayer)
{
    cls.classMethod<&AVPlayer::playerWithPlayerItem>("playerWithPlayerItem:");
    cls.method<&AVPlayer::initWithPlayerItem>("initWithPlayerItem:");
    cls.property<&AVPlayer::currentItem>("currentItem", rt::Ownership::Strong);
    cls.method<&AVPlayer::replaceCurrentItemWithPlayerItem>("replaceCurrentItemWithPlayerItem:");
    cls.property<&AVPlayer::status>("status");
    cls.method<&AVPlayer::play>("play");
    cls.method<&AVPlayer::pause>("pause");
    cls.property<&AVPlayer::rate, &AVPlayer::setRate>("rate");
    cls.property<&AVPlayer::volume, &AVPlayer::setVolume>("volume");
    cls.property<&AVPlayer::isMuted, &AVPlayer::setMuted>("muted", rt::Ownership::Assign, "isMuted");
    cls.method<&AVPlayer::removeTimeObserver>("removeTimeObserver:");
    cls.method<&AVPlayer::currentTime>("currentTime");
    cls.property<&AVPlayer::automaticallyWaitsToMinimizeStalling,
        &AVPlayer::setAutomaticallyWaitsToMinimizeStalling>("automaticallyWaitsToMinimizeStalling");
}
