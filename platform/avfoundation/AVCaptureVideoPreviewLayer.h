// The layer that shows what a capture session's camera sees: its contents are the latest frame
// (set on the main thread, once per main-loop turn however many frames came), placed by the video
// gravity (aspect by default, aspect fill or resize, the matching contents gravity) and turned by
// its connection's video orientation. It shows frames while its session runs and keeps the last
// one when the session stops.
#pragma once

#include "platform/avfoundation/AVCaptureSession.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/uikit/CALayer.h"

#include <atomic>
#include <mutex>

class AVCaptureVideoPreviewLayer final : public CALayer {
    RT_CLASS(AVCaptureVideoPreviewLayer, CALayer)
public:
    AVCaptureVideoPreviewLayer();
    ~AVCaptureVideoPreviewLayer() override;

    // layerWithSession: / initWithSession:.
    static rt::Ref<AVCaptureVideoPreviewLayer> layerWithSession(const rt::Ref<AVCaptureSession>& session);

    rt::Ref<AVCaptureSession> session() const;
    void setSession(const rt::Ref<AVCaptureSession>& session);
    const rt::Ref<AVCaptureConnection>& connection() const { return m_connection; }

    rt::Ref<NSString> videoGravity() const { return nsstr(m_videoGravity); }
    // Unknown values are ignored.
    void setVideoGravity(const rt::Ref<NSString>& gravity);

private:
    friend class AVCaptureSession;
    // A frame of the running session, on the camera's queue.
    void frameArrived(const AVCaptureSession* from, const rt::Ref<CMSampleBuffer>& frame);
    // On main: shows the newest frame waiting.
    void showLatest();

    rt::Ref<AVCaptureSession> m_session;
    rt::Ref<AVCaptureConnection> m_connection;
    std::string m_videoGravity { AVLayerVideoGravityResizeAspect };
    std::mutex m_frameLock;
    // The session frames are taken from (compared only, on the camera's queue).
    const AVCaptureSession* m_sessionSeen { nullptr };
    rt::Ref<CMSampleBuffer> m_latest;
    bool m_showPending { false };
};
