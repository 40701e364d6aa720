// Exporting an asset to a movie file through a reader and a writer: H.264 and AAC settings chosen
// from a preset and the picture's size, an optional video composition (else a fix for a turned
// source) and audio mix, a time range, a delegate that may draw every picture into a fresh pixel
// buffer, progress on the main thread, a cancel, and one completion handler. Statuses are numbered
// as the platform's export session numbers them (0 idle, 2 exporting, 3 completed, 4 failed,
// 5 cancelled), so a caller treats it alike.
//
// Threads: set up and start on the main thread. The sound pass runs on one serial queue and the
// picture pass on another; a group joins them and its notice ends the export on the main queue,
// where progress, the delegate's progress message and the handler run too. cancelExport runs a
// step on each pass's queue in turn, so it must not be called from either.
//
// Files: the writer writes under a name of the export's own beside the output file, and the file
// takes the output name only when the export has completed; a failed or cancelled export removes
// only that file of its own, never what another export put at the output name meanwhile. Nothing
// at the output name is removed beforehand. The output must be a file URL, and what stands at it
// (when the export starts and when its file takes the name) nothing or a regular file that is none
// of the files the export reads: else the export fails and everything stays as it was.
//
// The delegate's messages, each sent only when it answers it:
//   assetExportSessionDidProgress:                                 on the main thread
//   assetExportSession:renderFrame:withPresentationTime:toBuffer:  on the picture queue, per picture:
//       the source picture, its time from the range's start, and an empty buffer to draw into
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAssetWriter.h"
#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVVideoComposition.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kwexport {
struct PassParts;
struct ExportRun;
}

// The writer's video settings for `preset` (0 to 7; any other value is 4) and a picture of
// width × height: the width is bounded by the box's long side for a landscape picture, else by
// its short side; the bit rate follows the scaled size's tier (450000 beyond the largest tier).
// Sides are the scaled values truncated, odd ones included (the encoder evens them).
rt::Ref<NSDictionary> KWAssetExportVideoSettings(unsigned long preset, double width, double height);
// AAC, stereo (with its channel layout), 44.1 kHz, 128 kbit/s.
rt::Ref<NSDictionary> KWAssetExportDefaultAudioSettings();

class KWAssetExportSession : public rt::Object {
    RT_CLASS(KWAssetExportSession, rt::Object)
public:
    // Two serial queues and the join group; the whole asset; not optimised for the network.
    KWAssetExportSession();
    ~KWAssetExportSession() override;

    static rt::Ref<KWAssetExportSession> exportSessionWithAsset(rt::Ref<AVAsset> asset, unsigned long preset);
    // Keeps both and takes the rotation of the asset's first video track.
    static rt::Ref<KWAssetExportSession> initWithAsset(rt::Ref<AVAsset> asset, unsigned long preset);

    // Starts the export. `handler` runs once: before this returns when the set-up fails (no output
    // URL or one that is no file URL, an output that may not be replaced, a reader or writer that
    // cannot be made or started), else on the main thread at the end.
    // While it runs, status and error describe the ending export; afterwards they are idle again,
    // except after a set-up that failed: status stays 4 with its error until the next export.
    // An export whose range showed nothing of its main track (the pictures, else the sound) fails
    // rather than write a movie without it.
    // While an export runs another is not started: its handler runs at once, and while it runs
    // status is 4 and error says that an export is already running (the running export goes on).
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // Stops a running export: the passes stop, the written file is removed, the handler still runs
    // (status 5) and progress does not reach 1. Blocks until both queues have taken the step.
    void cancelExport();

    // 0 when idle, 2 while writing, 3 completed, 4 failed, 5 cancelled.
    long status() const;
    // The export's own failure, else the writer's, else the reader's.
    rt::Ref<NSError> error() const;
    // Kilobytes (of 1000 bytes) the export will about take; sound settings without a bit rate
    // count 128 kbit/s; 0 when there is no picture rate.
    float estimatedExportSize() const;

    // The rotation fix when no video composition is given (nothing for an upright source), with
    // a frame duration from the settings' non-droppable rate or the track's rate (30 when none).
    rt::Ref<AVMutableVideoComposition> buildDefaultVideoComposition() const;
    // One instruction over the asset that turns its first video track upright; nothing when
    // videoOrientation is 0 or there is no video track.
    rt::Ref<AVMutableVideoComposition> fixedCompositionWithAsset(const rt::Ref<AVAsset>& asset) const;

    // The delegate, held weakly.
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    const rt::Ref<AVAsset>& asset() const { return m_asset; }
    unsigned long preset() const { return m_preset; }
    void setPreset(unsigned long preset) { m_preset = preset; }
    bool cancelled() const { return m_cancelled.load(); }
    // 0 to 1; observable under "progress".
    float progress() const { return m_progress.load(); }
    // Degrees: 0, 90, 180 or 270.
    int32_t videoOrientation() const { return m_videoOrientation; }
    void setVideoOrientation(int32_t degrees) { m_videoOrientation = degrees; }
    bool shouldOptimizeForNetworkUse() const { return m_shouldOptimizeForNetworkUse; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_shouldOptimizeForNetworkUse = optimize; }

    const rt::Ref<AVVideoComposition>& videoComposition() const { return m_videoComposition; }
    void setVideoComposition(rt::Ref<AVVideoComposition> composition)
    {
        m_videoComposition = std::move(composition);
    }
    const rt::Ref<AVAudioMix>& audioMix() const { return m_audioMix; }
    void setAudioMix(rt::Ref<AVAudioMix> mix) { m_audioMix = std::move(mix); }
    const rt::Ref<NSString>& outputFileType() const { return m_outputFileType; }
    void setOutputFileType(rt::Ref<NSString> type) { m_outputFileType = std::move(type); }
    const rt::Ref<NSURL>& outputURL() const { return m_outputURL; }
    void setOutputURL(rt::Ref<NSURL> url) { m_outputURL = std::move(url); }
    // The reader's picture settings; '420v' when nothing is set.
    const rt::Ref<NSDictionary>& videoOutputSettings() const { return m_videoOutputSettings; }
    void setVideoOutputSettings(rt::Ref<NSDictionary> settings)
    {
        m_videoOutputSettings = std::move(settings);
    }
    // The writer's picture settings; KWAssetExportVideoSettings when nothing is set.
    const rt::Ref<NSDictionary>& videoSettings() const { return m_videoSettings; }
    void setVideoSettings(rt::Ref<NSDictionary> settings) { m_videoSettings = std::move(settings); }
    // The writer's sound settings; KWAssetExportDefaultAudioSettings when nothing is set.
    const rt::Ref<NSDictionary>& audioSettings() const { return m_audioSettings; }
    void setAudioSettings(rt::Ref<NSDictionary> settings) { m_audioSettings = std::move(settings); }
    const rt::Ref<NSArray>& metadata() const { return m_metadata; }
    void setMetadata(rt::Ref<NSArray> metadata) { m_metadata = std::move(metadata); }
    // Zero to positive infinity after init: the whole asset.
    CMTimeRange timeRange() const { return m_timeRange; }
    void setTimeRange(CMTimeRange range) { m_timeRange = range; }
    // The size of the pictures the picture pass delivers; zero when idle.
    CGSize inputBufferSize() const { return m_inputBufferSize; }

    // Built per export; nothing when idle.
    const rt::Ref<AVAssetReader>& reader() const { return m_reader; }
    const rt::Ref<AVAssetWriter>& writer() const { return m_writer; }

private:
    enum class Pass { Audio, Video };

    void setupAudioWithTracks(const rt::Ref<NSArray>& tracks);
    void setupVideoWithTracks(const rt::Ref<NSArray>& tracks);
    void beginPass(Pass pass);
    void encodeReadySamples(Pass pass, const kwexport::PassParts& parts, kwexport::ExportRun& run);
    void updateProgressWithTime(CMTime time, const kwexport::ExportRun& run);
    void publishProgress(float progress);
    void finish();
    void complete();
    void reset();
    // Stores `error` unless one is stored already.
    void keepError(const rt::Ref<NSError>& error);
    rt::Ref<NSError> storedError() const;
    // Ends a set-up that failed: the handler runs now.
    void failSetup(const rt::Ref<NSError>& error);

    dsp::Queue m_audioQueue;
    dsp::Queue m_videoQueue;
    dsp::Group m_dispatchGroup;
    mutable std::mutex m_errorLock;
    rt::Ref<NSError> m_error;
    bool m_shouldOptimizeForNetworkUse { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<float> m_progress { 0 };
    int32_t m_videoOrientation { 0 };
    rt::Weak<rt::Object> m_delegate;
    unsigned long m_preset { 0 };
    rt::Ref<AVAsset> m_asset;
    rt::Ref<AVVideoComposition> m_videoComposition;
    rt::Ref<AVAudioMix> m_audioMix;
    rt::Ref<NSString> m_outputFileType;
    rt::Ref<NSURL> m_outputURL;
    rt::Ref<NSDictionary> m_videoOutputSettings;
    rt::Ref<NSDictionary> m_videoSettings;
    rt::Ref<NSDictionary> m_audioSettings;
    rt::Ref<NSArray> m_metadata;
    rt::Ref<AVAssetReader> m_reader;
    rt::Ref<AVAssetReaderOutput> m_videoOutput;
    rt::Ref<AVAssetReaderOutput> m_audioOutput;
    rt::Ref<AVAssetWriter> m_writer;
    rt::Ref<AVAssetWriterInput> m_videoInput;
    rt::Ref<AVAssetWriterInputPixelBufferAdaptor> m_videoPixelBufferAdaptor;
    rt::Ref<AVAssetWriterInput> m_audioInput;
    std::function<void()> m_completionHandler;
    CGSize m_inputBufferSize {};
    CMTimeRange m_timeRange;
    // The file the writer writes; renamed to the output URL once the export has completed.
    rt::Ref<NSURL> m_writingURL;
    // From the passes' start until the export has ended; a second export is refused meanwhile.
    bool m_running { false };
    // The files the running export reads: its output may be none of them.
    std::vector<std::string> m_sourcePaths;
    // Set when the completed file could not take the output name: the export failed after all.
    bool m_moveFailed { false };
    // Set when the set-up or a pass failed while the writer was still open; until the next export
    // the status is failed, as the error says.
    std::atomic<bool> m_failed { false };
    // Counts exports, so a progress hop of an export that has ended is dropped.
    std::atomic<uint64_t> m_generation { 0 };
    // The running export's own record (its number, whether it was cancelled, which passes still
    // hold the group), shared with its pass blocks and the cancel; nothing when idle.
    std::shared_ptr<kwexport::ExportRun> m_run;
};
