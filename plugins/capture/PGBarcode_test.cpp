// The barcode plug-in driven in-process: pages of frames over a web engine without pages call its
// methods with arguments written as JSON, results come from the scan view as the capture hands
// them over, and every answer is heard; one page is pictured with its scan view over a QR.
#include "plugins/capture/PGBarcode.h"

#include "plugins/capture/BarcodeFixtures_test.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PagelessWebEngine_test.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

RT_IMPLEMENT(PagelessWebEngine) { }

namespace {

struct BarcodeAnswer {
    std::string frame;
    std::string callbackId;
    std::string json;
};

class PGBarcodeTest : public ::testing::Test {
protected:
    PGBarcodeTest()
    {
        setAnswerObserver(
            [this](const std::string& frame, const std::string& callbackId, const std::string& json) {
                std::lock_guard guard(m_lock);
                m_answers.push_back({ frame, callbackId, json });
            });
        AppManifest manifest;
        manifest.id = "barcode";
        manifest.folder = m_folder / "www";
        m_folder.write("www/index.html", "");
        manifest.features.push_back({ "Barcode", "PGBarcode", nullptr });
        m_app = QNDCoreAppContext::contextWithManifest(manifest);
        m_app->appWindow()->setFrame({ {}, { 375, 812 } });
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PagelessWebEngine");
    }
    ~PGBarcodeTest() override
    {
        PGBarcode::resetRegistryForTests();
        setAnswerObserver(nullptr);
        QNDCore::setWebEngineClassName(m_engineClass);
    }

    rt::Ref<QNDCoreAppFrame> frame(const char* id)
    {
        auto made = QNDCoreAppFrame::frameWithID(nsstr(id), m_app, "PagelessWebEngine");
        m_app->appWindow()->addFrame(made);
        m_app->appWindow()->showFrame(made);
        return made;
    }
    static rt::Ref<PGBarcode> barcode(QNDCoreAppFrame& frame)
    {
        return rt::dynamicCast<PGBarcode>(frame.pluginForFeature("Barcode"));
    }
    static rt::Ref<PGMethod> method(QNDCoreAppFrame& frame, std::string_view name, std::string_view json)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        EXPECT_TRUE(parsed.ok()) << json;
        auto arguments = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
        return PGMethod::method(nsstr("Barcode"), nsstr(name), arguments, frame.frameID());
    }
    static void call(QNDCoreAppFrame& frame, std::string_view name, std::string_view json)
    {
        EXPECT_TRUE(barcode(frame)->execMethod(method(frame, name, json))) << name;
    }
    static std::string syncCall(QNDCoreAppFrame& frame, std::string_view name, std::string_view json)
    {
        auto data = barcode(frame)->syncExecMethod(method(frame, name, json));
        return data ? std::string(data->view()) : std::string("(none)");
    }
    std::vector<BarcodeAnswer> answersTo(const std::string& callbackId)
    {
        dsp::runFor(std::chrono::milliseconds(0));
        std::lock_guard guard(m_lock);
        std::vector<BarcodeAnswer> out;
        for (auto& answer : m_answers)
            if (answer.callbackId == callbackId)
                out.push_back(answer);
        return out;
    }
    // What the capture hands the view after decoding `text`.
    static void decoded(
        PGBarcodeScanView& view, const std::string& text, ScanReaderFormat format = ScanReaderFormat::QRCode)
    {
        ScanResult result;
        result.text = text;
        result.format = format;
        view.captureResult(view.capture().get(), result);
    }

    TemporaryFolder m_folder;
    dsp::VirtualClockScope m_clock;
    BarcodeCameraScope m_camera { barcodeQRPicture("from the camera"), m_folder / "camera.png" };
    rt::Ref<QNDCoreAppContext> m_app;
    std::string m_engineClass;
    std::mutex m_lock;
    std::vector<BarcodeAnswer> m_answers;
};

TEST_F(PGBarcodeTest, FiltersWithoutAKnownFormatAnswerMinusThreeAndMakeNothing)
{
    auto page = frame("page");
    int n = 0;
    for (const char* filters : { "[99]", R"(["0"])", "[-1]", "[16]", "[null, {}]" }) {
        std::string cb = "cb" + std::to_string(++n);
        call(*page, "Barcode", R"(["u", ")" + cb + R"(", "i", [0, 0, 300, 300], )" + filters + "]");
        auto heard = answersTo(cb);
        ASSERT_EQ(heard.size(), 1u) << filters;
        EXPECT_EQ(heard[0].json,
            R"({"status":2,"message":{"code":-3,"message":"Operation not supported"},"keepCallback":false})");
    }
    EXPECT_TRUE(PGBarcode::registeredUuids().empty());
    EXPECT_EQ(syncCall(*page, "getBarcodeById", R"(["i"])"), "null:");
}

TEST_F(PGBarcodeTest, CallsWithoutUuidIdOrCallbackIdMakeAndAddNothing)
{
    auto page = frame("page");
    auto failure = [](const std::string& message) {
        return R"({"status":2,"message":{"code":-1,"message":")" + message + R"("},"keepCallback":false})";
    };
    // Nothing is made or added; the callback id, where one can be found, hears which argument failed.
    struct Case {
        const char* method;
        const char* arguments;
        const char* callbackId;
        std::string answer; // "" for none
    } cases[] = {
        { "Barcode", R"([null, "cb1", "i"])", "cb1",
            failure("the uuid is missing or not a text: no scan view was made") },
        { "Barcode", R"(["u", null, "i"])", "i", "" },
        { "Barcode", R"(["u", "cb2"])", "cb2",
            failure("the id is missing or not a text: no scan view was made") },
        { "Barcode", R"([1, "cb3", "i"])", "cb3",
            failure("the uuid is missing or not a text: no scan view was made") },
        { "Barcode", R"(["vorn_cb_4"])", "vorn_cb_4",
            failure("the callback id is missing or not a text: no scan view was made") },
        { "Barcode", "[]", "", "" },
    };
    for (const auto& c : cases) {
        call(*page, c.method, c.arguments);
        auto heard = answersTo(c.callbackId);
        EXPECT_EQ(heard.size(), c.answer.empty() ? 0u : 1u) << c.arguments;
        if (!heard.empty())
            EXPECT_EQ(heard[0].json, c.answer) << c.arguments;
    }
    EXPECT_TRUE(PGBarcode::registeredUuids().empty());

    call(*page, "Barcode", R"(["u", "cb", "i"])");
    call(*page, "addCallBack", R"(["u"])");
    call(*page, "addCallBack", R"([null, "other"])");
    call(*page, "addCallBack", R"(["vorn_cb_5"])");
    decoded(*PGBarcode::viewForUuid("u"), "x");
    EXPECT_EQ(answersTo("cb").size(), 1u);
    ASSERT_EQ(answersTo("other").size(), 1u);
    EXPECT_EQ(
        answersTo("other")[0].json, failure("the uuid is missing or not a text: no callback was added"));
    ASSERT_EQ(answersTo("vorn_cb_5").size(), 1u);
    EXPECT_EQ(answersTo("vorn_cb_5")[0].json,
        failure("the callback id is missing or not a text: no callback was added"));
}

TEST_F(PGBarcodeTest, PlacementFollowsThePositionAndTheStyles)
{
    auto page = frame("page");
    // No position: a view of no size, left for a window to append.
    call(*page, "Barcode", R"(["loose", "cb", "i1"])");
    // A position, styles without a position key: placed in the page.
    call(*page, "Barcode", R"(["placed", "cb", "i2", [10, 20, 300, 200], null, {"frameColor": "#00ff00"}])");
    // A position and styles with one: left for a window.
    call(*page, "Barcode", R"(["styled", "cb", "i3", [10, 20, 300, 200], null, {"top": "10px"}])");

    auto loose = PGBarcode::viewForUuid("loose");
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->superview());
    EXPECT_TRUE(CGRectEqualToRect(loose->frame(), CGRect {}));
    EXPECT_EQ(barcode(*page)->__getNativeViewById(rt::Id(nsstr("loose"))).get(), loose.get());
    EXPECT_FALSE(barcode(*page)->__getNativeViewById(rt::Id(nsstr("nobody"))));

    auto placed = PGBarcode::viewForUuid("placed");
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->superview(), page->webviewScrollView());
    EXPECT_EQ(placed->belongFrameId()->utf8(), "page");
    EXPECT_TRUE(CGRectEqualToRect(placed->frame(), CGRect { { 10, 20 }, { 300, 200 } }));
    ASSERT_TRUE(placed->overlayView()->style());
    EXPECT_TRUE(placed->overlayView()->style()->frameColor());

    auto styled = PGBarcode::viewForUuid("styled");
    ASSERT_TRUE(styled);
    EXPECT_FALSE(styled->superview());
    EXPECT_FALSE(styled->belongFrameId());
}

TEST_F(PGBarcodeTest, RectanglesAreBoundedAndMissingNumbersAreZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        rt::Id position;
        CGRect expected;
    };
    auto numbers = [](std::initializer_list<double> values) {
        auto array = NSMutableArray::array();
        for (double v : values)
            array->addObject(NSNumber::numberWithDouble(v));
        return rt::Id(array);
    };
    const Case cases[] = {
        { numbers({ 1, 2, 3, 4 }), { { 1, 2 }, { 3, 4 } } },
        { numbers({ 5 }), { { 5, 0 }, { 0, 0 } } },
        { numbers({ nan, 1, INFINITY, 2 }), { { 0, 1 }, { 0, 2 } } },
        { numbers({ 1e12, -1e12, 1e12, 1e12 }), { { 1e6, -1e6 }, { 16384, 16384 } } },
        { numbers({ 0, 0, -5, -6 }), {} },
        { rt::Id(nsstr("10")), {} },
        { nullptr, {} },
    };
    for (const Case& c : cases) {
        CGRect rect = PGBarcode::JSRect2CGRect(c.position.get());
        EXPECT_TRUE(CGRectEqualToRect(rect, c.expected))
            << rect.origin.x << "," << rect.origin.y << " " << rect.size.width << "x" << rect.size.height;
    }
}

TEST_F(PGBarcodeTest, EachStartGivesOneResultToEveryFramesCallback)
{
    auto first = frame("first");
    auto second = frame("second");
    call(*first, "Barcode", R"(["u", "a", "i", [0, 0, 300, 300]])");
    call(*second, "addCallBack", R"(["u", "b"])");
    call(*second, "addCallBack", R"(["u", "b2"])");
    auto view = PGBarcode::viewForUuid("u");
    ASSERT_TRUE(view);

    call(*second, "start", R"(["u", {"vibrate": false, "sound": "none"}])");
    EXPECT_TRUE(view->scaning());
    EXPECT_EQ(barcode(*second)->currentScanWidget().get(), view.get());
    decoded(*view, "hello");
    EXPECT_FALSE(view->scaning());

    auto a = answersTo("a");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frame, "first");
    EXPECT_EQ(a[0].json,
        R"({"status":1,"message":{"message":"hello","type":0,"file":null,"charSet":"UTF-8"},"keepCallback":true})");
    // The second frame's later callback replaced its first.
    EXPECT_TRUE(answersTo("b").empty());
    ASSERT_EQ(answersTo("b2").size(), 1u);
    EXPECT_EQ(answersTo("b2")[0].frame, "second");

    // Results are kept: the next start answers the same callbacks again.
    call(*first, "start", R"(["u"])");
    decoded(*view, "again", ScanReaderFormat::EAN13);
    ASSERT_EQ(answersTo("a").size(), 2u);
    EXPECT_NE(answersTo("a")[1].json.find(R"("message":"again","type":1)"), std::string::npos);
}

TEST_F(PGBarcodeTest, TheCameraGivesOneResultPerStartAndSavesTheFrameAsPNG)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    auto view = PGBarcode::viewForUuid("u");
    call(*page, "start",
        R"(["u", {"conserve": true, "filename": "_doc/", "vibrate": false, "sound": "none"}])");
    auto push = [&] {
        ASSERT_TRUE(m_camera.pushWhenTaken());
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] { return !view->scaning(); });
        dsp::runFor(std::chrono::milliseconds(10));
    };
    push();
    auto heard = answersTo("cb");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].json.find(R"("message":"from the camera","type":0,"file":"_doc/barcode_)"),
        std::string::npos)
        << heard[0].json;
    std::string saved = barcode(*page)->decodeImgPath()->utf8();
    std::ifstream file(saved, std::ios::binary);
    char magic[8] {};
    file.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << saved;

    // Without a start, frames give nothing.
    (void)m_camera.back()->pushFrame();
    dsp::runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(answersTo("cb").size(), 1u);
    call(*page, "start", R"(["u"])");
    push();
    EXPECT_EQ(answersTo("cb").size(), 2u);
}

TEST_F(PGBarcodeTest, StartOnAScanningViewOrWithoutOptionsKeepsWhatWasChosen)
{
    auto page = frame("page");
    m_folder.write("doc/.keep", "");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    auto view = PGBarcode::viewForUuid("u");
    auto plugin = barcode(*page);
    call(*page, "start", R"(["u", {"conserve": true, "filename": "_doc/frames/", "sound": "none"}])");
    ASSERT_TRUE(plugin->decodeImgWToFile());
    ASSERT_TRUE(plugin->decodeImgPath());
    std::string path = plugin->decodeImgPath()->utf8();
    EXPECT_NE(path.find("/frames/barcode_"), std::string::npos) << path;
    EXPECT_TRUE(path.ends_with(".jpg")) << path;
    EXPECT_EQ(view->capture()->captureToFilename()->utf8(), path);

    // Already scanning: nothing changes.
    call(*page, "start", R"(["u", {"conserve": false, "vibrate": false}])");
    EXPECT_TRUE(plugin->decodeImgWToFile());
    EXPECT_TRUE(view->useVibrate());

    decoded(*view, "saved");
    auto heard = answersTo("cb");
    ASSERT_EQ(heard.size(), 1u);
    std::string relative = path.substr(path.find("/frames/"));
    EXPECT_NE(heard[0].json.find(R"("file":"_doc)" + relative + "\""), std::string::npos) << heard[0].json;

    // Options that are no object keep the file choice.
    call(*page, "start", R"(["u", 7])");
    EXPECT_TRUE(plugin->decodeImgWToFile());
    call(*page, "cancel", R"(["u"])");
    // Conserve without a file name saves nothing, so the result names no file.
    call(*page, "start", R"(["u", {"conserve": true}])");
    EXPECT_FALSE(view->capture()->captureToFilename());
    decoded(*view, "unsaved");
    ASSERT_EQ(answersTo("cb").size(), 2u);
    EXPECT_NE(answersTo("cb")[1].json.find(R"("file":null)"), std::string::npos) << answersTo("cb")[1].json;
    call(*page, "start", R"(["u", 7])");
    // Cancel forgets it.
    call(*page, "cancel", R"(["u"])");
    EXPECT_FALSE(plugin->decodeImgWToFile());
    EXPECT_FALSE(view->scaning());
    EXPECT_FALSE(plugin->currentScanWidget());
}

TEST_F(PGBarcodeTest, FramesAreSavedOnlyWherePagesMayWrite)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    auto view = PGBarcode::viewForUuid("u");
    for (const char* filename : { "_www/", "/etc/", "../../x/" }) {
        call(*page, "start", std::string(R"(["u", {"conserve": true, "filename": ")") + filename + R"("}])");
        EXPECT_FALSE(view->capture()->captureToFilename()) << filename;
        EXPECT_FALSE(barcode(*page)->decodeImgPath()) << filename;
        call(*page, "cancel", R"(["u"])");
    }
}

TEST_F(PGBarcodeTest, NoSoundKeepsTheSoundAnEarlierStartSet)
{
    auto page = frame("page");
    m_folder.write("www/beep.caf", "not a sound");
    call(*page, "Barcode", R"(["u", "cb", "i"])");
    auto view = PGBarcode::viewForUuid("u");
    EXPECT_EQ(view->beepSound(), 0u);
    call(*page, "start", R"(["u", {"sound": "_www/beep.caf"}])");
    auto set = view->beepSound();
    EXPECT_NE(set, 0u);
    call(*page, "cancel", R"(["u"])");
    call(*page, "start", R"(["u", {"sound": "NONE"}])");
    EXPECT_EQ(view->beepSound(), set);
}

TEST_F(PGBarcodeTest, CloseForgetsTheViewAndItsId)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "code", [0, 0, 300, 300]])");
    EXPECT_EQ(syncCall(*page, "getBarcodeById", R"(["code"])"),
        R"(json:{"uuid":"u","filters":"null","options":"null","autoDecodeCharset":0})");
    EXPECT_EQ(syncCall(*page, "getBarcodeById", R"([5])"), "null:");
    auto view = PGBarcode::viewForUuid("u");
    call(*page, "start", R"(["u"])");
    call(*page, "close", R"(["u"])");
    EXPECT_FALSE(PGBarcode::viewForUuid("u"));
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(view->scaning());
    EXPECT_EQ(view->callbackStack()->count(), 0u);
    EXPECT_EQ(syncCall(*page, "getBarcodeById", R"(["code"])"), "null:");
    // Calls on the closed uuid do nothing.
    for (const char* name : { "start", "cancel", "close", "setFlash", "setStyle", "addCallBack" })
        call(*page, name, R"(["u", true])");
    EXPECT_TRUE(answersTo("cb").empty());
}

// An id answers for its own view only: once that view is closed or replaced, a later view under
// the same uuid does not answer for it.
TEST_F(PGBarcodeTest, AnIdGoesWithItsViewWhenItsUuidIsUsedAgain)
{
    auto page = frame("page");
    auto record = [](const char* uuid) {
        return std::string(R"(json:{"uuid":")") + uuid
            + R"(","filters":"null","options":"null","autoDecodeCharset":0})";
    };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> calls;
        // What getBarcodeById answers for the ids "old" and "new".
        std::string old;
        std::string later;
    };
    const Case cases[] = {
        { "closed, then the uuid made again",
            { { "Barcode", R"(["u", "cb", "old"])" }, { "close", R"(["u"])" },
                { "Barcode", R"(["u", "cb", "new"])" } },
            "null:", record("u") },
        { "replaced under its uuid",
            { { "Barcode", R"(["u", "cb", "old"])" }, { "Barcode", R"(["u", "cb", "new"])" } },
            "null:", record("u") },
        { "the same id given to a second view, the first closed",
            { { "Barcode", R"(["a", "cb", "old"])" }, { "Barcode", R"(["b", "cb", "old"])" },
                { "close", R"(["a"])" } },
            record("b"), "null:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PGBarcode::resetRegistryForTests();
        for (const auto& [name, arguments] : c.calls)
            call(*page, name, arguments);
        EXPECT_EQ(syncCall(*page, "getBarcodeById", R"(["old"])"), c.old);
        EXPECT_EQ(syncCall(*page, "getBarcodeById", R"(["new"])"), c.later);
    }
}

// A view placed in the page films from its placement, before any start: cancel stops it, also
// while the person is still asked for the camera.
TEST_F(PGBarcodeTest, CancelStopsAPlacedViewThatWasNeverStarted)
{
    auto page = frame("page");
    for (bool asked : { false, true }) {
        SCOPED_TRACE(asked ? "while asked" : "filming");
        PGBarcode::resetRegistryForTests();
        AVCaptureDevice::resetForTests();
        if (asked)
            AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
        else
            AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
        call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
        auto view = PGBarcode::viewForUuid("u");
        ASSERT_TRUE(view);
        dsp::runFor(std::chrono::milliseconds(0));
        EXPECT_TRUE(view->capture()->running());
        EXPECT_EQ(AVCaptureDevice::hasPendingCameraPrompt(), asked);

        call(*page, "cancel", R"(["u"])");
        if (asked)
            ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
        (void)m_camera.back()->pushFrame();
        dsp::runFor(std::chrono::milliseconds(50));
        EXPECT_FALSE(view->capture()->running());
        EXPECT_FALSE(view->capture()->session()->isRunning());
        EXPECT_TRUE(answersTo("cb").empty());
    }
}

TEST_F(PGBarcodeTest, ASecondBarcodeUnderAUuidReplacesTheFirst)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "old", "i", [0, 0, 300, 300]])");
    auto earlier = PGBarcode::viewForUuid("u");
    call(*page, "Barcode", R"(["u", "new", "j", [0, 0, 200, 200]])");
    auto later = PGBarcode::viewForUuid("u");
    ASSERT_NE(earlier.get(), later.get());
    EXPECT_FALSE(earlier->superview());
    EXPECT_EQ(PGBarcode::registeredUuids(), std::vector<std::string> { "u" });
    decoded(*later, "x");
    EXPECT_TRUE(answersTo("old").empty());
    EXPECT_EQ(answersTo("new").size(), 1u);
}

TEST_F(PGBarcodeTest, AClosingFrameTakesItsViewsAndItsCallbacks)
{
    auto first = frame("first");
    auto second = frame("second");
    call(*first, "Barcode", R"(["a", "cbA", "ia", [0, 0, 300, 300]])");
    call(*first, "Barcode", R"(["b", "cbB", "ib", [0, 300, 300, 300]])");
    call(*second, "Barcode", R"(["c", "cbC", "ic", [0, 0, 300, 300]])");
    call(*second, "Barcode", R"(["loose", "cbL", "il"])");
    call(*first, "addCallBack", R"(["c", "fromFirst"])");

    barcode(*first)->onAppFrameWillClose(first.get());
    EXPECT_EQ(PGBarcode::registeredUuids(), (std::vector<std::string> { "c", "loose" }));
    auto c = PGBarcode::viewForUuid("c");
    EXPECT_FALSE(c->callbackStack()->objectForKey("first"));
    decoded(*c, "x");
    EXPECT_TRUE(answersTo("fromFirst").empty());
    EXPECT_EQ(answersTo("cbC").size(), 1u);
}

TEST_F(PGBarcodeTest, FlashStyleAndResize)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    auto view = PGBarcode::viewForUuid("u");
    call(*page, "setFlash", R"(["u", true])");
    EXPECT_TRUE(view->capture()->torch());
    call(*page, "setFlash", R"(["u", "no"])");
    EXPECT_TRUE(view->capture()->torch());
    call(*page, "setFlash", R"(["u", 0])");
    EXPECT_FALSE(view->capture()->torch());
    call(*page, "setStyle", R"(["u", {"scanbarColor": "#0000ff"}])");
    ASSERT_TRUE(view->overlayView()->style());
    EXPECT_TRUE(view->overlayView()->style()->scanbarColor());
    EXPECT_FALSE(view->overlayView()->style()->frameColor());
    call(*page, "setStyle", R"(["u", "red"])");
    EXPECT_TRUE(view->overlayView()->style()->scanbarColor());

    // Resize moves the view started last.
    call(*page, "resize", R"([[1, 2, 3, 4]])");
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect { {}, { 300, 300 } }));
    call(*page, "start", R"(["u"])");
    call(*page, "resize", R"([[1, 2, 100, 50]])");
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect { { 1, 2 }, { 100, 50 } }));
}

TEST_F(PGBarcodeTest, TheBackgroundPausesTheStartedViewAndTheForegroundResumesIt)
{
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    auto view = PGBarcode::viewForUuid("u");
    call(*page, "start", R"(["u"])");
    ASSERT_TRUE(view->capture()->running());
    barcode(*page)->onAppEnterBackground();
    EXPECT_FALSE(view->capture()->running());
    EXPECT_TRUE(view->scaning());
    barcode(*page)->onAppEnterForeground();
    EXPECT_TRUE(view->capture()->running());
    call(*page, "cancel", R"(["u"])");
    barcode(*page)->onAppEnterForeground();
    EXPECT_FALSE(view->capture()->running());
}

const char* const kCameraRefused
    = R"({"status":2,"message":{"code":2,"message":"No filming permission"},"keepCallback":true})";

// A refused or restricted camera starts nothing: every page's callback hears the refusal once for
// the view's placement and once for each start, and standard error says why.
TEST_F(PGBarcodeTest, ARefusedCameraStartsNothingAndEveryPageHearsWhy)
{
    auto page = frame("page");
    auto other = frame("other");
    for (auto status : { AVAuthorizationStatusDenied, AVAuthorizationStatusRestricted }) {
        SCOPED_TRACE(status);
        AVCaptureDevice::setCameraAuthorizationStatus(status);
        devlog::Capture log;
        std::string uuid = "u" + std::to_string(status);
        std::string cb = "cb" + std::to_string(status);
        call(*page, "Barcode", R"([")" + uuid + R"(", ")" + cb + R"(", "i", [0, 0, 300, 300]])");
        auto view = PGBarcode::viewForUuid(uuid);
        ASSERT_TRUE(view);
        auto heard = answersTo(cb);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].json, kCameraRefused);
        EXPECT_FALSE(view->capture()->running());
        EXPECT_FALSE(view->capture()->session()->isRunning());
        EXPECT_TRUE(log.contains("camera permission is refused")) << log.lines().size();

        call(*other, "addCallBack", R"([")" + uuid + R"(", "o)" + cb + R"("])");
        call(*page, "start", R"([")" + uuid + R"("])");
        heard = answersTo(cb);
        EXPECT_FALSE(view->scaning());
        EXPECT_FALSE(view->capture()->running());
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[1].json, kCameraRefused);
        ASSERT_EQ(answersTo("o" + cb).size(), 1u);
        EXPECT_EQ(answersTo("o" + cb)[0].frame, "other");
        EXPECT_EQ(answersTo("o" + cb)[0].json, kCameraRefused);
        EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 0u);
    }
}

// Several refused starts in one turn, right after the placement: each start hears the refusal, as
// the placement does, and the view stays unstarted.
TEST_F(PGBarcodeTest, EachRefusedStartInOneTurnIsAnswered)
{
    auto page = frame("page");
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusDenied);
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    for (int start = 0; start < 3; ++start)
        call(*page, "start", R"(["u", {"vibrate": false}])");
    auto view = PGBarcode::viewForUuid("u");
    EXPECT_FALSE(view->useVibrate()) << "the options of a refused start are kept";
    auto heard = answersTo("cb");
    ASSERT_EQ(heard.size(), 4u);
    for (const auto& answer : heard)
        EXPECT_EQ(answer.json, kCameraRefused);
    EXPECT_FALSE(view->scaning());
    EXPECT_FALSE(view->capture()->running());
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 0u);
}

// An undecided camera is asked when the view's camera starts; the person's answer decides.
TEST_F(PGBarcodeTest, AnUndecidedCameraIsAskedAndTheAnswerDecides)
{
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    auto page = frame("page");
    call(*page, "Barcode", R"(["u", "cb", "i", [0, 0, 300, 300]])");
    call(*page, "Barcode", R"(["w", "cbw", "j", [0, 300, 300, 300]])");
    call(*page, "start", R"(["u", {"vibrate": false, "sound": "none"}])");
    dsp::runFor(std::chrono::milliseconds(0));
    EXPECT_TRUE(AVCaptureDevice::hasPendingCameraPrompt());
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 1u);
    auto view = PGBarcode::viewForUuid("u");
    EXPECT_FALSE(view->capture()->session()->isRunning());
    EXPECT_TRUE(answersTo("cb").empty());

    ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(true));
    ASSERT_TRUE(m_camera.pushWhenTaken());
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] { return !view->scaning(); }));
    auto heard = answersTo("cb");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].json.find(R"("message":"from the camera")"), std::string::npos) << heard[0].json;
    EXPECT_EQ(AVCaptureDevice::cameraPromptCount(), 1u);

    // Refused when asked: the view waiting for the answer hears the refusal.
    PGBarcode::resetRegistryForTests();
    AVCaptureDevice::resetForTests();
    AVCaptureDevice::setCameraPromptAnswer(std::nullopt);
    call(*page, "Barcode", R"(["x", "cbx", "k", [0, 0, 300, 300]])");
    dsp::runFor(std::chrono::milliseconds(0));
    ASSERT_TRUE(AVCaptureDevice::answerCameraPrompt(false));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] {
        std::lock_guard guard(m_lock);
        return !m_answers.empty() && m_answers.back().callbackId == "cbx";
    }));
    ASSERT_EQ(answersTo("cbx").size(), 1u);
    EXPECT_EQ(answersTo("cbx")[0].json, kCameraRefused);
    EXPECT_FALSE(PGBarcode::viewForUuid("x")->capture()->running());
}

TEST_F(PGBarcodeTest, ScanAnswersTheRecordOrTheErrorCode)
{
    auto page = frame("page");
    auto png = cg::encodePNG(*barcodeQRPicture("scan me"));
    ASSERT_TRUE(png.ok());
    m_folder.write("www/code.png", std::string(png.value().begin(), png.value().end()));
    auto blank = cg::encodePNG(*CGImage::filled(200, 200, { 255, 255, 255, 255 }));
    m_folder.write("www/blank.png", std::string(blank.value().begin(), blank.value().end()));
    m_folder.write("www/text.png", "no picture");
    struct Case {
        const char* arguments;
        const char* answer;
    };
    const Case cases[] = {
        { R"(["c1", 42])",
            R"({"status":2,"message":{"code":-1,"message":"Unknown error"},"keepCallback":false})" },
        { R"(["c2", "_www/missing.png"])",
            R"({"status":2,"message":{"code":-4,"message":"Resource not found"},"keepCallback":false})" },
        { R"(["c3", "_www/text.png"])",
            R"({"status":2,"message":{"code":-4,"message":"Resource not found"},"keepCallback":false})" },
        { R"(["c4", "/etc/passwd"])",
            R"({"status":2,"message":{"code":-4,"message":"Resource not found"},"keepCallback":false})" },
        { R"(["c5", "_www/code.png", [99]])",
            R"({"status":2,"message":{"code":-3,"message":"Operation not supported"},"keepCallback":false})" },
        { R"(["c6", "_www/blank.png"])",
            R"({"status":2,"message":{"code":3,"message":"The specified barcode was not found"},"keepCallback":false})" },
        { R"(["c7", "_www/code.png", [0], false])",
            R"({"status":1,"message":{"message":"scan me","type":0,"file":"_www/code.png","charSet":"UTF-8"},"keepCallback":false})" },
    };
    for (const Case& c : cases) {
        call(*page, "scan", c.arguments);
        std::string id = c.arguments + 2;
        id = id.substr(0, id.find('"'));
        auto heard = answersTo(id);
        ASSERT_EQ(heard.size(), 1u) << c.arguments;
        EXPECT_EQ(heard[0].json, c.answer) << c.arguments;
    }
}

// A page of 320 × 480 whose Barcode call places a scan view in it while the camera shows a QR: the
// page frame as the driver pictures it (a white page with a header band and lines of text, and in
// it the camera's QR under the dimmed overlay with the corner marks and the scan line), compared
// with testdata/scan-page-qr.png (ZYL_UPDATE_EXPECTED_IMAGES=1 rewrites it; look at it before
// keeping it); the QR's text reaches the page's callback.
TEST_F(PGBarcodeTest, AScanViewInAPageOverAQRFrame)
{
    m_app->appWindow()->setFrame({ {}, { 320, 480 } });
    auto page = frame("page");
    page->setAccessibilityIdentifier("scan-page-qr");
    auto scroll = page->webviewScrollView();
    scroll->setFrame(page->webview()->bounds());
    // What the page draws around the scan view, as a web page would.
    scroll->setBackgroundColor(UIColor::whiteColor());
    auto header = rt::make<UIView>(CGRectMake(0, 0, 320, 44));
    header->setBackgroundColor(UIColor::colorWithRed(0.15, 0.45, 0.75, 1));
    scroll->addSubview(header);
    for (int line = 0; line < 3; ++line) {
        auto text = rt::make<UIView>(CGRectMake(20, 400 + 20 * line, line == 2 ? 180 : 280, 10));
        text->setBackgroundColor(UIColor::colorWithWhite(0.75, 1));
        scroll->addSubview(text);
    }

    call(*page, "Barcode", R"(["u", "cb", "i", [20, 60, 280, 320]])");
    auto view = PGBarcode::viewForUuid("u");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), scroll);
    EXPECT_TRUE(CGRectContainsRect(page->bounds(), view->convertRectToView(view->bounds(), page.get())));
    call(*page, "start", R"(["u", {"vibrate": false, "sound": "none"}])");
    ASSERT_TRUE(m_camera.pushWhenTaken());
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(600), [&] { return !view->scaning(); }));
    auto heard = answersTo("cb");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].frame, "page");
    EXPECT_NE(heard[0].json.find(R"("message":"from the camera","type":0)"), std::string::npos)
        << heard[0].json;

    UIKitDriverTarget target;
    target.identifier = "scan-page-qr";
    auto found = UIKitDriver::find(target, m_app->appWindow().get());
    ASSERT_EQ(found.get(), page.get());
    std::string path = m_folder / "scan-page-qr.png";
    auto size = UIKitDriver::snapshot(path, found.get(), 1);
    ASSERT_TRUE(size.ok());
    EXPECT_TRUE(CGSizeEqualToSize(size.value(), CGSizeMake(320, 480)));
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image && image->CGImage());
    auto result = cg::compareWithExpectedPNG(
        *image->CGImage(), std::string(ZYL_TEST_SOURCE_DIR) + "/testdata/scan-page-qr.png");
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace
