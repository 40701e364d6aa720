// Writing movies: a writer for one MPEG-4 or QuickTime file, inputs that take sample buffers (one
// video input, one audio input) and an adaptor that takes pixel buffers. Everything is encoded by
// the media layer's movie encoder (H.264 and AAC), so the inputs' settings say how: video needs
// the codec (H.264), width and height; audio needs the format (AAC); an input without settings
// cannot be encoded and makes startWriting fail (AVFoundationErrorDomain -11820), as does a codec
// other than those two (-11834). An existing file at the URL makes startWriting fail (-11823).
//
// Appending never encodes on the caller's thread: a sample joins its input's queue and the
// writer's own worker encodes it. An input is ready for more while its queue is short (a few
// samples; longer for an input that expects data in real time, so a camera never waits on the
// encoder). requestMediaDataWhenReadyOnQueue runs its block on the given queue while the input
// is ready, and again once the worker has made room, until the input is marked finished.
// Queues never grow past their length: an append to a full queue answers NO at once for an
// input that expects data in real time (the sample is dropped), and otherwise waits until the
// worker has taken a sample (NO if the writer fails, is cancelled or finishes meanwhile).
// When the writer fails or is cancelled, each block still waiting is called once more on its
// queue, where it finds the input not ready and the status final, so a client that only waits
// for readiness learns that it can stop; a block given after a failure is called once likewise.
//
// Statuses: 0 unknown (set-up), 1 writing, 2 completed, 3 failed, 4 cancelled. The completion
// handler of finishWriting runs on a worker once the file is complete (or has failed);
// cancelWriting stops at once and removes the file.
#pragma once

#include "platform/avfoundation/AVMetadataItem.h"
#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The older spelling of the H.264 codec value, which settings dictionaries still use.
inline constexpr std::string_view AVVideoCodecH264 = "avc1";

enum class AVAssetWriterStatus : long { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

namespace av {
struct WriterCore;
struct WriterInputState;
}

class AVAssetWriter;

class AVAssetWriterInput final : public rt::Object {
    RT_CLASS(AVAssetWriterInput, rt::Object)
public:
    AVAssetWriterInput();
    ~AVAssetWriterInput() override;

    // assetWriterInputWithMediaType:outputSettings: — AVMediaTypeVideo or AVMediaTypeAudio.
    static rt::Ref<AVAssetWriterInput> assetWriterInputWithMediaType(
        std::string_view mediaType, rt::Ref<NSDictionary> outputSettings);

    rt::Ref<NSString> mediaType() const;
    const rt::Ref<NSDictionary>& outputSettings() const { return m_outputSettings; }

    // Set before writing starts.
    bool expectsMediaDataInRealTime() const { return m_realTime; }
    void setExpectsMediaDataInRealTime(bool realTime) { m_realTime = realTime; }
    // Written as the track's display matrix (the pictures are stored as given).
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(CGAffineTransform transform) { m_transform = transform; }

    bool isReadyForMoreMediaData() const;
    // The block runs on `queue` while the input is ready; it should append until it is not (or
    // mark the input finished). A later call replaces the block.
    void requestMediaDataWhenReadyOnQueue(dsp::Queue queue, std::function<void()> block);
    // NO when the writer is not writing, no session has started, the input is finished, or the
    // buffer is of the other kind (a picture for audio, sound for video). A picture whose time does
    // not come after the last one taken (on the track's clock of 90,000 ticks a second) is refused
    // and fails the writer (-11800, the reason in the error), rather than taken and then dropped.
    bool appendSampleBuffer(const CMSampleBuffer* sampleBuffer);
    // No more samples; the block is not called again.
    void markAsFinished();

private:
    friend class AVAssetWriter;
    friend class AVAssetWriterInputPixelBufferAdaptor;
    friend struct av::WriterCore;
    std::string m_mediaType;
    rt::Ref<NSDictionary> m_outputSettings;
    bool m_realTime { false };
    CGAffineTransform m_transform {};
    std::shared_ptr<av::WriterInputState> m_state;
};

class AVAssetWriterInputPixelBufferAdaptor final : public rt::Object {
    RT_CLASS(AVAssetWriterInputPixelBufferAdaptor, rt::Object)
public:
    AVAssetWriterInputPixelBufferAdaptor() = default;

    // assetWriterInputPixelBufferAdaptorWithAssetWriterInput:sourcePixelBufferAttributes: — the
    // attributes' pixel format ('BGRA', '420v' or '420f'; 'BGRA' when absent), width and height
    // (the input's when absent) shape the pool's buffers. Nothing for an input that is not video.
    static rt::Ref<AVAssetWriterInputPixelBufferAdaptor>
    assetWriterInputPixelBufferAdaptorWithAssetWriterInput(
        rt::Ref<AVAssetWriterInput> input, rt::Ref<NSDictionary> sourcePixelBufferAttributes);

    const rt::Ref<AVAssetWriterInput>& assetWriterInput() const { return m_input; }
    const rt::Ref<NSDictionary>& sourcePixelBufferAttributes() const { return m_attributes; }
    // Nothing until the writer has started writing.
    rt::Ref<CVPixelBufferPool> pixelBufferPool() const;
    bool appendPixelBuffer(rt::Ref<CVPixelBuffer> pixelBuffer, CMTime presentationTime);

private:
    rt::Ref<AVAssetWriterInput> m_input;
    rt::Ref<NSDictionary> m_attributes;
};

class AVAssetWriter final : public rt::Object {
    RT_CLASS(AVAssetWriter, rt::Object)
public:
    AVAssetWriter();
    ~AVAssetWriter() override;

    // assetWriterWithURL:fileType:error: — a file URL and AVFileTypeMPEG4, AVFileTypeAppleM4V or
    // AVFileTypeQuickTimeMovie; nothing (with the error) otherwise.
    static rt::Ref<AVAssetWriter> assetWriterWithURL(
        rt::Ref<NSURL> outputURL, std::string_view fileType, rt::Ref<NSError>* error = nullptr);

    const rt::Ref<NSURL>& outputURL() const { return m_url; }
    rt::Ref<NSString> outputFileType() const;
    AVAssetWriterStatus status() const;
    rt::Ref<NSError> error() const;

    // The index in front of the media data, so the file plays while it downloads. Set before
    // writing starts.
    bool shouldOptimizeForNetworkUse() const { return m_fastStart; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_fastStart = optimize; }
    // AVMetadataItems written into the file (by their common key, or their key). Set before writing.
    const rt::Ref<NSArray>& metadata() const { return m_metadata; }
    void setMetadata(rt::Ref<NSArray> metadata) { m_metadata = std::move(metadata); }

    rt::Ref<NSArray> inputs() const;
    // One video and one audio input, added before writing starts.
    bool canAddInput(const AVAssetWriterInput* input) const;
    void addInput(rt::Ref<AVAssetWriterInput> input);

    // Opens the file and the encoders: YES and status 1, or NO with status 3 and the error.
    bool startWriting();
    // Sample times are taken from here: what comes earlier is not written.
    void startSessionAtSourceTime(CMTime startTime);
    // Samples at or after this time are not written.
    void endSessionAtSourceTime(CMTime endTime);
    // Marks every input finished, encodes what is queued, completes the file and then calls the
    // handler on a worker (status 2, or 3 with the error).
    void finishWritingWithCompletionHandler(std::function<void()> handler);
    // Stops writing and removes the file (status 4); blocks until the worker has let go of it.
    void cancelWriting();

    // Tests only: while held, the worker takes no sample, so queues fill as behind a slow encoder.
    void holdEncodingForTesting(bool hold);
    // Tests only: the next sample the worker takes fails the writer with `error`, as a full disk
    // would.
    void failNextSampleForTesting(rt::Ref<NSError> error);

private:
    rt::Ref<NSURL> m_url;
    std::string m_fileType;
    bool m_fastStart { false };
    rt::Ref<NSArray> m_metadata;
    std::vector<rt::Ref<AVAssetWriterInput>> m_inputs;
    std::shared_ptr<av::WriterCore> m_core;
};
