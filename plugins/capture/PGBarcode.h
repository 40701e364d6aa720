// The plug-in through which pages scan barcodes (feature "Barcode"): camera scan views placed over
// the page, and the scan of image files.
//
// Scan views live in one registry for the whole process, by the uuid the page chose, and their ids
// map to those uuids; any page reaches a view by its uuid. A view's results go to every callback
// recorded for it, one per frame, with keep-callback on. Each start gives at most one result.
//
// Views the plug-in placed into a page (a rectangle and styles without a position) belong to that
// page's frame; views a window appended to a frame are hosted there. A frame that closes takes
// every view that belongs to it or is hosted in it along, and the callbacks it recorded on other
// views.
//
// Everything here runs on the main thread.
#pragma once

#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Declare.h"
#include "plugins/capture/PGBarcodeScanView.h"
#include "plugins/capture/ScanTypes.h"

#include <string>
#include <string_view>
#include <vector>

class CGImage;
class ScanviewStyle;

class PGBarcode final : public PGPlugin, public PGBarcodeScanViewDelegate {
    RT_CLASS(PGBarcode, PGPlugin)
public:
    PGBarcode() = default;
    ~PGBarcode() override;

    // Script methods.
    void Barcode(PGMethod*);
    void start(PGMethod*);
    void cancel(PGMethod*);
    void close(PGMethod*);
    void setFlash(PGMethod*);
    void setStyle(PGMethod*);
    void resize(PGMethod*);
    void addCallBack(PGMethod*);
    void scan(PGMethod*);
    rt::Ref<NSData> getBarcodeById(PGMethod*);

    // Native-view provider: the registered view of a uuid, or nothing.
    rt::Id __getNativeViewById(rt::Id uuid);

    // Hooks.
    void onAppEnterBackground();
    void onAppEnterForeground();
    void onAppFrameWillClose(QNDCoreAppFrame*);

    // Code 3 is the plug-in's own; the others are the base's.
    rt::Ref<NSString> errorMsgWithCode(long long code) override;

    // PGBarcodeScanViewDelegate
    void captureResult(PGBarcodeScanView* view, const ScanResult& result) override;
    // Every page that registered a callback for the view hears the error (kept), and the view is
    // no longer started.
    void captureCameraRefused(PGBarcodeScanView* view) override;

    // [x, y, width, height], each a single-precision number; missing or non-numbers are 0, and
    // values past what a screen can show are bounded.
    static CGRect JSRect2CGRect(const rt::Object* position);
    // The overlay style of the page's styles: frameColor, scanbarColor and the background.
    static rt::Ref<ScanviewStyle> JSStyle2Native(const rt::Object* styles);
    // Whether the styles leave the placement to the plug-in: no dictionary, or none of the
    // position keys.
    static bool JSStyle2NativeLayout(const rt::Object* styles);
    static rt::Ref<NSDictionary> decodeResutWithText(
        std::string_view text, int64_t format, const NSString* file);
    static rt::Ref<CGImage> createRotatedImage(const rt::Ref<CGImage>& image, float degrees);

    // Test side: the registry, the id map and this instance's state.
    static rt::Ref<PGBarcodeScanView> viewForUuid(std::string_view uuid);
    static std::vector<std::string> registeredUuids();
    static void resetRegistryForTests();
    rt::Ref<PGBarcodeScanView> currentScanWidget() const { return m_currentScanWidget; }
    bool decodeImgWToFile() const { return m_decodeImgWToFile; }
    rt::Ref<NSString> decodeImgPath() const { return m_decodeImgPath; }

private:
    rt::Ref<PGBarcodeScanView> viewOf(PGMethod*) const;
    // cancel: of a view: stop decoding and saving.
    void cancelScan(PGBarcodeScanView& view);
    // Takes a view out of the page and the registry.
    static void takeOut(PGBarcodeScanView& view);
    // The sound file `start` chose, or nothing for none.
    std::optional<std::string> soundPath(const rt::Object* sound) const;
    // Sends the answer (kept) to the callback every open page registered for the view.
    void answerEveryPage(PGBarcodeScanView& view, const rt::Ref<QNDPluginResult>& answer);

    rt::Ref<PGBarcodeScanView> m_currentScanWidget;
    bool m_decodeImgWToFile { false };
    rt::Ref<NSString> m_decodeImgPath;
};
