#include "plugins/capture/PGBarcode.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/uikit/CALayer.h"
#include "plugins/capture/PGBarcodeOverlayView.h"
#include "plugins/capture/ScanCapture.h"
#include "plugins/capture/ScanResultRecords.h"
#include "plugins/capture/ScanStartOptions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <strings.h>

namespace {

// barcodeViewMap and barcodeIdMap: shared by every instance, main thread only. Ordered, so that
// what walks them (a closing frame, the test side) sees them in one order on every run.
std::map<std::string, rt::Ref<PGBarcodeScanView>, std::less<>>& registry()
{
    static std::map<std::string, rt::Ref<PGBarcodeScanView>, std::less<>> views;
    return views;
}

std::map<std::string, std::string, std::less<>>& idMap()
{
    static std::map<std::string, std::string, std::less<>> ids;
    return ids;
}

const char* const kNotFoundText = "The specified barcode was not found";

rt::Ref<NSString> textAt(PGMethod* method, size_t index)
{
    auto arguments = method ? method->arguments() : nullptr;
    if (!arguments || index >= arguments->count())
        return nullptr;
    return rt::dynamicCast<NSString>(arguments->objectAtIndex(index));
}

rt::Id argumentAt(PGMethod* method, size_t index)
{
    auto arguments = method ? method->arguments() : nullptr;
    if (!arguments || index >= arguments->count())
        return nullptr;
    return arguments->objectAtIndex(index);
}

std::string frameIdOf(const QNDCoreAppFrame* frame)
{
    return frame && frame->frameID() ? frame->frameID()->utf8() : std::string();
}

// A page's number as a single-precision value that a view can take: not finite is 0, and anything
// past the bound is the bound, so a bad rectangle never asks the toolkit for an immense view.
float boundedFloat(const rt::Object* value, float bound)
{
    double n = PGPluginParamHelper::getFloatValue(value, 0);
    if (!std::isfinite(n))
        return 0;
    return static_cast<float>(std::clamp(n, -static_cast<double>(bound), static_cast<double>(bound)));
}

void recordCallback(PGBarcodeScanView& view, const std::string& frameId, const rt::Ref<NSString>& callbackId)
{
    auto stack = view.callbackStack();
    if (!stack) {
        stack = NSMutableDictionary::dictionary();
        view.setCallbackStack(stack);
    }
    stack->setObject(rt::Id(callbackId), frameId);
}

} // namespace

RT_IMPLEMENT(PGBarcode)
{
    cls.method<&PGBarcode::Barcode>("Barcode:");
    cls.method<&PGBarcode::start>("start:");
    cls.method<&PGBarcode::cancel>("cancel:");
    cls.method<&PGBarcode::close>("close:");
    cls.method<&PGBarcode::setFlash>("setFlash:");
    cls.method<&PGBarcode::setStyle>("setStyle:");
    cls.method<&PGBarcode::resize>("resize:");
    cls.method<&PGBarcode::addCallBack>("addCallBack:");
    cls.method<&PGBarcode::scan>("scan:");
    cls.method<&PGBarcode::getBarcodeById>("getBarcodeById:");
    cls.method<&PGBarcode::__getNativeViewById>("__getNativeViewById:");
    cls.method<&PGBarcode::onAppEnterBackground>("onAppEnterBackground");
    cls.method<&PGBarcode::onAppEnterForeground>("onAppEnterForeground");
    cls.method<&PGBarcode::onAppFrameWillClose>("onAppFrameWillClose:");
}

PGBarcode::~PGBarcode() = default;

// ---- Supporting methods

CGRect PGBarcode::JSRect2CGRect(const rt::Object* position)
{
    // A view far larger than any screen would only cost memory in its drawing.
    constexpr float kOriginBound = 1.0e6F;
    constexpr float kSizeBound = 16384;
    auto* array = dynamic_cast<const NSArray*>(position);
    float n[4] {};
    if (array) {
        for (size_t i = 0; i < 4 && i < array->count(); ++i)
            n[i] = boundedFloat(array->objectAtIndex(i).get(), i < 2 ? kOriginBound : kSizeBound);
    }
    return CGRect { { n[0], n[1] }, { std::max(n[2], 0.0F), std::max(n[3], 0.0F) } };
}

rt::Ref<ScanviewStyle> PGBarcode::JSStyle2Native(const rt::Object* styles)
{
    return ScanviewStyle::styleWithDictionary(styles);
}

bool PGBarcode::JSStyle2NativeLayout(const rt::Object* styles)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(styles);
    if (!dictionary)
        return true;
    for (const char* key : { g_qnd_string_left, g_qnd_string_top, g_qnd_string_width, g_qnd_string_height }) {
        if (dictionary->objectForKey(key))
            return false;
    }
    return true;
}

rt::Ref<NSDictionary> PGBarcode::decodeResutWithText(
    std::string_view text, int64_t format, const NSString* file)
{
    return ScanResultRecords::decodeResutWithText(text, format, file);
}

rt::Ref<CGImage> PGBarcode::createRotatedImage(const rt::Ref<CGImage>& image, float degrees)
{
    return ScanCapture::createRotatedImage(image, degrees);
}

rt::Ref<NSString> PGBarcode::errorMsgWithCode(long long code)
{
    if (code == 3)
        return JZLocalizable::devLocalizedStringForKey(nsstr(kNotFoundText));
    return PGPlugin::errorMsgWithCode(code);
}

// ---- Registry

rt::Ref<PGBarcodeScanView> PGBarcode::viewForUuid(std::string_view uuid)
{
    auto found = registry().find(uuid);
    return found == registry().end() ? nullptr : found->second;
}

std::vector<std::string> PGBarcode::registeredUuids()
{
    std::vector<std::string> out;
    for (auto& [uuid, view] : registry())
        out.push_back(uuid);
    return out;
}

void PGBarcode::resetRegistryForTests()
{
    auto views = std::move(registry());
    registry().clear();
    idMap().clear();
    for (auto& [uuid, view] : views) {
        view->clearListener();
        view->pauseScan();
        view->removeFromSuperview();
    }
}

rt::Ref<PGBarcodeScanView> PGBarcode::viewOf(PGMethod* method) const
{
    auto uuid = textAt(method, 0);
    return uuid ? viewForUuid(uuid->utf8()) : nullptr;
}

rt::Id PGBarcode::__getNativeViewById(rt::Id uuid)
{
    auto text = rt::dynamicCast<NSString>(uuid);
    return text ? rt::Id(viewForUuid(text->utf8())) : nullptr;
}

void PGBarcode::takeOut(PGBarcodeScanView& view)
{
    rt::Ref<PGBarcodeScanView> keep(&view);
    view.removeFromSuperview();
    for (auto entry = registry().begin(); entry != registry().end();) {
        if (entry->second.get() != &view) {
            ++entry;
            continue;
        }
        // Its ids go with it: a later view under the same uuid is no answer for them.
        std::erase_if(idMap(), [&](const auto& id) { return id.second == entry->first; });
        entry = registry().erase(entry);
    }
}

// ---- Script methods

void PGBarcode::Barcode(PGMethod* method)
{
    auto uuid = textAt(method, 0);
    auto callbackId = textAt(method, 1);
    auto identity = textAt(method, 2);
    // The registry, the id map and the callbacks are keyed by these: without one the view could
    // never be reached, or could never answer.
    if (!uuid || !callbackId || !identity) {
        NSLog("Barcode.Barcode: a scan view needs a uuid, a callback id and an id, each a text; "
              "nothing was made");
        if (auto heard = callbackIdAt(*method, 1))
            toErrorCallback(heard, -1,
                nsstr(std::string(!uuid     ? "the uuid"
                              : !callbackId ? "the callback id"
                                            : "the id")
                    + " is missing or not a text: no scan view was made"));
        return;
    }
    rt::Id position = argumentAt(method, 3);
    rt::Id filters = argumentAt(method, 4);
    rt::Id styles = argumentAt(method, 5);
    bool autoDecodeCharset = PGPluginParamHelper::getBoolValue(argumentAt(method, 6).get(), false);

    auto hints = ScanCapture::decodeHintsWithFilters(filters);
    if (!hints) {
        toErrorCallback(callbackId, -3);
        return;
    }
    bool positioned = rt::dynamicCast<NSArray>(position) != nullptr;
    auto calling = JSFrameContext();

    // A view left under a uuid that a new one takes would go on capturing where no page reaches it.
    if (auto earlier = viewForUuid(uuid->utf8())) {
        earlier->clearListener();
        cancelScan(*earlier);
        takeOut(*earlier);
        if (m_currentScanWidget == earlier)
            m_currentScanWidget = nullptr;
    }

    auto options = rt::dynamicCast<NSDictionary>(styles);
    auto view = rt::make<PGBarcodeScanView>();
    view->initWithFrame(positioned ? JSRect2CGRect(position.get()) : CGRect {}, options.get(), rt::Id(this));
    view->setDelegate(this);
    view->overlayView()->setStyle(JSStyle2Native(styles.get()));
    view->setClipsToBounds(true);
    auto capture = view->capture();
    capture->setHints(*hints);
    capture->setTorch(false);
    capture->setAutoDecodeCharset(autoDecodeCharset);
    if (!view->callbackStack())
        view->setCallbackStack(NSMutableDictionary::dictionary());

    registry()[uuid->utf8()] = view;
    idMap()[identity->utf8()] = uuid->utf8();
    recordCallback(*view, frameIdOf(calling.get()), callbackId);

    if (positioned && calling && JSStyle2NativeLayout(styles.get())) {
        view->setBelongFrameId(calling->frameID());
        if (auto scroll = calling->webviewScrollView())
            scroll->addSubview(view);
    }
}

std::optional<std::string> PGBarcode::soundPath(const rt::Object* sound) const
{
    auto calling = JSFrameContext();
    return scanSoundPath(sound, calling ? calling->baseURL().get() : nullptr, appContext().get());
}

void PGBarcode::start(PGMethod* method)
{
    auto view = viewOf(method);
    if (!view || view->scaning())
        return;
    if (auto options = rt::dynamicCast<NSDictionary>(argumentAt(method, 1))) {
        m_decodeImgWToFile = PGPluginParamHelper::getBoolValueInDict(options.get(), "conserve", false);
        auto filename = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_filename));
        if (m_decodeImgWToFile) {
            // Without a name nothing says where this start's frame goes: the path an earlier start
            // used must not be reported for a frame that was never written there.
            m_decodeImgPath
                = filename ? scanFrameFilePath(*filename, appContext().get(), "Barcode.start") : nullptr;
            view->capture()->setCaptureToFilename(m_decodeImgPath);
        }
        view->setVibrate(PGPluginParamHelper::getBoolValueInDict(options.get(), "vibrate", true));
        if (auto sound = soundPath(options->objectForKey("sound").get()); sound && !sound->empty())
            view->setSoundToPlay(NSURL::fileURLWithPath(*sound).get());
    }
    // The result of this start goes through this instance, whose file choice it carries; the
    // instance that made the view may be gone with its frame.
    view->setDelegate(this);
    m_currentScanWidget = view;
    if (ScanCapture::cameraRefused()) {
        // Each refused start is answered, several in one turn too, after what is on its way
        // already; the view stays unstarted, so the next start tries again.
        rt::Weak<PGBarcodeScanView> weak(view);
        dsp::Queue::main().async([weak] {
            if (auto refused = weak.lock()) {
                ScanCapture::noteCameraRefused();
                refused->captureCameraRefused(refused->capture().get());
            }
        });
        return;
    }
    view->setScaning(true);
    view->resumeScan();
}

void PGBarcode::cancelScan(PGBarcodeScanView& view)
{
    // A view placed in the page films from its placement, unstarted: that stops here as well.
    if (view.scaning())
        m_decodeImgWToFile = false;
    view.setScaning(false);
    view.pauseScan();
    if (m_currentScanWidget.get() == &view)
        m_currentScanWidget = nullptr;
}

void PGBarcode::cancel(PGMethod* method)
{
    if (auto view = viewOf(method))
        cancelScan(*view);
}

void PGBarcode::close(PGMethod* method)
{
    auto view = viewOf(method);
    if (!view)
        return;
    view->clearListener();
    cancelScan(*view);
    m_currentScanWidget = nullptr;
    takeOut(*view);
}

void PGBarcode::setFlash(PGMethod* method)
{
    auto view = viewOf(method);
    auto flag = rt::dynamicCast<NSNumber>(argumentAt(method, 1));
    if (view && flag)
        view->capture()->setTorch(flag->boolValue());
}

void PGBarcode::setStyle(PGMethod* method)
{
    auto view = viewOf(method);
    auto styles = rt::dynamicCast<NSDictionary>(argumentAt(method, 1));
    if (!view || !styles)
        return;
    view->setOptions(styles.get());
    auto overlay = view->overlayView();
    overlay->setStyle(JSStyle2Native(styles.get()));
    overlay->setNeedsLayout();
    overlay->layer()->setNeedsDisplay();
    if (auto line = overlay->scanLineLayer())
        line->setNeedsDisplay();
}

void PGBarcode::resize(PGMethod* method)
{
    if (m_currentScanWidget)
        m_currentScanWidget->setFrame(JSRect2CGRect(argumentAt(method, 0).get()));
}

void PGBarcode::addCallBack(PGMethod* method)
{
    auto uuid = textAt(method, 0);
    auto callbackId = textAt(method, 1);
    if (!uuid || !callbackId) {
        NSLog("Barcode.addCallBack: needs a uuid and a callback id, each a text; nothing was added");
        if (auto heard = callbackIdAt(*method, 1))
            toErrorCallback(heard, -1,
                nsstr(std::string(!uuid ? "the uuid" : "the callback id")
                    + " is missing or not a text: no callback was added"));
        return;
    }
    if (auto view = viewForUuid(uuid->utf8())) {
        auto calling = JSFrameContext();
        recordCallback(*view, frameIdOf(calling.get()), callbackId);
    }
}

rt::Ref<NSData> PGBarcode::getBarcodeById(PGMethod* method)
{
    auto identity = textAt(method, 0);
    auto found = identity ? idMap().find(identity->utf8()) : idMap().end();
    if (found == idMap().end() || !viewForUuid(found->second))
        return resultWithNull();
    return resultWithJSON(
        NSDictionary::dictionary({
                                     { nsstr("uuid"), nsstr(found->second) },
                                     { nsstr("filters"), nsstr("null") },
                                     { nsstr("options"), nsstr("null") },
                                     { nsstr("autoDecodeCharset"), NSNumber::numberWithInt(0) },
                                 })
            .get());
}

void PGBarcode::scan(PGMethod* method)
{
    auto callbackId = textAt(method, 0);
    auto path = textAt(method, 1);
    if (!path) {
        toErrorCallback(callbackId, -1);
        return;
    }
    auto app = appContext();
    auto absolute = PTPathUtil::absolutePath(path->utf8(), app.get());
    // A path the page may not read is as good as a missing image.
    if (!absolute || !PTPathUtil::allowsReadPath(*absolute, app.get())) {
        toErrorCallback(callbackId, -4);
        return;
    }
    bool autoDecodeCharset = PGPluginParamHelper::getBoolValue(argumentAt(method, 3).get(), false);
    auto outcome = ScanCapture::scanImageFile(*absolute, argumentAt(method, 2), autoDecodeCharset);
    switch (outcome.kind) {
    case ScanStillOutcome::Kind::NotLoadable:
        toErrorCallback(callbackId, -4);
        return;
    case ScanStillOutcome::Kind::FiltersUnsupported:
        toErrorCallback(callbackId, -3);
        return;
    case ScanStillOutcome::Kind::NoBarcode:
        toErrorCallback(callbackId, 3);
        return;
    case ScanStillOutcome::Kind::Decoded:
        toSucessCallback(callbackId, decodeResutWithText(outcome.text, outcome.format, path.get()));
        return;
    }
}

// ---- Results

void PGBarcode::captureResult(PGBarcodeScanView* view, const ScanResult& result)
{
    if (!view)
        return;
    auto app = appContext();
    rt::Ref<NSString> file;
    if (m_decodeImgWToFile && m_decodeImgPath) {
        if (auto relative = PTPathUtil::relativePath(m_decodeImgPath->utf8(), app.get()))
            file = nsstr(*relative);
    }
    view->setScaning(false);
    auto record = decodeResutWithText(result.text, ScanCapture::scanBarcodeFormat(result), file.get());
    answerEveryPage(*view, QNDPluginResult::resultWithStatus(PGCommandStatus::OK, record));
}

void PGBarcode::captureCameraRefused(PGBarcodeScanView* view)
{
    if (!view)
        return;
    // The page's next start tries the camera again.
    view->setScaning(false);
    answerEveryPage(*view,
        QNDPluginResult::resultWithStatusMessageToErrorObject(
            PGCommandStatus::Error, kScanCameraRefusedCode, nsstr(kScanCameraRefusedMessage)));
}

void PGBarcode::answerEveryPage(PGBarcodeScanView& view, const rt::Ref<QNDPluginResult>& answer)
{
    auto app = appContext();
    auto stack = view.callbackStack();
    if (!stack || !app || !answer)
        return;
    answer->setKeepCallback(true);
    std::string json = answer->toJSONString();
    auto window = app->appWindow();
    // Answering may run page code that changes the stack: walk a copy.
    auto entries = stack->entries();
    for (auto& [key, value] : entries) {
        auto frameId = rt::dynamicCast<NSString>(key);
        auto callbackId = rt::dynamicCast<NSString>(value);
        auto frame = frameId && window ? window->getFrameByIDWithOutClosing(frameId->utf8()) : nullptr;
        if (frame && callbackId)
            toCallback(callbackId, json, frame.get());
    }
}

// ---- Hooks

void PGBarcode::onAppEnterBackground()
{
    if (m_currentScanWidget)
        m_currentScanWidget->pauseScan();
}

void PGBarcode::onAppEnterForeground()
{
    if (m_currentScanWidget && m_currentScanWidget->scaning())
        m_currentScanWidget->resumeScan();
}

void PGBarcode::onAppFrameWillClose(QNDCoreAppFrame* frame)
{
    std::string closing = frameIdOf(frame);
    if (closing.empty())
        return;
    // Every view placed in the frame, or appended to it by a window, goes with it; the callbacks
    // the frame's page recorded on other views can no longer be answered.
    std::vector<rt::Ref<PGBarcodeScanView>> leaving;
    for (auto& [uuid, view] : registry()) {
        auto belongs = view->belongFrameId();
        auto parent = view->parent();
        if ((belongs && belongs->utf8() == closing) || (parent && parent->utf8() == closing))
            leaving.push_back(view);
        else if (auto stack = view->callbackStack())
            stack->removeObjectForKey(nsstr(closing).get());
    }
    for (auto& view : leaving) {
        view->clearListener();
        view->setScaning(false);
        view->pauseScan();
        if (m_currentScanWidget == view)
            m_currentScanWidget = nullptr;
        takeOut(*view);
    }
}
