#include "editor/unopened/video/KWVideoTrimmerView.h"

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr double kLabelWidth = 60;
constexpr double kLabelHeight = 11;

double trimmerScreenScale()
{
    auto screen = UIScreen::mainScreen();
    return screen ? screen->scale() : 1;
}

// Whole seconds of `seconds`: half a second and more rounds up (truncating, so −0.7 gives 0); a
// value that is no number gives 0 and the integer range bounds the rest.
int64_t trimmerWholeSeconds(double seconds)
{
    double rounded = std::trunc(seconds + 0.5);
    if (std::isnan(rounded))
        return 0;
    return static_cast<int64_t>(std::clamp(rounded, -9.2e18, 9.2e18));
}

// A whole-point part of a range: negative and non-numeric as 0, beyond the range's type as its top.
unsigned long long trimmerWholePoints(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1.8e19)
        return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(value);
}

rt::Ref<UILabel> trimmerTimeLabel(CGRect frame, NSTextAlignment alignment)
{
    auto label = rt::make<UILabel>(frame);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::boldSystemFontOfSize(10));
    label->setNumberOfLines(1);
    label->setTextAlignment(alignment);
    label->setTextString(
        NSBundle::mainBundle()->localizedStringForKey(NSString::string("00:00"), NSString::string(""), ""));
    return label;
}

std::string twoDigits(int64_t part)
{
    std::string text = std::to_string(part);
    return text.size() == 1 ? "0" + text : text;
}

} // namespace

rt::Protocol* KWVideoTrimmerViewDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWVideoTrimmerViewDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        for (const char* selector :
            { "kw_videoTrimmerViewDidBeginResizing:gridRange:", "kw_videoTrimmerViewDidResizing:gridRange:",
                "kw_videoTrimmerViewDidEndResizing:gridRange:" })
            made->addMethod({ rt::sel(selector), "v@:@{_NSRange=QQ}", false, true });
        return made;
    }();
    return protocol;
}

KWVideoTrimmerView::KWVideoTrimmerView()
    : KWVideoTrimmerView(CGRect {})
{
}

KWVideoTrimmerView::KWVideoTrimmerView(CGRect frame)
    : UIView(frame)
{
    customInit();
}

KWVideoTrimmerView::~KWVideoTrimmerView()
{
    // Pictures still to come would be decoded for nothing.
    if (m_imageGenerator)
        m_imageGenerator->cancelAllCGImageGeneration();
}

void KWVideoTrimmerView::customInit()
{
    m_maxImageCount = 15;
    const double W = frame().size.width, H = frame().size.height;
    const CGSize b = bounds().size;
    auto start = trimmerTimeLabel({ {}, { kLabelWidth, kLabelHeight } }, NSTextAlignmentLeft);
    auto end
        = trimmerTimeLabel({ { W - kLabelWidth, 0 }, { kLabelWidth, kLabelHeight } }, NSTextAlignmentRight);
    auto total
        = trimmerTimeLabel({ { (W - kLabelWidth) * 0.5, H - kLabelHeight }, { kLabelWidth, kLabelHeight } },
            NSTextAlignmentCenter);
    for (const auto& label : { start, end, total })
        addSubview(label);
    m_startTimeLabel = start;
    m_endTimeLabel = end;
    m_totalTimeLabel = total;

    auto content = rt::make<UIView>(CGRect { { 0, 12 }, { b.width, b.height - 24 } });
    content->setClipsToBounds(true);
    addSubview(content);
    m_contentView = content;

    auto grid = rt::make<KWVideoTrimmerGridView>(content->frame());
    grid->setDelegate(rt::Id(this));
    addSubview(grid);
    m_gridView = grid;
}

void KWVideoTrimmerView::setAsset(const rt::Ref<AVAsset>& asset)
{
    m_asset = asset;
    analysisVideo();
}

void KWVideoTrimmerView::setMaxImageCount(int64_t count)
{
    if (count > 0)
        m_maxImageCount = count;
}

void KWVideoTrimmerView::analysisVideo()
{
    auto content = contentView();
    if (!content)
        return;
    // A copy: removing a view changes the list.
    const auto thumbnails = content->subviews();
    for (const auto& thumbnail : thumbnails)
        thumbnail->removeFromSuperview();
    ++m_stripGeneration;
    if (m_imageGenerator)
        m_imageGenerator->cancelAllCGImageGeneration();

    const double ch = content->frame().size.height;
    const double contentWidth = content->frame().size.width;
    double tw = ch, th = ch;
    rt::Ref<AVAssetTrack> track;
    if (m_asset) {
        auto videos = m_asset->tracksWithMediaType(AVMediaTypeVideo);
        if (videos && videos->count() > 0)
            track = rt::dynamicCast<AVAssetTrack>(videos->objectAtIndex(0));
    }
    if (track) {
        CGSize size = track->naturalSize();
        CGAffineTransform t = track->preferredTransform();
        double turnedWidth = t.a * size.width + t.c * size.height;
        double turnedHeight = t.b * size.width + t.d * size.height;
        th = ch * trimmerScreenScale();
        tw = std::fabs(turnedWidth / turnedHeight) * th;
        // A track of no size has no shape to keep: its thumbnails are square.
        if (!std::isfinite(tw) || !(tw > 0))
            tw = th;
    }
    double n = static_cast<double>(m_maxImageCount);
    if (tw * n < contentWidth)
        n = std::trunc(contentWidth / tw + 1);
    if (!(n >= 1))
        n = 1;
    const int64_t count = static_cast<int64_t>(std::min(n, static_cast<double>(kMaximumImageCount)));

    m_imageGenerator = m_asset ? AVAssetImageGenerator::assetImageGeneratorWithAsset(m_asset) : nullptr;
    if (m_imageGenerator) {
        m_imageGenerator->setMaximumSize({ tw, th });
        m_imageGenerator->setAppliesPreferredTrackTransform(true);
    }

    CMTime duration = m_asset ? m_asset->duration() : kCMTimeInvalid;
    double seconds = m_asset ? CMTimeGetSeconds(duration) : 0;
    m_totalDuration = std::isfinite(seconds) ? seconds : 0;
    calcTime();

    m_requestTimes.clear();
    m_slotWidth = frame().size.width / static_cast<double>(static_cast<float>(count));
    if (!m_imageGenerator || !CMTIME_IS_NUMERIC(duration) || duration.timescale <= 0)
        return;
    const CMTime step = CMTimeMake(duration.value / count, duration.timescale);
    const CMTime zero = CMTimeMake(0, duration.timescale);
    for (int64_t i = 0; i < count; ++i)
        m_requestTimes.push_back(CMTimeAdd(zero, CMTimeMake(step.value * i, step.timescale)));

    // The answers hold the strip weakly: the generator's worker keeps its handler until the last
    // answer, and a strip dropped meanwhile must go away on the main thread, not there. Only the
    // main queue's block takes a strong reference, for as long as it places the picture.
    rt::Weak<KWVideoTrimmerView> weak(this);
    const uint64_t generation = m_stripGeneration;
    const double scale = trimmerScreenScale();
    m_imageGenerator->generateCGImagesAsynchronouslyForTimes(m_requestTimes,
        [weak, generation, scale](
            CMTime requested, CGImage* image, CMTime, AVAssetImageGeneratorResult result, NSError*) {
            if (result != AVAssetImageGeneratorResult::Succeeded || !image)
                return;
            auto picture = UIImage::imageWithCGImageScaleOrientation(
                rt::Ref<CGImage>(image), scale, UIImageOrientationUp);
            dsp::Queue::main().async([weak, generation, requested, picture] {
                if (auto self = weak.lock())
                    self->placeThumbnail(generation, requested, picture);
            });
        });
}

void KWVideoTrimmerView::placeThumbnail(
    uint64_t generation, CMTime requestedTime, const rt::Ref<UIImage>& image)
{
    auto content = contentView();
    if (generation != m_stripGeneration || !content || !image)
        return;
    auto found = std::find_if(m_requestTimes.begin(), m_requestTimes.end(),
        [&](CMTime time) { return CMTimeCompare(time, requestedTime) == 0; });
    // A picture of no height has no width to scale to: it is left out, its slot stays empty.
    const CGSize size = image->size();
    if (found == m_requestTimes.end() || !(size.height > 0) || !std::isfinite(size.width))
        return;
    const double index = static_cast<double>(found - m_requestTimes.begin());
    const double ch = content->frame().size.height;
    const double width = ch / size.height * size.width;
    auto view = rt::make<UIImageView>(image);
    view->layer()->setBorderColor(UIColor::blackColor()->CGColor());
    view->layer()->setBorderWidth(0.5);
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setFrame({ { std::min(m_slotWidth, width) * index, 0 }, { width, ch } });
    content->addSubview(view);
}

void KWVideoTrimmerView::calcTime()
{
    auto grid = gridView();
    if (m_totalDuration == 0 || !grid)
        return;
    const CGRect r = grid->gridRect();
    const double T = m_totalDuration, V = frame().size.width;
    const double start = std::min(T * r.origin.x / V, T);
    const double end = std::min(T * (r.origin.x + r.size.width) / V, T);
    const int64_t startSeconds = trimmerWholeSeconds(start), endSeconds = trimmerWholeSeconds(end);
    m_startTime = static_cast<float>(startSeconds);
    m_endTime = static_cast<float>(endSeconds);
    if (auto label = startTimeLabel())
        label->setTextString(getMMSSWithSecond(startSeconds));
    if (auto label = endTimeLabel())
        label->setTextString(getMMSSWithSecond(endSeconds));
    if (auto label = totalTimeLabel()) {
        // The difference of two whole-second values of a clip's length; saturated for hostile ones.
        int64_t length = 0;
        if (__builtin_sub_overflow(endSeconds, startSeconds, &length))
            length = endSeconds > startSeconds ? INT64_MAX : INT64_MIN;
        label->setTextString(getMMSSWithSecond(length));
    }
}

rt::Ref<NSString> KWVideoTrimmerView::getMMSSWithSecond(int64_t seconds)
{
    return NSString::string(twoDigits((seconds / 60) % 60) + ":" + twoDigits(seconds % 60));
}

double KWVideoTrimmerView::controlMinWidth() const
{
    auto grid = gridView();
    return grid ? grid->controlMinWidth() : 0;
}

void KWVideoTrimmerView::setControlMinWidth(double width)
{
    auto grid = gridView();
    if (!grid || std::isnan(width))
        return;
    width = std::min(width, grid->controlMaxWidth());
    grid->setControlMinWidth(std::max(width, 1.0));
}

double KWVideoTrimmerView::controlMaxWidth() const
{
    auto grid = gridView();
    return grid ? grid->controlMaxWidth() : 0;
}

void KWVideoTrimmerView::setControlMaxWidth(double width)
{
    auto grid = gridView();
    if (!grid || std::isnan(width))
        return;
    width = std::max(width, grid->controlMinWidth());
    grid->setControlMaxWidth(std::min(width, grid->bounds().size.width));
}

bool KWVideoTrimmerView::isEnabledLeftCorner() const
{
    auto grid = gridView();
    return grid && grid->isEnabledLeftCorner();
}

void KWVideoTrimmerView::setEnabledLeftCorner(bool enabled)
{
    if (auto grid = gridView())
        grid->setEnabledLeftCorner(enabled);
}

bool KWVideoTrimmerView::isEnabledRightCorner() const
{
    auto grid = gridView();
    return grid && grid->isEnabledRightCorner();
}

void KWVideoTrimmerView::setEnabledRightCorner(bool enabled)
{
    if (auto grid = gridView())
        grid->setEnabledRightCorner(enabled);
}

double KWVideoTrimmerView::progress() const
{
    auto grid = gridView();
    return grid ? grid->progress() : 0;
}

void KWVideoTrimmerView::setProgress(double progress)
{
    if (auto grid = gridView())
        grid->setProgress(progress);
}

void KWVideoTrimmerView::setHiddenProgress(bool hidden)
{
    if (auto grid = gridView())
        grid->setHiddenProgress(hidden);
}

void KWVideoTrimmerView::setGridRange(NSRange range, bool animated)
{
    auto grid = gridView();
    if (!grid)
        return;
    grid->setGridRect({ { static_cast<double>(range.location), 0 },
                          { static_cast<double>(range.length), grid->frame().size.height } },
        animated);
    calcTime();
}

bool KWVideoTrimmerView::pointInside(CGPoint point, const rt::Id& event) const
{
    if (UIView::pointInside(point, event))
        return true;
    auto grid = gridView();
    return grid && grid->pointInside(point, event);
}

NSRange KWVideoTrimmerView::gridRange() const
{
    auto grid = gridView();
    if (!grid)
        return {};
    const CGRect r = grid->gridRect();
    return { trimmerWholePoints(r.origin.x), trimmerWholePoints(r.size.width) };
}

void KWVideoTrimmerView::tellDelegate(const char* selector)
{
    auto delegate = m_delegate.lock();
    if (delegate && rt::respondsTo(delegate, rt::sel(selector)))
        rt::send<void>(delegate, rt::sel(selector), static_cast<rt::Object*>(this), gridRange());
}

void KWVideoTrimmerView::kw_videoTrimmerGridViewDidBeginResizing(KWVideoTrimmerGridView*)
{
    tellDelegate("kw_videoTrimmerViewDidBeginResizing:gridRange:");
}

void KWVideoTrimmerView::kw_videoTrimmerGridViewDidResizing(KWVideoTrimmerGridView*)
{
    // Kept alive through the delegate's answer.
    rt::Ref<KWVideoTrimmerView> self(this);
    tellDelegate("kw_videoTrimmerViewDidResizing:gridRange:");
    calcTime();
}

void KWVideoTrimmerView::kw_videoTrimmerGridViewDidEndResizing(KWVideoTrimmerGridView*)
{
    tellDelegate("kw_videoTrimmerViewDidEndResizing:gridRange:");
}

RT_IMPLEMENT(KWVideoTrimmerView)
{
    KWVideoTrimmerViewDelegate();
    cls.protocol("KWVideoTrimmerGridViewDelegate");
    cls.property<&KWVideoTrimmerView::asset, &KWVideoTrimmerView::setAsset>("asset", rt::Ownership::Strong);
    cls.property<&KWVideoTrimmerView::maxImageCount, &KWVideoTrimmerView::setMaxImageCount>("maxImageCount");
    cls.property<&KWVideoTrimmerView::startTime>("startTime");
    cls.property<&KWVideoTrimmerView::endTime>("endTime");
    cls.property<&KWVideoTrimmerView::delegate, &KWVideoTrimmerView::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::imageGenerator>("imageGenerator", rt::Ownership::Strong);
    cls.property<&KWVideoTrimmerView::contentView>("contentView", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::startTimeLabel>("startTimeLabel", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::endTimeLabel>("endTimeLabel", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::totalTimeLabel>("totalTimeLabel", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::gridView>("gridView", rt::Ownership::Weak);
    cls.property<&KWVideoTrimmerView::totalDuration>("totalDuration");
    cls.property<&KWVideoTrimmerView::controlMinWidth, &KWVideoTrimmerView::setControlMinWidth>(
        "controlMinWidth");
    cls.property<&KWVideoTrimmerView::controlMaxWidth, &KWVideoTrimmerView::setControlMaxWidth>(
        "controlMaxWidth");
    cls.property<&KWVideoTrimmerView::isEnabledLeftCorner, &KWVideoTrimmerView::setEnabledLeftCorner>(
        "enabledLeftCorner", rt::Ownership::Assign, "isEnabledLeftCorner");
    cls.property<&KWVideoTrimmerView::isEnabledRightCorner, &KWVideoTrimmerView::setEnabledRightCorner>(
        "enabledRightCorner", rt::Ownership::Assign, "isEnabledRightCorner");
    cls.property<&KWVideoTrimmerView::progress, &KWVideoTrimmerView::setProgress>("progress");
    cls.method<&KWVideoTrimmerView::setHiddenProgress>("setHiddenProgress:");
    cls.method<&KWVideoTrimmerView::setGridRange>("setGridRange:animated:");
    cls.classMethod<&KWVideoTrimmerView::getMMSSWithSecond>("getMMSSWithSecond:");
    cls.method<&KWVideoTrimmerView::kw_videoTrimmerGridViewDidBeginResizing>(
        "kw_videoTrimmerGridViewDidBeginResizing:");
    cls.method<&KWVideoTrimmerView::kw_videoTrimmerGridViewDidResizing>(
        "kw_videoTrimmerGridViewDidResizing:");
    cls.method<&KWVideoTrimmerView::kw_videoTrimmerGridViewDidEndResizing>(
        "kw_videoTrimmerGridViewDidEndResizing:");
}
