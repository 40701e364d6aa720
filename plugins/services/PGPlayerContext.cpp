#include "plugins/services/PGPlayerContext.h"

#include "platform/base/NSData.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURLRequest.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/mediaplayer/MPNowPlayingInfoCenter.h"
#include "platform/uikit/web/WebResource.h"
#include "plugins/services/PGAudio.h"

#include <cmath>
#include <sys/stat.h>

namespace {

constexpr std::string_view kObservedKeyPaths[]
    = { "status", "loadedTimeRanges", "playbackBufferEmpty", "playbackLikelyToKeepUp" };

bool isFile(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void putArtwork(NSMutableDictionary* info, rt::Ref<UIImage> image)
{
    if (image && image->size().width > 0)
        info->setObject(MPMediaItemArtwork::initWithImage(std::move(image)), MPMediaItemPropertyArtwork);
}

} // namespace

// ---- PGPlayerItemInfo

rt::Ref<PGPlayerItemInfo> PGPlayerItemInfo::initWithInfo(const NSDictionary* info)
{
    auto made = rt::make<PGPlayerItemInfo>();
    made->parseInfo(info);
    return made;
}

void PGPlayerItemInfo::parseInfo(const NSDictionary* info)
{
    if (!info)
        return;
    auto text = [&](std::string_view key) { return rt::dynamicCast<NSString>(info->objectForKey(key)); };
    if (auto v = text("title"))
        title = v;
    if (auto v = text("epname"))
        epname = v;
    if (auto v = text("singer"))
        singer = v;
    if (auto v = text("coverImgUrl"))
        coverImgUrl = v;
}

void PGPlayerItemInfo::getNowPlayingInfo(std::function<void(rt::Ref<NSMutableDictionary>)> block)
{
    auto info = NSMutableDictionary::dictionary();
    if (title)
        info->setObject(title, MPMediaItemPropertyTitle);
    if (epname)
        info->setObject(epname, MPMediaItemPropertyAlbumTitle);
    if (singer)
        info->setObject(singer, MPMediaItemPropertyArtist);
    if (!coverImgUrl || coverImgUrl->length() == 0) {
        block(info);
        return;
    }
    std::string cover = coverImgUrl->utf8();
    if (cover.starts_with("http")) {
        auto url = NSURL::URLWithString(JZStringHelpers::jz_URLEncode(cover));
        if (!url) {
            block(info);
            return;
        }
        // The fetch answers on the main queue, with or without a picture.
        webpage::fetch(NSURLRequest::requestWithURL(url), "", nullptr,
            [info, block = std::move(block)](webpage::Resource resource) {
                if (!resource.error && resource.status < 400 && !resource.body.empty())
                    putArtwork(info.get(), UIImage::imageWithData(NSData::dataWithText(resource.body)));
                block(info);
            });
        return;
    }
    if (auto audio = delegate.lock()) {
        auto frame = audio->JSFrameContext();
        auto path = PTPathUtil::h5Path2SysPath(
            cover, frame ? frame->baseURL().get() : nullptr, audio->appContext().get());
        // A cover reached through a link that leads out of the places is no cover.
        if (path && isFile(*path) && PTPathUtil::allowsReadPath(*path, audio->appContext().get()))
            putArtwork(info.get(), UIImage::imageWithContentsOfFile(*path));
    }
    block(info);
}

// ---- PGPlayerContext

PGPlayerContext::~PGPlayerContext()
{
    if (player)
        player->pause();
    removePlayerObservers();
    clearPlayingCenterInfo();
    // Targets may have been installed while no display was shown; none may outlive the context.
    removeRemoteCommandTargets();
}

bool PGPlayerContext::isCacheFinish() const
{
    auto item = player ? player->currentItem() : nullptr;
    return item && buffered >= CMTimeGetSeconds(item->currentTime()) - 3;
}

void PGPlayerContext::play()
{
    if (!player)
        return;
    player->play();
    if (startTime > 0) {
        player->seekToTime(CMTimeMake(startTime, 1));
        startTime = 0;
    }
    // The wanted rate follows a moment later, unless the script paused meanwhile.
    uint64_t generation = ++m_playGeneration;
    rt::Weak<PGPlayerContext> weak(this);
    dsp::performAfter(std::chrono::milliseconds(100), [weak, generation] {
        auto self = weak.lock();
        if (self && self->player && self->isNeedPlay && self->m_playGeneration == generation)
            self->player->setRate(float(self->playbackRate));
    });
}

void PGPlayerContext::setPlaybackRate(double rate)
{
    if (rate == playbackRate)
        return;
    playbackRate = rate;
    if (player && player->rate() > 0) {
        player->setRate(float(rate));
        setPlayingCenterInfoWithRate(float(rate));
    }
}

void PGPlayerContext::addPlayerObservers()
{
    auto observer = delegate.lock();
    auto item = player ? player->currentItem() : nullptr;
    if (!observer || !item)
        return;
    m_itemObservations.clear();
    rt::Weak<PGAudio> weakDelegate(observer);
    for (auto keyPath : kObservedKeyPaths) {
        // Block observations end without naming the observer, which may be on its way out then.
        m_itemObservations.push_back(
            NSKeyValueObservation::observe(item.get(), keyPath, NSKeyValueObservingOptionNew,
                [weakDelegate, key = nsstr(keyPath)](rt::Object* object, NSDictionary* change) {
                    if (auto audio = weakDelegate.lock())
                        audio->observeValueForKeyPath(
                            key, rt::Id(object), rt::Ref<NSDictionary>(change), nullptr);
                }));
    }
    NSNotificationCenter::defaultCenter()->addObserver(observer.get(), rt::sel("playbackFinished:"),
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get());
}

void PGPlayerContext::removePlayerObservers()
{
    removePlayerObservers(nullptr);
}

void PGPlayerContext::removePlayerObservers(rt::Object* observer)
{
    for (auto& observation : m_itemObservations)
        observation->invalidate();
    m_itemObservations.clear();
    // A given observer may be a plug-in on its way out: it is used, never retained.
    rt::Ref<PGAudio> strongDelegate;
    if (!observer)
        strongDelegate = delegate.lock();
    rt::Object* target = observer ? observer : strongDelegate.get();
    auto item = player ? player->currentItem() : nullptr;
    if (!target || !item)
        return;
    player->pause();
    NSNotificationCenter::defaultCenter()->removeObserver(
        target, nsstr(AVPlayerItemDidPlayToEndTimeNotification).get(), item.get());
    player->replaceCurrentItemWithPlayerItem(nullptr);
}

void PGPlayerContext::setPlayingCenterInfoWithRate(float)
{
    setPlayingCenterInfoDelay(false, false);
}

void PGPlayerContext::setPlayingCenterInfoDelay(bool, bool newInfo)
{
    if (!backgroundControl)
        return;
    beginReceivingRemoteControlEvents();
    if (newInfo && itemInfo) {
        rt::Weak<PGPlayerContext> weak(this);
        itemInfo->getNowPlayingInfo([weak](rt::Ref<NSMutableDictionary> info) {
            if (auto self = weak.lock())
                self->writeNowPlaying(std::move(info));
        });
        return;
    }
    auto current = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    writeNowPlaying(current ? current->mutableCopy() : NSMutableDictionary::dictionary());
}

void PGPlayerContext::writeNowPlaying(rt::Ref<NSMutableDictionary> info)
{
    // A cover fetched after the display was cleared must not bring it back.
    if (!backgroundControl)
        return;
    auto item = player ? player->currentItem() : nullptr;
    double duration = item ? CMTimeGetSeconds(item->duration()) : 0;
    double elapsed = item ? CMTimeGetSeconds(item->currentTime()) : 0;
    float rate = player ? player->rate() : 0;
    info->setObject(NSNumber::numberWithFloat(std::isfinite(duration) ? float(duration) : 0.0f),
        MPMediaItemPropertyPlaybackDuration);
    info->setObject(NSNumber::numberWithFloat(std::isfinite(elapsed) ? float(elapsed) : 0.0f),
        MPNowPlayingInfoPropertyElapsedPlaybackTime);
    // The display shows whole rates.
    info->setObject(
        NSNumber::numberWithLongLong(static_cast<long long>(rate)), MPNowPlayingInfoPropertyPlaybackRate);
    MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(info);
}

void PGPlayerContext::configRemoteCommandCenterWithPlayerContext()
{
    if (hasRemoteCommandCenter)
        return;
    hasRemoteCommandCenter = true;
    rt::Weak<PGPlayerContext> weak(this);
    dsp::Queue::main().async([weak] {
        auto self = weak.lock();
        if (!self || !self->hasRemoteCommandCenter)
            return;
        auto center = MPRemoteCommandCenter::sharedCommandCenter();
        auto bind = [&](const rt::Ref<MPRemoteCommand>& command, long (PGPlayerContext::*handler)()) {
            command->addTarget(self.get(), [weak, handler] {
                auto context = weak.lock();
                return context ? MPRemoteCommandHandlerStatus((context.get()->*handler)())
                               : MPRemoteCommandHandlerStatus::CommandFailed;
            });
        };
        bind(center->playCommand(), &PGPlayerContext::remoteCommandPlay);
        bind(center->pauseCommand(), &PGPlayerContext::remoteCommandPause);
        bind(center->nextTrackCommand(), &PGPlayerContext::remoteCommandNextTrack);
        bind(center->previousTrackCommand(), &PGPlayerContext::remoteCommandPreviousTrack);
        bind(center->togglePlayPauseCommand(), &PGPlayerContext::remoteCommandTogglePlayPause);
        self->setPlayingCenterInfoDelay(false, true);
    });
}

void PGPlayerContext::clearPlayingCenterInfo()
{
    if (!hasRemoteCommandCenter)
        return;
    hasRemoteCommandCenter = false;
    endReceivingRemoteControlEvents();
    MPNowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(nullptr);
    removeRemoteCommandTargets();
}

void PGPlayerContext::removeRemoteCommandTargets()
{
    auto center = MPRemoteCommandCenter::sharedCommandCenter();
    for (auto& command : { center->playCommand(), center->pauseCommand(), center->nextTrackCommand(),
             center->previousTrackCommand(), center->togglePlayPauseCommand() })
        command->removeTarget(this);
}

long PGPlayerContext::remoteCommandPlay()
{
    isNeedPlay = true;
    play();
    setPlayingCenterInfoDelay(false, false);
    if (auto audio = delegate.lock())
        audio->sendEventListener("play", nullptr, this);
    return 0;
}

long PGPlayerContext::remoteCommandPause()
{
    isNeedPlay = false;
    playing = false;
    if (player)
        player->pause();
    setPlayingCenterInfoDelay(false, false);
    if (auto audio = delegate.lock())
        audio->sendEventListener("pause", nullptr, this);
    return 0;
}

long PGPlayerContext::remoteCommandNextTrack()
{
    if (auto audio = delegate.lock())
        audio->sendEventListener("next", nullptr, this);
    return 0;
}

long PGPlayerContext::remoteCommandPreviousTrack()
{
    if (auto audio = delegate.lock())
        audio->sendEventListener("prev", nullptr, this);
    return 0;
}

long PGPlayerContext::remoteCommandTogglePlayPause()
{
    return isNeedPlay ? remoteCommandPause() : remoteCommandPlay();
}

RT_IMPLEMENT(PGPlayerItemInfo)
{
    cls.classMethod<&PGPlayerItemInfo::initWithInfo>("initWithInfo:");
    cls.method<&PGPlayerItemInfo::parseInfo>("parseInfo:");
}

RT_IMPLEMENT(PGPlayerContext)
{
    cls.method<&PGPlayerContext::play>("play");
    cls.method<&PGPlayerContext::setPlaybackRate>("setPlaybackRate:");
    cls.method<&PGPlayerContext::addPlayerObservers>("addPlayerObservers");
    cls.method<&PGPlayerContext::clearPlayingCenterInfo>("clearPlayingCenterInfo");
    cls.method<&PGPlayerContext::configRemoteCommandCenterWithPlayerContext>(
        "configRemoteCommandCenterWithPlayerContext");
    cls.method<&PGPlayerContext::setPlayingCenterInfoWithRate>("setPlayingCenterInfoWithRate:");
    cls.method<&PGPlayerContext::setPlayingCenterInfoDelay>("setPlayingCenterInfoDelay:newInfo:");
}
