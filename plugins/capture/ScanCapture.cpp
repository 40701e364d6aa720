#include "plugins/capture/ScanCapture.h"

#include "platform/uikit/CALayer.h"

ScanCapture::ScanCapture()
    : m_captureQueue(dsp::Queue::serial("com.quorbit.scan.capture"))
{
}

ScanCapture::~ScanCapture() = default;

ScanReaderFormat ScanCapture::scriptFormatToReaderFormat(int64_t)
{
    return ScanReaderFormat::None;
}
int64_t ScanCapture::readerFormatToScriptFormat(ScanReaderFormat)
{
    return 16;
}
int64_t ScanCapture::scanBarcodeFormat(const ScanResult& result)
{
    return readerFormatToScriptFormat(result.format);
}
std::optional<ScanDecodeHints> ScanCapture::decodeHintsWithFilters(const rt::Id&)
{
    return std::nullopt;
}
std::optional<ScanResult> ScanCapture::decodeWithCGImage(
    const CGImage*, const ScanDecodeHints*, std::string* error, bool)
{
    if (error)
        error->clear();
    return std::nullopt;
}
std::optional<std::string> ScanCapture::scQRReaderForImage(const CGImage*)
{
    return std::nullopt;
}
rt::Ref<CGImage> ScanCapture::createRotatedImage(const rt::Ref<CGImage>& image, float)
{
    return image;
}
ScanStillOutcome ScanCapture::scanImageFile(std::string_view, const rt::Id&, bool)
{
    return { ScanStillOutcome::Kind::NotLoadable, {}, 0, {} };
}

rt::Id ScanCapture::delegate() const
{
    std::lock_guard guard(m_lock);
    return m_delegate.lock();
}
void ScanCapture::setDelegate(const rt::Id& delegate)
{
    std::lock_guard guard(m_lock);
    m_delegate = delegate;
}
void ScanCapture::setReader(std::shared_ptr<ScanReader> reader)
{
    std::lock_guard guard(m_lock);
    m_reader = std::move(reader);
}
ScanDecodeHints ScanCapture::hints() const
{
    std::lock_guard guard(m_lock);
    return m_hints;
}
void ScanCapture::setHints(ScanDecodeHints hints)
{
    std::lock_guard guard(m_lock);
    m_hints = std::move(hints);
}
rt::Ref<NSString> ScanCapture::captureToFilename() const
{
    std::lock_guard guard(m_lock);
    return m_captureToFilename;
}
void ScanCapture::setCaptureToFilename(const rt::Ref<NSString>& path)
{
    std::lock_guard guard(m_lock);
    m_captureToFilename = path;
}
CGRect ScanCapture::scanRect() const
{
    std::lock_guard guard(m_lock);
    return m_scanRect;
}
void ScanCapture::setScanRect(CGRect rect)
{
    std::lock_guard guard(m_lock);
    m_scanRect = rect;
}
void ScanCapture::setTransform(CGAffineTransform transform)
{
    m_transform = transform;
}
void ScanCapture::setMirror(bool on)
{
    m_mirror = on;
}
void ScanCapture::setCamera(int32_t camera)
{
    m_camera = camera;
}
void ScanCapture::setTorch(bool on)
{
    m_torch = on;
}
void ScanCapture::setFocusMode(AVCaptureFocusMode mode)
{
    m_focusMode = mode;
}
void ScanCapture::setSessionPreset(const rt::Ref<NSString>& preset)
{
    m_sessionPreset = preset;
}
void ScanCapture::setVideoOrientation(AVCaptureVideoOrientation) { }
bool ScanCapture::hasFront() const
{
    return false;
}
bool ScanCapture::hasBack() const
{
    return false;
}
bool ScanCapture::hasTorch()
{
    return false;
}
rt::Ref<AVCaptureDevice> ScanCapture::device()
{
    return m_captureDevice;
}
rt::Ref<AVCaptureSession> ScanCapture::session()
{
    return m_session;
}
rt::Ref<AVCaptureVideoDataOutput> ScanCapture::output()
{
    return m_output;
}
rt::Ref<AVCaptureVideoPreviewLayer> ScanCapture::layer()
{
    return m_layer;
}
void ScanCapture::start() { }
void ScanCapture::stop() { }
void ScanCapture::hard_stop() { }
void ScanCapture::startStop() { }
void ScanCapture::order_skip() { }
rt::Ref<CGImage> ScanCapture::lastScannedImage() const
{
    std::lock_guard guard(m_lock);
    return m_lastScannedImage;
}
void ScanCapture::setLastScannedImage(const rt::Ref<CGImage>& image)
{
    std::lock_guard guard(m_lock);
    m_lastScannedImage = image;
}
bool ScanCapture::binary() const
{
    return false;
}
void ScanCapture::setBinary(bool) { }
bool ScanCapture::luminance() const
{
    return false;
}
void ScanCapture::setLuminance(bool) { }
rt::Ref<CALayer> ScanCapture::binaryLayer() const
{
    return nullptr;
}
rt::Ref<CALayer> ScanCapture::luminanceLayer() const
{
    return nullptr;
}
rt::Id ScanCapture::actionForLayer(rt::Object*, NSString*)
{
    return nullptr;
}
void ScanCapture::runActionForKey(NSString*, rt::Object*, rt::Object*) { }
void ScanCapture::captureOutput(rt::Object*, rt::Object*, rt::Object*) { }
void ScanCapture::processFrame(const rt::Ref<CGImage>&) { }
void ScanCapture::replaceInput() { }
ScanCaptureDelegate* ScanCapture::lockedDelegate(rt::Id*) const
{
    return nullptr;
}
void ScanCapture::showInLayer(const rt::Ref<CALayer>&, const rt::Ref<CGImage>&) { }

RT_IMPLEMENT(ScanCapture)
{
    cls.method<&ScanCapture::actionForLayer>("actionForLayer:forKey:");
    cls.method<&ScanCapture::runActionForKey>("runActionForKey:object:arguments:");
    cls.method<&ScanCapture::captureOutput>("captureOutput:didOutputSampleBuffer:fromConnection:");
}
