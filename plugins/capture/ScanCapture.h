// The scanner's camera side and its decoding layer.
//
// ScanCapture owns a scan view's capture session: it picks the camera, gives the preview layer,
// takes every frame on a serial queue of its own, cuts it to the scan rectangle, decodes it and,
// when the reader finds nothing, asks the system QR detector about the frame's black-and-white
// picture. On a result it saves the frame when asked to, stops itself and tells its delegate on
// the main queue: one result per start.
//
// The class methods are the decoding layer the plug-in, the weex component and module share:
// the format tables between the script's codes and the reader's formats, hints from a script's
// filter list, the decode of a still bitmap, the system detector fallback, the rotation routine
// and the whole scan of an image file.
//
// Threads: properties are set on the main thread. The frame work reads `running`, the delegate,
// the hints and the file name under the object's lock or through atomics, so the main thread may
// change them while a frame is decoded.
#pragma once

#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVCaptureSession.h"
#include "platform/avfoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/ScanReader.h"
#include "plugins/capture/ScanTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class CALayer;
class ScanCapture;

// What a capture tells the scan view. An object set as a capture's delegate is an rt::Object that
// also derives from this class; it is held weakly.
class ScanCaptureDelegate {
public:
    virtual ~ScanCaptureDelegate() = default;
    // captureResult:result: — on the main thread, once per start.
    virtual void captureResult(ScanCapture* capture, const ScanResult& result) = 0;
    // captureSize:width:height: — never sent; kept for delegates that answer it.
    virtual void captureSize(ScanCapture*, double /*width*/, double /*height*/) { }
    // captureCameraIsReady: — on the main thread, after the first frame arrived.
    virtual void captureCameraIsReady(ScanCapture*) { }
    // On the main thread, after a start found the camera permission refused or restricted (or the
    // person refused it when asked): nothing started. Starts refused in one turn of the main loop
    // are told once.
    virtual void captureCameraRefused(ScanCapture*) { }
};

// What a scan view's owner answers its page when the camera is refused: the camera plug-in's code
// and words for the same refusal.
inline constexpr long kScanCameraRefusedCode = 2;
inline constexpr const char* kScanCameraRefusedMessage = "No filming permission";

// Where the scan of an image file ended.
struct ScanStillOutcome {
    enum class Kind { Decoded, NotLoadable, FiltersUnsupported, NoBarcode };
    Kind kind { Kind::NoBarcode };
    // Decoded: the text (charset marker included, for the result record to split) and the script
    // format code.
    std::string text;
    int64_t format { 0 };
    // NoBarcode: the reader's error, empty when it found nothing at all.
    std::string error;
};

class ScanCapture final : public rt::Object {
    RT_CLASS(ScanCapture, rt::Object)
public:
    ScanCapture();
    ~ScanCapture() override;

    // ---- The decoding layer ----

    // The reader format of a script code (0 QR to 15 RSS Expanded); ScanReaderFormat::None for
    // any other code, negative ones included.
    static ScanReaderFormat scriptFormatToReaderFormat(int64_t code);
    // The script code of a reader format; the UPC/EAN extension answers 6 (UPC-E) and anything
    // past the enumeration 16.
    static int64_t readerFormatToScriptFormat(ScanReaderFormat format);
    // scanBarcodeFormat of a result.
    static int64_t scanBarcodeFormat(const ScanResult& result);
    // decodeHintsWithFilters:: hints for the script's filter list (see the .cpp for the rules);
    // nothing when the list names no usable format.
    static std::optional<ScanDecodeHints> decodeHintsWithFilters(const rt::Id& filters);
    // decodeWithCGImage:withHints:error:autoDecodeCharset: — nothing for no image or no symbol,
    // with `error` empty when nothing was found or the reader's reason.
    static std::optional<ScanResult> decodeWithCGImage(
        const CGImage* image, const ScanDecodeHints* hints, std::string* error, bool autoDecodeCharset);
    // scQRReaderForImage:: the text of the first QR code the system detector finds, or nothing.
    static std::optional<std::string> scQRReaderForImage(const CGImage* image);
    // createRotatedImage:degrees:: the bitmap turned clockwise by `degrees` on a canvas that holds
    // it; the same bitmap for 0 (or a value that is no number); nothing for no image or a canvas
    // past the bitmap limits.
    static rt::Ref<CGImage> createRotatedImage(const rt::Ref<CGImage>& image, float degrees);
    // A loaded picture as the still scan decodes it: turned upright by its EXIF orientation (down,
    // left and right; the mirrored ones are not turned) and scaled to odd sides; nothing when the
    // bitmap limits refuse it.
    static rt::Ref<CGImage> stillImageForScan(const rt::Ref<CGImage>& bitmap, int exifOrientation);
    // The scan of an image file (an absolute path) with the script's filter list. Files over 256 MB
    // are not read and pictures are decoded at most 4096 pixels a side, whatever the file claims.
    static ScanStillOutcome scanImageFile(
        std::string_view path, const rt::Id& filters, bool autoDecodeCharset);

    // The weex component's and module's names for the same operations.
    static std::optional<ScanDecodeHints> wxdecodeHintsWithFilters(const rt::Id& filters)
    {
        return decodeHintsWithFilters(filters);
    }
    static std::optional<ScanResult> wxdecodeWithCGImage(
        const CGImage* image, const ScanDecodeHints* hints, std::string* error, bool autoDecodeCharset)
    {
        return decodeWithCGImage(image, hints, error, autoDecodeCharset);
    }
    static std::optional<std::string> wxscQRReaderForImage(const CGImage* image)
    {
        return scQRReaderForImage(image);
    }
    static int64_t wxscanBarcodeFormat(const ScanResult& result) { return scanBarcodeFormat(result); }

    // ---- The capture ----

    // `camera` values.
    static constexpr int32_t back() { return 1; }
    static constexpr int32_t front() { return 0; }

    // The delegate (held weakly): an object deriving from ScanCaptureDelegate, or nothing. A
    // delegate clears the hard stop; then startStop.
    rt::Id delegate() const;
    void setDelegate(const rt::Id& delegate);

    // The decoder; the reading library's multi-format reader until a test puts another.
    void setReader(std::shared_ptr<ScanReader> reader);

    ScanDecodeHints hints() const;
    void setHints(ScanDecodeHints hints);
    bool autoDecodeCharset() const { return m_autoDecodeCharset; }
    void setAutoDecodeCharset(bool on) { m_autoDecodeCharset = on; }
    // Where the next decoded frame is saved as PNG; cleared once used. Nothing: no save.
    rt::Ref<NSString> captureToFilename() const;
    void setCaptureToFilename(const rt::Ref<NSString>& path);

    // The part of the preview to decode, in the preview layer's points; empty for the whole frame.
    CGRect scanRect() const;
    void setScanRect(CGRect rect);
    // Degrees each frame is turned before it is decoded.
    double rotation() const { return m_rotation; }
    void setRotation(double degrees) { m_rotation = degrees; }
    bool invert() const { return m_invert; }
    void setInvert(bool on) { m_invert = on; }

    CGAffineTransform transform() const { return m_transform; }
    void setTransform(CGAffineTransform transform);
    bool mirror() const { return m_mirror; }
    void setMirror(bool on);
    int32_t camera() const { return m_camera; }
    void setCamera(int32_t camera);
    bool torch() const { return m_torch; }
    void setTorch(bool on);
    AVCaptureFocusMode focusMode() const { return m_focusMode; }
    void setFocusMode(AVCaptureFocusMode mode);
    rt::Ref<NSString> sessionPreset() const { return m_sessionPreset; }
    void setSessionPreset(const rt::Ref<NSString>& preset);
    // setVideoOrientation: of the preview layer's connection (1 to 4).
    void setVideoOrientation(AVCaptureVideoOrientation orientation);

    bool hasFront() const;
    bool hasBack() const;
    bool hasTorch();

    // The chosen camera (see the .cpp for the choice); nothing when the device has none.
    rt::Ref<AVCaptureDevice> device();
    int32_t captureDeviceIndex() const { return m_captureDeviceIndex; }
    rt::Ref<AVCaptureSession> session();
    rt::Ref<AVCaptureVideoDataOutput> output();
    // The preview, made on first use.
    rt::Ref<AVCaptureVideoPreviewLayer> layer();

    // Starts capturing. The camera permission decides first: undecided, it is asked (the capture
    // counts as running meanwhile and films once it is granted, unless stopped); refused or
    // restricted, nothing starts, a line says so on standard error and the delegate hears
    // captureCameraRefused.
    void start();
    // Whether the camera permission is refused or restricted now.
    static bool cameraRefused();
    // The line on standard error that says why a scan view films nothing.
    static void noteCameraRefused();
    void stop();
    void hard_stop();
    void startStop();
    // The next insertion and removal of the preview layer are ignored.
    void order_skip();

    bool running() const { return m_running.load(); }
    bool hardStop() const { return m_hardStop.load(); }
    bool onScreen() const { return m_onScreen; }
    bool cameraIsReady() const { return m_cameraIsReady.load(); }
    int32_t orderInSkip() const { return m_orderInSkip; }
    int32_t orderOutSkip() const { return m_orderOutSkip; }

    // The last frame decoded (after rotation and crop).
    rt::Ref<CGImage> lastScannedImage() const;
    void setLastScannedImage(const rt::Ref<CGImage>& image);

    // Optional layers showing each frame's grey picture and black-and-white picture.
    bool binary() const;
    void setBinary(bool on);
    bool luminance() const;
    void setLuminance(bool on);
    rt::Ref<CALayer> binaryLayer() const;
    rt::Ref<CALayer> luminanceLayer() const;

    // Runtime-facing: the preview layer's delegate and action, the output's sample-buffer delegate.
    rt::Id actionForLayer(rt::Object* layer, NSString* key);
    void runActionForKey(NSString* key, rt::Object* object, rt::Object* arguments);
    void captureOutput(rt::Object* output, rt::Object* sampleBuffer, rt::Object* connection);

    // One frame's work (what captureOutput does with the frame's picture); called on the capture
    // queue.
    void processFrame(const rt::Ref<CGImage>& frame);

private:
    void replaceInput();
    // The person is asked for the camera; the answer goes on with the start or refuses it.
    void askForCamera();
    // A start the permission refuses: nothing runs, and the delegate hears it once this turn.
    void refuseStart();
    ScanCaptureDelegate* lockedDelegate(rt::Id* holder) const;
    void showInLayer(const rt::Ref<CALayer>& layer, const rt::Ref<CGImage>& image);

    mutable std::mutex m_lock;
    // Guarded by m_lock: what the frame work reads while the main thread may change it.
    rt::Weak<rt::Object> m_delegate;
    std::shared_ptr<ScanReader> m_reader;
    ScanDecodeHints m_hints;
    rt::Ref<NSString> m_captureToFilename;
    CGRect m_scanRect {};
    rt::Ref<CGImage> m_lastScannedImage;
    rt::Ref<CALayer> m_luminanceLayer;
    rt::Ref<CALayer> m_binaryLayer;
    // The preview's size when the scan rectangle was set or the loop started (the frame work may
    // not read the layer, which the main thread changes).
    CGSize m_layerSize {};
    // Counts starts, so that a frame decoded across a stop and a new start delivers nothing.
    uint64_t m_runNumber { 0 };

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_hardStop { false };
    std::atomic<bool> m_cameraIsReady { false };
    std::atomic<bool> m_autoDecodeCharset { false };
    std::atomic<double> m_rotation { 0 };
    std::atomic<bool> m_invert { false };

    int32_t m_camera { 0 };
    int32_t m_captureDeviceIndex { -1 };
    rt::Ref<AVCaptureDevice> m_captureDevice;
    rt::Ref<AVCaptureDeviceInput> m_input;
    rt::Ref<AVCaptureSession> m_session;
    rt::Ref<AVCaptureVideoDataOutput> m_output;
    rt::Ref<AVCaptureVideoPreviewLayer> m_layer;
    dsp::Queue m_captureQueue;
    AVCaptureFocusMode m_focusMode { AVCaptureFocusModeContinuousAutoFocus };
    rt::Ref<NSString> m_sessionPreset;
    CGAffineTransform m_transform { CGAffineTransformIdentity };
    bool m_torch { false };
    bool m_mirror { false };
    bool m_onScreen { false };
    int32_t m_orderInSkip { 0 };
    int32_t m_orderOutSkip { 0 };
    // Main thread: a camera question is out; a refusal waits to be told.
    bool m_askingForCamera { false };
    bool m_refusalPending { false };
};
