#include "plugins/capture/PGBarcodeScanView.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/UIApplication.h"

#include <cmath>

namespace {

constexpr std::string_view kDeviceTurned = "UIDeviceOrientationDidChangeNotification";
// The camera decodes a little more than the clear square shows.
constexpr double kScanRectGrowth = 5;
constexpr double kPreviewScale = 5;

} // namespace

PGBarcodeScanView::PGBarcodeScanView()
    : m_capture(rt::make<ScanCapture>())
    , m_overlayView(rt::make<PGBarcodeOverlayView>())
{
    m_capture->setCamera(ScanCapture::back());
    m_capture->setFocusMode(AVCaptureFocusModeContinuousAutoFocus);
    m_capture->setRotation(90);
    m_capture->setTransform(CGAffineTransformMakeScale(kPreviewScale, kPreviewScale));
    m_useVibrate = true;
    auto preview = m_capture->layer();
    preview->setFrame(bounds());
    // The toolkit announces the preview's insertion into any layer, shown or not; the camera runs
    // by this view's moves into and out of a superview instead, so the announcement is skipped.
    m_capture->order_skip();
    layer()->addSublayer(preview);
    orientationChange();
    m_overlayView->setFrame(bounds());
    addSubview(m_overlayView);
}

PGBarcodeScanView::~PGBarcodeScanView()
{
    stopObservingOrientation();
    if (m_beepSound != 0 && m_beepSound != kFailedSound)
        AudioServicesDisposeSystemSoundID(m_beepSound);
    m_capture->setDelegate(nullptr);
    m_capture->hard_stop();
}

rt::Ref<PGBarcodeScanView> PGBarcodeScanView::viewWithFrame(CGRect frame)
{
    auto view = rt::make<PGBarcodeScanView>();
    view->setFrame(frame);
    return view;
}

void PGBarcodeScanView::setSoundToPlay(const NSURL* url)
{
    if (!url || !url->isFileURL())
        return;
    // The earlier sound is never played again: forget it rather than keep it made.
    if (m_beepSound != 0 && m_beepSound != kFailedSound)
        AudioServicesDisposeSystemSoundID(m_beepSound);
    SystemSoundID made = 0;
    // A failed make leaves the id alone, so the failure is written here.
    m_beepSound = AudioServicesCreateSystemSoundID(url, &made) == kAudioServicesNoError ? made : kFailedSound;
}

void PGBarcodeScanView::pauseScan()
{
    m_needStartScan = false;
    m_overlayView->stopScanline();
    m_capture->stop();
}

void PGBarcodeScanView::resumeScan()
{
    m_needStartScan = true;
    m_overlayView->startScanline();
    m_capture->start();
}

void PGBarcodeScanView::clearListener()
{
    if (m_callbackStack)
        m_callbackStack->removeAllObjects();
}

void PGBarcodeScanView::orientationChange()
{
    double angle = 0;
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
    case UIInterfaceOrientation::Portrait:
        angle = 90;
        break;
    case UIInterfaceOrientation::PortraitUpsideDown:
        angle = 270;
        break;
    case UIInterfaceOrientation::LandscapeRight:
        angle = 0;
        break;
    case UIInterfaceOrientation::LandscapeLeft:
        angle = 180;
        break;
    default:
        return;
    }
    auto orientation = static_cast<AVCaptureVideoOrientation>(
        static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation()));
    m_capture->setVideoOrientation(orientation);
    m_capture->setRotation(angle);
}

PGBarcodeScanViewDelegate* PGBarcodeScanView::delegate() const
{
    return dynamic_cast<PGBarcodeScanViewDelegate*>(m_delegate.lock().get());
}

void PGBarcodeScanView::setDelegate(rt::Object* delegate)
{
    m_delegate = rt::Ref<rt::Object>(delegate);
}

void PGBarcodeScanView::onLayout_()
{
    m_needStartScan = true;
}

void PGBarcodeScanView::layoutSubviews()
{
    // The base runs the page's layout hook first, so a laid-out view restarts its line below.
    QNDNView::layoutSubviews();
    CGRect b = bounds();
    m_capture->layer()->setFrame(b);
    m_overlayView->setFrame(b);
    m_capture->setScanRect(CGRectInset(m_overlayView->cropRect(), -kScanRectGrowth, -kScanRectGrowth));
    if (m_needStartScan) {
        m_overlayView->startScanline();
        m_needStartScan = false;
    }
}

void PGBarcodeScanView::captureResult(ScanCapture*, const ScanResult& result)
{
    rt::Ref<PGBarcodeScanView> keep(this);
    m_capture->stop();
    if (m_useVibrate)
        AudioServicesPlaySystemSound(kVibration);
    // No sound set (0) and a sound that could not be made both stay silent.
    if (m_beepSound != 0 && m_beepSound != kFailedSound)
        AudioServicesPlaySystemSound(m_beepSound);
    if (auto* target = delegate()) {
        rt::Id holder = m_delegate.lock();
        target->captureResult(this, result);
    }
}

void PGBarcodeScanView::captureCameraRefused(ScanCapture*)
{
    rt::Ref<PGBarcodeScanView> keep(this);
    m_needStartScan = false;
    m_overlayView->stopScanline();
    if (auto* target = delegate()) {
        rt::Id holder = m_delegate.lock();
        target->captureCameraRefused(this);
    }
}

void PGBarcodeScanView::didMoveToSuperview()
{
    QNDNView::didMoveToSuperview();
    if (superview()) {
        enterSuperview();
        return;
    }
    m_overlayView->stopScanline();
    m_capture->setDelegate(nullptr);
    stopObservingOrientation();
}

void PGBarcodeScanView::enterSuperview()
{
    m_overlayView->startScanline();
    m_needStartScan = true;
    m_capture->setDelegate(rt::Id(this));
    observeOrientation();
}

void PGBarcodeScanView::observeOrientation()
{
    if (m_observingOrientation)
        return;
    m_observingOrientation = true;
    NSNotificationCenter::defaultCenter()->addObserver(
        this, rt::sel("orientationChange"), nsstr(kDeviceTurned), nullptr);
}

void PGBarcodeScanView::stopObservingOrientation()
{
    if (!m_observingOrientation)
        return;
    m_observingOrientation = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this, nsstr(kDeviceTurned).get(), nullptr);
}

rt::Ref<PGWXBarcodeScanView> PGWXBarcodeScanView::viewWithFrame(CGRect frame)
{
    auto view = rt::make<PGWXBarcodeScanView>();
    view->setFrame(frame);
    return view;
}

void PGWXBarcodeScanView::resumeScan()
{
    if (!m_autostart) {
        capture()->setDelegate(rt::Id(this)); // lifts the hard stop
        capture()->layer()->setHidden(false);
        if (auto style = overlayView()->style())
            style->setScanBackground(UIColor::clearColor());
        overlayView()->layer()->setNeedsDisplay();
        m_autostart = true;
    }
    PGBarcodeScanView::resumeScan();
}

void PGWXBarcodeScanView::enterSuperview()
{
    if (m_autostart) {
        PGBarcodeScanView::enterSuperview();
        return;
    }
    capture()->setDelegate(rt::Id(this));
    capture()->hard_stop();
    capture()->layer()->setHidden(true);
    setBackgroundColor(m_pbackGroundColor);
    observeOrientation();
}

RT_IMPLEMENT(PGBarcodeScanView)
{
    cls.method<&PGBarcodeScanView::orientationChange>("orientationChange");
    cls.method<&PGBarcodeScanView::pauseScan>("pauseScan");
    cls.method<&PGBarcodeScanView::resumeScan>("resumeScan");
    cls.method<&PGBarcodeScanView::clearListener>("clearListener");
    cls.method<&PGBarcodeScanView::setVibrate>("setVibrate:");
}

RT_IMPLEMENT(PGWXBarcodeScanView) { }
