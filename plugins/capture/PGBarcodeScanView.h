// The native view a page shows while it scans: the camera preview of its own ScanCapture filling
// the view, the overlay (PGBarcodeOverlayView) over it, and a beep and a vibration on each result,
// which it hands on to its delegate (the barcode plug-in, or the weex component).
//
// The web page's view (PGBarcodeScanView) starts capturing as soon as it enters a superview. The
// weex component's view (PGWXBarcodeScanView) does so only with `autostart`; without it, it shows
// its background colour and no preview until its first resumeScan.
//
// Construction builds everything, so the base's initWithFrame(frame, options, context) (the
// plug-in's way in) and viewWithFrame give the same view; the capture films with the back camera,
// continuous auto-focus, frames turned by 90 degrees and the preview scaled by 5 (its bounds are a
// fifth of the view, so it still covers exactly the view).
//
// The capture stops itself after each result; the owner starts it again with resumeScan.
// Everything here runs on the main thread.
#pragma once

#include "platform/avfoundation/AudioServices.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/QNDNView.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/PGBarcodeOverlayView.h"
#include "plugins/capture/ScanCapture.h"
#include "plugins/capture/ScanTypes.h"

class PGBarcodeScanView;

// What a scan view tells its owner. A delegate is an rt::Object that also derives from this class;
// it is held weakly.
class PGBarcodeScanViewDelegate {
public:
    virtual ~PGBarcodeScanViewDelegate() = default;
    // captureResult:result: — a decoded barcode, on the main thread, after the beep and vibration.
    virtual void captureResult(PGBarcodeScanView* view, const ScanResult& result) = 0;
    // The camera permission refused the view's camera (see ScanCaptureDelegate): on the main
    // thread, with the scan line stopped.
    virtual void captureCameraRefused(PGBarcodeScanView*) { }
};
// The weex component's name for the same protocol (its view is a PGWXBarcodeScanView).
using PGWXBarcodeScanViewDelegate = PGBarcodeScanViewDelegate;

class PGBarcodeScanView : public QNDNView, public ScanCaptureDelegate {
    RT_CLASS(PGBarcodeScanView, QNDNView)
public:
    PGBarcodeScanView();
    ~PGBarcodeScanView() override;
    // initWithFrame: of a plain view.
    static rt::Ref<PGBarcodeScanView> viewWithFrame(CGRect frame);

    // The beep sound's id while making it failed.
    static constexpr SystemSoundID kFailedSound = SystemSoundID(-1);
    // The id of the system's vibration, played on a result when vibration is on.
    static constexpr SystemSoundID kVibration = kSystemSoundID_Vibrate;

    // ---- What the owner calls
    // setSoundToPlay: — a file URL becomes the beep (kFailedSound when it makes no sound, and the
    // earlier sound is forgotten either way); anything else changes nothing.
    void setSoundToPlay(const NSURL* url);
    // setVibrate:
    void setVibrate(bool on) { m_useVibrate = on; }
    // The line stops and the capture stops; nothing starts at the next layout.
    void pauseScan();
    // The line and the capture start again (the next layout restarts the line too).
    virtual void resumeScan();
    // clearListener: no page callbacks are left.
    void clearListener();
    // Reads the status bar's orientation: portrait turns frames by 90 degrees, upside down by 270,
    // landscape right by 0 and landscape left by 180, and the preview follows; any other value
    // changes nothing.
    void orientationChange();

    // ---- State
    SystemSoundID beepSound() const { return m_beepSound; }
    bool scaning() const { return m_scaning; }
    void setScaning(bool scanning) { m_scaning = scanning; }
    bool needStartScan() const { return m_needStartScan; }
    void setNeedStartScan(bool on) { m_needStartScan = on; }
    bool useVibrate() const { return m_useVibrate; }
    // The delegate: an rt::Object deriving from PGBarcodeScanViewDelegate, or nothing.
    PGBarcodeScanViewDelegate* delegate() const;
    void setDelegate(rt::Object* delegate);
    const rt::Ref<ScanCapture>& capture() const { return m_capture; }
    const rt::Ref<PGBarcodeOverlayView>& overlayView() const { return m_overlayView; }
    // Frame id → callback id of the pages that hear this view's results (the plug-in fills it).
    rt::Ref<NSMutableDictionary> callbackStack() const { return m_callbackStack; }
    void setCallbackStack(rt::Ref<NSMutableDictionary> stack) { m_callbackStack = std::move(stack); }
    // The id of the frame the plug-in placed the view into, if it did.
    rt::Ref<NSString> belongFrameId() const { return m_belongFrameId; }
    void setBelongFrameId(rt::Ref<NSString> frameId) { m_belongFrameId = std::move(frameId); }

    // ---- Hooks
    // The page laid the view out: the scan line restarts at the next layout.
    void onLayout_() override;
    // A result from the capture: stop, vibrate and beep as set, then tell the delegate.
    void captureResult(ScanCapture* capture, const ScanResult& result) override;
    // The camera is refused: the line stops, and the delegate hears it.
    void captureCameraRefused(ScanCapture* capture) override;
    void didMoveToSuperview() override;

protected:
    void layoutSubviews() override;
    // What entering a superview does (the web view starts capturing at once).
    virtual void enterSuperview();
    void observeOrientation();
    void stopObservingOrientation();

private:
    SystemSoundID m_beepSound { 0 };
    bool m_scaning { false };
    bool m_needStartScan { false };
    bool m_useVibrate { true };
    bool m_observingOrientation { false };
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<ScanCapture> m_capture;
    rt::Ref<PGBarcodeOverlayView> m_overlayView;
    rt::Ref<NSMutableDictionary> m_callbackStack;
    rt::Ref<NSString> m_belongFrameId;
};

// The weex component's view. It has no frame of its own to belong to; `autostart` decides whether
// it captures as soon as it is shown, and without it the view shows `pbackGroundColor` and no
// preview until its first resumeScan.
class PGWXBarcodeScanView final : public PGBarcodeScanView {
    RT_CLASS(PGWXBarcodeScanView, PGBarcodeScanView)
public:
    PGWXBarcodeScanView() = default;
    static rt::Ref<PGWXBarcodeScanView> viewWithFrame(CGRect frame);

    bool autostart() const { return m_autostart; }
    void setAutostart(bool on) { m_autostart = on; }
    rt::Ref<UIColor> pbackGroundColor() const { return m_pbackGroundColor; }
    void setPbackGroundColor(rt::Ref<UIColor> color) { m_pbackGroundColor = std::move(color); }

    // The first start of a view without autostart lifts the capture's hard stop, shows the preview,
    // clears the style's background and turns autostart on; then as the web view.
    void resumeScan() override;

protected:
    void enterSuperview() override;

private:
    bool m_autostart { false };
    rt::Ref<UIColor> m_pbackGroundColor;
};
