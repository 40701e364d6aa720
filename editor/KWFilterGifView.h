// The display view of animated images: an animated UIImage (with an optional list of frame
// durations) or GIF data plays frame by frame on a display link in the common run-loop modes, and
// the animation renders back, filtered, into an animated image. The link reaches the view through
// a KWWeakSelectorTarget, so it never keeps the view alive.
//
// Timing: each tick adds the link's refresh interval (at most 1 s), never the time that really
// passed, so a blocked main thread skips no frames; frame i stays on screen for its own duration.
// A duration that is not a positive number counts as 0.1 s, in playing and in the rendered
// animation's whole duration alike.
//
// Memory: the decoded frames of one animation are bounded by kDecodedFramesBudget. The source keeps
// decoded frames for playback only when all of them fit; otherwise each tick decodes the one frame
// it shows. The rendered animation is made only when all its frames fit; otherwise it is frame 0.
#pragma once

#include "editor/KWFilterImageView.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/uikit/CADisplayLink.h"

// A frame time that can be played: the time as a 32-bit float, or 0.1 s when it is not a positive
// number (such a time would hold an animation on one frame for ever or spin its tick without end).
float KWGifUsableFrameDuration(double seconds);
// A GIF frame's delay as its properties state it: the unclamped time, else the clamped one, else
// 0.1 s (the first of them that is not 0).
float KWGifFrameDelayOf(const NSDictionary* properties);
// The bytes the first `count` frames take decoded, read from their sizes in the source's headers
// (nothing is decoded to learn them); past `budget` the count stops, so it answers at most
// budget + 1. A frame whose size is unknown counts as nothing.
size_t KWGifSourceDecodedFramesBytes(CGImageSource* source, long count, size_t budget);

class KWFilterGifView : public KWFilterImageView {
    RT_CLASS(KWFilterGifView, KWFilterImageView)
public:
    // What the decoded frames of one animation may take, for playing and for rendering each.
    static constexpr size_t kDecodedFramesBudget = 256u << 20;

    KWFilterGifView();
    explicit KWFilterGifView(CGRect frame);
    ~KWFilterGifView() override;

    // An animated image shows its first frame and plays; a still one stops the animation.
    void setImageByUIImage(const rt::Ref<UIImage>& image) override;
    // The same, with the seconds of each frame (a copy is kept; an empty list counts as none).
    void setImageByUIImage(const rt::Ref<UIImage>& image, const rt::Ref<NSArray>& durations);
    // GIF bytes read through an image source: the first frame shows and two or more frames play
    // with the file's delays. Data without frames logs "Unable to interpret gif data" and leaves
    // no animation; nothing stops the animation. The same object again changes nothing.
    void setGifData(const rt::Ref<NSData>& data);
    const rt::Ref<NSData>& gifData() const { return m_gifData; }

    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool autoPlay);
    void playGif();
    void stopGif();
    void setupDisplayLink();
    void unsetupDisplayLink();
    // One tick of the display link.
    void displayGif();

    // Passes after which the animation stops (on its last frame); 0 plays without end. Played
    // again after that, a new pass starts at frame 0 and the animation goes on without end.
    unsigned long loopCount() const { return m_loopCount; }
    void setLoopCount(unsigned long count) { m_loopCount = count; }
    unsigned long loopTimes() const { return m_loopTimes; }
    // The frame on screen.
    long index() const { return m_index; }
    long frameCount() const { return m_frameCount; }
    double timestamp() const { return m_timestamp; }
    // The length of every frame when there is no duration list.
    double duration() const { return m_duration; }
    const rt::Ref<NSArray>& durations() const { return m_durations; }
    const rt::Ref<UIImage>& gifImage() const { return m_gifImage; }
    const rt::Ref<CADisplayLink>& displayLink() const { return m_displayLink; }
    // The listed duration of frame `index` (its place modulo the list), else `duration`.
    float frameDurationAtIndex(long index) const;

    // Every frame filtered and rendered, as an animated image lasting what playing it lasts (the
    // sum of frameDurationAtIndex over the frames); with a frame missing or more frames than
    // kDecodedFramesBudget holds, frame 0 alone; without frames, the still picture rendered.
    rt::Ref<UIImage> renderedAnimatedUIImage();

    // Forgets the source, the position and the data; the durations and the image stay.
    void freeData();

private:
    // Frame `index` of the source or of the animated image, or nothing.
    rt::Ref<CGImage> frameAtIndex(long index);
    // Puts frame `index` on screen; false when it cannot be read.
    bool showFrame(long index);
    // The bytes of every frame decoded, from the frames' sizes without decoding them; past the
    // budget the count stops, so it answers at most kDecodedFramesBudget + 1.
    size_t decodedFramesBytes();

    rt::Ref<CADisplayLink> m_displayLink;
    long m_index { 0 };
    long m_frameCount { 0 };
    double m_timestamp { 0 };
    rt::Ref<CGImageSource> m_gifSource;
    unsigned long m_loopTimes { 0 };
    double m_duration { static_cast<double>(0.1f) };
    bool m_autoPlay { true };
    rt::Ref<NSData> m_gifData;
    rt::Ref<NSArray> m_durations;
    unsigned long m_loopCount { 0 };
    rt::Ref<UIImage> m_gifImage;
    // Whether the source keeps the frames it decodes: only when they all fit the budget.
    bool m_cacheFrames { true };
    // The last pass ended on its last frame: playing again starts the next pass at frame 0.
    bool m_passEnded { false };
};
