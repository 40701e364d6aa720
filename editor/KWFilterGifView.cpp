#include "editor/KWFilterGifView.h"

#include "editor/KWWeakSelectorTarget.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/uikit/NSTimer.h"

#include <cmath>

namespace {

// What a frame lasts when its listed time is no positive number: such a time would hold the
// animation on one frame for ever or spin the tick without end.
constexpr float kKWFilterGifDefaultFrameDuration = 0.1f;
// A tick adds at most this much, however long the screen's refresh interval says it was.
constexpr double kKWFilterGifLongestTick = 1.0;

} // namespace

float KWGifUsableFrameDuration(double seconds)
{
    auto value = static_cast<float>(seconds);
    return std::isfinite(value) && value > 0 ? value : kKWFilterGifDefaultFrameDuration;
}

// A GIF frame's delay as the file states it: the unclamped time, else the clamped one, else 0.1 s.
float KWGifFrameDelayOf(const NSDictionary* properties)
{
    auto gif = properties
        ? rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary))
        : nullptr;
    if (gif) {
        for (auto key : { kCGImagePropertyGIFUnclampedDelayTime, kCGImagePropertyGIFDelayTime }) {
            if (auto number = rt::dynamicCast<NSNumber>(gif->objectForKey(key));
                number && number->floatValue() != 0)
                return number->floatValue();
        }
    }
    return kKWFilterGifDefaultFrameDuration;
}

KWFilterGifView::KWFilterGifView() = default;

KWFilterGifView::KWFilterGifView(CGRect frame)
    : KWFilterImageView(frame)
{
}

KWFilterGifView::~KWFilterGifView()
{
    freeData();
    unsetupDisplayLink();
}

void KWFilterGifView::freeData()
{
    m_gifSource = nullptr;
    m_index = 0;
    m_timestamp = 0;
    m_frameCount = 0;
    m_loopTimes = 0;
    m_gifData = nullptr;
    m_duration = static_cast<double>(0.1f);
    m_cacheFrames = true;
    m_passEnded = false;
}

void KWFilterGifView::setImageByUIImage(const rt::Ref<UIImage>& image)
{
    freeData();
    if (image && !image->images().empty()) {
        const auto& frames = image->images();
        KWFilterImageView::setImageByUIImage(frames.front());
        m_gifImage = image;
        m_frameCount = static_cast<long>(frames.size());
        m_duration = image->duration() / static_cast<double>(frames.size());
        setupDisplayLink();
        return;
    }
    unsetupDisplayLink();
    // A still image replaces the animation whole, so that rendering never answers the frames of an
    // image no longer shown.
    m_gifImage = nullptr;
    KWFilterImageView::setImageByUIImage(image);
}

void KWFilterGifView::setImageByUIImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations)
{
    m_durations = durations ? rt::make<NSArray>(durations->items()) : nullptr;
    setImageByUIImage(image);
}

void KWFilterGifView::setGifData(const rt::Ref<NSData>& data)
{
    if (data == m_gifData)
        return;
    freeData();
    m_gifData = data;
    if (!data) {
        unsetupDisplayLink();
        return;
    }
    m_gifSource = CGImageSourceCreateWithData(data, nullptr);
    m_frameCount = static_cast<long>(CGImageSourceGetCount(m_gifSource.get()));
    if (m_frameCount > 0) {
        std::vector<rt::Id> durations;
        durations.reserve(static_cast<size_t>(m_frameCount));
        for (long i = 0; i < m_frameCount; ++i) {
            auto properties
                = CGImageSourceCopyPropertiesAtIndex(m_gifSource.get(), static_cast<size_t>(i), nullptr);
            durations.push_back(NSNumber::numberWithFloat(KWGifFrameDelayOf(properties.get())));
        }
        m_durations = rt::make<NSArray>(std::move(durations));
        // A long animation on a large canvas is decoded a frame at a time rather than kept whole.
        m_cacheFrames = decodedFramesBytes() <= kDecodedFramesBudget;
        // GIF frames are stored upright: a turn kept from an earlier photo must not apply.
        setPreferredCIImageTransform(CGAffineTransformIdentity);
        setCIImageTime(1);
        rt::Ref<CGImage> first = frameAtIndex(0);
        setCIImage(first ? ::CIImage::imageWithCGImage(first.get()) : nullptr);
    }
    setupDisplayLink();
}

void KWFilterGifView::setupDisplayLink()
{
    if (std::min(m_index + 1, m_frameCount - 1) == -1) {
        NSLog("Unable to interpret gif data");
        freeData();
        unsetupDisplayLink();
        return;
    }
    // One frame has nothing to play.
    if (m_frameCount <= 1) {
        unsetupDisplayLink();
        return;
    }
    // A link kept from the last animation stays as it is: one paused by stopGif or after its
    // passes does not start again by itself when a new animation arrives.
    if (m_displayLink)
        return;
    auto target = rt::make<KWWeakSelectorTarget>(rt::Id(this), rt::sel("displayGif"));
    m_displayLink = CADisplayLink::displayLinkWithTarget(target, KWWeakSelectorTarget::handleSelector());
    m_displayLink->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes());
    if (!m_autoPlay)
        m_displayLink->setPaused(true);
}

void KWFilterGifView::unsetupDisplayLink()
{
    if (m_displayLink)
        m_displayLink->invalidate();
    m_displayLink = nullptr;
}

void KWFilterGifView::playGif()
{
    if (m_displayLink)
        m_displayLink->setPaused(false);
}

void KWFilterGifView::stopGif()
{
    if (m_displayLink)
        m_displayLink->setPaused(true);
}

void KWFilterGifView::setAutoPlay(bool autoPlay)
{
    m_autoPlay = autoPlay;
    if (autoPlay)
        playGif();
    else
        stopGif();
}

float KWFilterGifView::frameDurationAtIndex(long index) const
{
    // An empty list counts as no list: there is no entry to take.
    if (m_durations && m_durations->count() > 0) {
        size_t count = m_durations->count();
        size_t place = static_cast<size_t>(index < 0 ? 0 : index) % count;
        auto number = rt::dynamicCast<NSNumber>(m_durations->objectAtIndex(place));
        return KWGifUsableFrameDuration(number ? number->doubleValue() : 0);
    }
    return KWGifUsableFrameDuration(m_duration);
}

rt::Ref<CGImage> KWFilterGifView::frameAtIndex(long index)
{
    if (index < 0 || index >= m_frameCount)
        return nullptr;
    if (m_gifSource) {
        rt::Ref<NSDictionary> options;
        if (!m_cacheFrames)
            options = NSDictionary::dictionary(
                { { NSString::string(kCGImageSourceShouldCache), NSNumber::numberWithBool(false) } });
        return CGImageSourceCreateImageAtIndex(m_gifSource.get(), static_cast<size_t>(index), options.get());
    }
    if (m_gifImage && static_cast<size_t>(index) < m_gifImage->images().size()) {
        const auto& frame = m_gifImage->images()[static_cast<size_t>(index)];
        return frame ? frame->CGImage() : nullptr;
    }
    return nullptr;
}

namespace {

// Adds a frame of width × height pixels to `total`; false once the budget is passed (`total` is
// then budget + 1), so the frames after it need not be looked at.
bool kwGifAddFrameBytes(size_t& total, double width, double height, size_t budget)
{
    double bytes = width * height * 4;
    if (!(bytes >= 0) || bytes > static_cast<double>(budget - total)) {
        total = budget + 1;
        return false;
    }
    total += static_cast<size_t>(bytes);
    return true;
}

} // namespace

size_t KWGifSourceDecodedFramesBytes(CGImageSource* source, long count, size_t budget)
{
    size_t total = 0;
    for (long i = 0; source && i < count; ++i) {
        // The frame's size from its header: nothing is decoded to learn it.
        auto properties = CGImageSourceCopyPropertiesAtIndex(source, static_cast<size_t>(i), nullptr);
        auto number = [&](std::string_view key) {
            auto value = properties ? rt::dynamicCast<NSNumber>(properties->objectForKey(key)) : nullptr;
            return value ? value->doubleValue() : 0.0;
        };
        if (!kwGifAddFrameBytes(
                total, number(kCGImagePropertyPixelWidth), number(kCGImagePropertyPixelHeight), budget))
            break;
    }
    return total;
}

size_t KWFilterGifView::decodedFramesBytes()
{
    if (m_gifSource)
        return KWGifSourceDecodedFramesBytes(m_gifSource.get(), m_frameCount, kDecodedFramesBudget);
    size_t total = 0;
    for (long i = 0; m_gifImage && i < m_frameCount; ++i) {
        double width = 0;
        double height = 0;
        if (static_cast<size_t>(i) < m_gifImage->images().size()) {
            const auto& frame = m_gifImage->images()[static_cast<size_t>(i)];
            if (auto bitmap = frame ? frame->CGImage() : nullptr) {
                width = static_cast<double>(bitmap->width());
                height = static_cast<double>(bitmap->height());
            }
        }
        if (!kwGifAddFrameBytes(total, width, height, kDecodedFramesBudget))
            break;
    }
    return total;
}

bool KWFilterGifView::showFrame(long index)
{
    rt::Ref<CGImage> frame = frameAtIndex(index);
    if (!frame)
        return false;
    setCIImageTime(static_cast<double>(index + 1));
    setCIImage(::CIImage::imageWithCGImage(frame.get()));
    return true;
}

void KWFilterGifView::displayGif()
{
    if (m_frameCount <= 1)
        return;
    if (m_passEnded) {
        // Played again after its last pass: the next pass starts now, at frame 0.
        m_passEnded = false;
        m_timestamp = 0;
        if (m_index != 0)
            showFrame(0);
        m_index = 0;
        return;
    }
    double step = m_displayLink ? m_displayLink->duration() : CADisplayLink::kRefreshInterval;
    if (!std::isfinite(step) || step < 0)
        step = 0;
    m_timestamp += std::min(step, kKWFilterGifLongestTick);

    // Frame i stays for its own duration; the frames whose time has run out are passed over and
    // only the one that should be on screen now is drawn. One pass at most per tick, so that very
    // short frames cannot keep the main thread here.
    long shown = m_index;
    bool finished = false;
    for (long steps = 0; steps < m_frameCount; ++steps) {
        float length = frameDurationAtIndex(shown);
        if (m_timestamp < length)
            break;
        m_timestamp -= length;
        long next = shown + 1;
        if (next >= m_frameCount) {
            ++m_loopTimes;
            // The last pass ends on its last frame, which stays on screen. Only the pass that
            // reaches the count stops: played again, the animation goes on without end.
            if (m_loopCount != 0 && m_loopTimes == m_loopCount) {
                finished = true;
                m_passEnded = true;
                m_timestamp = 0;
                break;
            }
            next = 0;
        }
        shown = next;
    }
    if (!finished && m_timestamp >= frameDurationAtIndex(shown))
        m_timestamp = 0;
    if (shown != m_index) {
        // A frame that cannot be read leaves the last one on screen; the animation goes on.
        showFrame(shown);
        m_index = shown;
    }
    if (finished)
        stopGif();
}

rt::Ref<UIImage> KWFilterGifView::renderedAnimatedUIImage()
{
    auto renderFrame = [this](long index) -> rt::Ref<UIImage> {
        rt::Ref<CGImage> frame = frameAtIndex(index);
        if (!frame)
            return nullptr;
        rt::Ref<::CIImage> picture = ::CIImage::imageWithCGImage(frame.get());
        if (picture && filter())
            picture = filter()->imageByProcessingImage(picture, static_cast<double>(index));
        return renderedUIImageInCIImage(picture);
    };
    // A few bytes of file can describe thousands of frames on a huge canvas: the animation is
    // rendered only when all its frames fit the budget, checked from their sizes before any is
    // decoded and again as each is rendered (a filter may enlarge a frame).
    std::vector<rt::Ref<UIImage>> frames;
    bool complete = m_frameCount > 0 && decodedFramesBytes() <= kDecodedFramesBudget;
    size_t renderedBytes = 0;
    for (long i = 0; complete && i < m_frameCount; ++i) {
        rt::Ref<UIImage> rendered = renderFrame(i);
        size_t bytes = rendered && rendered->CGImage() ? rendered->CGImage()->bytes().size() : 0;
        if (!rendered || bytes > kDecodedFramesBudget - renderedBytes) {
            complete = false;
        } else {
            renderedBytes += bytes;
            frames.push_back(std::move(rendered));
        }
    }
    if (complete) {
        // As long as playing it lasts, each frame counted as the display link counts it.
        double total = 0;
        for (long i = 0; i < m_frameCount; ++i)
            total += static_cast<double>(frameDurationAtIndex(i));
        return UIImage::animatedImageWithImages(std::move(frames), total);
    }
    frames.clear();
    if (auto first = renderFrame(0))
        return first;
    return renderedUIImage();
}

namespace {
void kwFilterGifViewSetGifData(KWFilterGifView* view, rt::Ref<NSData> data)
{
    view->setGifData(data);
}
} // namespace

RT_IMPLEMENT(KWFilterGifView)
{
    cls.method<rt::overload<void(const rt::Ref<UIImage>&, const rt::Ref<NSArray>&)>(
        &KWFilterGifView::setImageByUIImage)>("setImageByUIImage:durations:");
    cls.method<&kwFilterGifViewSetGifData>("setGifData:");
    cls.method<&KWFilterGifView::gifData>("gifData");
    cls.property<&KWFilterGifView::autoPlay, &KWFilterGifView::setAutoPlay>("autoPlay");
    cls.property<&KWFilterGifView::loopCount, &KWFilterGifView::setLoopCount>("loopCount");
    cls.method<&KWFilterGifView::playGif>("playGif");
    cls.method<&KWFilterGifView::stopGif>("stopGif");
    cls.method<&KWFilterGifView::setupDisplayLink>("setupDisplayLink");
    cls.method<&KWFilterGifView::unsetupDisplayLink>("unsetupDisplayLink");
    cls.method<&KWFilterGifView::displayGif>("displayGif");
    cls.method<&KWFilterGifView::renderedAnimatedUIImage>("renderedAnimatedUIImage");
    cls.method<&KWFilterGifView::frameDurationAtIndex>("frameDurationAtIndex:");
    cls.method<&KWFilterGifView::durations>("durations");
    cls.method<&KWFilterGifView::freeData>("freeData");
}
