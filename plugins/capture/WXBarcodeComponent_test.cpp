// The weex barcode component and module in a weex page of a running engine: the page makes the
// element and calls its methods and the module, the capture's results are handed to the view, and
// the page prints what it hears.
#include "plugins/capture/WXBarcodeComponent.h"

#include "plugins/capture/BarcodeFixtures_test.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/kivbase/WXComponentManager.h"
#include "platform/kivbase/WXPageFixture_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WXBarcodeTestEngine final : public H5WEWebEngine {
    RT_CLASS(WXBarcodeTestEngine, H5WEWebEngine)
public:
    void loadRequest(rt::Ref<NSURL>) override { }
};

} // namespace

RT_IMPLEMENT(WXBarcodeTestEngine) { }

namespace {

class WXBarcodeTest : public WXPageFixture {
protected:
    WXBarcodeTest()
        : WXPageFixture("wxbarcode")
    {
        m_app.write("app/manifest.json", R"({"id": "wxbarcode", "launch_path": "index.html"})");
        m_app.write("app/index.html", "<html></html>");
        m_app.write("app/text.png", "no picture");
        paths::setHomeDirectory(m_app / "data");
        m_frame = startEngine(m_app / "app", "WXBarcodeTestEngine");
        EXPECT_TRUE(m_frame);
    }
    ~WXBarcodeTest() override
    {
        closePage();
        dsp::runUntilIdle();
        m_frame = nullptr;
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
    }

    rt::Ref<WXBarcodeComponent> scanner(const std::string& ref = "1")
    {
        return rt::dynamicCast<WXBarcodeComponent>(
            m_page->instance()->componentManager()->componentForRef(ref));
    }
    void decoded(const std::string& text)
    {
        auto view = scanner()->barcodeView();
        ASSERT_TRUE(view);
        ScanResult result;
        result.text = text;
        result.format = ScanReaderFormat::QRCode;
        view->captureResult(view->capture().get(), result);
        dsp::runUntilIdle();
    }
    bool printed(const std::string& line)
    {
        auto texts = m_console.texts();
        return std::find(texts.begin(), texts.end(), line) != texts.end();
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_app;
    BarcodeCameraScope m_camera { barcodeQRPicture("weex"), m_app / "camera.png" };
    rt::Ref<QNDCoreAppFrame> m_frame;
};

const char* const kMakeScanner = R"JS(
    function make(attributes) {
        return weex.createElement("barcode", {
            styles: { left: 0, top: 0, width: 300, height: 300 },
            attributes: attributes,
            events: {
                marked: function (e) { console.log("marked", JSON.stringify(e.detail)); },
                error: function (e) { console.log("error", JSON.stringify(e.detail)); },
            },
        });
    }
)JS";

TEST_F(WXBarcodeTest, FiltersWithoutAKnownFormatGiveNoViewAndAnError)
{
    open(std::string(kMakeScanner)
        + "var s = make({ filters: [99, 'x'] }); console.log('start', s.start({}));");
    EXPECT_FALSE(scanner()->barcodeView());
    EXPECT_TRUE(printed(R"(error {"detail":{"message":"Not Support","code":-3,"type":"fail"}})"))
        << m_console.texts().size();
    EXPECT_TRUE(printed("start true"));
}

TEST_F(WXBarcodeTest, AViewWithoutAutostartWaitsForItsFirstStartAndEachStartGivesOneMark)
{
    open(std::string(kMakeScanner) + "var s = make({ filters: [0], background: '#202020' });");
    auto view = scanner()->barcodeView();
    ASSERT_TRUE(view);
    auto waiting = rt::dynamicCast<PGWXBarcodeScanView>(view);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->autostart());
    EXPECT_FALSE(view->scaning());
    ASSERT_TRUE(waiting->pbackGroundColor());

    run("s.start({ vibrate: false, sound: 'none' });");
    EXPECT_TRUE(view->scaning());
    EXPECT_TRUE(waiting->autostart());
    decoded("first");
    EXPECT_FALSE(view->scaning());
    EXPECT_TRUE(printed(
        R"(marked {"detail":{"message":"first","code":0,"file":null,"charSet":"UTF-8","type":"success"}})"));

    run("s.start({}); s.cancel(); s.start(7);");
    EXPECT_TRUE(view->scaning());
    run("s.setFlash(true);");
    EXPECT_TRUE(view->capture()->torch());
    run("s.setFlash('on');");
    EXPECT_TRUE(view->capture()->torch());
    run("s.setFlash(false);");
    EXPECT_FALSE(view->capture()->torch());
}

TEST_F(WXBarcodeTest, AnAutostartViewScansTheCameraOnceShown)
{
    open(std::string(kMakeScanner) + "var s = make({ autostart: true });");
    auto view = scanner()->barcodeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->superview());
    ASSERT_TRUE(m_camera.pushWhenTaken());
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] { return !view->scaning(); });
    dsp::runUntilIdle();
    EXPECT_TRUE(printed(
        R"(marked {"detail":{"message":"weex","code":0,"file":null,"charSet":"UTF-8","type":"success"}})"));
}

TEST_F(WXBarcodeTest, TheBackgroundPausesTheViewAndTheForegroundResumesAScanningOne)
{
    open(std::string(kMakeScanner) + "var s = make({ autostart: true });");
    auto view = scanner()->barcodeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->capture()->running());
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(std::string_view("UIApplicationDidEnterBackgroundNotification"), nullptr);
    EXPECT_FALSE(view->capture()->running());
    center->postNotificationName(std::string_view("UIApplicationWillEnterForegroundNotification"), nullptr);
    EXPECT_TRUE(view->capture()->running());
    run("s.cancel();");
    center->postNotificationName(std::string_view("UIApplicationWillEnterForegroundNotification"), nullptr);
    EXPECT_FALSE(view->capture()->running());
}

TEST_F(WXBarcodeTest, APageThatDoesNotListenHearsNothingYetTheScanStops)
{
    open(R"JS(var s = weex.createElement("barcode", { attributes: { autostart: true } });)JS");
    auto view = scanner()->barcodeView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->scaning());
    decoded("unheard");
    EXPECT_FALSE(view->scaning());
    EXPECT_TRUE(m_console.texts().empty());
}

// The element's camera under the camera permission: a refused one fires "error" for each start
// (and for an autostart element once shown), an undecided one is asked at the start.
TEST_F(WXBarcodeTest, TheCameraPermissionDecidesTheElementsStart)
{
    const std::string refused
        = R"(error {"detail":{"message":"No filming permission","code":2,"type":"fail"}})";
    auto refusals = [&] {
        auto texts = m_console.texts();
        return std::count(texts.begin(), texts.end(), refused);
    };
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusDenied);
    open(std::string(kMakeScanner) + "var s = make({}); var a = make({ autostart: true });");
    dsp::runUntilIdle();
    EXPECT_EQ(refusals(), 1);
    run("s.start({});");
    dsp::runUntilIdle();
    EXPECT_EQ(refusals(), 2);
    EXPECT_FALSE(scanner()->barcodeView()->scaning());
    EXPECT_FALSE(scanner()->barcodeView()->capture()->running());
    run("s.start({});");
    dsp::runUntilIdle();
    EXPECT_EQ(refusals(), 3);
}

TEST_F(WXBarcodeTest, AnUndecidedCameraIsAskedAtTheStart)
{
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    open(std::string(kMakeScanner) + "var s = make({});");
    auto view = scanner()->barcodeView();
    ASSERT_TRUE(view);
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 0u);
    run("s.start({ vibrate: false, sound: 'none' });");
    dsp::runUntilIdle();
    EXPECT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
    EXPECT_FALSE(view->capture()->session()->isRunning());
    ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
    ASSERT_TRUE(m_camera.pushWhenTaken());
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] { return !view->scaning(); });
    dsp::runUntilIdle();
    EXPECT_TRUE(printed(
        R"(marked {"detail":{"message":"weex","code":0,"file":null,"charSet":"UTF-8","type":"success"}})"));
}

TEST_F(WXBarcodeTest, UpdatedAttributesRestyleFromThemAlone)
{
    open(std::string(kMakeScanner) + "var s = make({ frameColor: '#00ff00', background: '#ffffff' });");
    auto view = rt::dynamicCast<PGWXBarcodeScanView>(scanner()->barcodeView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->overlayView()->style()->frameColor());
    run("s.updateAttributes({ scanbarColor: '#0000ff' });");
    auto style = view->overlayView()->style();
    EXPECT_FALSE(style->frameColor());
    EXPECT_TRUE(style->scanbarColor());
    EXPECT_EQ(CSSColor(view->pbackGroundColor().get()), "#000000");
}

TEST_F(WXBarcodeTest, TheModuleAnswersOnceWithTheRecordOrTheError)
{
    open(R"JS(
        var barcode = weex.requireModule("barcode");
        function show(label) { return function (r, keep) { console.log(label, JSON.stringify(r), keep); }; }
        barcode.scan(42, show("number"));
        barcode.scan("_www/missing.png", show("missing"));
        barcode.scan("_www/text.png", show("text"));
        barcode.scan("_www/text.png", show("filters"), [99]);
        barcode.scan("_www/missing.png");
    )JS");
    for (const char* line : {
             R"(number {"detail":{"message":"not path","code":-98,"type":"fail"}} false)",
             R"(missing {"detail":{"message":"NotFound","code":-4,"type":"fail"}} false)",
             R"(text {"detail":{"message":"NotFound","code":-4,"type":"fail"}} false)",
         })
        EXPECT_TRUE(printed(line)) << line;
    EXPECT_EQ(m_page->pendingCallbacks(), 0u);
}

} // namespace
