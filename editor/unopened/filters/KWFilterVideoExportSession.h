// The video editor's export: the edited asset as an MPEG-4 file. Each export builds a composition
// that keeps `timeRange` of the source, plays it at `rate`, keeps or drops the source's own sound
// and lays every extra audio file under it, repeated to the video's length and fading from full
// volume to 0.3; the frames come upright, through `filter`, with `overlayView` drawn over them
// (rendered once per export), and are written by a KWAssetExportSession at export preset 7.
//
// Main thread: configuration, starting and cancelling; progress and the completion arrive there.
// The per-frame work runs on the compositor's thread, one frame at a time per export (the
// compositor serialises its handler), over the export's own filter and Core Image context.
//
// Outcomes: the completion runs once per started export, after the writer's own end. It gets no
// error only when the writer completed and the file is at `outputURL`; a cancellation (also the one
// a newer export makes) and a missing file get an error of their own, so nobody is handed a
// file that is not there. The export session writes under a name of its own and renames on
// success, so a cancelled export never removes what a newer one wrote, and nothing at the output
// is removed before then; an output that is one of the files the export reads is refused.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class KWAssetExportSession;
class KWFilter;
class UIView;

inline constexpr std::string_view kKWFilterVideoExportSessionErrorDomain = "KWFilterVideoExportSessionError";
// No asset, a duration without a timescale, a range that keeps nothing of the clip, a length the
// rate cannot make, or no export session: "exportSession init fail".
inline constexpr long kKWFilterVideoExportSessionInitFailCode = -100;
// The export was cancelled (by cancelExport or by a newer export): "Export canceled".
inline constexpr long kKWFilterVideoExportSessionCanceledCode = -101;
// The writer ended without completing and said nothing, or the finished file is not there:
// "Export failed".
inline constexpr long kKWFilterVideoExportSessionFailedCode = -102;

class KWFilterVideoExportSession final : public rt::Object {
    RT_CLASS(KWFilterVideoExportSession, rt::Object)
public:
    // Gets the error (none on success), on the main thread.
    using CompletionHandler = std::function<void(rt::Ref<NSError>)>;
    // Gets the export's progress from 0 to 1, on the main thread.
    using ProgressHandler = std::function<void(float)>;

    // The export preset every export uses (3840 × 2160 box).
    static constexpr unsigned kExportPreset = 7;

    // initWithAsset: sound kept, rate 1.0, the whole asset.
    explicit KWFilterVideoExportSession(rt::Ref<AVAsset> asset);
    ~KWFilterVideoExportSession() override;
    // initWithURL: over the platform's asset for the file URL.
    static rt::Ref<KWFilterVideoExportSession> initWithURL(const rt::Ref<NSURL>& url);
    static rt::Ref<KWFilterVideoExportSession> initWithAsset(rt::Ref<AVAsset> asset);

    bool isOrignalSound() const { return m_isOrignalSound; }
    void setIsOrignalSound(bool keep) { m_isOrignalSound = keep; }
    float rate() const { return m_rate; }
    // Only a finite rate greater than 0 is taken.
    void setRate(float rate);
    const rt::Ref<NSURL>& outputURL() const { return m_outputURL; }
    void setOutputURL(const rt::Ref<NSURL>& url);
    // NSURL objects; anything else is skipped.
    const rt::Ref<NSArray>& audioUrls() const { return m_audioUrls; }
    void setAudioUrls(const rt::Ref<NSArray>& urls) { m_audioUrls = urls; }
    const rt::Ref<UIView>& overlayView() const { return m_overlayView; }
    void setOverlayView(const rt::Ref<UIView>& view);
    // Each export runs a copy taken when it starts (sub-filters included), so the caller may go on
    // changing this one while it runs.
    const rt::Ref<KWFilter>& filter() const { return m_filter; }
    void setFilter(const rt::Ref<KWFilter>& filter);
    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    // An export keeps the part of the range within the clip, as the export session reads its own.
    CMTimeRange timeRange() const { return m_timeRange; }
    void setTimeRange(CMTimeRange range) { m_timeRange = range; }

    // What the last export built (nothing before the first).
    const rt::Ref<AVMutableComposition>& composition() const { return m_composition; }
    const rt::Ref<AVMutableVideoComposition>& videoComposition() const { return m_videoComposition; }
    const rt::Ref<AVMutableAudioMix>& audioMix() const { return m_audioMix; }
    const rt::Ref<CIContext>& context() const { return m_context; }
    const rt::Ref<KWAssetExportSession>& exportSession() const { return m_exportSession; }

    void exportAsynchronouslyWithCompletionHandler(CompletionHandler completion);
    // Cancels the running export first; `progress` may be empty.
    void exportAsynchronouslyWithCompletionHandlerProgress(
        CompletionHandler completion, ProgressHandler progress);
    void cancelExport();

    // KWAssetExportSessionDelegate: the running export's progress to the receiver.
    void assetExportSessionDidProgress(const rt::Id& session);

    // The orientation code of a track's preferred transform: 0 upright, 1 upside down, 2 turned
    // a quarter counter-clockwise, 3 a quarter clockwise; 0 for any other transform or no track.
    static int orientationFromAVAssetTrack(const rt::Ref<AVAssetTrack>& track);

    // The upright picture of a track of natural size `natural` with orientation `code`: the
    // transform that turns it (a translation, then the rotation) and the size it then has.
    struct Rotation {
        CGAffineTransform transform {};
        CGSize renderSize {};
    };
    static Rotation rotationForOrientation(int code, CGSize natural);

    // The composition's length for `duration` played at `rate`: the value divided by the rate in
    // single precision, truncated, in the same timescale. Nothing when the duration is no positive
    // number, the rate is no finite positive number, or the result does not fit a time.
    static std::optional<CMTime> scaledDuration(CMTime duration, float rate);
    // An extra audio file: its first audio track and the file's length.
    struct MusicSource {
        rt::Ref<AVAssetTrack> track;
        CMTime duration { kCMTimeInvalid };
    };
    struct Composition {
        rt::Ref<AVMutableComposition> composition;
        // Nothing when no music was laid.
        rt::Ref<AVMutableAudioMix> audioMix;
    };
    // `range` of the video and audio tracks (either may be nothing) and each music source repeated
    // over the range's length (one skipped when it has no finite positive length), every track
    // then played in `scaled`; each music track fades from 1.0 to 0.3 over `scaled`.
    static Composition compositionForRange(CMTimeRange range, CMTime scaled,
        const rt::Ref<AVAssetTrack>& video, const rt::Ref<AVAssetTrack>& audio,
        const std::vector<MusicSource>& music);

    // The side an overlay view of `frameSize` is drawn at: each side up to the next whole point
    // past .59, to the half point past .1, else down to the whole point; sides under 1 give 0.
    static CGSize overlayDrawingSize(CGSize frameSize);

    // _generateWaterImageForVideoSize: the overlay view stretched over a transparent picture of the
    // render size, cropped to the part the view drew (the rest would leave frames as they are);
    // nothing without an overlay view or when it cannot be drawn.
    rt::Ref<CIImage> generateWaterImageForVideoSize(CGSize renderSize) const;
    // _generateWaterFilterForVideoSize: a filter laying that picture over each frame.
    rt::Ref<KWFilter> generateWaterFilterForVideoSize(CGSize renderSize) const;
    // _generateRenderingFilterForVideoSize: a copy of `filter` then the overlay, as one filter;
    // nothing when that does nothing.
    rt::Ref<KWFilter> generateRenderingFilterForVideoSize(CGSize renderSize) const;

private:
    void buildVideoComposition(int orientation, CGSize renderSize);
    // On the main queue once the export session has ended with `status` and `error`.
    static void finishExport(long status, rt::Ref<NSError> error, const rt::Ref<NSURL>& outputURL,
        const CompletionHandler& completion);

    bool m_isOrignalSound { true };
    float m_rate { 1 };
    rt::Ref<NSURL> m_outputURL;
    rt::Ref<NSArray> m_audioUrls;
    rt::Ref<UIView> m_overlayView;
    rt::Ref<KWFilter> m_filter;
    rt::Ref<AVAsset> m_asset;
    rt::Ref<AVMutableComposition> m_composition;
    rt::Ref<AVMutableVideoComposition> m_videoComposition;
    rt::Ref<AVMutableAudioMix> m_audioMix;
    rt::Ref<CIContext> m_context;
    rt::Ref<KWAssetExportSession> m_exportSession;
    ProgressHandler m_progressHandler;
    CMTimeRange m_timeRange { kCMTimeRangeZero };
};
