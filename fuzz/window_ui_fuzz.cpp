// Arbitrary window calls [kind, method, A] through the window plug-in's asynchronous and synchronous
// entries, in a fresh application per input, followed by the notifications and key events its
// listeners hear. The input is a JSON array of steps:
//     [kind, method, A]            a call; a number as kind or method picks from the tables below
//                                  (kinds and the window methods), anything else is taken as it is
//     ["post", n, object, info]    notification n of the event map about `object` (a window id
//                                  picks that window) with `info` as user info
//     ["key", type]                a key event offered to the launch window's delegates
//     ["disable"]                  every control the screen shows is disabled, as an application may
//     ["driver", action, args]     the test driver's action on what the windows show (a number
//                                  picks from its table below), run until it answers or two
//                                  minutes have passed on the virtual clock; at most 8 an input
// The first byte chooses whether calls go the asynchronous way, the synchronous way or both.
// Nothing may crash; every answer must be a result record; every synchronous result must be data a
// page can decode. The windows lie in a shown screen window, so the driver finds and touches them.
#include "fuzz/PageSteps.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIWindow.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A web engine with a view and no pages.
class WindowFuzzEngine final : public H5WEWebEngine {
    RT_CLASS(WindowFuzzEngine, H5WEWebEngine)
public:
    WindowFuzzEngine() { m_view->setFrame({ {}, { 100, 200 } }); }
    rt::Ref<UIView> webview() const override { return m_view; }
    void loadRequest(rt::Ref<NSURL>) override { }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nsstr(""), nullptr);
    }

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
};

RT_IMPLEMENT(WindowFuzzEngine) { }

constexpr std::array<const char*, 5> kWindowFuzzKinds { "UI", "NWindow", "WebviewGroup", "View", "" };
constexpr std::array<const char*, 86> kWindowFuzzMethods { "NWindow", "createGroup", "setSelectIndex",
    "enumWindow", "getTopWebview", "getLaunchWebview", "getSecondWebview", "currentWebview", "getSelfWindow",
    "getDisplayWebview", "findWindowByName", "opener", "opened", "parent", "children", "addEventListener",
    "removeEventLisenter", "setcallbackid", "createView", "echo", "show", "evalJSSync", "Sync_enumWindow",
    "NViewsyncExecMethod", "showBehind", "hide", "close", "setVisible", "isVisible", "startAnimation", "drag",
    "load", "loadData", "reload", "stop", "back", "forward", "canBack", "canForward", "clear", "setCssText",
    "setCssFile", "appendPreloadJsFile", "setPreloadJsFile", "evalJS", "test", "postMessageToKivNView",
    "overrideUrlLoading", "overrideResourceRequest", "checkRenderedContent", "getUrl", "getTitle",
    "__callNativeModuleSync", "append", "remove", "removeNativeView", "removeFromParent", "appendNativeView",
    "updateSubNViews", "findViewById", "getSubNViews", "setOption", "getOption", "setSoftinputTemporary",
    "setContentVisible", "getMetrics", "getSafeAreaInsets", "isFullScreen", "needTouchEvent",
    "setFavoriteOptions", "setShareOptions", "getFavoriteOptions", "getShareOptions",
    "setTitleNViewButtonBadge", "removeTitleNViewButtonBadge", "showTitleNViewButtonRedDot",
    "hideTitleNViewButtonRedDot", "setTitleNViewButtonStyle", "setTitleNViewSearchInputFocus",
    "setTitleNViewSearchInputText", "getTitleNViewSearchInputText", "setBounce", "resetBounce",
    "beginPullToRefresh", "endPullToRefresh", "setPullToRefresh" };
constexpr std::array<const char*, 23> kWindowFuzzNotes { QNDCoreAppFrameDidCloseNotificationKey,
    QNDCoreAppFrameDidLoadNotificationKey, QNDCoreAppFrameTitleUpdaedNotificationKey,
    QNDCoreAppFrameWillLoadNotificationKey, QNDCoreAppFrameLoadFailedNotificationKey,
    QNDCoreAppFrameShowNotificationKey, QNDCoreAppFrameHideNotificationKey,
    QNDCoreAppFramePopGestureStartNotificationKey, QNDCoreAppFramePopGestureMoveNotificationKey,
    QNDCoreAppFramePopGestureEndNotificationKey, QNDCoreAppFrameMaskClickNotificationKey,
    QNDCoreAppFrameRecoveryEventName, QNDCoreAppFrameSlideBounceNotificationKey,
    H5CoreWebviewGroupSelectchanged, QNDCoreAppFrameRenderedNotificationKey,
    QNDCoreAppFrameResizeNotificationKey, QNDCoreAppFrameRenderingNotificationKey,
    QNDCoreAppFrameProgressChangeNotificationKey, QNDCoreAppFrameRefreshTableHeaderEndNotificationKey,
    QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey,
    QNDCoreAppFrameTitleNViewSearchInputClickedNotificationKey,
    QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey,
    QNDCoreAppFrameOverrideUrlLoadingNotificationKey };

// The driver's actions that look at windows and touch them; a name outside the table is taken as
// an unknown action.
constexpr std::array<const char*, 9> kWindowFuzzDriverActions { "describe", "waitFor", "touches", "tapAt",
    "drag", "longPress", "pinch", "rotate", "tapBarItem" };
constexpr size_t kWindowFuzzDriverSteps = 8;

void windowFuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "window_ui_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

template <size_t N> rt::Id pick(const std::array<const char*, N>& table, const rt::Id& given)
{
    auto number = rt::dynamicCast<NSNumber>(given);
    if (!number)
        return given;
    long long index = number->longLongValue();
    return nsstr(table[static_cast<size_t>(index < 0 ? -(index + 1) : index) % N]);
}

bool decodable(const NSData& data)
{
    std::string_view text = data.view();
    if (text == "null:" || text == "undefined:" || text == "true" || text == "false")
        return true;
    if (text.starts_with("{'uuid':'"))
        return text.ends_with("'}");
    if (text.starts_with("string:"))
        return true;
    if (text.starts_with("number:"))
        return NSJSONSerialization::JSONObjectWithData("[" + std::string(text.substr(7)) + "]").ok();
    // getOption: a script expression around the options' JSON.
    if (text.starts_with("(function(){return "))
        return text.ends_with(";})();")
            && NSJSONSerialization::JSONObjectWithData(text.substr(19, text.size() - 19 - 6)).ok();
    if (!text.starts_with("json:"))
        return false;
    return NSJSONSerialization::JSONObjectWithData(text.substr(5)).ok();
}

rt::Ref<QNDCoreAppContext> windowFuzzApp()
{
    AppManifest manifest;
    manifest.id = "fuzz";
    manifest.features.push_back({ "UI", "PGUI",
        NSDictionary::dictionary(
            { { nsstr("echo"), nsstr("QNDEchoView") }, { nsstr("plain"), nsstr("NSObject") } }) });
    manifest.features.push_back({ "NativeObj", "QNDEchoPlugin", nullptr });
    manifest.features.push_back({ "UIDriver", "QNDUIDriverPlugin", nullptr });
    return QNDCoreAppContext::contextWithManifest(manifest);
}

// The screen window the application's windows lie in, as on the phone.
UIWindow& windowFuzzScreen()
{
    static rt::Ref<UIWindow> screen = [] {
        auto made = rt::make<UIWindow>(CGRect { {}, { 375, 812 } });
        made->makeKeyAndVisible();
        return made;
    }();
    return *screen;
}

void disableControls(UIView& view)
{
    if (auto control = rt::dynamicCast<UIControl>(rt::Ref<UIView>(&view)))
        control->setEnabled(false);
    for (auto& subview : std::vector(view.subviews()))
        disableControls(*subview);
}

void runDriverStep(const rt::Ref<QNDCoreAppFrame>& launch, const NSArray& step, size_t& driverSteps)
{
    if (++driverSteps > kWindowFuzzDriverSteps)
        return;
    rt::Id action = step.objectAtIndexOrNil(1);
    if (rt::dynamicCast<NSNumber>(action)) {
        action = pick(kWindowFuzzDriverActions, action);
    } else if (auto name = rt::dynamicCast<NSString>(action)) {
        bool listed = false;
        for (const char* known : kWindowFuzzDriverActions)
            listed = listed || name->utf8() == known;
        if (!listed)
            action = nsstr("no such action");
    }
    auto driver = launch->pluginForFeature("UIDriver");
    if (!driver)
        windowFuzzFail("no driver plug-in", "");
    auto arguments = NSArray::array({ nsstr("driver"), action ? action : rt::Id(NSNull::null()),
        step.objectAtIndexOrNil(2) ? step.objectAtIndexOrNil(2) : rt::Id(NSNull::null()) });
    driver->execMethod(PGMethod::method(nsstr("UIDriver"), nsstr("perform"), arguments, launch->frameID()));
    // Waits and touches answer from the loop as the clock moves; both end within two minutes.
    auto deadline = dsp::Clock::now() + std::chrono::seconds(125);
    while (dsp::hasPendingWork() && dsp::Clock::now() < deadline)
        dsp::advance(std::chrono::milliseconds(100));
}

void runStep(const rt::Ref<QNDCoreAppContext>& app, const rt::Ref<QNDCoreAppFrame>& launch,
    const rt::Ref<PGPlugin>& ui, const NSArray& step, uint8_t mode, size_t& driverSteps)
{
    rt::Id head = step.objectAtIndexOrNil(0);
    auto word = rt::dynamicCast<NSString>(head);
    if (word && word->utf8() == "driver")
        return runDriverStep(launch, step, driverSteps);
    if (word && word->utf8() == "disable")
        return disableControls(windowFuzzScreen());
    if (word && word->utf8() == "post") {
        auto which = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
        rt::Id object = step.objectAtIndexOrNil(2);
        if (auto id = rt::dynamicCast<NSString>(object)) {
            if (auto frame = app->appWindow()->getFrameByIDWithOutClosing(id->utf8()))
                object = frame;
        }
        size_t index = which ? static_cast<size_t>(which->longLongValue()) % kWindowFuzzNotes.size() : 0;
        NSNotificationCenter::defaultCenter()->postNotificationName(std::string_view(kWindowFuzzNotes[index]),
            object, rt::dynamicCast<NSDictionary>(step.objectAtIndexOrNil(3)));
        return;
    }
    if (word && word->utf8() == "key") {
        auto type = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
        launch->keyEventDelegate()->handleKeyEvent(
            type ? static_cast<long>(type->longLongValue()) : 0, nullptr);
        return;
    }
    std::vector<rt::Id> arguments(step.items());
    if (!arguments.empty())
        arguments[0] = pick(kWindowFuzzKinds, arguments[0]);
    if (arguments.size() > 1)
        arguments[1] = pick(kWindowFuzzMethods, arguments[1]);
    auto method = PGMethod::method(nsstr("UI"), nullptr, rt::make<NSArray>(arguments), nullptr);
    if (mode % 3 != 1)
        ui->execMethod(method);
    if (mode % 3 != 0) {
        auto data = ui->syncExecMethod(method);
        if (data && !decodable(*data))
            windowFuzzFail("synchronous data a page cannot decode", std::string(data->view()));
    }
    if (mode & 4)
        rt::send<rt::Id>(ui, rt::sel("NViewsyncExecMethod:"), method);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    preparePageFuzz("WindowFuzzEngine", "window_ui_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    {
        auto app = windowFuzzApp();
        auto launch = QNDCoreAppFrame::frameWithID(nsstr("launch"), app, "WindowFuzzEngine");
        app->appWindow()->addFrame(launch);
        app->appWindow()->showFrame(launch);
        auto& screen = windowFuzzScreen();
        screen.addSubview(app->appWindow());
        auto ui = launch->pluginForFeature("UI");
        if (!ui)
            windowFuzzFail("no window plug-in", "");
        size_t count = 0;
        size_t driverSteps = 0;
        for (auto& item : steps->items()) {
            if (++count > 64)
                break;
            if (auto step = rt::dynamicCast<NSArray>(item))
                runStep(app, launch, ui, *step, data[0], driverSteps);
        }
        dsp::runUntilIdle();
        for (auto& frame : app->appWindow()->registeredFrames())
            frame->close();
        app->appWindow()->removeFromSuperview();
    }
    dsp::runUntilIdle();
    return 0;
}
