#include "editor/KWFilterGifView.h"

#include "platform/base/NSNumber.h"

#include <cmath>

void KWFilterGifView::freeData()
{
    m_index = 0;
    m_timestamp = 0;
    m_frameCount = 0;
    m_loopTimes = 0;
    m_duration = static_cast<double>(0.1f);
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
        return;
    }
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

float KWFilterGifView::frameDurationAtIndex(long index) const
{
    // An empty list counts as no list: there is no entry to take.
    if (m_durations && m_durations->count() > 0) {
        size_t count = m_durations->count();
        size_t place = static_cast<size_t>(index < 0 ? 0 : index) % count;
        auto number = rt::dynamicCast<NSNumber>(m_durations->objectAtIndex(place));
        return number ? number->floatValue() : 0;
    }
    return static_cast<float>(m_duration);
}

rt::Ref<UIImage> KWFilterGifView::renderedAnimatedUIImage() const
{
    std::vector<rt::Ref<UIImage>> frames;
    bool complete = m_frameCount > 0 && m_gifImage;
    if (complete) {
        for (const auto& frame : m_gifImage->images()) {
            rt::Ref<UIImage> rendered = renderedUIImageInCIImage(
                ::CIImage::imageWithCGImage(frame ? frame->CGImage().get() : nullptr));
            if (!rendered) {
                complete = false;
                break;
            }
            frames.push_back(rendered);
        }
    }
    if (complete) {
        double total = 0;
        if (m_durations && m_durations->count() > 0) {
            for (const auto& item : m_durations->items()) {
                if (auto number = rt::dynamicCast<NSNumber>(item))
                    total += number->doubleValue();
            }
        } else {
            total = m_duration * static_cast<double>(m_frameCount);
        }
        if (!std::isfinite(total) || total < 0)
            total = 0;
        return UIImage::animatedImageWithImages(std::move(frames), total);
    }
    if (m_frameCount > 0 && m_gifImage && !m_gifImage->images().empty()) {
        const auto& first = m_gifImage->images().front();
        if (first) {
            if (auto rendered = renderedUIImageInCIImage(::CIImage::imageWithCGImage(first->CGImage().get())))
                return rendered;
        }
    }
    return renderedUIImage();
}

RT_IMPLEMENT(KWFilterGifView)
{
    cls.method<rt::overload<void(const rt::Ref<UIImage>&, const rt::Ref<NSArray>&)>(
        &KWFilterGifView::setImageByUIImage)>("setImageByUIImage:durations:");
    cls.method<&KWFilterGifView::renderedAnimatedUIImage>("renderedAnimatedUIImage");
    cls.method<&KWFilterGifView::frameDurationAtIndex>("frameDurationAtIndex:");
    cls.method<&KWFilterGifView::durations>("durations");
    cls.method<&KWFilterGifView::freeData>("freeData");
}
