#include "editor/unopened/stickers/KWMEGifView.h"

#include "editor/KWFilterGifView.h"
#include "editor/KWMEImageOutput.h"
#include "editor/unopened/stickers/KWMEWeakSelectorTarget.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {
// A tick adds at most this much, however long the link says the frame was.
constexpr double kKWMEGifLongestTick = 1.0;
} // namespace

KWMEGifView::KWMEGifView()
    : m_serialQueue(dsp::Queue::serial("KWMEGifViewSerial"))
{
    commonInit();
}

KWMEGifView::KWMEGifView(CGRect frame)
    : UIView(frame)
    , m_serialQueue(dsp::Queue::serial("KWMEGifViewSerial"))
{
    commonInit();
}

KWMEGifView::~KWMEGifView()
{
    freeData();
    unsetupDisplayLink();
}

void KWMEGifView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
    m_duration = kDefaultDuration;
    m_imageRefs.clear();
    m_orientation = 0;
}

void KWMEGifView::freeData()
{
    unsetupDisplayLink();
    m_orientation = 0;
    m_image = nullptr;
    m_data = nullptr;
    m_frameCount = 0;
    m_duration = kDefaultDuration;
    m_gifSourceRef = nullptr;
    m_index = 0;
    m_timestamp = 0;
    m_durations.clear();
    m_imageRefs.clear();
    m_cachedBytes = 0;
    ++m_generation;
}

void KWMEGifView::showSingleFrame(rt::Ref<CGImageSource> source, rt::Ref<CGImage> bitmap)
{
    CGSize size = frame().size;
    unsigned mode = unsigned(contentMode());
    unsigned orientation = unsigned(m_orientation);
    uint64_t generation = m_generation;
    rt::Ref<KWMEGifView> self(this);
    m_serialQueue.async(
        [self = std::move(self), source, bitmap, size, mode, orientation, generation]() mutable {
            auto frame = source ? CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr) : bitmap;
            auto drawn = frame
                ? KWMECreateOrientedScaledCGImage(frame, mode, orientation, size.width, size.height)
                : nullptr;
            // The view goes with the block, so its last reference never drops off the main thread.
            dsp::Queue::main().async([self = std::move(self), drawn, generation] {
                if (self->m_generation == generation)
                    self->layer()->setContents(drawn);
            });
        });
}

void KWMEGifView::setData(const rt::Ref<NSData>& data)
{
    if (data.get() == m_data.get())
        return;
    freeData();
    m_data = data;
    if (!data) {
        unsetupDisplayLink();
        return;
    }
    m_gifSourceRef = CGImageSourceCreateWithData(data, nullptr);
    m_frameCount = long(CGImageSourceGetCount(m_gifSourceRef.get()));
    if (m_gifSourceRef)
        m_orientation = long(KWMEOrientationOfFrame(m_gifSourceRef.get(), 0));
    if (m_frameCount < 2) {
        unsetupDisplayLink();
        showSingleFrame(m_gifSourceRef, nullptr);
        return;
    }
    m_durations.reserve(size_t(m_frameCount));
    for (long k = 0; k < m_frameCount; ++k) {
        auto properties = CGImageSourceCopyPropertiesAtIndex(m_gifSourceRef.get(), size_t(k), nullptr);
        m_durations.push_back(KWGifUsableFrameDuration(KWGifFrameDelayOf(properties.get())));
    }
    setupDisplayLink();
}

void KWMEGifView::setImage(const rt::Ref<UIImage>& image)
{
    if (image.get() == m_image.get())
        return;
    freeData();
    m_image = image;
    if (!image) {
        unsetupDisplayLink();
        return;
    }
    m_orientation = long(image->imageOrientation());
    const auto& frames = image->images();
    if (frames.size() < 2) {
        unsetupDisplayLink();
        showSingleFrame(nullptr, image->CGImage());
        return;
    }
    m_frameCount = long(frames.size());
    m_duration = KWGifUsableFrameDuration(image->duration() / double(frames.size()));
    setupDisplayLink();
}

rt::Ref<UIImage> KWMEGifView::image()
{
    if (m_image || !m_data)
        return m_image;
    const double scale = UIScreen::mainScreen()->scale();
    // A few bytes of file can describe thousands of frames on a huge canvas: the animation is
    // made only when all its frames fit the budget, checked from their sizes before any is decoded.
    bool whole = m_frameCount >= 2
        && KWGifSourceDecodedFramesBytes(m_gifSourceRef.get(), m_frameCount, kDecodedFramesBudget)
            <= kDecodedFramesBudget;
    if (!whole) {
        auto frame
            = m_gifSourceRef ? CGImageSourceCreateImageAtIndex(m_gifSourceRef.get(), 0, nullptr) : nullptr;
        auto decoded = frame ? KWMECreateDecodedCGImage(frame) : nullptr;
        m_image = decoded ? UIImage::imageWithCGImageScaleOrientation(decoded, scale, UIImageOrientationUp)
                          : UIImage::imageWithDataScale(m_data, scale);
        return m_image;
    }
    std::vector<rt::Ref<UIImage>> frames;
    double total = 0;
    // The image holds the frames: the source need not keep them too.
    auto once = NSDictionary::dictionary(
        { { NSString::string(kCGImageSourceShouldCache), NSNumber::numberWithBool(false) } });
    for (long k = 0; k < m_frameCount; ++k) {
        if (auto frame = CGImageSourceCreateImageAtIndex(m_gifSourceRef.get(), size_t(k), once.get())) {
            frames.push_back(
                UIImage::imageWithCGImageScaleOrientation(frame, scale, UIImageOrientation(m_orientation)));
            total += m_durations[size_t(k)];
        }
    }
    if (total == 0)
        total = double(float(m_frameCount) * 0.1f);
    m_image = UIImage::animatedImageWithImages(std::move(frames), total);
    return m_image;
}

void KWMEGifView::playGif()
{
    if (m_displayLink)
        m_displayLink->setPaused(false);
}

void KWMEGifView::stopGif()
{
    if (m_displayLink)
        m_displayLink->setPaused(true);
}

float KWMEGifView::frameDurationAtIndex(unsigned long index) const
{
    if (!m_durations.empty())
        return float(m_durations[index % m_durations.size()]);
    return float(m_duration);
}

void KWMEGifView::setupDisplayLink()
{
    if (m_displayLink || m_frameCount <= 1)
        return;
    static const rt::SEL tick = rt::sel("displayGif");
    auto proxy = rt::make<KWMEWeakSelectorTarget>(rt::Id(this), tick);
    m_displayLink = CADisplayLink::displayLinkWithTarget(proxy, KWMEWeakSelectorTarget::handleSelector());
    m_displayLink->addToRunLoopMode(dsp::kRunLoopCommonModes);
    playGif();
}

void KWMEGifView::unsetupDisplayLink()
{
    if (m_displayLink) {
        m_displayLink->invalidate();
        m_displayLink = nullptr;
    }
}

void KWMEGifView::displayGif()
{
    if (m_frameCount == 0) {
        NSLog("Unable to interpret gif data");
        freeData();
        unsetupDisplayLink();
        return;
    }
    double added = m_displayLink ? m_displayLink->duration() : CADisplayLink::kRefreshInterval;
    m_timestamp += std::clamp(added, 0.0, kKWMEGifLongestTick);
    const CGSize size = frame().size;
    // Whole cycles change neither the frame nor the index, so they are dropped first: with frame
    // times far below the tick the loop then steps less than one cycle instead of spinning.
    double cycle = 0;
    for (long k = 0; k < m_frameCount; ++k)
        cycle += double(frameDurationAtIndex((unsigned long)k));
    if (cycle > 0 && m_timestamp >= cycle)
        m_timestamp = std::fmod(m_timestamp, cycle);
    while (m_timestamp >= double(frameDurationAtIndex((unsigned long)m_index))) {
        m_timestamp -= double(frameDurationAtIndex((unsigned long)m_index));
        if (auto cached = m_imageRefs.find(m_index); cached != m_imageRefs.end()) {
            layer()->setContents(cached->second);
        } else {
            rt::Ref<CGImage> frame;
            if (m_gifSourceRef)
                frame = CGImageSourceCreateImageAtIndex(m_gifSourceRef.get(), size_t(m_index), nullptr);
            else if (m_image && size_t(m_index) < m_image->images().size())
                frame = m_image->images()[size_t(m_index)]->CGImage();
            auto drawn = frame ? KWMECreateOrientedScaledCGImage(
                             frame, unsigned(contentMode()), unsigned(m_orientation), size.width, size.height)
                               : nullptr;
            if (drawn) {
                size_t bytes = drawn->width() * drawn->height() * 4;
                if (bytes <= kDecodedFramesBudget - std::min(kDecodedFramesBudget, m_cachedBytes)) {
                    m_imageRefs[m_index] = drawn;
                    m_cachedBytes += bytes;
                }
                layer()->setContents(drawn);
            }
        }
        m_index = m_index + 1 >= m_frameCount ? 0 : m_index + 1;
    }
}

RT_IMPLEMENT(KWMEGifView)
{
    cls.method<&KWMEGifView::displayGif>("displayGif");
    cls.method<&KWMEGifView::playGif>("playGif");
    cls.method<&KWMEGifView::stopGif>("stopGif");
    cls.method<&KWMEGifView::setData>("setData:");
    cls.method<&KWMEGifView::data>("data");
    cls.method<&KWMEGifView::setImage>("setImage:");
    cls.method<&KWMEGifView::image>("image");
    cls.method<&KWMEGifView::frameDurationAtIndex>("frameDurationAtIndex:");
}
