#include "editor/unopened/filters/KWFilterVideoView.h"

#include "editor/KWWeakSelectorTarget.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Thread.h"
#include "platform/uikit/NSTimer.h"

#include <cmath>
#include <numbers>

namespace {
// Observation contexts: their addresses tell the two observed keys apart.
char kwFilterVideoViewCurrentItemContext;
char kwFilterVideoViewStatusContext;
} // namespace

KWFilterVideoView::KWFilterVideoView()
{
    commonInit();
}

KWFilterVideoView::KWFilterVideoView(CGRect frame)
    : KWFilterImageView(frame)
{
    commonInit();
}

KWFilterVideoView::~KWFilterVideoView()
{
    setPlayer(nullptr);
}

void KWFilterVideoView::commonInit()
{
    // Stored only: there is no output yet to hand it to.
    m_shouldSuppressPlayerRendering = true;
}

void KWFilterVideoView::setShouldSuppressPlayerRendering(bool suppress)
{
    m_shouldSuppressPlayerRendering = suppress;
    if (m_videoOutput)
        m_videoOutput->setSuppressesPlayerRendering(suppress);
}

bool KWFilterVideoView::isPlaying() const
{
    return m_player && m_player->rate() > 0;
}

CMTime KWFilterVideoView::itemDuration() const
{
    rt::Ref<AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    return item ? item->duration() : kCMTimeZero;
}

CMTime KWFilterVideoView::playableDuration() const
{
    rt::Ref<AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    CMTime total = kCMTimeZero;
    if (!item || item->status() == AVPlayerItemStatus::Failed)
        return total;
    for (const CMTimeRange& range : item->loadedTimeRanges())
        total = CMTimeAdd(total, range.duration);
    return total;
}

void KWFilterVideoView::setPlayer(const rt::Ref<AVPlayer>& player)
{
    if (player.get() == m_player.get())
        return;
    suspendDisplay();
    stopObserving(m_currentItemObservation);
    m_player = player;
    if (m_player) {
        m_currentItemObservation
            = observe(m_player.get(), "currentItem", &kwFilterVideoViewCurrentItemContext);
        setupDisplayLink();
    } else if (m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink = nullptr;
    }
    reattachToCurrentItem();
}

rt::Ref<NSKeyValueObservation> KWFilterVideoView::observe(
    rt::Object* observed, std::string_view key, void* context)
{
    // Block observations, held here: they end when dropped, also while this view is going away
    // (when it could no longer be named as an observer to remove).
    rt::Weak<KWFilterVideoView> weak(this);
    return NSKeyValueObservation::observe(observed, key, NSKeyValueObservingOptionNew,
        [weak, context](rt::Object* object, NSDictionary* change) {
            if (auto self = weak.lock())
                self->observeValueForKeyPath(nullptr, rt::Id(object), rt::Ref<NSDictionary>(change), context);
        });
}

void KWFilterVideoView::stopObserving(rt::Ref<NSKeyValueObservation>& observation)
{
    if (observation)
        observation->invalidate();
    observation = nullptr;
}

void KWFilterVideoView::setupDisplayLink()
{
    if (m_displayLink)
        return;
    // The run loop keeps the link and the link its target: a weak proxy lets this view go.
    auto target = rt::make<KWWeakSelectorTarget>(rt::Id(this), rt::sel("willRenderFrame:"));
    m_displayLink = CADisplayLink::displayLinkWithTarget(target, KWWeakSelectorTarget::handleSelector());
    m_displayLink->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes());
    m_displayLink->setPaused(true);
}

void KWFilterVideoView::suspendDisplay()
{
    if (m_videoOutput)
        m_videoOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(
            kMediaDataChangeAdvanceInterval);
    if (m_displayLink)
        m_displayLink->setPaused(true);
}

void KWFilterVideoView::resumeDisplay()
{
    if (m_displayLink)
        m_displayLink->setPaused(false);
}

void KWFilterVideoView::reattachToCurrentItem()
{
    if (m_oldItem) {
        stopObserving(m_statusObservation);
        detachVideoOutput();
        m_oldItem = nullptr;
    }
    rt::Ref<AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (!item)
        return;
    m_oldItem = item;
    m_statusObservation = observe(item.get(), "status", &kwFilterVideoViewStatusContext);
    attachVideoOutput();
}

CGAffineTransform KWFilterVideoView::displayTransform(
    CGAffineTransform preferred, CGSize naturalSize, bool autoRotate, CGSize viewSize)
{
    CGAffineTransform transform = preferred;
    // Core Image's y axis points up, the track's transform is meant for a y-down screen: a quarter
    // turn applied as it is turns the picture the wrong way round, whichever quarter it is. Turning
    // only (0, 1, −1, 0) half a turn more left the other quarter upside down.
    bool quarterTurn = (transform.b == 1 && transform.c == -1) || (transform.b == -1 && transform.c == 1);
    if (quarterTurn)
        transform = CGAffineTransformRotate(transform, std::numbers::pi);
    if (autoRotate) {
        CGRect turned
            = CGRectApplyAffineTransform(CGRectMake(0, 0, naturalSize.width, naturalSize.height), transform);
        bool videoWide = turned.size.width > turned.size.height;
        bool viewWide = viewSize.width > viewSize.height;
        if (videoWide != viewWide)
            transform = CGAffineTransformRotate(transform, std::numbers::pi / 2);
    }
    return transform;
}

void KWFilterVideoView::attachVideoOutput()
{
    rt::Ref<AVPlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (!item || !m_displayLink || m_videoOutput || item->status() != AVPlayerItemStatus::ReadyToPlay)
        return;
    auto attributes = NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
        NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) } });
    m_videoOutput = AVPlayerItemVideoOutput::outputWithPixelBufferAttributes(attributes);
    m_videoOutput->setDelegate(rt::Id(this), dsp::Queue::main());
    m_videoOutput->setSuppressesPlayerRendering(m_shouldSuppressPlayerRendering);
    item->addOutput(m_videoOutput);
    resumeDisplay();

    CGAffineTransform preferred = CGAffineTransformIdentity;
    CGSize natural {};
    rt::Ref<AVAsset> asset = item->asset();
    rt::Ref<NSArray> tracks = asset ? asset->tracksWithMediaType(AVMediaTypeVideo) : nullptr;
    if (auto track
        = tracks && tracks->count() ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndex(0)) : nullptr) {
        preferred = track->preferredTransform();
        natural = track->naturalSize();
    }
    setPreferredCIImageTransform(displayTransform(preferred, natural, m_autoRotate, frame().size));
}

void KWFilterVideoView::detachVideoOutput()
{
    if (!m_videoOutput)
        return;
    rt::Ref<AVPlayerItemVideoOutput> output = std::move(m_videoOutput);
    rt::Ref<AVPlayerItem> item = m_oldItem;
    std::optional<dsp::Queue> queue = output->delegateQueue();
    if (item && output->item().get() == item.get()) {
        // Taken off where its pictures are delivered, so that no delivery under way sees it vanish.
        if (queue)
            queue->async([item, output] { item->removeOutput(output); });
        else
            item->removeOutput(output);
    }
    output->setDelegate(nullptr, std::nullopt);
}

void KWFilterVideoView::outputMediaDataWillChange(const rt::Ref<AVPlayerItemOutput>&)
{
    resumeDisplay();
}

void KWFilterVideoView::willRenderFrame(const rt::Ref<CADisplayLink>& sender)
{
    if (!sender)
        return;
    renderVideo(sender->timestamp() + sender->duration());
}

void KWFilterVideoView::renderVideo(double hostTime)
{
    CMTime itemTime = m_videoOutput ? m_videoOutput->itemTimeForHostTime(hostTime) : kCMTimeZero;
    if (!m_videoOutput || !m_videoOutput->hasNewPixelBufferForItemTime(itemTime))
        return;
    rt::Ref<CVPixelBuffer> buffer = m_videoOutput->copyPixelBufferForItemTime(itemTime, nullptr);
    if (!buffer)
        return;
    setCIImageTime(CMTimeGetSeconds(itemTime));
    setCIImage(::CIImage::imageWithCVPixelBuffer(buffer.get()));
}

void KWFilterVideoView::observeValueForKeyPath(
    const rt::Ref<NSString>&, rt::Id, const rt::Ref<NSDictionary>&, void* context)
{
    if (context == &kwFilterVideoViewCurrentItemContext) {
        reattachToCurrentItem();
        return;
    }
    if (context != &kwFilterVideoViewStatusContext)
        return;
    if (dsp::isMainThread()) {
        attachVideoOutput();
        return;
    }
    rt::Weak<KWFilterVideoView> weak(this);
    dsp::Queue::main().async([weak] {
        if (auto self = weak.lock())
            self->attachVideoOutput();
    });
}

RT_IMPLEMENT(KWFilterVideoView)
{
    cls.protocol("AVPlayerItemOutputPullDelegate");
    cls.property<&KWFilterVideoView::player, &KWFilterVideoView::setPlayer>("player", rt::Ownership::Strong);
    cls.property<&KWFilterVideoView::autoRotate, &KWFilterVideoView::setAutoRotate>("autoRotate");
    cls.property<&KWFilterVideoView::shouldSuppressPlayerRendering,
        &KWFilterVideoView::setShouldSuppressPlayerRendering>("shouldSuppressPlayerRendering");
    cls.method<&KWFilterVideoView::isPlaying>("isPlaying");
    cls.method<&KWFilterVideoView::itemDuration>("itemDuration");
    cls.method<&KWFilterVideoView::playableDuration>("playableDuration");
    cls.method<&KWFilterVideoView::outputMediaDataWillChange>("outputMediaDataWillChange:");
    cls.method<&KWFilterVideoView::willRenderFrame>("willRenderFrame:");
    cls.method<&KWFilterVideoView::renderVideo>("renderVideo:");
    cls.method<&KWFilterVideoView::observeValueForKeyPath>("observeValueForKeyPath:ofObject:change:context:");
}
