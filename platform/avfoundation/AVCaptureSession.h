// Capture sessions: a camera's input feeding video data outputs (and preview layers,
// AVCaptureVideoPreviewLayer.h).
//
// Configuration: inputs and outputs are added and removed at any time (inside begin/commit or
// not; the changes count at once). One camera input at a time; an output is in one session.
// sessionPreset: High (the default), Photo and InputPriority keep the camera's picture size; the
// fixed sizes scale the picture to fit in that size, turned to the picture's own orientation (a
// portrait picture fits in 720 × 1280 for the 1280 × 720 preset).
//
// Running: startRunning subscribes to the input's camera, stopRunning lets it go. After
// stopRunning returns no delegate call starts, even for frames already queued on a slow delegate
// queue (a call already running goes on). stopRunning may be called from inside a delegate call.
//
// A video data output gives 32BGRA pictures only: videoSettings with another pixel format are
// refused (logged, the old settings kept). Each frame goes to the sample-buffer delegate's
// captureOutput:didOutputSampleBuffer:fromConnection: on the delegate's queue. With
// alwaysDiscardsLateVideoFrames (the default) a frame that finds the previous one still waiting on
// that queue is dropped (captureOutput:didDropSampleBuffer:fromConnection: when the delegate answers
// it); without it frames wait their turn. Frames of the virtual clock are never late
// (CameraSource::pacedByVirtualClock): a test gets every frame of the time it advances. The
// output's connection turns the pictures by its videoOrientation (portrait, 1, gives them as the
// camera makes them).
#pragma once

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

inline constexpr std::string_view AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr std::string_view AVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr std::string_view AVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";
inline constexpr std::string_view AVCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";
inline constexpr std::string_view AVCaptureSessionPresetInputPriority = "AVCaptureSessionPresetInputPriority";
inline constexpr std::string_view AVCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
inline constexpr std::string_view AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
inline constexpr std::string_view AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
inline constexpr std::string_view AVCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
inline constexpr std::string_view AVCaptureSessionPreset3840x2160 = "AVCaptureSessionPreset3840x2160";
inline constexpr std::string_view AVCaptureSessionPresetiFrame960x540 = "AVCaptureSessionPresetiFrame960x540";
inline constexpr std::string_view AVCaptureSessionPresetiFrame1280x720
    = "AVCaptureSessionPresetiFrame1280x720";

enum AVCaptureVideoOrientation : long {
    AVCaptureVideoOrientationPortrait = 1,
    AVCaptureVideoOrientationPortraitUpsideDown = 2,
    AVCaptureVideoOrientationLandscapeRight = 3,
    AVCaptureVideoOrientationLandscapeLeft = 4,
};

class AVCaptureOutput;
class AVCaptureSession;
class AVCaptureVideoPreviewLayer;

namespace av {
struct CaptureRun;
// Clockwise quarter turns that show a portrait picture at `orientation`: landscape right turns it
// a quarter counter-clockwise, landscape left a quarter clockwise, upside down a half turn.
int quarterTurnsForOrientation(AVCaptureVideoOrientation orientation);
} // namespace av

class AVCaptureConnection final : public rt::Object {
    RT_CLASS(AVCaptureConnection, rt::Object)
public:
    AVCaptureConnection() = default;

    bool isVideoOrientationSupported() const { return true; }
    AVCaptureVideoOrientation videoOrientation() const;
    // 1 to 4; other values are ignored.
    void setVideoOrientation(AVCaptureVideoOrientation orientation);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isActive() const;
    // The output or preview layer it feeds (held weakly).
    rt::Ref<AVCaptureOutput> output() const;

private:
    friend class AVCaptureOutput;
    friend class AVCaptureVideoPreviewLayer;
    friend class AVCaptureSession;
    std::atomic<long> m_orientation { AVCaptureVideoOrientationPortrait };
    std::atomic<bool> m_enabled { true };
    rt::Weak<AVCaptureOutput> m_output;
    rt::Weak<AVCaptureSession> m_session;
};

class AVCaptureOutput : public rt::Object {
    RT_CLASS(AVCaptureOutput, rt::Object)
public:
    AVCaptureOutput();
    ~AVCaptureOutput() override;

    // The output's connection while it is in a session with an input; nothing otherwise.
    rt::Ref<NSArray> connections() const;
    rt::Ref<AVCaptureConnection> connectionWithMediaType(const NSString* mediaType) const;

protected:
    friend class AVCaptureSession;
    // A frame of the running session, on the camera's queue.
    // A frame of the running session, on the camera's queue, with the connection the session had
    // for the output when the frame came (read under the session's lock).
    virtual void deliver(const rt::Ref<CMSampleBuffer>& frame, const rt::Ref<AVCaptureConnection>& connection,
        const std::shared_ptr<av::CaptureRun>& run)
        = 0;

    rt::Ref<AVCaptureConnection> m_connection;
    rt::Weak<AVCaptureSession> m_session;
};

class AVCaptureVideoDataOutput final : public AVCaptureOutput {
    RT_CLASS(AVCaptureVideoDataOutput, AVCaptureOutput)
public:
    AVCaptureVideoDataOutput();
    ~AVCaptureVideoDataOutput() override;

    // {kCVPixelBufferPixelFormatTypeKey: 'BGRA'} until set.
    rt::Ref<NSDictionary> videoSettings() const;
    // Refused (logged, nothing changes) unless the pixel format is 32BGRA; nothing sets the default.
    void setVideoSettings(const rt::Ref<NSDictionary>& settings);
    rt::Ref<NSArray> availableVideoCVPixelFormatTypes() const;

    bool alwaysDiscardsLateVideoFrames() const { return m_discardsLate; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { m_discardsLate = discards; }

    // setSampleBufferDelegate:queue: (the delegate held weakly). A delegate without a queue is
    // refused with a log line; nothing as the delegate stops the calls.
    void setSampleBufferDelegate(const rt::Id& delegate, std::optional<dsp::Queue> queue);
    rt::Id sampleBufferDelegate() const;
    std::optional<dsp::Queue> sampleBufferCallbackQueue() const;

    // Test side: frames handed to the delegate and frames dropped as late since the output was made.
    uint64_t deliveredFrameCount() const { return m_delivered; }
    uint64_t droppedFrameCount() const { return m_dropped; }

protected:
    void deliver(const rt::Ref<CMSampleBuffer>& frame, const rt::Ref<AVCaptureConnection>& connection,
        const std::shared_ptr<av::CaptureRun>& run) override;

private:
    mutable std::mutex m_lock;
    std::atomic<bool> m_discardsLate { true };
    rt::Weak<rt::Object> m_delegate;
    std::optional<dsp::Queue> m_queue;
    // Frames queued for the delegate and not yet started.
    std::shared_ptr<std::atomic<int>> m_waiting { std::make_shared<std::atomic<int>>(0) };
    std::atomic<uint64_t> m_delivered { 0 };
    std::atomic<uint64_t> m_dropped { 0 };
};

class AVCaptureSession final : public rt::Object {
    RT_CLASS(AVCaptureSession, rt::Object)
public:
    AVCaptureSession();
    ~AVCaptureSession() override;

    void beginConfiguration();
    void commitConfiguration();

    rt::Ref<NSArray> inputs() const;
    bool canAddInput(const AVCaptureInput* input) const;
    // Ignored when canAddInput says no.
    void addInput(const rt::Ref<AVCaptureInput>& input);
    void removeInput(const rt::Ref<AVCaptureInput>& input);

    rt::Ref<NSArray> outputs() const;
    bool canAddOutput(const AVCaptureOutput* output) const;
    void addOutput(const rt::Ref<AVCaptureOutput>& output);
    void removeOutput(const rt::Ref<AVCaptureOutput>& output);

    rt::Ref<NSString> sessionPreset() const;
    bool canSetSessionPreset(const NSString* preset) const;
    // Unknown presets are ignored.
    void setSessionPreset(const NSString* preset);

    void startRunning();
    void stopRunning();
    bool isRunning() const;

    // The size frames are given at for a camera picture of width × height under the preset.
    std::pair<size_t, size_t> frameSizeFor(size_t width, size_t height) const;

private:
    friend class AVCaptureVideoPreviewLayer;
    friend class AVCaptureVideoDataOutput;
    // The camera's frame, on its queue.
    void frameArrived(const rt::Ref<CMSampleBuffer>& frame, const std::shared_ptr<av::CaptureRun>& run);
    void addPreviewLayer(AVCaptureVideoPreviewLayer* layer);
    // Starts or stops the camera subscription to match the state (called with m_lock not held).
    void restartIfRunning();

    mutable std::recursive_mutex m_lock;
    std::vector<rt::Ref<AVCaptureInput>> m_inputs;
    std::vector<rt::Ref<AVCaptureOutput>> m_outputs;
    std::vector<rt::Weak<AVCaptureVideoPreviewLayer>> m_previews;
    std::string m_preset { AVCaptureSessionPresetHigh };
    int m_configurationDepth { 0 };
    bool m_running { false };
    // The current run: what delegate calls check before they start.
    std::shared_ptr<av::CaptureRun> m_run;
    std::shared_ptr<av::CameraSource> m_camera;
    uint64_t m_subscription { 0 };
};
