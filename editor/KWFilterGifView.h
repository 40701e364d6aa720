// The display view of animated images: it shows an animated image's first frame (a still image as
// it is), keeps the frames and their durations, and renders the animation back into an animated
// image. Playing the frames on screen comes with the display link.
#pragma once

#include "editor/KWFilterImageView.h"
#include "platform/base/NSArray.h"

class KWFilterGifView : public KWFilterImageView {
    RT_CLASS(KWFilterGifView, KWFilterImageView)
public:
    using KWFilterImageView::KWFilterImageView;

    // An animated image shows its first frame and keeps its frames; a still one drops them.
    void setImageByUIImage(const rt::Ref<UIImage>& image) override;
    // The same, with the seconds of each frame (a copy is kept).
    void setImageByUIImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);

    long frameCount() const { return m_frameCount; }
    // The length of every frame when there is no duration list.
    double duration() const { return m_duration; }
    const rt::Ref<NSArray>& durations() const { return m_durations; }
    const rt::Ref<UIImage>& gifImage() const { return m_gifImage; }
    // The listed duration of frame `index` (its place modulo the list), else `duration`.
    float frameDurationAtIndex(long index) const;

    // Every frame rendered, as an animated image lasting the listed durations' sum (or duration ×
    // frames); with a frame missing, frame 0 alone; without frames, the still picture rendered.
    rt::Ref<UIImage> renderedAnimatedUIImage() const;

    // Forgets the frames' bookkeeping; the durations stay.
    void freeData();

private:
    long m_index { 0 };
    long m_frameCount { 0 };
    double m_timestamp { 0 };
    unsigned long m_loopTimes { 0 };
    double m_duration { static_cast<double>(0.1f) };
    rt::Ref<NSArray> m_durations;
    rt::Ref<UIImage> m_gifImage;
};
