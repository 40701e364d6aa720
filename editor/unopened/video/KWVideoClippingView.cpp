#include "editor/unopened/video/KWVideoClippingView.h"

#include "editor/KWBrush.h"
#include "editor/KWMERoundRect.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "editor/UIViewKWME.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <limits>

namespace {

// A number in the edit data as seconds; anything else, or no finite number, as 0 (as a missing one).
double clippingSeconds(const rt::Ref<NSDictionary>& range, std::string_view key)
{
    auto number = rt::dynamicCast<NSNumber>(range->objectForKey(key));
    double value = number ? number->doubleValue() : 0;
    return std::isfinite(value) ? value : 0;
}

// Whether a range from `start` to `end` (0: no end yet) holds nothing to loop in a clip of
// `total` seconds (0: not known yet): once the clip's end stands for a missing or further end,
// less than the shortest loop lies between the edges.
bool clippingRangeHoldsNothing(double start, double end, double total)
{
    if (total > 0 && std::isfinite(total) && (end == 0 || end > total))
        end = total;
    return end > 0 && !(end - start >= KWVideoClippingView::kShortestLoopSeconds);
}

} // namespace

rt::Protocol* KWVideoClippingViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoClippingViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_videoClippingViewReadyToPlay:"), "v@:@", true, true });
        made->addMethod({ rt::sel("kw_videoClippingViewFailedToPrepare:error:"), "v@:@@", true, true });
        made->addMethod({ rt::sel("kw_videoClippingView:duration:"), "v@:@d", true, true });
        made->addMethod({ rt::sel("kw_videoClippingViewProgressWidth:"), "d@:@", true, true });
        for (const char* selector : { "kw_videoClippingViewPlay:", "kw_videoClippingViewPause:",
                 "kw_videoClippingViewPlayToEndTime:" })
            made->addMethod({ rt::sel(selector), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWVideoClippingView::KWVideoClippingView()
    : KWVideoClippingView(CGRect {})
{
}

KWVideoClippingView::KWVideoClippingView(CGRect frame)
    : KWScrollView(frame)
    , m_originalRect { frame }
{
    customInit();
}

KWVideoClippingView::~KWVideoClippingView()
{
    // The player stops with the view; the canvas is not told of a pause by a view that is going
    // away, as it would be handed that view.
    if (m_videoPlayer) {
        m_videoPlayer->pause();
        m_videoPlayer->setDelegate(nullptr);
        m_videoPlayer = nullptr;
    }
    m_playerView = rt::Weak<KWDataFilterVideoView> {};
    UIViewKWEditingProtocol::clearProtocolxecutor(this);
}

void KWVideoClippingView::customInit()
{
    setBackgroundColor(UIColor::clearColor());
    setScrollEnabled(false);
    setDelegate(rt::Ref<KWVideoClippingView>(this));
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);

    const CGRect b = bounds();
    auto zooming = rt::make<UIView>(b);
    addSubview(zooming);
    m_zoomingView = zooming;

    auto player = rt::make<KWDataFilterVideoView>(b);
    player->setContentMode(UIViewContentModeScaleAspectFit);
    zooming->addSubview(player);
    m_playerView = player;

    auto draw = rt::make<KWDrawView>(b);
    draw->setBrush(rt::make<KWPaintBrush>());
    draw->setUserInteractionEnabled(false);
    zooming->addSubview(draw);
    m_drawView = draw;

    auto stickers = rt::make<KWStickerView>(b);
    rt::Weak<KWVideoClippingView> weak { rt::Ref<KWVideoClippingView>(this) };
    stickers->setMoveCenter(rt::Block::make([weak](CGRect rect) -> bool {
        auto self = weak.lock();
        return self && self->rectLeavesVisibleArea(rect);
    }));
    zooming->addSubview(stickers);
    m_stickerView = stickers;

    UIViewKWEditingProtocol::setKw_displayView(this, rt::Id(player));
    UIViewKWEditingProtocol::setKw_drawView(this, draw);
    UIViewKWEditingProtocol::setKw_stickerView(this, stickers);
}

bool KWVideoClippingView::rectLeavesVisibleArea(CGRect rect) const
{
    auto zooming = m_zoomingView.lock();
    if (!zooming)
        return false;
    CGRect item = convertRectFromView(rect, zooming.get());
    CGRect visible
        = CGRectInset({ contentOffset(), frame().size }, kStickerVisibleInset, kStickerVisibleInset);
    return !CGRectIntersectsRect(visible, item);
}

void KWVideoClippingView::tellDelegate(const char* selector)
{
    auto delegate = m_clipDelegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

bool KWVideoClippingView::hasChosenRate() const
{
    return m_rate > 0 && std::fabs(m_rate - 1.0f) >= std::numeric_limits<float>::epsilon();
}

double KWVideoClippingView::rangeSeconds(double seconds) const
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return m_totalDuration > 0 && std::isfinite(m_totalDuration) ? std::min(seconds, m_totalDuration)
                                                                 : seconds;
}

void KWVideoClippingView::setStartTime(double seconds)
{
    m_startTime = rangeSeconds(seconds);
    if (m_endTime > 0 && m_endTime < m_startTime)
        m_endTime = m_startTime;
}

void KWVideoClippingView::setEndTime(double seconds)
{
    m_endTime = rangeSeconds(seconds);
    if (m_endTime > 0 && m_startTime > m_endTime)
        m_startTime = m_endTime;
}

void KWVideoClippingView::fitRange(double& start, double& end) const
{
    const bool lengthKnown = m_totalDuration > 0 && std::isfinite(m_totalDuration);
    start = rangeSeconds(start);
    end = rangeSeconds(end);
    // Once the length is known, no end is the clip's end.
    if (end == 0 && lengthKnown)
        end = m_totalDuration;
    if (end > 0 && end < start)
        std::swap(start, end);
    if (clippingRangeHoldsNothing(start, end, lengthKnown ? m_totalDuration : 0)) {
        NSLogf("KWVideoClippingView: the range %g to %g s holds nothing of the clip; the whole clip plays",
            start, end);
        start = 0;
        end = lengthKnown ? m_totalDuration : 0;
    }
}

bool KWVideoClippingView::rangeHoldsNothing() const
{
    return clippingRangeHoldsNothing(m_startTime, m_endTime, m_totalDuration);
}

double KWVideoClippingView::loopStart() const
{
    return rangeHoldsNothing() ? 0 : m_startTime;
}

double KWVideoClippingView::loopEnd() const
{
    if (!rangeHoldsNothing())
        return m_endTime;
    return m_totalDuration > 0 && std::isfinite(m_totalDuration) ? m_totalDuration : 0;
}

float KWVideoClippingView::rate() const
{
    // Before there is a player the chosen rate answers, but only one the player would take: edit
    // data must not carry a rate of 5, a negative one or infinity back out.
    if (!m_videoPlayer)
        return m_rate >= 0.5f && m_rate <= 2.0f ? m_rate : 1.0f;
    float playing = m_videoPlayer->rate();
    return playing == 0 ? 1.0f : playing;
}

void KWVideoClippingView::setRate(float rate)
{
    m_rate = rate;
    if (m_videoPlayer)
        m_videoPlayer->setRate(rate);
}

bool KWVideoClippingView::hasWatermark() const
{
    auto draw = drawView();
    auto stickers = stickerView();
    return (draw && draw->canUndo()) || (stickers && !stickers->movingViews().empty());
}

rt::Ref<UIView> KWVideoClippingView::overlayView() const
{
    auto zooming = zoomingView();
    if (!hasWatermark() || !zooming)
        return nullptr;
    const CGRect b = zooming->bounds();
    auto overlay = rt::make<UIView>(b);
    overlay->setBackgroundColor(UIColor::clearColor());
    overlay->setUserInteractionEnabled(false);
    auto addPicture = [&](UIView& layerView) {
        auto picture = UIViewKWME::KWME_captureImage(layerView);
        auto child = rt::make<UIView>(b);
        child->layer()->setContents(picture ? picture->CGImage() : nullptr);
        overlay->addSubview(child);
    };
    if (auto draw = drawView(); draw && draw->canUndo())
        addPicture(*draw);
    if (auto stickers = stickerView(); stickers && !stickers->movingViews().empty())
        addPicture(*stickers);
    return overlay;
}

rt::Ref<KWFilter> KWVideoClippingView::filter() const
{
    auto player = playerView();
    return player ? player->filter() : nullptr;
}

void KWVideoClippingView::setVideoAsset(const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder)
{
    m_asset = asset;
    if (auto player = playerView())
        player->setImageByUIImage(placeholder);
    if (!m_videoPlayer) {
        m_videoPlayer = rt::make<KWVideoPlayer>();
        m_videoPlayer->setDelegate(rt::Id(this));
    }
    m_videoPlayer->setAsset(asset);
    m_videoPlayer->setAudioUrls(m_audioUrls);
    if (hasChosenRate())
        m_videoPlayer->setRate(m_rate);

    auto zooming = zoomingView();
    CGSize size = m_videoPlayer->size();
    if (!(size.width > 0 && size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        size = zooming ? zooming->frame().size : CGSize {};
    setFrame(KWMERoundRect(AVMakeRectWithAspectRatioInsideRect(size, m_originalRect)));
    if (!zooming)
        return;
    zooming->setFrame({ zooming->frame().origin, frame().size });
    for (const auto& layerView : zooming->subviews())
        layerView->setFrame(zooming->bounds());
}

void KWVideoClippingView::setCropRect(CGRect rect)
{
    m_cropRect = rect;
    setFrame(rect);
    const CGSize original = CGRectApplyAffineTransform(m_originalRect, transform()).size;
    const CGSize now = frame().size;
    const double scale = std::max(now.width / original.width, now.height / original.height);
    // A fitting space of no size gives no scale: the zoom stays as it was.
    if (!std::isfinite(scale) || !(scale > 0))
        return;
    setMinimumZoomScale(scale);
    setMaximumZoomScale(scale);
    setZoomScale(scale);
}

void KWVideoClippingView::playVideo()
{
    if (m_videoPlayer) {
        m_videoPlayer->play();
        m_videoPlayer->seekToTime(loopStart());
    }
    tellDelegate("kw_videoClippingViewPlay:");
}

void KWVideoClippingView::pauseVideo()
{
    if (m_videoPlayer)
        m_videoPlayer->pause();
    tellDelegate("kw_videoClippingViewPause:");
}

void KWVideoClippingView::replayVideo()
{
    if (m_videoPlayer)
        m_videoPlayer->resetDisplay();
    // Without a player nothing plays: the canvas still hears the start.
    if (!isPlaying())
        playVideo();
    else
        m_videoPlayer->seekToTime(loopStart());
}

void KWVideoClippingView::resetVideoDisplay()
{
    if (m_videoPlayer) {
        m_videoPlayer->pause();
        m_videoPlayer->resetDisplay();
        m_videoPlayer->seekToTime(loopStart());
    }
    tellDelegate("kw_videoClippingViewPause:");
}

bool KWVideoClippingView::isPlaying() const
{
    return m_videoPlayer && m_videoPlayer->isPlaying();
}

void KWVideoClippingView::seekToTime(double seconds)
{
    if (m_videoPlayer)
        m_videoPlayer->seekToTime(seconds);
}

void KWVideoClippingView::beginScrubbing()
{
    m_isScrubbing = true;
    if (m_videoPlayer)
        m_videoPlayer->beginScrubbing();
}

void KWVideoClippingView::endScrubbing()
{
    m_isScrubbing = false;
    if (m_videoPlayer)
        m_videoPlayer->endScrubbing();
}

void KWVideoClippingView::muteOriginalVideo(bool mute)
{
    m_muteOriginal = mute;
    if (m_videoPlayer)
        m_videoPlayer->setMuteOriginalSound(mute);
}

void KWVideoClippingView::setAudioMix(const rt::Ref<NSArray>& urls)
{
    m_audioUrls = urls;
    if (m_videoPlayer)
        m_videoPlayer->setAudioUrls(urls);
}

void KWVideoClippingView::save()
{
    m_oldStartTime = m_startTime;
    m_oldEndTime = m_endTime;
}

void KWVideoClippingView::cancel()
{
    m_startTime = m_oldStartTime;
    m_endTime = m_oldEndTime;
}

rt::Ref<NSDictionary> KWVideoClippingView::photoEditData() const
{
    auto data = NSMutableDictionary::dictionary();
    if (auto draw = drawView())
        if (auto layerData = draw->data())
            data->setObject(layerData, kKWVideoClippingViewDrawKey);
    if (auto stickers = stickerView())
        if (auto layerData = stickers->data())
            data->setObject(layerData, kKWVideoClippingViewStickerKey);
    if (auto player = playerView())
        if (auto layerData = player->data())
            data->setObject(layerData, kKWVideoClippingViewFilterKey);
    if (m_startTime > 0 || m_endTime < m_totalDuration || hasChosenRate()) {
        auto range = NSMutableDictionary::dictionary();
        range->setObject(NSNumber::numberWithDouble(m_startTime), kKWVideoClippingViewStartTimeKey);
        range->setObject(NSNumber::numberWithDouble(m_endTime), kKWVideoClippingViewEndTimeKey);
        range->setObject(NSNumber::numberWithFloat(rate()), kKWVideoClippingViewRateKey);
        data->setObject(range, kKWVideoClippingViewDataKey);
    }
    return data->count() > 0 ? rt::Ref<NSDictionary>(data) : nullptr;
}

void KWVideoClippingView::setPhotoEditData(const rt::Ref<NSDictionary>& data)
{
    if (auto range
        = data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kKWVideoClippingViewDataKey)) : nullptr) {
        double start = clippingSeconds(range, kKWVideoClippingViewStartTimeKey);
        double end = clippingSeconds(range, kKWVideoClippingViewEndTimeKey);
        // Stored edit data may come from another clip or have been written by hand.
        fitRange(start, end);
        m_oldStartTime = m_startTime = start;
        m_oldEndTime = m_endTime = end;
        auto rateNumber = rt::dynamicCast<NSNumber>(range->objectForKey(kKWVideoClippingViewRateKey));
        setRate(rateNumber ? rateNumber->floatValue() : 0);
    }
    auto entry = [&](std::string_view key) {
        return data ? rt::dynamicCast<NSDictionary>(data->objectForKey(key)) : nullptr;
    };
    // The layers add what they are given to what they hold, so each is emptied first: the edit
    // data replaces the marks rather than doubling them, and a missing entry leaves the layer empty.
    if (auto draw = drawView()) {
        while (draw->canUndo())
            draw->undo();
        draw->setData(entry(kKWVideoClippingViewDrawKey));
    }
    if (auto stickers = stickerView()) {
        for (const auto& item : stickers->movingViews())
            item->removeFromSuperview();
        stickers->setData(entry(kKWVideoClippingViewStickerKey));
    }
    if (auto player = playerView())
        player->setData(entry(kKWVideoClippingViewFilterKey));
}

rt::Ref<UIView> KWVideoClippingView::viewForZoomingInScrollView(const rt::Ref<UIScrollView>&)
{
    return zoomingView();
}

void KWVideoClippingView::KWVideoPlayerLayerDisplay(const rt::Id&, const rt::Id& avplayer)
{
    if (loopStart() > 0 && m_videoPlayer)
        m_videoPlayer->seekToTime(loopStart());
    if (auto player = playerView())
        player->setPlayer(rt::dynamicCast<AVPlayer>(avplayer));
}

void KWVideoClippingView::KWVideoPlayerReadyToPlay(const rt::Id&, double duration)
{
    // Kept alive through the delegate's answers.
    rt::Ref<KWVideoClippingView> self(this);
    if (m_endTime == 0)
        m_endTime = duration;
    m_totalDuration = duration;
    // A range restored before the length was known is fitted to it now; so is a saved one.
    fitRange(m_startTime, m_endTime);
    if (m_oldEndTime > 0)
        fitRange(m_oldStartTime, m_oldEndTime);
    if (m_videoPlayer)
        m_videoPlayer->setMuteOriginalSound(m_muteOriginal);
    playVideo();
    tellDelegate("kw_videoClippingViewReadyToPlay:");
}

void KWVideoClippingView::KWVideoPlayerPlayDidReachEnd(const rt::Id&)
{
    rt::Ref<KWVideoClippingView> self(this);
    tellDelegate("kw_videoClippingViewPlayToEndTime:");
    // An end reached at the very instant of the last replay means the replay's seek landed at the
    // end: playing again would land there again, for ever, with the clock standing still.
    const auto now = dsp::Clock::now();
    if (m_lastEndReplay == now) {
        NSLog("KWVideoClippingView: playback ended where its replay started; it stops there");
        pauseVideo();
        return;
    }
    m_lastEndReplay = now;
    playVideo();
}

void KWVideoClippingView::KWVideoPlayerFailedToPrepare(const rt::Id&, const rt::Id& error)
{
    auto delegate = m_clipDelegate.lock();
    auto selector = rt::sel("kw_videoClippingViewFailedToPrepare:error:");
    if (delegate && rt::respondsTo(delegate, selector))
        rt::send<void>(delegate, selector, static_cast<rt::Object*>(this), error);
}

void KWVideoClippingView::KWVideoPlayerSyncScrub(const rt::Id&, double time)
{
    if (m_isScrubbing)
        return;
    // No end yet (0) bounds nothing: looping to the start at every position would stall playback.
    const double end = loopEnd();
    if (end > 0 && time > end) {
        // The replay's seek is heard as a position too: should it land past the end again, starting
        // another replay from there would seek and replay for ever.
        if (!m_replaying) {
            m_replaying = true;
            replayVideo();
        }
        return;
    }
    // Only a position inside the range shows that the replay landed; the first picture's position
    // that the replay's reset reports on the way does not.
    if (time >= loopStart())
        m_replaying = false;
    auto delegate = m_clipDelegate.lock();
    auto selector = rt::sel("kw_videoClippingView:duration:");
    if (delegate && rt::respondsTo(delegate, selector))
        rt::send<void>(delegate, selector, static_cast<rt::Object*>(this), time);
}

double KWVideoClippingView::KWVideoPlayerSyncScrubProgressWidth(const rt::Id&)
{
    auto delegate = m_clipDelegate.lock();
    auto selector = rt::sel("kw_videoClippingViewProgressWidth:");
    if (delegate && rt::respondsTo(delegate, selector))
        return rt::send<double>(delegate, selector, static_cast<rt::Object*>(this));
    auto screen = UIScreen::mainScreen();
    return screen ? screen->bounds().size.width : 0;
}

RT_IMPLEMENT(KWVideoClippingView)
{
    KWVideoClippingViewDelegate();
    cls.protocol(kKWEditingProtocol);
    cls.protocol("KWVideoPlayerDelegate");
    cls.protocol("UIScrollViewDelegate");
    cls.property<&KWVideoClippingView::clipDelegate, &KWVideoClippingView::setClipDelegate>(
        "clipDelegate", rt::Ownership::Weak);
    cls.property<&KWVideoClippingView::startTime, &KWVideoClippingView::setStartTime>("startTime");
    cls.property<&KWVideoClippingView::endTime, &KWVideoClippingView::setEndTime>("endTime");
    cls.property<&KWVideoClippingView::totalDuration>("totalDuration");
    cls.property<&KWVideoClippingView::old_startTime, &KWVideoClippingView::setOld_startTime>(
        "old_startTime");
    cls.property<&KWVideoClippingView::old_endTime, &KWVideoClippingView::setOld_endTime>("old_endTime");
    cls.property<&KWVideoClippingView::rate, &KWVideoClippingView::setRate>("rate");
    cls.property<&KWVideoClippingView::muteOriginal>("muteOriginal");
    cls.property<&KWVideoClippingView::audioUrls>("audioUrls", rt::Ownership::Strong);
    cls.property<&KWVideoClippingView::asset>("asset", rt::Ownership::Strong);
    cls.property<&KWVideoClippingView::videoPlayer>("videoPlayer", rt::Ownership::Strong);
    cls.property<&KWVideoClippingView::playerView>("playerView", rt::Ownership::Weak);
    cls.property<&KWVideoClippingView::zoomingView>("zoomingView", rt::Ownership::Weak);
    cls.property<&KWVideoClippingView::drawView>("drawView", rt::Ownership::Weak);
    cls.property<&KWVideoClippingView::stickerView>("stickerView", rt::Ownership::Weak);
    cls.property<&KWVideoClippingView::originalRect>("originalRect");
    cls.property<&KWVideoClippingView::cropRect, &KWVideoClippingView::setCropRect>("cropRect");
    cls.property<&KWVideoClippingView::isScrubbing>("isScrubbing");
    cls.property<&KWVideoClippingView::hasWatermark>("hasWatermark");
    cls.property<&KWVideoClippingView::overlayView>("overlayView", rt::Ownership::Strong);
    cls.property<&KWVideoClippingView::filter>("filter", rt::Ownership::Strong);
    cls.method<&KWVideoClippingView::setVideoAsset>("setVideoAsset:placeholderImage:");
    cls.method<&KWVideoClippingView::playVideo>("playVideo");
    cls.method<&KWVideoClippingView::pauseVideo>("pauseVideo");
    cls.method<&KWVideoClippingView::replayVideo>("replayVideo");
    cls.method<&KWVideoClippingView::resetVideoDisplay>("resetVideoDisplay");
    cls.method<&KWVideoClippingView::isPlaying>("isPlaying");
    cls.method<&KWVideoClippingView::seekToTime>("seekToTime:");
    cls.method<&KWVideoClippingView::beginScrubbing>("beginScrubbing");
    cls.method<&KWVideoClippingView::endScrubbing>("endScrubbing");
    cls.method<&KWVideoClippingView::muteOriginalVideo>("muteOriginalVideo:");
    cls.method<&KWVideoClippingView::setAudioMix>("setAudioMix:");
    cls.method<&KWVideoClippingView::save>("save");
    cls.method<&KWVideoClippingView::cancel>("cancel");
    cls.property<&KWVideoClippingView::photoEditData, &KWVideoClippingView::setPhotoEditData>(
        "photoEditData", rt::Ownership::Strong);
    cls.method<&KWVideoClippingView::viewForZoomingInScrollView>("viewForZoomingInScrollView:");
    cls.method<&KWVideoClippingView::KWVideoPlayerLayerDisplay>("KWVideoPlayerLayerDisplay:avplayer:");
    cls.method<&KWVideoClippingView::KWVideoPlayerReadyToPlay>("KWVideoPlayerReadyToPlay:duration:");
    cls.method<&KWVideoClippingView::KWVideoPlayerPlayDidReachEnd>("KWVideoPlayerPlayDidReachEnd:");
    cls.method<&KWVideoClippingView::KWVideoPlayerFailedToPrepare>("KWVideoPlayerFailedToPrepare:error:");
    cls.method<&KWVideoClippingView::KWVideoPlayerSyncScrub>("KWVideoPlayerSyncScrub:duration:");
    cls.method<&KWVideoClippingView::KWVideoPlayerSyncScrubProgressWidth>(
        "KWVideoPlayerSyncScrubProgressWidth:");
}
