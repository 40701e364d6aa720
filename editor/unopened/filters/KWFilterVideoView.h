// A filtering image view that plays an AVPlayer's video: each picture the player is about to show
// is pulled from a video output ('420f') at the pace of a display link and shown through the
// view's filter as a Core Image image over the pixel buffer, turned upright by the display
// transform.
//
// The display link exists while a player is set and is paused whenever nothing new can come: it
// starts paused, and pausing asks the output for a notice 0.1 s before its pictures change
// (outputMediaDataWillChange:), which resumes it. The output exists from the moment the player's
// current item is ready to play until the item changes or the player is replaced; an item that is
// not ready yet gets its output when its "status" turns ready.
//
// Main thread only: status changes are moved there, and the link and the output's pull delegate
// run there.
#pragma once

#include "editor/KWFilterImageView.h"
#include "platform/avfoundation/AVPlayer.h"
#include "platform/avfoundation/AVPlayerItemVideoOutput.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/CADisplayLink.h"

class KWFilterVideoView : public KWFilterImageView {
    RT_CLASS(KWFilterVideoView, KWFilterImageView)
public:
    // How far ahead of changing pictures the paused link asks to be woken, in seconds.
    static constexpr double kMediaDataChangeAdvanceInterval = 0.1;

    KWFilterVideoView();
    explicit KWFilterVideoView(CGRect frame);
    ~KWFilterVideoView() override;

    const rt::Ref<AVPlayer>& player() const { return m_player; }
    // Another player (or none) than the present one: the display is suspended, the old player and
    // its item are let go, and the new player's current item gets an output once it is ready.
    // The same player again does nothing.
    void setPlayer(const rt::Ref<AVPlayer>& player);

    // Turn the picture a quarter more when its shape (wide or tall) differs from the view's; taken
    // when the next output is attached.
    bool autoRotate() const { return m_autoRotate; }
    void setAutoRotate(bool autoRotate) { m_autoRotate = autoRotate; }
    // Passed to the output, so that a player layer over the same player draws nothing; on from the
    // start.
    bool shouldSuppressPlayerRendering() const { return m_shouldSuppressPlayerRendering; }
    void setShouldSuppressPlayerRendering(bool suppress);

    // The player's rate is above 0.
    bool isPlaying() const;
    // The current item's duration; zero without an item.
    CMTime itemDuration() const;
    // The loaded time ranges' durations added up (from zero); zero without an item or when it
    // failed.
    CMTime playableDuration() const;

    // The pull delegate's notice: pictures are about to change, so the link runs again.
    void outputMediaDataWillChange(const rt::Ref<AVPlayerItemOutput>& sender);
    // The link's call: pulls the picture of the coming refresh (the link's timestamp plus its
    // duration).
    void willRenderFrame(const rt::Ref<CADisplayLink>& sender);
    // Shows the picture the output holds for the item time at `hostTime` when it is new.
    void renderVideo(double hostTime);

    void observeValueForKeyPath(
        const rt::Ref<NSString>& keyPath, rt::Id object, const rt::Ref<NSDictionary>& change, void* context);

    // The picture's turn: `preferred` (the video track's preferred transform), half a turn more for
    // either quarter turn ((0, 1, −1, 0) and (0, −1, 1, 0)) and, with `autoRotate`, a quarter more
    // when the natural rectangle turned by it is wide and `viewSize` is not, or the reverse.
    static CGAffineTransform displayTransform(
        CGAffineTransform preferred, CGSize naturalSize, bool autoRotate, CGSize viewSize);

    // Test side: the link and the output as they stand.
    const rt::Ref<CADisplayLink>& displayLink() const { return m_displayLink; }
    const rt::Ref<AVPlayerItemVideoOutput>& videoOutput() const { return m_videoOutput; }

private:
    void commonInit();
    rt::Ref<NSKeyValueObservation> observe(rt::Object* observed, std::string_view key, void* context);
    static void stopObserving(rt::Ref<NSKeyValueObservation>& observation);
    void setupDisplayLink();
    void suspendDisplay();
    void resumeDisplay();
    // Drops the old item's output and attaches one to the player's current item.
    void reattachToCurrentItem();
    void attachVideoOutput();
    void detachVideoOutput();

    rt::Ref<CADisplayLink> m_displayLink;
    rt::Ref<AVPlayerItemVideoOutput> m_videoOutput;
    rt::Ref<AVPlayerItem> m_oldItem;
    rt::Ref<NSKeyValueObservation> m_statusObservation;
    rt::Ref<NSKeyValueObservation> m_currentItemObservation;
    bool m_autoRotate { false };
    bool m_shouldSuppressPlayerRendering { false };
    rt::Ref<AVPlayer> m_player;
};
