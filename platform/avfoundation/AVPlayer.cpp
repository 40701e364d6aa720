#include "platform/avfoundation/AVPlayer.h"

#include "platform/avfoundation/AudioDecode.h"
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
    dsp::Queue::global().async([weak, source] {
        // Only the length is kept: the output takes samples by the clock, so none need to be held.
        auto decoded = avaudio::decodeAudio(source, 0, 1, [](const int16_t*, size_t) {});
        double seconds = decoded.ok() ? decoded.value().seconds() : 0;
        rt::Ref<NSError> error = decoded.ok() ? nullptr : decoded.error();
        dsp::Queue::main().async([weak, seconds, error] {
            if (auto self = weak.lock())
                self->loaded(seconds, error);
        });
    });
    return item;
}

void AVPlayerItem::loaded(double seconds, rt::Ref<NSError> error)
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
    m_rate = std::isfinite(rate) ? std::max(rate, 0.0f) : 0.0f;
    scheduleEndLocked();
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
    cls.method<&AVPlayer::currentTime>("currentTime");
    cls.property<&AVPlayer::automaticallyWaitsToMinimizeStalling,
        &AVPlayer::setAutomaticallyWaitsToMinimizeStalling>("automaticallyWaitsToMinimizeStalling");
}
