// The view of an image item: a still or animated image from encoded bytes or from an image object.
// A single frame is decoded to the view's size on the view's serial queue and shown on the main
// queue; two or more frames play on a display link (common modes, through a weak proxy), each
// frame shown once its delay has run out, decoded to the view's size on first use and cached by
// index.
//
// Timing: a tick adds the link's refresh interval (at most 1 s) and steps over every frame whose
// delay fits, but over one whole cycle at most; a delay that is not a positive number plays as
// 0.1 s. Memory: decoded frames are cached while they fit kDecodedFramesBudget; a frame that
// decodes to nothing is not cached and leaves the picture as it was. Main thread only.
#pragma once

#include "editor/KWFilterGifView.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/CADisplayLink.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <map>
#include <vector>

class KWMEGifView final : public UIView {
    RT_CLASS(KWMEGifView, UIView)
public:
    // The 32-bit 0.1 widened, as the frame time without a per-frame list starts out.
    static constexpr double kDefaultDuration = double(0.1f);
    // What the decoded frames of one animation may take, for playing and for image() each.
    static constexpr size_t kDecodedFramesBudget = KWFilterGifView::kDecodedFramesBudget;

    KWMEGifView();
    explicit KWMEGifView(CGRect frame);
    ~KWMEGifView() override;

    const rt::Ref<NSData>& data() const { return m_data; }
    void setData(const rt::Ref<NSData>& data);
    // Built from the bytes on first read when the content came as bytes: every frame when they all
    // fit kDecodedFramesBudget, else frame 0 alone.
    rt::Ref<UIImage> image();
    void setImage(const rt::Ref<UIImage>& image);
    void playGif();
    void stopGif();
    float frameDurationAtIndex(unsigned long index) const;

    void setupDisplayLink();
    void unsetupDisplayLink();
    void displayGif();
    void freeData();

    const std::vector<double>& durations() const { return m_durations; }
    // Decoded frames by index.
    const std::map<long, rt::Ref<CGImage>>& imageRefs() const { return m_imageRefs; }
    long orientation() const { return m_orientation; }
    void setOrientation(long orientation) { m_orientation = orientation; }
    long index() const { return m_index; }
    long frameCount() const { return m_frameCount; }
    double duration() const { return m_duration; }
    const rt::Ref<CADisplayLink>& displayLink() const { return m_displayLink; }
    const dsp::Queue& serialQueue() const { return m_serialQueue; }

private:
    void commonInit();
    // Decodes frame 0 of the source or the bitmap on the serial queue and shows it on the main queue.
    void showSingleFrame(rt::Ref<CGImageSource> source, rt::Ref<CGImage> bitmap);

    rt::Ref<CADisplayLink> m_displayLink;
    long m_index { 0 };
    long m_frameCount { 0 };
    double m_timestamp { 0 };
    rt::Ref<CGImageSource> m_gifSourceRef;
    double m_duration { kDefaultDuration };
    rt::Ref<UIImage> m_image;
    rt::Ref<NSData> m_data;
    std::vector<double> m_durations;
    std::map<long, rt::Ref<CGImage>> m_imageRefs;
    size_t m_cachedBytes { 0 };
    long m_orientation { 0 };
    dsp::Queue m_serialQueue;
    // Counts content changes, so a decode of earlier content never replaces later content.
    uint64_t m_generation { 0 };
};
