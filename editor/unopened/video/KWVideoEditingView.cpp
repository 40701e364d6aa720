#include "editor/unopened/video/KWVideoEditingView.h"

#include "editor/UIViewKWEditingProtocol.h"
#include "editor/unopened/KWMediaHelpers.h"
#include "editor/unopened/video/KWAudioItem.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVUtilities.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSUUID.h"
#include "platform/base/Paths.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A point count as the trimmer takes it: whole points, nothing negative or non-numeric.
unsigned long long wholePoints(double points)
{
    if (!std::isfinite(points) || points <= 0)
        return 0;
    // Far past any strip's width; keeps the conversion defined for a hostile length.
    constexpr double kLimit = 1e15;
    return static_cast<unsigned long long>(std::min(points, kLimit));
}

} // namespace

rt::Protocol* KWVideoEditingPlayerDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoEditingPlayerDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_videoEditingViewFailedToPrepare:error:"), "v@:@@", false, true });
        for (const char* selector :
            { "kw_videoEditingViewPlay:", "kw_videoEditingViewPause:", "kw_videoEditingViewPlayToEndTime:" })
            made->addMethod({ rt::sel(selector), "v@:@", false, true });
        return made;
    }();
    return protocol;
}

KWVideoEditingView::KWVideoEditingView()
    : KWVideoEditingView(CGRect {})
{
}

KWVideoEditingView::KWVideoEditingView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

KWVideoEditingView::~KWVideoEditingView()
{
    if (auto session = exportSession())
        session->cancelExport();
    UIViewKWEditingProtocol::clearProtocolxecutor(this);
}

void KWVideoEditingView::customInit()
{
    setBackgroundColor(UIColor::blackColor());
    const CGRect b = bounds();
    const double w = b.size.width;
    const double h = b.size.height;

    auto clipping = rt::make<KWVideoClippingView>(b);
    clipping->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    clipping->setClipDelegate(rt::Id(this));
    addSubview(clipping);
    m_clippingView = clipping;

    auto trimmer = rt::make<KWVideoTrimmerView>(
        CGRect { kTrimmerSideInset, h - kTrimmerHeight - m_editToolbarDefaultHeight - kTrimmerBottomGap,
            w - 2 * kTrimmerSideInset, kTrimmerHeight });
    trimmer->setHidden(true);
    trimmer->setDelegate(rt::Id(this));
    addSubview(trimmer);
    m_trimmerView = trimmer;

    // Every editing message sent to the canvas lands on the clipping view's layers.
    UIViewKWEditingProtocol::setKw_protocolxecutor(this, clipping);
    UIViewKWEditingProtocol::setDrawLineWidth(this, 5.0);
    UIViewKWEditingProtocol::setScreenScale(this, 1.0);
}

void KWVideoEditingView::layoutSubviews()
{
    UIView::layoutSubviews();
    auto trimmer = trimmerView();
    if (!trimmer)
        return;
    const CGRect b = bounds();
    const double bottom = safeAreaInsets().bottom;
    trimmer->setFrame({ kTrimmerSideInset,
        b.size.height - kTrimmerHeight - (m_editToolbarDefaultHeight + bottom) - kTrimmerBottomGap,
        b.size.width - 2 * kTrimmerSideInset, kTrimmerHeight });
}

void KWVideoEditingView::setClippingRect(CGRect rect)
{
    m_clippingRect = rect;
    if (auto clipping = clippingView())
        clipping->setCropRect(rect);
}

float KWVideoEditingView::rate() const
{
    auto clipping = clippingView();
    return clipping ? clipping->rate() : 1.0f;
}

void KWVideoEditingView::setRate(float rate)
{
    if (auto clipping = clippingView())
        clipping->setRate(rate);
}

void KWVideoEditingView::setVideoAsset(const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder)
{
    if (!m_audioUrls)
        m_audioUrls = NSArray::array({ KWAudioItem::defaultAudioItem() });
    m_asset = asset;
    if (auto clipping = clippingView())
        clipping->setVideoAsset(asset, placeholder);
}

void KWVideoEditingView::setAudioUrls(const rt::Ref<NSArray>& items)
{
    m_audioUrls = items;
    auto music = NSMutableArray::array();
    bool hasOriginal = false;
    bool originalEnabled = false;
    if (items) {
        for (const auto& element : *items) {
            auto item = rt::dynamicCast<KWAudioItem>(element);
            if (!item)
                continue;
            if (item->isOriginal()) {
                // With several items claiming the original sound, the last one decides.
                hasOriginal = true;
                originalEnabled = item->isEnable();
            } else if (item->isEnable() && item->url()) {
                music->addObject(item->url());
            }
        }
    }
    auto clipping = clippingView();
    if (!clipping)
        return;
    clipping->setAudioMix(music);
    clipping->muteOriginalVideo(hasOriginal && !originalEnabled);
}

void KWVideoEditingView::playVideo()
{
    if (auto clipping = clippingView())
        clipping->playVideo();
}

void KWVideoEditingView::pauseVideo()
{
    if (auto clipping = clippingView())
        clipping->pauseVideo();
}

void KWVideoEditingView::resetVideoDisplay()
{
    if (auto clipping = clippingView())
        clipping->resetVideoDisplay();
}

UIEdgeInsets KWVideoEditingView::refer_clippingInsets() const
{
    return { 20, 20, m_editToolbarDefaultHeight + kTrimmerHeight + 20, 20 };
}

CGRect KWVideoEditingView::refer_clippingRect() const
{
    const UIEdgeInsets insets = refer_clippingInsets();
    const CGRect b = bounds();
    return { b.origin.x + insets.left, b.origin.y + insets.top, b.size.width - insets.left - insets.right,
        b.size.height - insets.top - insets.bottom };
}

// MARK: Trim mode

namespace {
// The part of a `stripWidth` wide strip that `seconds` of a `total` second clip covers. The durations
// come from the caller's attributes: a negative, missing or huge one (or one past the clip) must still
// give a handle between nothing and the whole strip.
double handleWidthForDuration(double stripWidth, double seconds, double total)
{
    const double strip = std::isfinite(stripWidth) ? std::max(stripWidth, 0.0) : 0.0;
    const double width = strip * seconds / total;
    if (std::isnan(width))
        return 0;
    return std::clamp(width, 0.0, strip);
}
} // namespace

std::optional<KWVideoEditingView::TrimParts> KWVideoEditingView::trimParts() const
{
    auto clipping = clippingView();
    auto trimmer = trimmerView();
    if (!clipping || !trimmer)
        return std::nullopt;
    const double total = clipping->totalDuration();
    if (!(total > 0) || !std::isfinite(total))
        return std::nullopt;
    return TrimParts { std::move(clipping), std::move(trimmer), total };
}

void KWVideoEditingView::showRangeInTrimmer()
{
    auto parts = trimParts();
    if (!parts)
        return;
    const double width = parts->trimmer->bounds().size.width;
    const double location = parts->clipping->startTime() / parts->total * width;
    const double length = parts->clipping->endTime() / parts->total * width - location;
    parts->trimmer->setGridRange({ wholePoints(location), wholePoints(length) }, false);
}

void KWVideoEditingView::setIsClipping(bool clipping, bool animated)
{
    auto clippingView = this->clippingView();
    auto trimmer = trimmerView();
    if (clippingView && clippingView->totalDuration() != 0) {
        clippingView->save();
        clippingView->replayVideo();
        showRangeInTrimmer();
    }
    m_isClipping = clipping;
    if (!clippingView || !trimmer)
        return;

    rt::Weak<KWVideoEditingView> weak { rt::Ref<KWVideoEditingView>(this) };
    // The trimmer's strip is built the first time it is shown, and kept.
    auto handAssetOver = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto strip = self->trimmerView(); strip && !strip->asset())
            strip->setAsset(self->m_asset);
    };
    // The animated change: the video into `target`, the strip to `alpha`.
    auto moveVideo = [weak](CGRect target, double alpha) {
        return [weak, target, alpha] {
            if (auto self = weak.lock()) {
                self->setClippingRect(target);
                if (auto strip = self->trimmerView())
                    strip->setAlpha(alpha);
            }
        };
    };
    const CGSize videoSize = clippingView->frame().size;
    if (clipping) {
        const CGRect target = AVMakeRectWithAspectRatioInsideRect(videoSize, refer_clippingRect());
        if (animated) {
            trimmer->setAlpha(0);
            trimmer->setHidden(false);
            UIView::animateWithDuration(
                kClippingAnimationDuration, moveVideo(target, 1), [handAssetOver](bool) { handAssetOver(); });
        } else {
            setClippingRect(target);
            // A leave still fading out may have taken the strip's alpha to 0.
            trimmer->setAlpha(1);
            trimmer->setHidden(false);
            handAssetOver();
        }
        return;
    }
    const CGRect target = AVMakeRectWithAspectRatioInsideRect(videoSize, bounds());
    if (animated) {
        UIView::animateWithDuration(kClippingAnimationDuration, moveVideo(target, 0), [weak](bool) {
            auto self = weak.lock();
            auto strip = self ? self->trimmerView() : nullptr;
            // Trim mode entered again before the fade ended: the strip stays shown.
            if (!strip || self->m_isClipping)
                return;
            strip->setAlpha(1);
            strip->setHidden(true);
        });
    } else {
        setClippingRect(target);
        trimmer->setHidden(true);
    }
}

void KWVideoEditingView::cancelClipping(bool animated)
{
    if (auto clipping = clippingView())
        clipping->cancel();
    setIsClipping(false, animated);
}

// MARK: The clipping view's messages

void KWVideoEditingView::kw_videoClippingViewReadyToPlay(const rt::Id&)
{
    auto parts = trimParts();
    if (!parts)
        return;
    auto& clipping = parts->clipping;
    const double width = parts->trimmer->bounds().size.width;
    parts->trimmer->setControlMinWidth(handleWidthForDuration(width, m_minClippingDuration, parts->total));
    if (m_maxClippingDuration > 0) {
        parts->trimmer->setControlMaxWidth(
            handleWidthForDuration(width, m_maxClippingDuration, parts->total));
        const double start = clipping->startTime();
        const double excess = clipping->endTime() - start - m_maxClippingDuration;
        if (excess > 0)
            clipping->setEndTime(std::max(clipping->endTime() - excess, start));
    }
    if (m_isClipping) {
        clipping->save();
        showRangeInTrimmer();
    }
}

void KWVideoEditingView::kw_videoClippingViewFailedToPrepare(const rt::Id&, const rt::Id& error)
{
    auto delegate = m_playerDelegate.lock();
    auto selector = rt::sel("kw_videoEditingViewFailedToPrepare:error:");
    if (delegate && rt::respondsTo(delegate, selector))
        rt::send<void>(delegate, selector, static_cast<rt::Object*>(this), error);
}

void KWVideoEditingView::kw_videoClippingViewDuration(const rt::Id&, double time)
{
    auto parts = trimParts();
    if (!parts)
        return;
    // The player reports 0 before its first seek lands: the range's start is where it will be.
    if (time == 0)
        time = parts->clipping->startTime();
    parts->trimmer->setProgress(time / parts->total);
}

double KWVideoEditingView::kw_videoClippingViewProgressWidth(const rt::Id&)
{
    auto trimmer = trimmerView();
    return trimmer ? trimmer->bounds().size.width : 0;
}

void KWVideoEditingView::tellPlayerDelegate(const char* selector)
{
    auto delegate = m_playerDelegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this));
}

void KWVideoEditingView::kw_videoClippingViewPlay(const rt::Id&)
{
    tellPlayerDelegate("kw_videoEditingViewPlay:");
}

void KWVideoEditingView::kw_videoClippingViewPause(const rt::Id&)
{
    tellPlayerDelegate("kw_videoEditingViewPause:");
}

void KWVideoEditingView::kw_videoClippingViewPlayToEndTime(const rt::Id&)
{
    tellPlayerDelegate("kw_videoEditingViewPlayToEndTime:");
}

// MARK: Trimming

void KWVideoEditingView::applyTrimmerRange(NSRange range)
{
    // Before the length is known there are no times to make: a restored range stays as it is.
    auto parts = trimParts();
    const double width = parts ? parts->trimmer->bounds().size.width : 0;
    if (!(width > 0))
        return;
    const double location = static_cast<double>(range.location);
    const double start = location / width * parts->total;
    const double end = (location + static_cast<double>(range.length)) / width * parts->total;
    auto& clipping = parts->clipping;
    // The preview shows the handle that moved: the start, or the end when only the end moved.
    clipping->seekToTime(clipping->startTime() != start ? start : end);
    clipping->setStartTime(start);
    clipping->setEndTime(end);
}

void KWVideoEditingView::kw_videoTrimmerViewDidBeginResizing(const rt::Id&, NSRange range)
{
    auto clipping = clippingView();
    auto trimmer = trimmerView();
    if (!clipping || !trimmer)
        return;
    clipping->pauseVideo();
    applyTrimmerRange(range);
    clipping->beginScrubbing();
    trimmer->setHiddenProgress(true);
    if (auto parts = trimParts())
        trimmer->setProgress(clipping->startTime() / parts->total);
}

void KWVideoEditingView::kw_videoTrimmerViewDidResizing(const rt::Id&, NSRange range)
{
    applyTrimmerRange(range);
}

void KWVideoEditingView::kw_videoTrimmerViewDidEndResizing(const rt::Id&, NSRange)
{
    auto clipping = clippingView();
    auto trimmer = trimmerView();
    if (!clipping || !trimmer)
        return;
    if (auto parts = trimParts())
        trimmer->setProgress(clipping->startTime() / parts->total);
    clipping->endScrubbing();
    clipping->playVideo();
    trimmer->setHiddenProgress(false);
}

// MARK: Touches

rt::Ref<UIView> KWVideoEditingView::hitTest(CGPoint point, const rt::Id& event)
{
    rt::Ref<UIView> hit = UIView::hitTest(point, event);
    // While trimming, the empty canvas belongs to the strip: a drag that misses a handle by a
    // little still reaches it.
    if (m_isClipping && hit.get() == this)
        if (auto trimmer = trimmerView())
            return trimmer;
    return hit;
}

bool KWVideoEditingView::shouldReceiveTouch(const rt::Id& recognizer, const rt::Id&) const
{
    if (m_isClipping)
        return false;
    auto* self = const_cast<KWVideoEditingView*>(this);
    if (UIViewKWEditingProtocol::drawEnable(self) || UIViewKWEditingProtocol::stickerEnable(self))
        return static_cast<bool>(rt::dynamicCast<UIPinchGestureRecognizer>(recognizer));
    return true;
}

// MARK: Edit data

rt::Ref<NSDictionary> KWVideoEditingView::photoEditData() const
{
    auto data = NSMutableDictionary::dictionary();
    if (auto clipping = clippingView())
        if (auto clippingData = clipping->photoEditData())
            data->setObject(clippingData, kKWVideoEditingViewClippingKey);

    if (m_audioUrls && m_audioUrls->count() > 0) {
        auto list = NSMutableArray::array();
        bool originalEnabled = false;
        for (const auto& element : *m_audioUrls) {
            auto item = rt::dynamicCast<KWAudioItem>(element);
            if (!item)
                continue;
            auto entry = NSMutableDictionary::dictionary();
            if (!item->title().empty())
                entry->setObject(NSString::string(item->title()), kKWVideoEditingViewAudioTitleKey);
            if (item->url())
                entry->setObject(item->url(), kKWVideoEditingViewAudioUrlKey);
            entry->setObject(
                NSNumber::numberWithBool(item->isOriginal()), kKWVideoEditingViewAudioOriginalKey);
            entry->setObject(NSNumber::numberWithBool(item->isEnable()), kKWVideoEditingViewAudioEnableKey);
            list->addObject(entry);
            if (item->isOriginal() && item->isEnable())
                originalEnabled = true;
        }
        // The untouched original sound alone is no edit.
        if (!(m_audioUrls->count() == 1 && originalEnabled)) {
            auto audio = NSMutableDictionary::dictionary();
            audio->setObject(list, kKWVideoEditingViewAudioUrlListKey);
            data->setObject(audio, kKWVideoEditingViewDataKey);
        }
    }
    return data->count() > 0 ? rt::Ref<NSDictionary>(data) : nullptr;
}

void KWVideoEditingView::setPhotoEditData(const rt::Ref<NSDictionary>& data)
{
    auto audio
        = data ? rt::dynamicCast<NSDictionary>(data->objectForKey(kKWVideoEditingViewDataKey)) : nullptr;
    if (audio) {
        auto list = rt::dynamicCast<NSArray>(audio->objectForKey(kKWVideoEditingViewAudioUrlListKey));
        auto items = NSMutableArray::array();
        if (list) {
            for (const auto& element : *list) {
                // Entries of another kind are no sound and are left out.
                auto entry = rt::dynamicCast<NSDictionary>(element);
                if (!entry)
                    continue;
                auto item = rt::make<KWAudioItem>();
                if (auto title
                    = rt::dynamicCast<NSString>(entry->objectForKey(kKWVideoEditingViewAudioTitleKey)))
                    item->setTitle(title->utf8());
                item->setUrl(rt::dynamicCast<NSURL>(entry->objectForKey(kKWVideoEditingViewAudioUrlKey)));
                auto enable
                    = rt::dynamicCast<NSNumber>(entry->objectForKey(kKWVideoEditingViewAudioEnableKey));
                item->setIsEnable(enable && enable->boolValue());
                items->addObject(item);
            }
        }
        if (items->count() > 0)
            setAudioUrls(items->copy());
    }
    if (auto clipping = clippingView())
        clipping->setPhotoEditData(data
                ? rt::dynamicCast<NSDictionary>(data->objectForKey(kKWVideoEditingViewClippingKey))
                : nullptr);
}

// MARK: Export

std::string KWVideoEditingView::workFolderPath()
{
    return paths::join(paths::temporaryDirectory(), kKWVideoEditingWorkFolderName);
}

std::string KWVideoEditingView::exportBaseName(const rt::Ref<AVAsset>& asset)
{
    std::string name;
    if (auto file = rt::dynamicCast<AVURLAsset>(asset); file && file->URL()) {
        name = file->URL()->lastPathComponent();
    } else if (auto composition = rt::dynamicCast<AVComposition>(asset)) {
        auto tracks = composition->tracksWithMediaType(AVMediaTypeVideo);
        auto track = tracks ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndexOrNil(0)) : nullptr;
        auto segments = track ? track->segments() : nullptr;
        auto segment = segments ? rt::dynamicCast<AVCompositionTrackSegment>(segments->objectAtIndexOrNil(0))
                                : nullptr;
        if (segment && segment->sourceURL())
            name = segment->sourceURL()->lastPathComponent();
    }
    if (name.empty() || name == "/")
        name = NSUUID::UUID()->UUIDString()->utf8();
    return name;
}

std::string KWVideoEditingView::exportFileName(
    std::string_view baseName, std::chrono::system_clock::time_point when)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // Kept to 32 bits as the name always was; past 2038 the number wraps rather than overflowing.
    const auto stamp = static_cast<int32_t>(static_cast<int64_t>(seconds));
    return std::string(NSURL::deletingPathExtension(baseName)) + "_Edit" + std::to_string(stamp) + ".mp4";
}

void KWVideoEditingView::exportAsynchronouslyWithTrimVideo(
    ExportCompletion completion, ExportProgress progress)
{
    pauseVideo();
    // A newer export replaces a running one: the folder is emptied under it, so it stops first.
    if (auto previous = exportSession())
        previous->cancelExport();

    const std::string folder = workFolderPath();
    auto* files = NSFileManager::defaultManager();
    // Each export starts from an empty folder: files of earlier exports go with it.
    if (files->fileExistsAtPath(folder)) {
        rt::Ref<NSError> error;
        if (!files->removeItemAtPath(folder, &error))
            NSLogf("removeTrimPath error: %s \n",
                error && error->localizedDescription() ? error->localizedDescription()->utf8().c_str() : "");
    }
    {
        rt::Ref<NSError> error;
        if (!files->createDirectoryAtPath(folder, Intermediates::Create, &error))
            NSLogf("createMediaFolder error: %s \n",
                error && error->localizedDescription() ? error->localizedDescription()->utf8().c_str() : "");
    }

    const std::string name = exportFileName(exportBaseName(m_asset), dsp::Clock::wallNow());
    auto outputURL = NSURL::fileURLWithPath(paths::join(folder, name));

    auto clipping = clippingView();
    const double start = clipping ? clipping->startTime() : 0;
    const double end = clipping ? clipping->endTime() : 0;
    const int32_t timescale = m_asset ? m_asset->duration().timescale : 0;

    auto session = KWFilterVideoExportSession::initWithAsset(m_asset);
    m_exportSession = session;
    session->setOutputURL(outputURL);
    session->setTimeRange(CMTimeRangeMake(kwEditTime(start, timescale), kwEditTime(end - start, timescale)));
    if (clipping) {
        session->setOverlayView(clipping->overlayView());
        session->setFilter(clipping->filter());
    }
    session->setRate(rate());
    auto urls = NSMutableArray::array();
    if (m_audioUrls) {
        for (const auto& element : *m_audioUrls) {
            auto item = rt::dynamicCast<KWAudioItem>(element);
            if (!item)
                continue;
            if (item->isEnable() && item->url())
                urls->addObject(item->url());
            if (item->isOriginal())
                session->setIsOrignalSound(item->isEnable());
        }
    }
    session->setAudioUrls(urls);

    rt::Weak<KWVideoEditingView> weak { rt::Ref<KWVideoEditingView>(this) };
    const KWFilterVideoExportSession* mine = session.get();
    session->exportAsynchronouslyWithCompletionHandlerProgress(
        [weak, mine, outputURL, completion = std::move(completion)](const rt::Ref<NSError>& error) {
            // A failed export leaves the editor open: the preview plays again, unless a newer
            // export replaced this one and keeps it paused.
            if (error)
                if (auto self = weak.lock(); self && self->m_exportSession.get() == mine)
                    self->playVideo();
            if (completion)
                completion(outputURL, error);
        },
        std::move(progress));
}

namespace {

void exportBlock(KWVideoEditingView* view, rt::Ref<rt::Block> completion, rt::Ref<rt::Block> progress)
{
    view->exportAsynchronouslyWithTrimVideo(
        [completion](const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error) {
            if (completion)
                completion->call<void>(rt::Id(url), rt::Id(error));
        },
        [progress](float value) {
            if (progress)
                progress->call<void>(value);
        });
}

} // namespace

RT_IMPLEMENT(KWVideoEditingView)
{
    KWVideoEditingPlayerDelegate();
    KWVideoClippingViewDelegate();
    KWVideoTrimmerViewDelegate();
    cls.protocol("KWVideoClippingViewDelegate");
    cls.protocol("KWVideoTrimmerViewDelegate");
    cls.protocol(kKWEditingProtocol);
    cls.property<&KWVideoEditingView::isClipping,
        rt::overload<void(bool)>(&KWVideoEditingView::setIsClipping)>("isClipping");
    cls.method<rt::overload<void(bool, bool)>(&KWVideoEditingView::setIsClipping)>("setIsClipping:animated:");
    cls.method<&KWVideoEditingView::cancelClipping>("cancelClipping:");
    cls.property<&KWVideoEditingView::playerDelegate, &KWVideoEditingView::setPlayerDelegate>(
        "playerDelegate", rt::Ownership::Weak);
    cls.property<&KWVideoEditingView::audioUrls, &KWVideoEditingView::setAudioUrls>(
        "audioUrls", rt::Ownership::Strong);
    cls.property<&KWVideoEditingView::minClippingDuration, &KWVideoEditingView::setMinClippingDuration>(
        "minClippingDuration");
    cls.property<&KWVideoEditingView::maxClippingDuration, &KWVideoEditingView::setMaxClippingDuration>(
        "maxClippingDuration");
    cls.property<&KWVideoEditingView::clippingView>("clippingView", rt::Ownership::Weak);
    cls.property<&KWVideoEditingView::trimmerView>("trimmerView", rt::Ownership::Weak);
    cls.property<&KWVideoEditingView::asset>("asset", rt::Ownership::Strong);
    cls.property<&KWVideoEditingView::exportSession>("exportSession", rt::Ownership::Strong);
    cls.property<&KWVideoEditingView::editToolbarDefaultHeight,
        &KWVideoEditingView::setEditToolbarDefaultHeight>("editToolbarDefaultHeight");
    cls.property<&KWVideoEditingView::clippingRect, &KWVideoEditingView::setClippingRect>("clippingRect");
    cls.property<&KWVideoEditingView::rate, &KWVideoEditingView::setRate>("rate");
    cls.method<&KWVideoEditingView::setVideoAsset>("setVideoAsset:placeholderImage:");
    cls.method<&KWVideoEditingView::playVideo>("playVideo");
    cls.method<&KWVideoEditingView::pauseVideo>("pauseVideo");
    cls.method<&KWVideoEditingView::resetVideoDisplay>("resetVideoDisplay");
    cls.method<&KWVideoEditingView::refer_clippingInsets>("refer_clippingInsets");
    cls.method<&KWVideoEditingView::refer_clippingRect>("refer_clippingRect");
    cls.method<&KWVideoEditingView::photoEditData>("photoEditData");
    cls.method<&KWVideoEditingView::setPhotoEditData>("setPhotoEditData:");
    cls.method<&exportBlock>("exportAsynchronouslyWithTrimVideo:progress:");
    cls.method<&KWVideoEditingView::shouldReceiveTouch>("gestureRecognizer:shouldReceiveTouch:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewReadyToPlay>("kw_videoClippingViewReadyToPlay:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewFailedToPrepare>(
        "kw_videoClippingViewFailedToPrepare:error:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewDuration>("kw_videoClippingView:duration:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewProgressWidth>("kw_videoClippingViewProgressWidth:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewPlay>("kw_videoClippingViewPlay:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewPause>("kw_videoClippingViewPause:");
    cls.method<&KWVideoEditingView::kw_videoClippingViewPlayToEndTime>("kw_videoClippingViewPlayToEndTime:");
    cls.method<&KWVideoEditingView::kw_videoTrimmerViewDidBeginResizing>(
        "kw_videoTrimmerViewDidBeginResizing:gridRange:");
    cls.method<&KWVideoEditingView::kw_videoTrimmerViewDidResizing>(
        "kw_videoTrimmerViewDidResizing:gridRange:");
    cls.method<&KWVideoEditingView::kw_videoTrimmerViewDidEndResizing>(
        "kw_videoTrimmerViewDidEndResizing:gridRange:");
}
