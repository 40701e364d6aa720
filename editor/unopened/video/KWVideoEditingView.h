// The video editor's canvas: a black full-screen view holding the clipping view (which plays the
// clip and carries the drawing and sticker layers) and, only while the user trims, the trimmer strip
// below it. The canvas turns the trimmer's handle positions into the clipping view's start and end
// times and back, switches the trim mode on and off (the video shrinks into `refer_clippingRect`
// and the strip fades in), keeps the list of sounds (KWAudioItem), forwards playback, builds and
// restores the edit data of a whole edit and exports the finished clip to an MPEG-4 file in the
// work folder "com.KWMediaEditing.video" of the temporary directory.
//
// Editing messages (drawing, brushes, stickers, the effect, switching editing off) sent to the
// canvas through the editing protocol are carried out by the clipping view, its protocol executor;
// the canvas answers only photoEditData and setPhotoEditData: itself.
//
// The player delegate's messages (KWVideoEditingPlayerDelegate), each sent only when it answers it:
//   kw_videoEditingViewFailedToPrepare:error:   playback could not be prepared (canvas, NSError)
//   kw_videoEditingViewPlay:, kw_videoEditingViewPause:, kw_videoEditingViewPlayToEndTime:
//
// Main thread only; the export reports progress and its completion on the main queue.
#pragma once

#include "editor/unopened/filters/KWFilterVideoExportSession.h"
#include "editor/unopened/video/KWVideoClippingView.h"
#include "editor/unopened/video/KWVideoTrimmerView.h"
#include "platform/avfoundation/AVAsset.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

rt::Protocol* KWVideoEditingPlayerDelegate();

// The edit-data keys of the canvas.
inline constexpr std::string_view kKWVideoEditingViewDataKey = "KWVideoEditingViewData";
inline constexpr std::string_view kKWVideoEditingViewClippingKey = "KWVideoEditingViewData_clipping";
inline constexpr std::string_view kKWVideoEditingViewAudioUrlListKey = "KWVideoEditingViewData_audioUrlList";
inline constexpr std::string_view kKWVideoEditingViewAudioTitleKey = "KWVideoEditingViewData_audioTitle";
inline constexpr std::string_view kKWVideoEditingViewAudioUrlKey = "KWVideoEditingViewData_audioUrl";
inline constexpr std::string_view kKWVideoEditingViewAudioOriginalKey
    = "KWVideoEditingViewData_audioOriginal";
inline constexpr std::string_view kKWVideoEditingViewAudioEnableKey = "KWVideoEditingViewData_audioEnable";
// The folder of the temporary directory that every export empties and writes into.
inline constexpr std::string_view kKWVideoEditingWorkFolderName = "com.KWMediaEditing.video";

class KWVideoEditingView final : public UIView {
    RT_CLASS(KWVideoEditingView, UIView)
public:
    // The export's completion: the URL the export was to write (also with an error) and the error,
    // nothing on success. By selector the blocks are "v@?@@" and "v@?f".
    using ExportCompletion = std::function<void(const rt::Ref<NSURL>& url, const rt::Ref<NSError>& error)>;
    // The export's progress, 0 to 1.
    using ExportProgress = std::function<void(float progress)>;

    static constexpr double kTrimmerHeight = 80;
    static constexpr double kTrimmerSideInset = 50;
    static constexpr double kTrimmerBottomGap = 10;
    static constexpr double kClippingAnimationDuration = 0.25;

    KWVideoEditingView();
    explicit KWVideoEditingView(CGRect frame);
    // Cancels a running export and lets go of the protocol's attached values.
    ~KWVideoEditingView() override;

    bool isClipping() const { return m_isClipping; }
    void setIsClipping(bool clipping) { setIsClipping(clipping, false); }
    // Enters or leaves the trim mode; entering saves the clipping view's range and restarts
    // playback at its start, and the trimmer shows that range.
    void setIsClipping(bool clipping, bool animated);
    // Back to the range saved on entering, then out of the trim mode.
    void cancelClipping(bool animated);

    rt::Id playerDelegate() const { return m_playerDelegate.lock(); }
    void setPlayerDelegate(const rt::Id& delegate) { m_playerDelegate = delegate; }
    // KWAudioItem objects: the original sound and any music.
    const rt::Ref<NSArray>& audioUrls() const { return m_audioUrls; }
    // Stores the list and gives playback the switched-on music and the original sound's switch.
    void setAudioUrls(const rt::Ref<NSArray>& items);
    double minClippingDuration() const { return m_minClippingDuration; }
    void setMinClippingDuration(double seconds) { m_minClippingDuration = seconds; }
    // 0 is no limit.
    double maxClippingDuration() const { return m_maxClippingDuration; }
    void setMaxClippingDuration(double seconds) { m_maxClippingDuration = seconds; }
    rt::Ref<KWVideoClippingView> clippingView() const { return m_clippingView.lock(); }
    rt::Ref<KWVideoTrimmerView> trimmerView() const { return m_trimmerView.lock(); }
    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    // The session of the last export.
    const rt::Ref<KWFilterVideoExportSession>& exportSession() const { return m_exportSession; }
    double editToolbarDefaultHeight() const { return m_editToolbarDefaultHeight; }
    void setEditToolbarDefaultHeight(double height) { m_editToolbarDefaultHeight = height; }
    CGRect clippingRect() const { return m_clippingRect; }
    // Also the clipping view's crop rectangle.
    void setClippingRect(CGRect rect);
    float rate() const;
    void setRate(float rate);

    // Gives the canvas one original-sound item when it has no list yet, then the clip.
    void setVideoAsset(const rt::Ref<AVAsset>& asset, const rt::Ref<UIImage>& placeholder);
    void playVideo();
    void pauseVideo();
    void resetVideoDisplay();

    // Where the video sits while trimming: the bounds less 20 on three sides and the tool bar, the
    // trimmer and 20 below.
    UIEdgeInsets refer_clippingInsets() const;
    CGRect refer_clippingRect() const;

    // The clipping view's data and the sound list (left out while it is the untouched original
    // sound); nothing when both are empty.
    rt::Ref<NSDictionary> photoEditData() const;
    // Rebuilds the sound list (when the data holds one) and the clipping view's state.
    void setPhotoEditData(const rt::Ref<NSDictionary>& data);

    // Empties the work folder and writes the trimmed range, at the rate, with the chosen sounds,
    // the effect and the drawing and stickers burnt in, as "<base>_Edit<t>.mp4".
    void exportAsynchronouslyWithTrimVideo(ExportCompletion completion, ExportProgress progress);

    // The work folder's path.
    static std::string workFolderPath();
    // The name the file of an asset gets before "_Edit": the file's last path component (the
    // first video segment's file for a composition), else a new UUID text.
    static std::string exportBaseName(const rt::Ref<AVAsset>& asset);
    // "<base without extension>_Edit<t>.mp4", t the seconds since 1970 at `when`, as a 32-bit integer.
    static std::string exportFileName(std::string_view baseName, std::chrono::system_clock::time_point when);

    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;
    void layoutSubviews() override;
    bool shouldReceiveTouch(const rt::Id& recognizer, const rt::Id& touch) const;

    // The clipping view's messages.
    void kw_videoClippingViewReadyToPlay(const rt::Id& clippingView);
    void kw_videoClippingViewFailedToPrepare(const rt::Id& clippingView, const rt::Id& error);
    void kw_videoClippingViewDuration(const rt::Id& clippingView, double time);
    double kw_videoClippingViewProgressWidth(const rt::Id& clippingView);
    void kw_videoClippingViewPlay(const rt::Id& clippingView);
    void kw_videoClippingViewPause(const rt::Id& clippingView);
    void kw_videoClippingViewPlayToEndTime(const rt::Id& clippingView);
    // The trimmer's messages, with the handles' range in points of its width.
    void kw_videoTrimmerViewDidBeginResizing(const rt::Id& trimmer, NSRange range);
    void kw_videoTrimmerViewDidResizing(const rt::Id& trimmer, NSRange range);
    void kw_videoTrimmerViewDidEndResizing(const rt::Id& trimmer, NSRange range);

private:
    // The two children and the clip's length, once both exist and the length is a positive number:
    // every conversion between points and seconds divides by it.
    struct TrimParts {
        rt::Ref<KWVideoClippingView> clipping;
        rt::Ref<KWVideoTrimmerView> trimmer;
        double total;
    };
    std::optional<TrimParts> trimParts() const;

    void customInit();
    // The trimmer's range from the clipping view's, in whole points.
    void showRangeInTrimmer();
    // The clipping view's range from the trimmer's points.
    void applyTrimmerRange(NSRange range);
    void tellPlayerDelegate(const char* selector);

    bool m_isClipping { false };
    rt::Weak<rt::Object> m_playerDelegate;
    rt::Ref<NSArray> m_audioUrls;
    double m_minClippingDuration { 1.0 };
    double m_maxClippingDuration { 0 };
    rt::Weak<KWVideoClippingView> m_clippingView;
    rt::Weak<KWVideoTrimmerView> m_trimmerView;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<KWFilterVideoExportSession> m_exportSession;
    double m_editToolbarDefaultHeight { 44 };
    CGRect m_clippingRect {};
};
