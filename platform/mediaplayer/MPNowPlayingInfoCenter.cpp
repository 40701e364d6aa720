#include "platform/mediaplayer/MPNowPlayingInfoCenter.h"

#include <atomic>

namespace {
std::atomic<bool> g_receivingRemoteControlEvents { false };
}

rt::Ref<MPNowPlayingInfoCenter> MPNowPlayingInfoCenter::defaultCenter()
{
    static rt::Ref<MPNowPlayingInfoCenter> center = rt::make<MPNowPlayingInfoCenter>();
    return center;
}

rt::Ref<NSDictionary> MPNowPlayingInfoCenter::nowPlayingInfo() const
{
    std::lock_guard guard(m_lock);
    return m_info;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(rt::Ref<NSDictionary> info)
{
    // The centre keeps its own copy, as the platform does.
    auto copy = info ? info->copy() : nullptr;
    std::lock_guard guard(m_lock);
    m_info = std::move(copy);
    ++m_sets;
}

size_t MPNowPlayingInfoCenter::setCount() const
{
    std::lock_guard guard(m_lock);
    return m_sets;
}

void MPNowPlayingInfoCenter::reset()
{
    std::lock_guard guard(m_lock);
    m_info = nullptr;
    m_sets = 0;
}

rt::Ref<MPMediaItemArtwork> MPMediaItemArtwork::initWithImage(rt::Ref<UIImage> image)
{
    auto artwork = rt::make<MPMediaItemArtwork>();
    artwork->m_image = std::move(image);
    return artwork;
}

void MPRemoteCommand::addTarget(rt::Object* target, Handler handler)
{
    std::lock_guard guard(m_lock);
    m_targets.push_back({ rt::Weak<rt::Object>(target), target, std::move(handler) });
}

void MPRemoteCommand::removeTarget(const rt::Object* target)
{
    std::vector<Target> removed;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_targets.begin(); it != m_targets.end();) {
            if (!target || it->identity == target) {
                removed.push_back(std::move(*it));
                it = m_targets.erase(it);
            } else {
                ++it;
            }
        }
    }
    // `removed` releases its targets here, outside the lock.
}

size_t MPRemoteCommand::targetCount() const
{
    std::lock_guard guard(m_lock);
    return m_targets.size();
}

MPRemoteCommandHandlerStatus MPRemoteCommand::fire()
{
    std::vector<Target> targets;
    {
        std::lock_guard guard(m_lock);
        targets = m_targets;
    }
    auto status = MPRemoteCommandHandlerStatus::CommandFailed;
    for (auto& t : targets) {
        if (auto alive = t.target.lock())
            status = t.handler();
    }
    return status;
}

MPRemoteCommandCenter::MPRemoteCommandCenter()
    : m_play(rt::make<MPRemoteCommand>())
    , m_pause(rt::make<MPRemoteCommand>())
    , m_next(rt::make<MPRemoteCommand>())
    , m_previous(rt::make<MPRemoteCommand>())
    , m_toggle(rt::make<MPRemoteCommand>())
{
}

rt::Ref<MPRemoteCommandCenter> MPRemoteCommandCenter::sharedCommandCenter()
{
    static rt::Ref<MPRemoteCommandCenter> center = rt::make<MPRemoteCommandCenter>();
    return center;
}

void beginReceivingRemoteControlEvents()
{
    g_receivingRemoteControlEvents = true;
}

void endReceivingRemoteControlEvents()
{
    g_receivingRemoteControlEvents = false;
}

bool isReceivingRemoteControlEvents()
{
    return g_receivingRemoteControlEvents;
}

RT_IMPLEMENT(MPNowPlayingInfoCenter)
{
    cls.classMethod<&MPNowPlayingInfoCenter::defaultCenter>("defaultCenter");
    cls.method<&MPNowPlayingInfoCenter::nowPlayingInfo>("nowPlayingInfo");
    cls.method<&MPNowPlayingInfoCenter::setNowPlayingInfo>("setNowPlayingInfo:");
}

RT_IMPLEMENT(MPMediaItemArtwork)
{
    cls.classMethod<&MPMediaItemArtwork::initWithImage>("initWithImage:");
}

RT_IMPLEMENT(MPRemoteCommand)
{
    cls.method<&MPRemoteCommand::isEnabled>("isEnabled");
    cls.method<&MPRemoteCommand::setEnabled>("setEnabled:");
}

RT_IMPLEMENT(MPRemoteCommandCenter)
{
    cls.classMethod<&MPRemoteCommandCenter::sharedCommandCenter>("sharedCommandCenter");
    cls.method<&MPRemoteCommandCenter::playCommand>("playCommand");
    cls.method<&MPRemoteCommandCenter::pauseCommand>("pauseCommand");
    cls.method<&MPRemoteCommandCenter::nextTrackCommand>("nextTrackCommand");
    cls.method<&MPRemoteCommandCenter::previousTrackCommand>("previousTrackCommand");
    cls.method<&MPRemoteCommandCenter::togglePlayPauseCommand>("togglePlayPauseCommand");
}
