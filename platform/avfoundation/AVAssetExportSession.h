// Exporting an asset (a file or a composition) to a new movie file by a preset:
//
//   Passthrough          the compressed tracks copied as they are (no re-encode). An asset that
//                        needs rendering (a scaled segment, a video composition, an audio mix)
//                        cannot pass through: the export fails with -11838.
//   Low, Medium          fit inside 192 x 144 and 480 x 360 (turned to the picture's shape)
//   HighestQuality       the source's size
//   640x480 ... 3840x2160  fit inside the box (turned to the picture's shape)
//
// Sizes never grow: a picture already inside the box keeps its size. Every preset but
// passthrough re-encodes through the movie encoder: H.264 at x264's constant quality, AAC at
// 128 kbit/s, 44.1 kHz stereo. A file's pictures keep their orientation as the track's display
// matrix; a video composition's frames are drawn upright at its render size.
//
// The export runs on a worker and calls its handler there once (status 3 completed, 4 failed,
// 5 cancelled; 1 while waiting to start, 2 while exporting). An existing output file fails the
// export (-11823) and is left alone; no output URL or file type fails it (-11820). Cancelling
// removes what was written. Progress grows from 0 to 1.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class AVVideoComposition;

inline constexpr std::string_view AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr std::string_view AVAssetExportPresetLowQuality = "AVAssetExportPresetLowQuality";
inline constexpr std::string_view AVAssetExportPresetMediumQuality = "AVAssetExportPresetMediumQuality";
inline constexpr std::string_view AVAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
inline constexpr std::string_view AVAssetExportPreset640x480 = "AVAssetExportPreset640x480";
inline constexpr std::string_view AVAssetExportPreset960x540 = "AVAssetExportPreset960x540";
inline constexpr std::string_view AVAssetExportPreset1280x720 = "AVAssetExportPreset1280x720";
inline constexpr std::string_view AVAssetExportPreset1920x1080 = "AVAssetExportPreset1920x1080";
inline constexpr std::string_view AVAssetExportPreset3840x2160 = "AVAssetExportPreset3840x2160";

enum class AVAssetExportSessionStatus : long {
    Unknown = 0,
    Waiting = 1,
    Exporting = 2,
    Completed = 3,
    Failed = 4,
    Cancelled = 5,
};

namespace av {
struct ExportJob;
}

class AVAssetExportSession final : public rt::Object {
    RT_CLASS(AVAssetExportSession, rt::Object)
public:
    AVAssetExportSession();
    ~AVAssetExportSession() override;

    // exportSessionWithAsset:presetName: — nothing for a missing asset or an unknown preset.
    static rt::Ref<AVAssetExportSession> exportSessionWithAsset(
        rt::Ref<AVAsset> asset, std::string_view presetName);
    static rt::Ref<NSArray> allExportPresets();
    // The presets that can export `asset`: none for an asset without audio or video; the
    // picture presets only for one with video.
    static rt::Ref<NSArray> exportPresetsCompatibleWithAsset(const AVAsset* asset);
    // The picture size a preset makes of a picture of `size` (even sides are the encoder's
    // business); `size` itself for passthrough and the highest quality.
    static CGSize outputSizeForPreset(std::string_view presetName, CGSize size);

    // Makes the next export of any session fail at its start with `error` (tests show failures
    // with it); nothing clears a refusal already set.
    static void refuseNextExportForTesting(rt::Ref<NSError> error);
    // Makes the next exportSessionWithAsset:presetName: answer no session, as the platform does for
    // an asset it cannot export; a caller's no-session road is tested with it. Taken by one call.
    static void refuseNextExportSessionForTesting();

    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    rt::Ref<NSString> presetName() const;

    rt::Ref<NSURL> outputURL() const;
    void setOutputURL(rt::Ref<NSURL> url);
    rt::Ref<NSString> outputFileType() const;
    void setOutputFileType(std::string_view fileType);
    // MPEG-4, QuickTime and M4V.
    rt::Ref<NSArray> supportedFileTypes() const;
    // The part of the asset to export; all of it by default (zero, +infinity).
    CMTimeRange timeRange() const;
    void setTimeRange(CMTimeRange range);
    rt::Ref<AVVideoComposition> videoComposition() const;
    void setVideoComposition(rt::Ref<AVVideoComposition> composition);
    rt::Ref<AVAudioMix> audioMix() const;
    void setAudioMix(rt::Ref<AVAudioMix> mix);
    bool shouldOptimizeForNetworkUse() const;
    void setShouldOptimizeForNetworkUse(bool optimize);
    // AVMetadataItems written into the file.
    rt::Ref<NSArray> metadata() const;
    void setMetadata(rt::Ref<NSArray> metadata);

    // Starts the export on a worker; `handler` runs there once it has ended. While an export of
    // this session is waiting or running, another is not started: its handler runs on a worker
    // at once, and sees the running export's status (1 or 2) and error.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    AVAssetExportSessionStatus status() const;
    rt::Ref<NSError> error() const;
    // 0 to 1, never falling.
    float progress() const;
    // Stops the export (the handler still runs, with status 5) and removes what was written.
    void cancelExport();

private:
    rt::Ref<AVAsset> m_asset;
    std::string m_preset;
    mutable std::mutex m_lock;
    rt::Ref<NSURL> m_outputURL;
    std::string m_fileType;
    CMTimeRange m_timeRange;
    rt::Ref<AVVideoComposition> m_videoComposition;
    rt::Ref<AVAudioMix> m_audioMix;
    bool m_fastStart { false };
    rt::Ref<NSArray> m_metadata;
    std::shared_ptr<av::ExportJob> m_job;
};
