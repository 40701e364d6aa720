// The drawing-view plug-in with arbitrary input. The first byte picks what the rest is:
//   0: a draw list (JSON, or the raw text as one item) drawn into a shown view, which then renders;
//   1: image bytes, given to a bitmap as Base64 and then saved as PNG and JPEG and encoded back;
//   2: a data URL text given to a bitmap;
//   3: a call of the plug-in, the method picked by the second byte, the arguments as JSON.
// Views and bitmaps are taken down after each input. Nothing may crash, hang or leak.
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZDataHelpers.h"
#include "platform/kivbase/PGNativeView.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppWindow.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

class DrawingFuzzEngine final : public H5WEWebEngine {
    RT_CLASS(DrawingFuzzEngine, H5WEWebEngine)
public:
    rt::Ref<UIView> webview() const override { return m_view; }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
};

RT_IMPLEMENT(DrawingFuzzEngine) { }

constexpr const char* kDrawingMethods[] = { "View", "Navigationbar", "crateSubNViews", "updateSubNViews",
    "show", "hide", "view_close", "setStyle", "isVisible", "getViewById", "view_reset", "view_restore",
    "drawText", "drawRichText", "view_drawRect", "drawInput", "drawBitmap", "view_draw", "view_clearRect",
    "getInputFocusById", "setInputFocusById", "getInputValueById", "setImages", "addImages",
    "currentImageIndex", "addEventListener", "setEventListener", "interceptTouchEvent", "setTouchEventRect",
    "updateFromHtml", "Bitmap", "bitmapRecycle", "clear", "load", "loadBase64Data", "toBase64Data",
    "getItems", "getBitmapById", "startAnimation", "clearAnimation", "view_animate" };
constexpr size_t kDrawingMethodCount = sizeof kDrawingMethods / sizeof kDrawingMethods[0];

struct DrawingFuzzWorld {
    rt::Ref<UIWindow> window;
    rt::Ref<QNDCoreAppFrame> frame;
};

DrawingFuzzWorld& world()
{
    static DrawingFuzzWorld made = [] {
        devlog::setSink([](std::string_view) {});
        static dsp::VirtualClockScope clock;
        DrawingFuzzWorld w;
        w.window = rt::make<UIWindow>();
        w.window->makeKeyAndVisible();
        static TemporaryApp app(
            R"({"id":"fuzz","launch_path":"index.html","features":{"NativeObj":"PGNativeObj"}})",
            "<html></html>");
        w.frame = app.start("DrawingFuzzEngine");
        w.window->addSubview(QNDCore::Instance()->activeApp()->appWindow());
        dsp::runUntilIdle();
        return w;
    }();
    return made;
}

rt::Id valueOf(std::string_view json)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    return parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
}

void send(DrawingFuzzWorld& w, const std::string& method, rt::Ref<NSArray> arguments)
{
    auto plugin = w.frame->pluginForFeature("NativeObj");
    auto call = PGMethod::method(nsstr("NativeObj"), nsstr(method), std::move(arguments), w.frame->frameID());
    static const std::string_view kSync[] = { "isVisible", "getViewById", "getInputFocusById",
        "getInputValueById", "currentImageIndex", "toBase64Data", "getItems", "getBitmapById" };
    bool sync = false;
    for (auto name : kSync)
        sync = sync || name == method;
    if (sync)
        (void)plugin->syncExecMethod(call);
    else
        (void)plugin->execMethod(call);
}

void takeDown(DrawingFuzzWorld& w)
{
    send(w, "clearAnimation", NSArray::array({}));
    for (const char* id : { "fz", "n1", "n2" })
        send(w, "view_close", NSArray::array({ NSNull::null(), nsstr(id) }));
    send(w, "clear", NSArray::array({ nsstr("b") }));
    dsp::runFor(std::chrono::seconds(2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    DrawingFuzzWorld& w = world();
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    send(w, "Bitmap", NSArray::array({ nsstr("b"), nsstr("b"), nsstr("img.png") }));
    switch (data[0] % 4) {
    case 0: {
        auto list = valueOf(rest);
        if (!rt::dynamicCast<NSArray>(list))
            list = NSArray::array({ list });
        send(w, "View",
            NSArray::array({ nsstr("fz"), nsstr("fz"), NSDictionary::dictionary({}), list, nsstr("View") }));
        send(w, "show", NSArray::array({ NSNull::null(), nsstr("fz") }));
        auto view = QNDCore::Instance()->activeApp()->appWindow()->getNativeViewById("fz");
        if (view) {
            view->setFrame(CGRect { { 0, 0 }, { 120, 80 } });
            (void)UIViewRenderImage(*view, 1);
        }
        break;
    }
    case 1: {
        auto text = JZDataHelpers::jz_base64EncodedString(std::span(data + 2, size - 2));
        send(w, "loadBase64Data", NSArray::array({ nsstr("b"), nsstr(text), nsstr("cb") }));
        send(w, "save",
            NSArray::array(
                { nsstr("b"), nsstr("_doc/f.png"), valueOf(R"({"overwrite": true})"), nsstr("cb") }));
        send(w, "save",
            NSArray::array({ nsstr("b"), nsstr("_doc/f.jpg"),
                valueOf(R"({"overwrite": true, "clip": {"top": 1, "left": 1, "width": "50%"}})"),
                nsstr("cb") }));
        send(w, "toBase64Data", NSArray::array({ nsstr("b") }));
        break;
    }
    case 2:
        send(w, "loadBase64Data", NSArray::array({ nsstr("b"), NSString::string(rest), nsstr("cb") }));
        send(w, "toBase64Data", NSArray::array({ nsstr("b") }));
        break;
    default: {
        auto arguments = rt::dynamicCast<NSArray>(valueOf(rest));
        if (!arguments)
            arguments
                = NSArray::array({ valueOf(rest), nsstr("n1"), valueOf(rest), valueOf(rest), nsstr("cb") });
        send(w, kDrawingMethods[data[1] % kDrawingMethodCount], arguments);
        break;
    }
    }
    dsp::runFor(std::chrono::milliseconds(600));
    takeDown(w);
    return 0;
}
