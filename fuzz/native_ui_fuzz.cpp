// The native dialogs plug-in with arbitrary calls: the first byte picks the method (and whether the
// system counts as legacy), the second what a person does next (an alert action by index, a picker
// wheel, OK or Cancel of a sheet, a long press), and the rest is the call's arguments as JSON (a
// text or any other value when it is not JSON, put where a method reads parameters). Every dialog
// is taken down after each input. Nothing may crash, hang or leak.
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZUIKitAdditions.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIWindow.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

class DialogFuzzEngine final : public H5WEWebEngine {
    RT_CLASS(DialogFuzzEngine, H5WEWebEngine)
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

RT_IMPLEMENT(DialogFuzzEngine) { }

constexpr const char* kDialogMethods[] = { "alert", "confirm", "prompt", "actionSheet", "_NativeObj_close",
    "toast", "closeToast", "pickDate", "pickTime", "previewImage", "closePreviewImage", "showMenu",
    "hideMenu", "isTitlebarVisible", "setTitlebarVisible", "getTitlebarHeight", "setUiStyle", "WaitingView",
    "WaitingView_setTitle", "WaitingView_close", "closeWaiting", "showPicker", "updatePicker" };
constexpr size_t kDialogMethodCount = sizeof kDialogMethods / sizeof kDialogMethods[0];

struct DialogFuzzWorld {
    rt::Ref<UIWindow> window;
    rt::Ref<UIViewController> root;
    rt::Ref<QNDCoreAppFrame> frame;
};

DialogFuzzWorld& world()
{
    static DialogFuzzWorld made = [] {
        devlog::setSink([](std::string_view) {});
        static dsp::VirtualClockScope clock;
        DialogFuzzWorld w;
        w.window = rt::make<UIWindow>();
        w.root = rt::make<UIViewController>();
        w.window->setRootViewController(w.root);
        w.window->makeKeyAndVisible();
        static TemporaryApp app(
            R"({"id":"fuzz","launch_path":"index.html","features":{"nativeUI":"PGNativeUI"}})",
            "<html></html>");
        w.frame = app.start("DialogFuzzEngine");
        w.window->addSubview(QNDCore::Instance()->activeApp()->appWindow());
        dsp::runUntilIdle();
        return w;
    }();
    return made;
}

// The arguments of a call: the JSON array itself, or the value put where the method reads.
rt::Ref<NSArray> argumentsOf(std::string_view json)
{
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    rt::Id value = parsed.ok() ? parsed.value() : rt::Id(NSString::string(json));
    if (auto array = rt::dynamicCast<NSArray>(value))
        return array;
    return NSArray::array({ value, NSArray::array({ value, NSString::string("cb"), value, value, value }),
        NSString::string("cb"), NSString::string("cb") });
}

void act(DialogFuzzWorld& w, uint8_t what)
{
    switch (what % 6) {
    case 0:
        if (uikitdriver::shownAlert())
            (void)uikitdriver::tapAlertAction("", what / 6);
        break;
    case 1:
        ui::touchTap(*w.window, { 20, 120 });
        break;
    case 2:
        ui::touchLongPress(*w.window, { 187, 400 }, 1);
        break;
    case 3:
        ui::touchTap(*w.window, { 340, 540 + static_cast<double>(what % 5) * 60 });
        break;
    default:
        break;
    }
}

// Leaves no dialog behind for the next input.
void takeDown(DialogFuzzWorld& w)
{
    for (int i = 0; i < 8 && w.root->presentedViewController(); ++i) {
        w.root->dismissViewController(false);
        dsp::runFor(std::chrono::milliseconds(50));
    }
    auto subviews = w.window->subviews();
    for (auto& view : subviews) {
        if (view != QNDCore::Instance()->activeApp()->appWindow())
            view->removeFromSuperview();
    }
    auto app = QNDCore::Instance()->activeApp()->appWindow();
    auto inApp = app->subviews();
    for (auto& view : inApp) {
        if (view != app->contentView())
            view->removeFromSuperview();
    }
    dsp::runFor(std::chrono::seconds(5));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    DialogFuzzWorld& w = world();
    PTDeviceOSInfo::setSystemVersion(data[0] & 0x80 ? 2 : 3);
    std::string method = kDialogMethods[(data[0] & 0x7f) % kDialogMethodCount];
    auto arguments = argumentsOf(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    auto plugin = w.frame->pluginForFeature("nativeUI");
    auto call = PGMethod::method(nsstr("nativeUI"), nsstr(method), arguments, w.frame->frameID());
    if (method == "isTitlebarVisible" || method == "getTitlebarHeight")
        (void)plugin->syncExecMethod(call);
    else
        (void)plugin->execMethod(call);
    dsp::runFor(std::chrono::milliseconds(400));
    act(w, data[1]);
    dsp::runFor(std::chrono::milliseconds(400));
    takeDown(w);
    return 0;
}
