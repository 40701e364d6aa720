// The video editor's canvas layer that shows and plays the clip and carries the user's marks on
// it. It owns the playback engine (KWVideoPlayer) and stacks, in a zooming view the size of the
// fitted video, the filtering video view, the drawing layer and the sticker layer. It keeps the
// trimmed range (`startTime` to `endTime`) and the rate, loops playback inside the range, shrinks
// into a smaller rectangle while the user trims (`setCropRect:`), makes the still overlay of
// drawing and stickers that the export burns in, and writes and reads its part of the edit data.
// Drawing, sticker and filter commands sent to the canvas land on its layers through the editing
// protocol.
//
// The clip delegate's messages, each sent only when it answers it:
//   kw_videoClippingViewReadyToPlay:            playback is ready (and has started)
//   kw_videoClippingViewFailedToPrepare:error:  the player's preparation failed
//   kw_videoClippingView:duration:              a playback position inside the range, in seconds
//   kw_videoClippingViewProgressWidth:          the progress display's width in points (a double)
//   kw_videoClippingViewPlay:, kw_videoClippingViewPause:, kw_videoClippingViewPlayToEndTime:
//
// Main thread only; the player calls back on the main queue.
#pragma once

#include "editor/KWDrawView.h"
#include "editor/KWFilter.h"
#include "editor/KWScrollView.h"
#include "editor/KWStickerView.h"
#include "editor/unopened/filters/KWDataFilterVideoView.h"
#include "editor/unopened/video/KWVideoPlayer.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <optional>
#include <string_view>

rt::Protocol* KWVideoClippingViewDelegate();

// The edit-data keys, with the two capitals of "CLipping".
inline constexpr std::string_view kKWVideoClippingViewDataKey = "KWVideoCLippingViewData";
inline constexpr std::string_view kKWVideoClippingViewDrawKey = "KWVideoCLippingViewData_draw";
inline constexpr std::string_view kKWVideoClippingViewStickerKey = "KWVideoCLippingViewData_sticker";
inline constexpr std::string_view kKWVideoClippingViewFilterKey = "KWVideoCLippingViewData_filter";
inline constexpr std::string_view kKWVideoClippingViewStartTimeKey = "KWVideoCLippingViewData_startTime";
inline constexpr std::string_view kKWVideoClippingViewEndTimeKey = "KWVideoCLippingViewData_endTime";
inline constexpr std::string_view kKWVideoClippingViewRateKey = "KWVideoCLippingViewData_rate";

class KWVideoClippingView : public KWScrollView {
    RT_CLASS(KWVideoClippingView, KWScrollView)
public:
    // Where the edge of the visible area lies for a sticker: one this far inside it is moved back.
    static constexpr double kStickerVisibleInset = 44;
    // The shortest range that loops, in seconds: less than a picture lasts at 100 a second. A
    // shorter one (a start a hair before the end) would replay at every turn and show nothing;
    // it holds nothing, and the whole clip plays instead.
    static constexpr double kShortestLoopSeconds = 0.01;

    KWVideoClippingView();
    // The frame is also the space the video is fitted into (`originalRect`).
    explicit KWVideoClippingView(CGRect frame);
    ~KWVideoClippingView() override;

    rt::Id clipDelegate() const { return m_clipDelegate.lock(); }
    void setClipDelegate(const rt::Id& delegate) { m_clipDelegate = delegate; }
    // The trimmed range in seconds; an end of 0 is no end yet (and loops nothing). Each edge is
    // kept within the clip once its length is known (a value that is no number counts as 0), and
    // moving one edge past the other takes the other along, so the range stays in order whichever
    // edge a caller sets first. A range that holds nothing plays the whole clip.
    double startTime() const { return m_startTime; }
    void setStartTime(double seconds);
    double endTime() const { return m_endTime; }
    void setEndTime(double seconds);
    double totalDuration() const { return m_totalDuration; }
    double old_startTime() const { return m_oldStartTime; }
    void setOld_startTime(double seconds) { m_oldStartTime = seconds; }
    double old_endTime() const { return m_oldEndTime; }
    void setOld_endTime(double seconds) { m_oldEndTime = seconds; }
    // The player's rate (1.0 when it reports 0); before there is a player, the rate chosen when
    // the player would take it (0.5 to 2.0), else 1.0.
    float rate() const;
    // Kept, and given to the player, which takes 0.5 to 2.0 only.
    void setRate(float rate);
    bool muteOriginal() const { return m_muteOriginal; }
    const rt::Ref<NSArray>& audioUrls() const { return m_audioUrls; }
    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    const rt::Ref<KWVideoPlayer>& videoPlayer() const { return m_videoPlayer; }
    rt::Ref<KWDataFilterVideoView> playerView() const { return m_playerView.lock(); }
    rt::Ref<UIView> zoomingView() const { return m_zoomingView.lock(); }
    rt::Ref<KWDrawView> drawView() const { return m_drawView.lock(); }
    rt::Ref<KWStickerView> stickerView() const { return m_stickerView.lock(); }
    CGRect originalRect() const { return m_originalRect; }
    CGRect cropRect() const { return m_cropRect; }
    bool isScrubbing() const { return m_isScrubbing; }
    // Something is drawn, or a sticker lies on the clip.
    bool hasWatermark() const;
    // The drawing and the stickers as pictures over a clear view of the zooming view's bounds, for
    // the export to burn in; nothing without either.
    rt::Ref<UIView> overlayView() const;
    rt::Ref<KWFilter> filter() const;

    // Shows `placeholder` until playback is ready, gives the clip to the player (made on first
    // use) and fits the view to the video's shape inside `originalRect`.
    void setVideoAsset(const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder);
    // The view takes `rect` as its frame and scales its video to fill it (not zoomable by hand).
    void setCropRect(CGRect rect);
    void playVideo();
    void pauseVideo();
    void replayVideo();
    void resetVideoDisplay();
    bool isPlaying() const;
    void seekToTime(double seconds);
    void beginScrubbing();
    void endScrubbing();
    void muteOriginalVideo(bool mute);
    void setAudioMix(const rt::Ref<NSArray>& urls);
    void save();
    void cancel();

    // The layers' data and the range entry; nothing when all are empty.
    rt::Ref<NSDictionary> photoEditData() const;
    // Restores the range and rate when present; each layer takes its entry, or is cleared without
    // one. Values of the wrong kind count as missing. A range is put in order and within the clip
    // (now, or when the clip's length becomes known); one that holds nothing is the whole clip.
    void setPhotoEditData(const rt::Ref<NSDictionary>& data);

    rt::Ref<UIView> viewForZoomingInScrollView(const rt::Ref<UIScrollView>& scrollView);

    // The player's messages.
    void KWVideoPlayerLayerDisplay(const rt::Id& player, const rt::Id& avplayer);
    void KWVideoPlayerReadyToPlay(const rt::Id& player, double duration);
    void KWVideoPlayerPlayDidReachEnd(const rt::Id& player);
    void KWVideoPlayerFailedToPrepare(const rt::Id& player, const rt::Id& error);
    void KWVideoPlayerSyncScrub(const rt::Id& player, double time);
    double KWVideoPlayerSyncScrubProgressWidth(const rt::Id& player);

private:
    void customInit();
    // Whether an item rectangle in the zooming view lies outside the visible area inset by 44.
    bool rectLeavesVisibleArea(CGRect rect) const;
    void tellDelegate(const char* selector);
    // The stored rate counts only when it is a rate and not 1.0.
    bool hasChosenRate() const;
    // Seconds as an edge of the range: a number from 0 to the clip's length once that is known.
    double rangeSeconds(double seconds) const;
    // A whole range put in order and within the clip; one that then holds nothing becomes the whole
    // clip, and the log says why.
    void fitRange(double& start, double& end) const;
    // Whether the range holds nothing of the clip: less than the shortest loop from its start to
    // its end, or, once the clip's length is known, to the clip's end.
    bool rangeHoldsNothing() const;
    // Where playback loops: the range, or the whole clip while the range holds nothing.
    double loopStart() const;
    double loopEnd() const;

    rt::Weak<rt::Object> m_clipDelegate;
    double m_startTime { 0 };
    double m_endTime { 0 };
    double m_totalDuration { 0 };
    double m_oldStartTime { 0 };
    double m_oldEndTime { 0 };
    float m_rate { 0 };
    bool m_muteOriginal { false };
    rt::Ref<NSArray> m_audioUrls;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<KWVideoPlayer> m_videoPlayer;
    rt::Weak<KWDataFilterVideoView> m_playerView;
    rt::Weak<UIView> m_zoomingView;
    rt::Weak<KWDrawView> m_drawView;
    rt::Weak<KWStickerView> m_stickerView;
    CGRect m_originalRect {};
    CGRect m_cropRect {};
    bool m_isScrubbing { false };
    // Set when a position past the end started a replay, until a position inside the range is
    // heard: a replay whose seek lands past the end again must not start another, whose seek
    // would land there again, and so on for ever.
    bool m_replaying { false };
    // When the last replay from the end started: an end reached again at that same instant ends
    // playback rather than replaying.
    std::optional<dsp::Clock::time_point> m_lastEndReplay;
};
