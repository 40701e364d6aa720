#include "platform/avfoundation/AVPlayer.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

double secondsOf(std::chrono::nanoseconds d)
{
    return double(d.count()) / 1e9;
}

std::chrono::nanoseconds clockSpanOf(double seconds)
{
    return std::chrono::nanoseconds(int64_t(std::ceil(std::max(seconds, 0.0) * 1e9)));
}

// A file without audio may still be a picture to play: its length is the container's.
std::optional<double> videoSecondsOf(const std::string& path)
{
    auto outcome = avprobe::probeFile(path);
    if (!outcome.probe)
        return std::nullopt;
    for (const auto& track : outcome.probe->tracks) {
        if (track.mediaType == AVMediaTypeVideo) {
            double seconds = CMTimeGetSeconds(outcome.probe->duration);
            return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
        }
    }
    return std::nullopt;
}

} // namespace

// ---- AVPlayerItem

AVPlayerItem::~AVPlayerItem() = default;

rt::Ref<AVPlayerItem> AVPlayerItem::playerItemWithURL(const rt::Ref<NSURL>& url)
{
    if (!url)
        return nullptr;
    std::string source;
    if (url->isFileURL())
        source = url->path();
    else if (url->scheme() == "http" || url->scheme() == "https")
        source = url->absoluteString();
    else
        return nullptr;
    auto item = rt::make<AVPlayerItem>();
    item->m_url = url;
    rt::Weak<AVPlayerItem> weak(item);
    bool isFile = url->isFileURL();
    dsp::Queue::global().async([weak, source, isFile] {
        // Only the length is kept: the output takes samples by the clock, so none need to be held.
        auto decoded = avaudio::decodeAudio(source, 0, 1, [](const int16_t*, size_t) {});
        double seconds = decoded.ok() ? decoded.value().seconds() : 0;
        rt::Ref<NSError> error = decoded.ok() ? nullptr : decoded.error();
        bool hasVideo = false;
        if (error && isFile && error->code() == AVErrorFileFormatNotRecognized) {
            if (auto videoSeconds = videoSecondsOf(source)) {
                seconds = *videoSeconds;
                error = nullptr;
                hasVideo = true;
            }
        }
        dsp::Queue::main().async([weak, seconds, hasVideo, error] {
            if (auto self = weak.lock())
                self->loaded(seconds, hasVideo, error);
        });
    });
    return item;
}

void AVPlayerItem::loaded(double seconds, bool hasVideo, rt::Ref<NSError> error)
{
    // Only the current item has a player; its status is the player's. The did notices go out in
    // the reverse order of the scopes: the status first, then the buffer's keys.
    auto player = m_player.lock();
    std::optional<KeyValueChangeScope> keepUp, empty, ranges;
    if (!error) {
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
            m_hasVideo = hasVideo;
            m_bufferEmpty = false;
            m_likelyToKeepUp = true;
        }
    }
    if (player && !error)
        player->itemBecameReady();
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

bool AVPlayerItem::hasVideo() const
{
    std::lock_guard guard(m_lock);
    return m_hasVideo;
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
    return m_duration ? CMTimeMakeWithSeconds(*m_duration, 1'000'000) : kCMTimeIndefinite;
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
    return { CMTimeRange { kCMTimeZero, CMTimeMakeWithSeconds(*m_duration, 1'000'000) } };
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
    auto player = rt::make<AVPlayer>();
    player->replaceCurrentItemWithPlayerItem(std::move(item));
    return player;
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
    {
        std::lock_guard guard(m_lock);
        m_seeks.push_back(time);
        double wanted = CMTimeGetSeconds(time);
        double duration = m_item ? CMTimeGetSeconds(m_item->duration()) : 0;
        if (!std::isfinite(wanted))
            wanted = 0;
        m_basePosition = std::isfinite(duration) ? std::clamp(wanted, 0.0, duration) : std::max(wanted, 0.0);
        m_baseTime = dsp::Clock::now();
        generation = ++m_seekGeneration;
        scheduleEndLocked();
        tellPeriodicObserversLocked();
    }
    if (!completionHandler)
        return;
    rt::Weak<AVPlayer> weak(this);
    dsp::Queue::main().async([weak, generation, handler = std::move(completionHandler)] {
        auto self = weak.lock();
        bool finished = false;
        if (self) {
            std::lock_guard guard(self->m_lock);
            finished = self->m_seekGeneration == generation;
        }
        handler(finished);
    });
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
        const double interval = CMTimeGetSeconds(observer.m_interval);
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
        // The multiple of the interval that fell due, exactly, in the interval's own timescale.
        const CMTime interval = observer->m_interval;
        const double position = positionLocked();
        int64_t step = int64_t(std::llround(position / CMTimeGetSeconds(interval)));
        CMTime time = CMTimeMake(step * interval.value, interval.timescale);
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

std::vector<CMTime> AVPlayer::seekHistory() const
{
    std::lock_guard guard(m_lock);
    return m_seeks;
}

double AVPlayer::positionLocked() const
{
    if (!m_item)
        return 0;
    double duration = CMTimeGetSeconds(m_item->duration());
    bool flowing = m_rate > 0 && m_item->isPlaybackBufferFull() && std::isfinite(duration);
    double position = m_basePosition + (flowing ? secondsOf(dsp::Clock::now() - m_baseTime) * m_rate : 0);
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
    m_endPerform
        = dsp::performAfter(std::chrono::nanoseconds(int64_t(std::ceil(left * 1e9))), [weak, generation] {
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
    cls.property<&AVPlayerItem::status>("status");
    cls.property<&AVPlayerItem::error>("error", rt::Ownership::Strong);
    cls.property<&AVPlayerItem::duration>("duration");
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
