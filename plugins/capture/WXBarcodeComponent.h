// The barcode scanner of weex pages: the component (type "barcode") shows one scan view built from
// its attributes, starts, cancels and lights the camera through the element's methods, and fires
// "marked" for a decoded barcode and "error" when its filters name no known format or the camera
// permission is refused. The module ("barcode") decodes image files. Paths resolve against the
// active application.
//
// A view without "autostart" waits, showing its background, until its first start; one with it
// scans once shown. Each start gives at most one "marked". Main thread only.
#pragma once

#include "platform/kivbase/WXComponent.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/PGBarcodeScanView.h"
#include "plugins/capture/ScanTypes.h"

#include <string_view>

class CGImage;

class WXBarcodeComponent : public WXComponent, public PGWXBarcodeScanViewDelegate {
    RT_CLASS(WXBarcodeComponent, WXComponent)
public:
    WXBarcodeComponent() = default;
    ~WXBarcodeComponent() override;

    // Hooks.
    rt::Ref<WXComponent> initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
        rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
        rt::Ref<WXSDKInstance> weexInstance) override;
    rt::Ref<UIView> loadView() override;
    void viewDidLoad() override;
    void updateAttributes(rt::Ref<NSDictionary> attributes) override;
    void updateStyles(rt::Ref<NSDictionary> styles) override;

    // Exported methods.
    void start(rt::Id options);
    void cancel();
    void setFlash(rt::Id on);
    // Clears the view's callbacks, cancels, takes the view out and drops it.
    void close();

    void onAppEnterBackground();
    void onAppEnterForeground();

    // Builds the view from the attributes (nothing, and "error" -3, when the filters are unusable).
    rt::Ref<PGWXBarcodeScanView> BarcodeWithPattributes(const NSDictionary* attributes);
    // The overlay style of the attributes, for `view` (whose background it may set).
    static rt::Ref<WXScanviewStyle> styleFromAttributes(
        const NSDictionary* attributes, PGWXBarcodeScanView& view);
    // errorWithid:errorMes:: {"detail": {"message", "code", "type": "fail"}}.
    static rt::Ref<NSDictionary> errorWithid(long long code, std::string_view message);
    static rt::Ref<NSDictionary> decodeResutWithText(
        std::string_view text, int64_t format, const NSString* file);

    // PGWXBarcodeScanViewDelegate
    void captureResult(PGBarcodeScanView* view, const ScanResult& result) override;
    // Fires "error" with the refusal; the element's next start tries the camera again.
    void captureCameraRefused(PGBarcodeScanView* view) override;

    const rt::Ref<PGWXBarcodeScanView>& barcodeView() const { return m_barcodeView; }
    bool decodeImgWToFile() const { return m_decodeImgWToFile; }
    rt::Ref<NSString> decodeImgPath() const { return m_decodeImgPath; }

protected:
    void dealloc() override;

private:
    bool* eventFlag(std::string_view eventName) override;
    void stopObserving();

    rt::Ref<PGWXBarcodeScanView> m_barcodeView;
    rt::Ref<NSDictionary> m_pattributes;
    rt::Id m_filters;
    bool m_decodeImgWToFile { false };
    rt::Ref<NSString> m_decodeImgPath;
    bool m_listensMarked { false };
    bool m_listensError { false };
    rt::Id m_backgroundToken;
    rt::Id m_foregroundToken;
};

// The module: one method, scan(path, callback, filters, autoDecodeCharset), answered once.
class WXBarcodeModule final : public WXBarcodeComponent {
    RT_CLASS(WXBarcodeModule, WXBarcodeComponent)
public:
    WXBarcodeModule() = default;
    ~WXBarcodeModule() override;

    // "scan:callback:filters:autoDecodeCharSet:".
    void scan(rt::Id path, rt::Ref<rt::Block> callback, rt::Id filters, rt::Id autoDecodeCharSet);

    // The module protocol's weak `weexInstance`.
    rt::Id moduleWeexInstance() const { return m_weexInstance.lock(); }
    void setModuleWeexInstance(rt::Id instance) { m_weexInstance = instance; }

    static rt::Ref<CGImage> createRotatedImage(const rt::Ref<CGImage>& image, float degrees);

private:
    rt::Weak<rt::Object> m_weexInstance;
};
