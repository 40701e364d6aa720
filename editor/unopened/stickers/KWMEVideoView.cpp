#include "editor/unopened/stickers/KWMEVideoView.h"

#include "editor/unopened/video/AVAssetKWAssetDegress.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIScreen.h"

KWMEVideoView::KWMEVideoView()
{
    commonInit();
}

KWMEVideoView::KWMEVideoView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

KWMEVideoView::~KWMEVideoView()
{
    if (m_player)
        m_player->pause();
    unsetupAVPlay();
}

rt::Class* KWMEVideoView::layerClass() const
{
    return AVPlayerLayer::staticClass();
}

CGSize KWMEVideoView::displaySizeOfAsset(const rt::Ref<AVAsset>& asset)
{
    CGSize size = AVAssetKWAssetDegress::videoNaturalSize(asset);
    if (size.width == 0 || size.height == 0)
        return size;
    double width = UIScreen::mainScreen()->bounds().size.width;
    return { width, size.height * width / size.width };
}

void KWMEVideoView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
    if (auto playerLayer = rt::dynamicCast<AVPlayerLayer>(layer()))
        playerLayer->setVideoGravity(nsstr(AVLayerVideoGravityResizeAspect));
}

void KWMEVideoView::setAsset(const rt::Ref<AVAsset>& asset)
{
    if (asset.get() == m_asset.get())
        return;
    unsetupAVPlay();
    m_asset = asset;
    setupAVPlay();
}

void KWMEVideoView::setupAVPlay()
{
    unsetupAVPlay();
    if (!m_asset) {
        // Nothing to play: what played before stops rather than a player item over nothing.
        if (m_player)
            m_player->pause();
        return;
    }
    auto item = AVPlayerItem::playerItemWithAsset(m_asset);
    m_oldItem = item;
    rt::Weak<KWMEVideoView> weak(this);
    m_statusObservation = NSKeyValueObservation::observe(
        item.get(), "status", NSKeyValueObservingOptionNew, [weak](rt::Object*, NSDictionary*) {
            auto handle = [weak] {
                if (auto self = weak.lock())
                    self->statusChanged();
            };
            if (dsp::Queue::main().isCurrent())
                handle();
            else
                dsp::Queue::main().async(handle);
        });
    if (m_player) {
        m_player->pause();
        m_player->replaceCurrentItemWithPlayerItem(item);
    } else {
        m_player = AVPlayer::playerWithPlayerItem(item);
    }
    m_endObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(AVPlayerItemDidPlayToEndTimeNotification), item.get(), [weak](NSNotification* notification) {
            if (auto self = weak.lock())
                self->playerItemDidReachEnd(rt::Id(notification));
        });
}

void KWMEVideoView::unsetupAVPlay()
{
    if (!m_oldItem)
        return;
    if (m_statusObservation) {
        m_statusObservation->invalidate();
        m_statusObservation = nullptr;
    }
    if (m_endObserver) {
        NSNotificationCenter::defaultCenter()->removeObserver(m_endObserver.get());
        m_endObserver = nullptr;
    }
    m_oldItem = nullptr;
}

void KWMEVideoView::statusChanged()
{
    if (!m_player)
        return;
    switch (m_player->status()) {
    case AVPlayerStatus::ReadyToPlay:
        if (auto playerLayer = rt::dynamicCast<AVPlayerLayer>(layer()))
            playerLayer->setPlayer(m_player);
        m_player->play();
        break;
    case AVPlayerStatus::Failed: {
        auto error = m_oldItem ? m_oldItem->error() : nullptr;
        NSLogf("AVPlayerStatusFailed:%s", error ? error->describe().c_str() : "(null)");
        break;
    }
    default:
        NSLog("AVPlayerStatusUnknown");
        break;
    }
}

void KWMEVideoView::playerItemDidReachEnd(const rt::Id&)
{
    if (m_player)
        m_player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
}

bool KWMEVideoView::isPlaying() const
{
    return m_player && m_player->rate() > 0;
}

CMTime KWMEVideoView::itemDuration() const
{
    auto item = m_player ? m_player->currentItem() : nullptr;
    return item ? item->duration() : kCMTimeInvalid;
}

CMTime KWMEVideoView::playableDuration() const
{
    auto item = m_player ? m_player->currentItem() : nullptr;
    if (!item || item->status() == AVPlayerItemStatus::Failed)
        return kCMTimeZero;
    CMTime total = kCMTimeZero;
    for (const auto& range : item->loadedTimeRanges())
        total = CMTimeAdd(total, range.duration);
    return total;
}

RT_IMPLEMENT(KWMEVideoView)
{
    cls.classMethod<&KWMEVideoView::displaySizeOfAsset>("displaySizeOfAsset:");
    cls.method<&KWMEVideoView::setAsset>("setAsset:");
    cls.method<&KWMEVideoView::asset>("asset");
    cls.method<&KWMEVideoView::isPlaying>("isPlaying");
    cls.method<&KWMEVideoView::playerItemDidReachEnd>("playerItemDidReachEnd:");
}
