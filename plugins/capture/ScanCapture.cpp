#include "plugins/capture/ScanCapture.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVPlayerLayer.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/coreimage/CIDetector.h"
#include "platform/coreimage/CIImage.h"
#include "platform/kivbase/UIImageJZScale.h"
#include "platform/uikit/CALayer.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Script codes 0 to 15 in order.
constexpr std::array<ScanReaderFormat, 16> kScriptToReader {
    ScanReaderFormat::QRCode,
    ScanReaderFormat::EAN13,
    ScanReaderFormat::EAN8,
    ScanReaderFormat::Aztec,
    ScanReaderFormat::DataMatrix,
    ScanReaderFormat::UPCA,
    ScanReaderFormat::UPCE,
    ScanReaderFormat::Codabar,
    ScanReaderFormat::Code39,
    ScanReaderFormat::Code93,
    ScanReaderFormat::Code128,
    ScanReaderFormat::ITF,
    ScanReaderFormat::MaxiCode,
    ScanReaderFormat::PDF417,
    ScanReaderFormat::RSS14,
    ScanReaderFormat::RSSExpanded,
};

// Reader formats 0 to 16 in order; the UPC/EAN extension reports UPC-E.
constexpr std::array<int64_t, 17> kReaderToScript { 3, 7, 8, 9, 10, 4, 2, 1, 11, 12, 13, 0, 14, 15, 5, 6, 6 };

constexpr int64_t kOtherScriptFormat = 16;

// Files a still scan reads: a photo is far smaller; more only costs time and memory.
constexpr off_t kMaximumStillFileBytes = off_t { 256 } << 20;
// The longest side a still scan decodes at. A larger picture is shrunk while it is decoded, so a
// file announcing a huge canvas costs no more than this.
constexpr size_t kMaximumStillSide = 4096;

// A canvas side from a rotated extent: whole pixels by truncation, but a side that is an integer
// up to rounding noise of the rotation stays that integer.
size_t wholePixels(double side)
{
    double nearest = std::round(side);
    if (std::fabs(side - nearest) < 1e-6)
        return size_t(nearest);
    return size_t(side);
}

} // namespace

ScanCapture::ScanCapture()
    : m_reader(ScanReader::multiFormat())
    , m_captureQueue(dsp::Queue::serial("com.quorbit.scan.capture"))
    , m_sessionPreset(nsstr(AVCaptureSessionPresetHigh))
{
}

ScanCapture::~ScanCapture()
{
    m_lastScannedImage = nullptr;
    if (m_output)
        m_output->setSampleBufferDelegate(nullptr, std::nullopt);
    if (m_session) {
        if (m_session->isRunning())
            m_session->stopRunning();
        if (auto inputs = m_session->inputs()) {
            for (size_t i = 0; i < inputs->count(); ++i)
                m_session->removeInput(
                    rt::Ref<AVCaptureInput>(dynamic_cast<AVCaptureInput*>(inputs->objectAtIndex(i).get())));
        }
        if (auto outputs = m_session->outputs()) {
            for (size_t i = 0; i < outputs->count(); ++i)
                m_session->removeOutput(rt::Ref<AVCaptureOutput>(
                    dynamic_cast<AVCaptureOutput*>(outputs->objectAtIndex(i).get())));
        }
    }
}

// ---- The decoding layer ----

ScanReaderFormat ScanCapture::scriptFormatToReaderFormat(int64_t code)
{
    if (uint64_t(code) >= kScriptToReader.size())
        return ScanReaderFormat::None;
    return kScriptToReader[size_t(code)];
}

int64_t ScanCapture::readerFormatToScriptFormat(ScanReaderFormat format)
{
    auto index = uint32_t(format);
    if (index >= kReaderToScript.size())
        return kOtherScriptFormat;
    return kReaderToScript[index];
}

int64_t ScanCapture::scanBarcodeFormat(const ScanResult& result)
{
    return readerFormatToScriptFormat(result.format);
}

std::optional<ScanDecodeHints> ScanCapture::decodeHintsWithFilters(const rt::Id& filters)
{
    ScanDecodeHints hints;
    auto* list = dynamic_cast<NSArray*>(filters.get());
    if (list && list->count() > 0) {
        for (size_t i = 0; i < list->count(); ++i) {
            auto* number = dynamic_cast<NSNumber*>(list->objectAtIndex(i).get());
            if (!number)
                continue;
            // The whole integer value: a huge number must not wrap around onto a valid code.
            auto format = scriptFormatToReaderFormat(number->longLongValue());
            if (format == ScanReaderFormat::None)
                continue;
            if (std::find(hints.possibleFormats.begin(), hints.possibleFormats.end(), format)
                == hints.possibleFormats.end())
                hints.possibleFormats.push_back(format);
        }
        if (hints.possibleFormats.empty())
            return std::nullopt;
        return hints;
    }
    hints.possibleFormats = { ScanReaderFormat::QRCode, ScanReaderFormat::EAN13, ScanReaderFormat::EAN8 };
    return hints;
}

std::optional<ScanResult> ScanCapture::decodeWithCGImage(
    const CGImage* image, const ScanDecodeHints* hints, std::string* error, bool autoDecodeCharset)
{
    if (error)
        error->clear();
    if (!image)
        return std::nullopt;
    auto reader = ScanReader::multiFormat();
    return reader->decode(
        ScanLuminance::fromImage(*image), hints ? *hints : ScanDecodeHints {}, error, autoDecodeCharset);
}

std::optional<std::string> ScanCapture::scQRReaderForImage(const CGImage* image)
{
    if (!image)
        return std::nullopt;
    auto options = NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(CIDetectorAccuracyHigh) } });
    auto detector = CIDetector::detectorOfType(nsstr(CIDetectorTypeQRCode).get(), nullptr, options.get());
    if (!detector)
        return std::nullopt;
    auto picture = CIImage::imageWithCGImage(image);
    auto features = detector->featuresInImage(picture.get());
    if (!features || features->count() == 0)
        return std::nullopt;
    auto* feature = dynamic_cast<CIQRCodeFeature*>(features->objectAtIndex(0).get());
    if (!feature || !feature->messageString())
        return std::nullopt;
    return feature->messageString()->utf8();
}

rt::Ref<CGImage> ScanCapture::createRotatedImage(const rt::Ref<CGImage>& image, float degrees)
{
    // A turn that is no number leaves the picture as it is.
    if (!image || degrees == 0 || !std::isfinite(degrees))
        return image;
    double width = double(image->width());
    double height = double(image->height());
    double angle = -double(degrees) * std::numbers::pi / 180;
    CGRect turned
        = CGRectApplyAffineTransform({ { 0, 0 }, { width, height } }, CGAffineTransformMakeRotation(angle));
    size_t canvasWidth = wholePixels(turned.size.width);
    size_t canvasHeight = wholePixels(turned.size.height);
    if (!cg::bitmapByteCount(canvasWidth, canvasHeight))
        return nullptr;
    auto space = CGColorSpaceCreateDeviceRGB();
    auto context = CGBitmapContextCreate(nullptr, canvasWidth, canvasHeight, 8, 0, space,
        uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    context->setShouldAntialias(Antialiasing::Off);
    context->setInterpolationQuality(kCGInterpolationNone);
    context->translateCTM(double(canvasWidth) / 2, double(canvasHeight) / 2);
    context->rotateCTM(angle);
    context->drawImage({ { -width / 2, -height / 2 }, { width, height } }, image.get());
    return context->makeImage();
}

rt::Ref<CGImage> ScanCapture::stillImageForScan(const rt::Ref<CGImage>& bitmap, int exifOrientation)
{
    if (!bitmap)
        return nullptr;
    float degrees = 0;
    switch (cg::orientationFromEXIF(exifOrientation)) {
    case UIImageOrientationDown:
        degrees = 180;
        break;
    case UIImageOrientationLeft:
        degrees = 270;
        break;
    case UIImageOrientationRight:
        degrees = 90;
        break;
    default:
        break;
    }
    auto rotated = createRotatedImage(bitmap, degrees);
    if (!rotated)
        return nullptr;
    auto rotatedImage = UIImage::imageWithCGImage(rotated);
    CGSize size = rotatedImage->size();
    // Odd sides: the reader's sampling grid then has a middle row and column.
    if (int64_t(size.width) % 2 == 0)
        size.width += 1;
    if (int64_t(size.height) % 2 == 0)
        size.height += 1;
    auto scaled
        = UIImageJZScale::scaleToSize(rotatedImage.get(), UIImage::imageWithCGImage(rotated).get(), size);
    return scaled ? scaled->CGImage() : nullptr;
}

ScanStillOutcome ScanCapture::scanImageFile(
    std::string_view path, const rt::Id& filters, bool autoDecodeCharset)
{
    ScanStillOutcome outcome;
    // Load, bounded: the path and the file both come from a page.
    std::string file(path);
    struct stat info { };
    std::vector<uint8_t> bytes;
    if (file.empty() || file.find('\0') != std::string::npos || ::stat(file.c_str(), &info) != 0
        || !S_ISREG(info.st_mode) || info.st_size > kMaximumStillFileBytes
        || fileio::readFile(file, bytes) != 0) {
        outcome.kind = ScanStillOutcome::Kind::NotLoadable;
        return outcome;
    }
    // A picture within the bound is decoded as it is; a larger one shrunk while it is decoded.
    auto header = cg::readImageHeader(bytes);
    bool fits = header.ok() && header->width <= kMaximumStillSide && header->height <= kMaximumStillSide;
    cg::FitOptions fit;
    fit.strict = true;
    auto decoded = fits ? cg::decodeImage(bytes) : cg::decodeImageFitting(bytes, kMaximumStillSide, fit);
    bytes = {};
    if (!decoded.ok() || !decoded.value().bitmap) {
        outcome.kind = ScanStillOutcome::Kind::NotLoadable;
        return outcome;
    }
    auto scaled = stillImageForScan(decoded.value().bitmap, decoded.value().exifOrientation);
    if (!scaled) {
        outcome.kind = ScanStillOutcome::Kind::NotLoadable;
        return outcome;
    }

    auto hints = decodeHintsWithFilters(filters);
    if (!hints) {
        outcome.kind = ScanStillOutcome::Kind::FiltersUnsupported;
        return outcome;
    }
    auto bitmap = scaled;
    std::string error;
    auto result = decodeWithCGImage(bitmap.get(), &*hints, &error, autoDecodeCharset);
    if (!result) {
        auto text = scQRReaderForImage(bitmap.get());
        if (text && !text->empty()) {
            outcome.kind = ScanStillOutcome::Kind::Decoded;
            outcome.text = std::move(*text);
            outcome.format = readerFormatToScriptFormat(ScanReaderFormat::QRCode);
            return outcome;
        }
        outcome.kind = ScanStillOutcome::Kind::NoBarcode;
        outcome.error = std::move(error);
        return outcome;
    }
    outcome.kind = ScanStillOutcome::Kind::Decoded;
    outcome.text = std::move(result->text);
    outcome.format = scanBarcodeFormat(*result);
    return outcome;
}

// ---- Properties ----

rt::Id ScanCapture::delegate() const
{
    std::lock_guard guard(m_lock);
    return m_delegate.lock();
}

ScanCaptureDelegate* ScanCapture::lockedDelegate(rt::Id* holder) const
{
    std::lock_guard guard(m_lock);
    *holder = m_delegate.lock();
    return dynamic_cast<ScanCaptureDelegate*>(holder->get());
}

void ScanCapture::setDelegate(const rt::Id& delegate)
{
    // Only an object that takes the results counts as a delegate.
    rt::Id taken = dynamic_cast<ScanCaptureDelegate*>(delegate.get()) ? delegate : nullptr;
    {
        std::lock_guard guard(m_lock);
        m_delegate = taken;
    }
    if (taken)
        m_hardStop = false;
    startStop();
}

void ScanCapture::setReader(std::shared_ptr<ScanReader> reader)
{
    std::lock_guard guard(m_lock);
    m_reader = reader ? std::move(reader) : ScanReader::multiFormat();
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
    m_captureToFilename = path ? nsstr(path->utf8()) : nullptr;
}

CGRect ScanCapture::scanRect() const
{
    std::lock_guard guard(m_lock);
    return m_scanRect;
}

void ScanCapture::setScanRect(CGRect rect)
{
    CGSize layerSize = m_layer ? m_layer->frame().size : CGSize {};
    std::lock_guard guard(m_lock);
    m_scanRect = rect;
    m_layerSize = layerSize;
}

void ScanCapture::setTransform(CGAffineTransform transform)
{
    m_transform = transform;
    layer()->setAffineTransform(transform);
}

void ScanCapture::setMirror(bool on)
{
    if (on == m_mirror)
        return;
    m_mirror = on;
    m_transform.a = -m_transform.a;
    layer()->setAffineTransform(m_transform);
}

void ScanCapture::setCamera(int32_t camera)
{
    if (camera == m_camera)
        return;
    m_camera = camera;
    m_captureDeviceIndex = -1;
    m_captureDevice = nullptr;
    replaceInput();
}

void ScanCapture::setTorch(bool on)
{
    auto camera = device();
    auto mode = on ? AVCaptureTorchModeOn : AVCaptureTorchModeOff;
    if (!camera || !camera->isTorchModeSupported(mode) || camera->torchMode() == mode)
        return;
    m_torch = on;
    if (camera->lockForConfiguration(nullptr)) {
        camera->setTorchMode(mode);
        camera->unlockForConfiguration();
    }
}

void ScanCapture::setFocusMode(AVCaptureFocusMode mode)
{
    auto camera = device();
    if (!camera || !camera->isFocusModeSupported(mode) || camera->focusMode() == mode)
        return;
    m_focusMode = mode;
    if (camera->lockForConfiguration(nullptr)) {
        camera->setFocusMode(mode);
        camera->unlockForConfiguration();
    }
}

void ScanCapture::setSessionPreset(const rt::Ref<NSString>& preset)
{
    m_sessionPreset = preset ? nsstr(preset->utf8()) : nullptr;
}

void ScanCapture::setVideoOrientation(AVCaptureVideoOrientation orientation)
{
    const auto& connection = layer()->connection();
    if (connection && connection->isVideoOrientationSupported())
        connection->setVideoOrientation(orientation);
}

namespace {

rt::Ref<NSArray> videoDevices()
{
    return AVCaptureDevice::devicesWithMediaType(nsstr(AVMediaTypeVideo).get());
}

} // namespace

bool ScanCapture::hasFront() const
{
    auto devices = videoDevices();
    return devices && devices->count() > 1;
}

bool ScanCapture::hasBack() const
{
    auto devices = videoDevices();
    return devices && devices->count() > 0;
}

bool ScanCapture::hasTorch()
{
    auto camera = device();
    return camera && camera->hasTorch();
}

rt::Ref<AVCaptureDevice> ScanCapture::device()
{
    if (m_captureDevice)
        return m_captureDevice;
    auto devices = videoDevices();
    size_t count = devices ? devices->count() : 0;
    if (count > 0 && m_captureDeviceIndex == -1) {
        auto wanted = m_camera == front() ? AVCaptureDevicePositionFront : AVCaptureDevicePositionBack;
        for (size_t i = 0; i < count; ++i) {
            auto* candidate = dynamic_cast<AVCaptureDevice*>(devices->objectAtIndex(i).get());
            if (candidate && candidate->position() == wanted) {
                m_captureDeviceIndex = int32_t(i);
                m_captureDevice = rt::Ref<AVCaptureDevice>(candidate);
                return m_captureDevice;
            }
        }
    }
    if (m_captureDeviceIndex >= 0 && size_t(m_captureDeviceIndex) < count)
        m_captureDevice = rt::Ref<AVCaptureDevice>(
            dynamic_cast<AVCaptureDevice*>(devices->objectAtIndex(size_t(m_captureDeviceIndex)).get()));
    else
        m_captureDevice = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
    return m_captureDevice;
}

void ScanCapture::replaceInput()
{
    auto capture = session();
    capture->beginConfiguration();
    if (m_input)
        capture->removeInput(m_input);
    m_input = nullptr;
    if (auto camera = device())
        m_input = AVCaptureDeviceInput::deviceInputWithDevice(camera, nullptr);
    setFocusMode(m_focusMode);
    if (m_input) {
        if (m_sessionPreset)
            capture->setSessionPreset(m_sessionPreset.get());
        capture->addInput(m_input);
    }
    capture->commitConfiguration();
}

rt::Ref<AVCaptureSession> ScanCapture::session()
{
    if (!m_session) {
        m_session = rt::make<AVCaptureSession>();
        replaceInput();
    }
    return m_session;
}

rt::Ref<AVCaptureVideoDataOutput> ScanCapture::output()
{
    if (!m_output) {
        auto made = rt::make<AVCaptureVideoDataOutput>();
        made->setVideoSettings(NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
            NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA) } }));
        made->setAlwaysDiscardsLateVideoFrames(true);
        made->setSampleBufferDelegate(rt::Id(this), m_captureQueue);
        m_output = made;
        session()->addOutput(made);
    }
    return m_output;
}

rt::Ref<AVCaptureVideoPreviewLayer> ScanCapture::layer()
{
    if (!m_layer) {
        m_layer = AVCaptureVideoPreviewLayer::layerWithSession(session());
        m_layer->setAffineTransform(m_transform);
        m_layer->setDelegate(rt::Id(this));
        m_layer->setVideoGravity(nsstr(AVLayerVideoGravityResizeAspectFill));
    }
    return m_layer;
}

// ---- State ----

void ScanCapture::start()
{
    if (m_hardStop)
        return;
    auto permission = AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get());
    if (cameraRefused()) {
        refuseStart();
        return;
    }
    bool wantsFrames = delegate() || binary() || luminance();
    if (wantsFrames)
        output();
    auto capture = session();
    // The input made before the camera was allowed is none: make it now that it is.
    if (permission == AVAuthorizationStatusAuthorized && !m_input && device())
        replaceInput();
    CGSize layerSize = m_layer ? m_layer->frame().size : CGSize {};
    uint64_t run;
    {
        std::lock_guard guard(m_lock);
        run = ++m_runNumber;
        if (m_layer)
            m_layerSize = layerSize;
        m_running = true;
    }
    if (permission == AVAuthorizationStatusNotDetermined) {
        askForCamera();
        return;
    }
    if (!capture->isRunning()) {
        rt::Ref<ScanCapture> self(this);
        dsp::Queue::global(dsp::Priority::Default).async([self, capture, run] {
            // Under the lock that stop() holds while it stops the session, and only for the start
            // that asked: a stop that came first, or a later start's own request, leaves this one
            // nothing to do. Two pool threads checking at once could otherwise turn the camera
            // back on just after a result stopped it.
            std::lock_guard guard(self->m_lock);
            if (self->m_running && self->m_runNumber == run && !capture->isRunning())
                capture->startRunning();
        });
    }
}

void ScanCapture::askForCamera()
{
    // One question at a time: its answer goes on with whatever start is wanted by then.
    if (m_askingForCamera)
        return;
    m_askingForCamera = true;
    rt::Weak<ScanCapture> weak(rt::Ref<ScanCapture>(this));
    // Asked from the main loop, so that a start taken back at once (a waiting weex view takes its
    // delegate and stops hard) asks nobody.
    dsp::Queue::main().async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (!self->m_running) {
            self->m_askingForCamera = false;
            return;
        }
        AVCaptureDevice::requestAccess(AVMediaTypeVideo, [weak](bool) {
            dsp::Queue::main().async([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_askingForCamera = false;
                // Stopped while the person was asked: the next start asks the permission again.
                if (!self->m_running)
                    return;
                self->m_running = false;
                if (self->delegate() || self->m_onScreen)
                    self->start();
            });
        });
    });
}

void ScanCapture::refuseStart()
{
    {
        std::lock_guard guard(m_lock);
        m_running = false;
    }
    // A view starts its capture more than once for one start of the page (its delegate, then its
    // resume): the refusal is told once for them all.
    if (m_refusalPending)
        return;
    m_refusalPending = true;
    rt::Weak<ScanCapture> weak(rt::Ref<ScanCapture>(this));
    dsp::Queue::main().async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_refusalPending = false;
        // Taken back at once (a waiting weex view stops hard as it takes its delegate): no start
        // was refused.
        if (self->m_hardStop)
            return;
        rt::Id holder;
        auto* target = self->lockedDelegate(&holder);
        if (!target)
            return;
        noteCameraRefused();
        target->captureCameraRefused(self.get());
    });
}

bool ScanCapture::cameraRefused()
{
    auto permission = AVCaptureDevice::authorizationStatusForMediaType(nsstr(AVMediaTypeVideo).get());
    return permission == AVAuthorizationStatusDenied || permission == AVAuthorizationStatusRestricted;
}

void ScanCapture::noteCameraRefused()
{
    devlog::note("Barcode: the camera permission is refused, so the scan view films nothing "
                 "(--camera-permission)");
}

void ScanCapture::stop()
{
    std::lock_guard guard(m_lock);
    if (!m_running.exchange(false))
        return;
    // Under the lock, so that a frame's claim of its result and a stop and start on the main
    // thread happen one after the other.
    if (m_session && m_session->isRunning())
        m_session->stopRunning();
}

void ScanCapture::hard_stop()
{
    m_hardStop = true;
    stop();
}

void ScanCapture::startStop()
{
    bool hasDelegate = bool(delegate());
    if (!m_running && (hasDelegate || m_onScreen))
        start();
    else
        output();
    if (m_running && !hasDelegate && !m_onScreen)
        stop();
}

void ScanCapture::order_skip()
{
    m_orderInSkip = 1;
    m_orderOutSkip = 1;
}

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
    std::lock_guard guard(m_lock);
    return bool(m_binaryLayer);
}

void ScanCapture::setBinary(bool on)
{
    std::lock_guard guard(m_lock);
    if (on && !m_binaryLayer)
        m_binaryLayer = CALayer::layer();
    else if (!on)
        m_binaryLayer = nullptr;
}

bool ScanCapture::luminance() const
{
    std::lock_guard guard(m_lock);
    return bool(m_luminanceLayer);
}

void ScanCapture::setLuminance(bool on)
{
    std::lock_guard guard(m_lock);
    if (on && !m_luminanceLayer)
        m_luminanceLayer = CALayer::layer();
    else if (!on)
        m_luminanceLayer = nullptr;
}

rt::Ref<CALayer> ScanCapture::binaryLayer() const
{
    std::lock_guard guard(m_lock);
    return m_binaryLayer;
}

rt::Ref<CALayer> ScanCapture::luminanceLayer() const
{
    std::lock_guard guard(m_lock);
    return m_luminanceLayer;
}

// ---- Layer actions ----

rt::Id ScanCapture::actionForLayer(rt::Object*, NSString* key)
{
    if (!key)
        return nullptr;
    auto name = key->utf8();
    if (name == kCAOnOrderIn || name == kCAOnOrderOut)
        return rt::Id(this);
    return nullptr;
}

void ScanCapture::runActionForKey(NSString* key, rt::Object*, rt::Object*)
{
    if (!key)
        return;
    auto name = key->utf8();
    if (name == kCAOnOrderIn) {
        if (m_orderInSkip > 0) {
            --m_orderInSkip;
            return;
        }
        m_onScreen = true;
        startStop();
    } else if (name == kCAOnOrderOut) {
        if (m_orderOutSkip > 0) {
            --m_orderOutSkip;
            return;
        }
        m_onScreen = false;
        startStop();
    }
}

// ---- Frames ----

void ScanCapture::captureOutput(rt::Object*, rt::Object* sampleBuffer, rt::Object*)
{
    if (!m_running)
        return;
    auto* sample = dynamic_cast<CMSampleBuffer*>(sampleBuffer);
    if (!sample || !sample->imageBuffer())
        return;
    processFrame(av::imageOfPixelBuffer(*sample->imageBuffer()));
}

void ScanCapture::showInLayer(const rt::Ref<CALayer>& layer, const rt::Ref<CGImage>& image)
{
    if (!layer || !image)
        return;
    dsp::Queue::main().async([layer, image] { layer->setContents(image); });
}

void ScanCapture::processFrame(const rt::Ref<CGImage>& frame)
{
    if (!m_running || !frame)
        return;
    rt::Ref<ScanCapture> self(this);
    if (!m_cameraIsReady.exchange(true)) {
        dsp::Queue::main().async([self] {
            rt::Id holder;
            if (auto* target = self->lockedDelegate(&holder))
                target->captureCameraIsReady(self.get());
        });
    }

    rt::Id holder;
    ScanCaptureDelegate* target = lockedDelegate(&holder);
    rt::Ref<CALayer> luminanceLayer, binaryLayer;
    std::shared_ptr<ScanReader> reader;
    ScanDecodeHints hints;
    CGRect crop;
    CGSize layerSize;
    uint64_t runNumber;
    bool wantsSave;
    {
        std::lock_guard guard(m_lock);
        luminanceLayer = m_luminanceLayer;
        binaryLayer = m_binaryLayer;
        reader = m_reader;
        hints = m_hints;
        crop = m_scanRect;
        layerSize = m_layerSize;
        runNumber = m_runNumber;
        wantsSave = bool(m_captureToFilename);
    }
    if (!wantsSave && !luminanceLayer && !binaryLayer && !target)
        return;

    auto image = createRotatedImage(frame, float(m_rotation.load()));
    if (!image)
        return;
    if (!CGRectIsEmpty(crop)) {
        double width = double(image->width()), height = double(image->height());
        CGRect cut = crop;
        if (layerSize.width != width || layerSize.height != height) {
            // The height's ratio serves the y, the width and the height, as the preview fills the
            // view by its height.
            double xRatio = width / layerSize.width, yRatio = height / layerSize.height;
            cut = { { std::ceil(xRatio * crop.origin.x), std::ceil(yRatio * crop.origin.y) },
                { std::ceil(yRatio * crop.size.width), std::ceil(yRatio * crop.size.height) } };
        }
        // Only the part inside the frame can be decoded; a crop that misses the frame (or one no
        // number describes, before the preview has a size) leaves nothing to look at.
        bool finite = std::isfinite(cut.origin.x) && std::isfinite(cut.origin.y)
            && std::isfinite(cut.size.width) && std::isfinite(cut.size.height);
        CGRect inside = finite ? CGRectIntersection(cut, { { 0, 0 }, { width, height } }) : CGRect {};
        if (!finite || CGRectIsNull(inside) || CGRectIsEmpty(inside))
            return;
        image = CGImageCreateWithImageInRect(image.get(), inside);
        if (!image)
            return;
    }
    setLastScannedImage(image);

    auto source = ScanLuminance::fromImage(*image);
    if (luminanceLayer)
        showInLayer(luminanceLayer, source.image());
    if (!binaryLayer && !target)
        return;
    if (m_invert)
        source = source.inverted();
    ScanLuminance blackAndWhite;
    if (binaryLayer) {
        blackAndWhite = scanHybridBinarize(source);
        showInLayer(binaryLayer, blackAndWhite.image());
    }
    if (!target)
        return;

    std::string error;
    auto result = reader ? reader->decode(source, hints, &error, m_autoDecodeCharset) : std::nullopt;
    if (!result) {
        if (blackAndWhite.empty())
            blackAndWhite = scanHybridBinarize(source);
        auto picture = blackAndWhite.image();
        auto text = scQRReaderForImage(picture.get());
        if (text && !text->empty()) {
            result = ScanResult {};
            result->text = std::move(*text);
            result->format = ScanReaderFormat::QRCode;
        }
    }
    if (!result)
        return;

    // The result belongs to this start only if the loop is still in it: a stop, or a stop and a
    // new start, while the frame was decoded leaves it unclaimed.
    rt::Ref<NSString> saveTo;
    {
        std::lock_guard guard(m_lock);
        if (runNumber != m_runNumber || !m_running.exchange(false))
            return;
        saveTo = std::move(m_captureToFilename);
        m_captureToFilename = nullptr;
        // The stop that ends this start, before the hand-off.
        if (m_session && m_session->isRunning())
            m_session->stopRunning();
    }
    if (saveTo) {
        auto file = CGImageDestinationCreateWithURL(
            NSURL::fileURLWithPath(saveTo->utf8()).get(), "public.png", 1, nullptr);
        if (file) {
            CGImageDestinationAddImage(file.get(), lastScannedImage().get(), nullptr);
            CGImageDestinationFinalize(file.get());
        }
    }
    dsp::Queue::main().async([self, result = std::move(*result)] {
        rt::Id holder;
        if (auto* receiver = self->lockedDelegate(&holder))
            receiver->captureResult(self.get(), result);
    });
}

RT_IMPLEMENT(ScanCapture)
{
    cls.method<&ScanCapture::actionForLayer>("actionForLayer:forKey:");
    cls.method<&ScanCapture::runActionForKey>("runActionForKey:object:arguments:");
    cls.method<&ScanCapture::captureOutput>("captureOutput:didOutputSampleBuffer:fromConnection:");
}
