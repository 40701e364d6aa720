#include "plugins/capture/WXBarcodeComponent.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTPathUtil.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/uikit/CALayer.h"
#include "plugins/capture/ScanCapture.h"
#include "plugins/capture/ScanResultRecords.h"
#include "plugins/capture/ScanStartOptions.h"

#include <strings.h>

namespace {

const char* const kNoBarcodeText = "The specified barcode was not found";

} // namespace

RT_IMPLEMENT(WXBarcodeComponent)
{
    using C = WXBarcodeComponent;
    cls.method<&C::start>("start:");
    cls.method<&C::cancel>("cancel");
    cls.method<&C::setFlash>("setFlash:");
    cls.method<&C::onAppEnterBackground>("onAppEnterBackground");
    cls.method<&C::onAppEnterForeground>("onAppEnterForeground");
    for (const char* selector : { "start:", "cancel", "setFlash:" })
        WXSDKEngine::exportMethod(cls.cls(), selector, false);
    WXSDKEngine::registerComponent("barcode", "WXBarcodeComponent");
}

RT_IMPLEMENT(WXBarcodeModule)
{
    using M = WXBarcodeModule;
    cls.method<&M::scan>("scan:callback:filters:autoDecodeCharSet:");
    cls.method<&M::moduleWeexInstance>("weexInstance");
    cls.method<&M::setModuleWeexInstance>("setWeexInstance:");
    cls.protocol("WXModuleProtocol");
    WXSDKEngine::exportMethod(cls.cls(), "scan:callback:filters:autoDecodeCharSet:", false);
    WXSDKEngine::registerModule("barcode", "WXBarcodeModule");
}

WXBarcodeComponent::~WXBarcodeComponent() = default;

void WXBarcodeComponent::dealloc()
{
    stopObserving();
    close();
    WXComponent::dealloc();
}

rt::Ref<WXComponent> WXBarcodeComponent::initWithRef(rt::Ref<NSString> ref, rt::Ref<NSString> type,
    rt::Ref<NSDictionary> styles, rt::Ref<NSDictionary> attributes, rt::Ref<NSArray> events,
    rt::Ref<WXSDKInstance> weexInstance)
{
    auto self = WXComponent::initWithRef(
        std::move(ref), std::move(type), std::move(styles), attributes, events, std::move(weexInstance));
    if (!self)
        return nullptr;
    m_pattributes = attributes ? attributes->copy() : NSDictionary::dictionary({});
    m_filters = m_pattributes->objectForKey("filters");
    return self;
}

bool* WXBarcodeComponent::eventFlag(std::string_view eventName)
{
    if (eventName == "marked")
        return &m_listensMarked;
    if (eventName == "error")
        return &m_listensError;
    return nullptr;
}

// ---- The view

rt::Ref<UIView> WXBarcodeComponent::loadView()
{
    return BarcodeWithPattributes(m_pattributes.get());
}

void WXBarcodeComponent::viewDidLoad()
{
    WXComponent::viewDidLoad();
    stopObserving();
    auto center = NSNotificationCenter::defaultCenter();
    rt::Weak<WXBarcodeComponent> weak(rt::Ref<WXBarcodeComponent>(this));
    m_backgroundToken = center->addObserverForName(
        nsstr("UIApplicationDidEnterBackgroundNotification"), nullptr, [weak](NSNotification*) {
            if (auto self = weak.lock())
                self->onAppEnterBackground();
        });
    m_foregroundToken = center->addObserverForName(
        nsstr("UIApplicationWillEnterForegroundNotification"), nullptr, [weak](NSNotification*) {
            if (auto self = weak.lock())
                self->onAppEnterForeground();
        });
}

void WXBarcodeComponent::stopObserving()
{
    auto center = NSNotificationCenter::defaultCenter();
    if (m_backgroundToken)
        center->removeObserver(m_backgroundToken.get());
    if (m_foregroundToken)
        center->removeObserver(m_foregroundToken.get());
    m_backgroundToken = nullptr;
    m_foregroundToken = nullptr;
}

rt::Ref<WXScanviewStyle> WXBarcodeComponent::styleFromAttributes(
    const NSDictionary* attributes, PGWXBarcodeScanView& view)
{
    auto style = rt::make<WXScanviewStyle>();
    if (!attributes)
        return style;
    style->setFrameColor(colorWithCSS(attributes->objectForKey("frameColor").get()));
    style->setScanbarColor(colorWithCSS(attributes->objectForKey("scanbarColor").get()));
    if (view.autostart()) {
        // A view that scans shows the camera, not a background.
        style->setScanBackground(UIColor::clearColor());
    } else {
        auto background = attributes->objectForKey(g_qnd_string_background)
            ? colorWithCSS(attributes->objectForKey(g_qnd_string_background).get())
            : UIColor::blackColor();
        view.setPbackGroundColor(background);
        style->setScanBackground(background);
    }
    return style;
}

rt::Ref<PGWXBarcodeScanView> WXBarcodeComponent::BarcodeWithPattributes(const NSDictionary* attributes)
{
    if (m_barcodeView)
        close();
    auto hints = ScanCapture::wxdecodeHintsWithFilters(m_filters);
    if (!hints) {
        if (m_listensError)
            fireEvent(nsstr("error"), errorWithid(-3, "Not Support"));
        return nullptr;
    }
    auto view = PGWXBarcodeScanView::viewWithFrame(CGRect {});
    view->setDelegate(this);
    bool autostart = attributes && WXConvert::convertBOOL(attributes->objectForKey("autostart"));
    view->setAutostart(autostart);
    view->overlayView()->setStyle(styleFromAttributes(attributes, *view));
    view->setClipsToBounds(true);
    auto capture = view->capture();
    capture->setHints(*hints);
    capture->setTorch(false);
    capture->setAutoDecodeCharset(
        attributes && WXConvert::convertBOOL(attributes->objectForKey("autoDecodeCharset")));
    // A view that waits for its first start is not scanning yet, so that start scans.
    view->setScaning(autostart);
    m_barcodeView = view;
    return view;
}

void WXBarcodeComponent::updateAttributes(rt::Ref<NSDictionary> attributes)
{
    m_pattributes = attributes;
    if (!attributes || !m_barcodeView)
        return;
    auto overlay = m_barcodeView->overlayView();
    overlay->setStyle(styleFromAttributes(attributes.get(), *m_barcodeView));
    overlay->setNeedsLayout();
    overlay->layer()->setNeedsDisplay();
}

void WXBarcodeComponent::updateStyles(rt::Ref<NSDictionary>) { }

// ---- Exported methods

void WXBarcodeComponent::start(rt::Id argument)
{
    if (!m_barcodeView || m_barcodeView->scaning())
        return;
    auto view = m_barcodeView;
    if (auto options = rt::dynamicCast<NSDictionary>(argument)) {
        auto app = QNDCore::runningApp();
        m_decodeImgWToFile = PGPluginParamHelper::getBoolValueInDict(options.get(), "conserve", false);
        auto filename = rt::dynamicCast<NSString>(options->objectForKey(g_qnd_string_filename));
        if (m_decodeImgWToFile) {
            // Without a name nothing says where this start's frame goes: the path an earlier start
            // used must not be reported for a frame that was never written there.
            m_decodeImgPath = filename ? scanFrameFilePath(*filename, app.get(), "barcode.start") : nullptr;
            view->capture()->setCaptureToFilename(m_decodeImgPath);
        }
        view->setVibrate(PGPluginParamHelper::getBoolValueInDict(options.get(), "vibrate", true));
        rt::Ref<NSURL> root;
        if (app)
            root = NSURL::fileURLWithPath(app->appInfo()->wwwPath()->utf8() + "/");
        auto path = scanSoundPath(options->objectForKey("sound").get(), root.get(), app.get());
        if (path && !path->empty())
            view->setSoundToPlay(NSURL::fileURLWithPath(*path).get());
    }
    view->setScaning(true);
    view->resumeScan();
}

void WXBarcodeComponent::cancel()
{
    if (!m_barcodeView || !m_barcodeView->scaning())
        return;
    m_decodeImgWToFile = false;
    m_barcodeView->setScaning(false);
    m_barcodeView->pauseScan();
}

void WXBarcodeComponent::setFlash(rt::Id on)
{
    auto flag = rt::dynamicCast<NSNumber>(on);
    if (m_barcodeView && flag)
        m_barcodeView->capture()->setTorch(flag->boolValue());
}

void WXBarcodeComponent::close()
{
    if (!m_barcodeView)
        return;
    auto view = std::move(m_barcodeView);
    view->clearListener();
    if (view->scaning()) {
        m_decodeImgWToFile = false;
        view->setScaning(false);
    }
    view->pauseScan();
    view->removeFromSuperview();
}

void WXBarcodeComponent::onAppEnterBackground()
{
    if (m_barcodeView)
        m_barcodeView->pauseScan();
}

void WXBarcodeComponent::onAppEnterForeground()
{
    if (m_barcodeView && m_barcodeView->scaning())
        m_barcodeView->resumeScan();
}

// ---- Records and results

rt::Ref<NSDictionary> WXBarcodeComponent::errorWithid(long long code, std::string_view message)
{
    return NSDictionary::dictionary({ { nsstr("detail"),
        NSDictionary::dictionary({
            { nsstr("message"), nsstr(message) },
            { nsstr("code"), NSNumber::numberWithLongLong(code) },
            { nsstr("type"), nsstr("fail") },
        }) } });
}

rt::Ref<NSDictionary> WXBarcodeComponent::decodeResutWithText(
    std::string_view text, int64_t format, const NSString* file)
{
    return ScanResultRecords::wxdecodeResutWithText(text, format, file);
}

void WXBarcodeComponent::captureResult(PGBarcodeScanView* view, const ScanResult& result)
{
    if (!view)
        return;
    rt::Ref<NSString> file;
    if (m_decodeImgWToFile && m_decodeImgPath) {
        if (auto relative = PTPathUtil::relativePath(m_decodeImgPath->utf8(), QNDCore::runningApp().get()))
            file = nsstr(*relative);
    }
    view->setScaning(false);
    if (!m_listensMarked)
        return;
    auto record = decodeResutWithText(result.text, ScanCapture::wxscanBarcodeFormat(result), file.get());
    fireEvent(nsstr("marked"), record ? record : NSDictionary::dictionary({}));
}

void WXBarcodeComponent::captureCameraRefused(PGBarcodeScanView* view)
{
    if (!view)
        return;
    view->setScaning(false);
    if (m_listensError)
        fireEvent(nsstr("error"), errorWithid(kScanCameraRefusedCode, kScanCameraRefusedMessage));
}

// ---- The module

WXBarcodeModule::~WXBarcodeModule() = default;

rt::Ref<CGImage> WXBarcodeModule::createRotatedImage(const rt::Ref<CGImage>& image, float degrees)
{
    return ScanCapture::createRotatedImage(image, degrees);
}

void WXBarcodeModule::scan(rt::Id path, rt::Ref<rt::Block> callback, rt::Id filters, rt::Id autoDecodeCharSet)
{
    auto answer = [&](rt::Ref<NSDictionary> record) {
        if (callback)
            callback->call<void>(rt::Id(record), false);
    };
    auto text = rt::dynamicCast<NSString>(path);
    if (!text) {
        answer(errorWithid(-98, "not path"));
        return;
    }
    auto app = QNDCore::runningApp();
    auto absolute = PTPathUtil::absolutePath(text->utf8(), app.get());
    // A path the page may not read is as good as a missing image.
    if (!absolute || !PTPathUtil::allowsReadPath(*absolute, app.get())) {
        answer(errorWithid(-4, "NotFound"));
        return;
    }
    bool flag = PGPluginParamHelper::getBoolValue(autoDecodeCharSet.get(), false);
    auto outcome = ScanCapture::scanImageFile(*absolute, filters, flag);
    switch (outcome.kind) {
    case ScanStillOutcome::Kind::NotLoadable:
        answer(errorWithid(-4, "NotFound"));
        return;
    case ScanStillOutcome::Kind::FiltersUnsupported:
        answer(errorWithid(-3, "Not Support"));
        return;
    case ScanStillOutcome::Kind::NoBarcode:
        answer(errorWithid(3, outcome.error.empty() ? std::string_view(kNoBarcodeText) : outcome.error));
        return;
    case ScanStillOutcome::Kind::Decoded:
        answer(decodeResutWithText(outcome.text, outcome.format, text.get()));
        return;
    }
}
