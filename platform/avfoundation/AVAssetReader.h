// Reading an asset's media as decoded samples: pictures as pixel buffers, sound as interleaved PCM.
// A reader is given outputs (a track's, several audio tracks mixed, several video tracks through a
// video composition), then started once; each output hands out its samples in presentation order
// with copyNextSampleBuffer until its end. Outputs may be read on different threads at once.
//
// Status: unknown (0) until startReading; reading (1); completed (2) once every output has reached
// its end; failed (3) when a start or a sample could not be made, the reason in `error`
// (AVFoundationErrorDomain); cancelled (4) after cancelReading. Outside "reading" every output
// answers nothing.
//
// What an output gives:
//   - video (track output, video-composition output): the settings' kCVPixelBufferPixelFormatTypeKey,
//     '420v', '420f' or 'BGRA' (a number, or an array whose first such format is taken). Without
//     settings a track output gives '420v', the decoder's own layout, and a composition output
//     'BGRA', the layout its frames are drawn in. Other keys are not read; any other pixel format,
//     or a codec (compressed samples), is refused when the output is made.
//   - audio (track output, audio-mix output): linear PCM, interleaved, little-endian, 16-bit signed
//     or 32-bit float (AVLinearPCMIsFloatKey with a depth of 32), at the settings' sample rate
//     (8 to 192 kHz) and channel count (1 to 8). A key that is absent keeps the source's rate and
//     channels for a track output; an audio-mix output mixes to 44.1 kHz stereo. Any other format
//     (another format id, big-endian, non-interleaved, another depth) is refused when the output
//     is made. Audio buffers follow each other without gaps: each starts where the last ended.
//
// The time range (all of the asset by default; a duration of positive infinity reads to the end)
// is set before reading starts. A picture is given when it is shown within the range (the first
// may start before it); sound is cut to the range.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AVAudioMix;
class AVVideoComposition;

enum class AVAssetReaderStatus : long { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

namespace avread {
struct ReaderState;
class SampleSource;
} // namespace avread

class AVAssetReaderOutput : public rt::Object {
    RT_CLASS(AVAssetReaderOutput, rt::Object)
public:
    AVAssetReaderOutput();
    ~AVAssetReaderOutput() override;

    // AVMediaTypeVideo or AVMediaTypeAudio.
    rt::Ref<NSString> mediaType() const { return nsstr(m_mediaType); }
    const std::string& mediaTypeText() const { return m_mediaType; }
    // Every buffer handed out is the reader's own new one whichever the value, so callers may keep
    // or change it; the flag is kept for callers that set it. Changes after the start are ignored.
    bool alwaysCopiesSampleData() const { return m_alwaysCopiesSampleData; }
    void setAlwaysCopiesSampleData(bool copies);

    // The next sample; nothing at the end, and nothing unless the reader is reading.
    rt::Ref<CMSampleBuffer> copyNextSampleBuffer();

    // The tracks it reads (all of the reader's asset).
    const std::vector<rt::Ref<AVAssetTrack>>& readTracks() const { return m_tracks; }

protected:
    friend class AVAssetReader;
    // Whether the output's own parts (a mix, a composition) let it start; the reason through `error`.
    virtual bool canStart(rt::Ref<NSError>* error) const;
    // The source of its samples over `range` of `asset`; nothing with the reason when it cannot read.
    virtual std::unique_ptr<avread::SampleSource> makeSource(
        const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error);

    // Whether the reader it belongs to has started (or was cancelled before).
    bool hasStarted() const;

    std::string m_mediaType;
    std::vector<rt::Ref<AVAssetTrack>> m_tracks;
    bool m_alwaysCopiesSampleData { true };

private:
    // Set when the output is added; the reader's state is shared so that either can go first.
    std::shared_ptr<avread::ReaderState> m_state;
    // One copy at a time; held while a sample is made.
    std::mutex m_readLock;
    // Held only to take or drop the source, so that a cancel never waits for a sample being made.
    std::mutex m_sourceLock;
    std::shared_ptr<avread::SampleSource> m_source;
    bool m_ended { false };
};

class AVAssetReaderTrackOutput final : public AVAssetReaderOutput {
    RT_CLASS(AVAssetReaderTrackOutput, AVAssetReaderOutput)
public:
    AVAssetReaderTrackOutput() = default;
    ~AVAssetReaderTrackOutput() override;

    // Nothing for a track that is neither video nor audio, or settings the output cannot give.
    static rt::Ref<AVAssetReaderTrackOutput> assetReaderTrackOutputWithTrack(
        rt::Ref<AVAssetTrack> track, rt::Ref<NSDictionary> outputSettings);

    const rt::Ref<AVAssetTrack>& track() const { return m_tracks.front(); }
    const rt::Ref<NSDictionary>& outputSettings() const { return m_settings; }

protected:
    std::unique_ptr<avread::SampleSource> makeSource(
        const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error) override;

private:
    rt::Ref<NSDictionary> m_settings;
    OSType m_pixelFormat { 0 };
    // Audio: 0 keeps the source's.
    uint32_t m_sampleRate { 0 };
    int m_channels { 0 };
    CMAudioSampleFormat m_sampleFormat { CMAudioSampleFormat::Int16 };
};

class AVAssetReaderAudioMixOutput final : public AVAssetReaderOutput {
    RT_CLASS(AVAssetReaderAudioMixOutput, AVAssetReaderOutput)
public:
    AVAssetReaderAudioMixOutput() = default;
    ~AVAssetReaderAudioMixOutput() override;

    // Nothing without tracks, for a track that is not audio, or for settings it cannot give.
    static rt::Ref<AVAssetReaderAudioMixOutput> assetReaderAudioMixOutputWithAudioTracks(
        rt::Ref<NSArray> audioTracks, rt::Ref<NSDictionary> audioSettings);

    rt::Ref<NSArray> audioTracks() const;
    const rt::Ref<NSDictionary>& audioSettings() const { return m_settings; }
    // The volumes applied as the tracks are mixed (nothing: every track at full volume).
    const rt::Ref<AVAudioMix>& audioMix() const { return m_audioMix; }
    void setAudioMix(rt::Ref<AVAudioMix> mix);

protected:
    std::unique_ptr<avread::SampleSource> makeSource(
        const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error) override;

private:
    rt::Ref<NSDictionary> m_settings;
    rt::Ref<AVAudioMix> m_audioMix;
    uint32_t m_sampleRate { 44100 };
    int m_channels { 2 };
    CMAudioSampleFormat m_sampleFormat { CMAudioSampleFormat::Int16 };
};

class AVAssetReaderVideoCompositionOutput final : public AVAssetReaderOutput {
    RT_CLASS(AVAssetReaderVideoCompositionOutput, AVAssetReaderOutput)
public:
    AVAssetReaderVideoCompositionOutput() = default;
    ~AVAssetReaderVideoCompositionOutput() override;

    // Nothing without tracks, for a track that is not video, or for settings it cannot give.
    static rt::Ref<AVAssetReaderVideoCompositionOutput> assetReaderVideoCompositionOutputWithVideoTracks(
        rt::Ref<NSArray> videoTracks, rt::Ref<NSDictionary> videoSettings);

    rt::Ref<NSArray> videoTracks() const;
    const rt::Ref<NSDictionary>& videoSettings() const { return m_settings; }
    // Required before the reader starts: its frame duration, render size and instructions make the
    // frames.
    const rt::Ref<AVVideoComposition>& videoComposition() const { return m_composition; }
    void setVideoComposition(rt::Ref<AVVideoComposition> composition);

protected:
    bool canStart(rt::Ref<NSError>* error) const override;
    std::unique_ptr<avread::SampleSource> makeSource(
        const rt::Ref<AVAsset>& asset, CMTimeRange range, rt::Ref<NSError>* error) override;

private:
    rt::Ref<NSDictionary> m_settings;
    rt::Ref<AVVideoComposition> m_composition;
    OSType m_pixelFormat { 0 };
};

class AVAssetReader final : public rt::Object {
    RT_CLASS(AVAssetReader, rt::Object)
public:
    AVAssetReader();
    ~AVAssetReader() override;

    // assetReaderWithAsset:error: / initWithAsset:error:. Nothing, with the reason, without an
    // asset or for one whose tracks cannot be read (the asset's own loading error).
    static rt::Ref<AVAssetReader> assetReaderWithAsset(rt::Ref<AVAsset> asset, rt::Ref<NSError>* error);
    static rt::Ref<AVAssetReader> initWithAsset(rt::Ref<AVAsset> asset, rt::Ref<NSError>* error)
    {
        return assetReaderWithAsset(std::move(asset), error);
    }

    const rt::Ref<AVAsset>& asset() const { return m_asset; }

    // Zero to positive infinity until set. Set before startReading; later changes and ranges that
    // are invalid or have a non-numeric start are ignored.
    CMTimeRange timeRange() const;
    void setTimeRange(CMTimeRange range);

    // AVAssetReaderOutput objects in the order added.
    rt::Ref<NSArray> outputs() const;
    // False once reading has started, for an output already in a reader, and for one whose tracks
    // are not all of this reader's asset.
    bool canAddOutput(const AVAssetReaderOutput* output) const;
    // Ignored when canAddOutput says no.
    void addOutput(const rt::Ref<AVAssetReaderOutput>& output);

    // Prepares every output. False (the status failed, the reason in `error`) when one cannot read
    // its tracks; false without a change when the reader was already started. With no outputs there
    // is nothing to read and the reader completes at once.
    bool startReading();
    AVAssetReaderStatus status() const;
    rt::Ref<NSError> error() const;
    // Stops reading: the outputs answer nothing from now on and their decoders are let go. Nothing
    // changes once reading has completed or failed.
    void cancelReading();

private:
    rt::Ref<AVAsset> m_asset;
    std::shared_ptr<avread::ReaderState> m_state;
    std::vector<rt::Ref<AVAssetReaderOutput>> m_outputs;
};
