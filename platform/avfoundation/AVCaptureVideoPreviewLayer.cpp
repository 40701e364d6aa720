#include "platform/avfoundation/AVCaptureVideoPreviewLayer.h"

#include "platform/avfoundation/CameraSource.h"

namespace {

std::string_view contentsGravityFor(std::string_view videoGravity)
{
    if (videoGravity == AVLayerVideoGravityResizeAspectFill)
        return kCAGravityResizeAspectFill;
    if (videoGravity == AVLayerVideoGravityResize)
        return kCAGravityResize;
    return kCAGravityResizeAspect;
}

} // namespace

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer()
    : m_connection(rt::make<AVCaptureConnection>())
{
    setContentsGravity(contentsGravityFor(m_videoGravity));
}

AVCaptureVideoPreviewLayer::~AVCaptureVideoPreviewLayer() = default;

rt::Ref<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layerWithSession(
    const rt::Ref<AVCaptureSession>& session)
{
    auto layer = rt::make<AVCaptureVideoPreviewLayer>();
    layer->setSession(session);
    return layer;
}

rt::Ref<AVCaptureSession> AVCaptureVideoPreviewLayer::session() const
{
    return m_session;
}

void AVCaptureVideoPreviewLayer::setSession(const rt::Ref<AVCaptureSession>& session)
{
    if (session == m_session)
        return;
    m_session = session;
    {
        std::lock_guard guard(m_frameLock);
        m_sessionSeen = session.get();
    }
    m_connection->m_session = rt::Weak<AVCaptureSession>(session.get());
    if (session)
        session->addPreviewLayer(this);
}

void AVCaptureVideoPreviewLayer::setVideoGravity(const rt::Ref<NSString>& gravity)
{
    if (!gravity)
        return;
    auto value = gravity->utf8();
    if (value != AVLayerVideoGravityResizeAspect && value != AVLayerVideoGravityResizeAspectFill
        && value != AVLayerVideoGravityResize)
        return;
    m_videoGravity = value;
    setContentsGravity(contentsGravityFor(value));
}

void AVCaptureVideoPreviewLayer::frameArrived(
    const AVCaptureSession* from, const rt::Ref<CMSampleBuffer>& frame)
{
    {
        std::lock_guard guard(m_frameLock);
        // A session this layer has left shows nothing more here.
        if (from != m_sessionSeen)
            return;
        m_latest = frame;
        // However many frames come while one is waiting for main, main shows only the newest.
        if (m_showPending)
            return;
        m_showPending = true;
    }
    rt::Ref<AVCaptureVideoPreviewLayer> self(this);
    dsp::Queue::main().async([self] { self->showLatest(); });
}

void AVCaptureVideoPreviewLayer::showLatest()
{
    rt::Ref<CMSampleBuffer> frame;
    {
        std::lock_guard guard(m_frameLock);
        frame = std::move(m_latest);
        m_showPending = false;
    }
    if (!frame || !frame->imageBuffer() || !m_connection->isEnabled())
        return;
    auto pixels = frame->imageBuffer();
    int turns = av::quarterTurnsForOrientation(m_connection->videoOrientation());
    if (turns != 0)
        pixels = av::turnPixelBuffer(*pixels, turns);
    if (!pixels)
        return;
    if (auto image = av::imageOfPixelBuffer(*pixels))
        setContents(image);
}

RT_IMPLEMENT(AVCaptureVideoPreviewLayer)
{
    cls.classMethod<&AVCaptureVideoPreviewLayer::layerWithSession>("layerWithSession:");
    cls.property<&AVCaptureVideoPreviewLayer::session, &AVCaptureVideoPreviewLayer::setSession>(
        "session", rt::Ownership::Strong);
    cls.method<&AVCaptureVideoPreviewLayer::connection>("connection");
    cls.property<&AVCaptureVideoPreviewLayer::videoGravity, &AVCaptureVideoPreviewLayer::setVideoGravity>(
        "videoGravity", rt::Ownership::Copy);
}
