#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDEchoView.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"
#include "shell/PGNWindow.h"
#include "shell/PGUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A web engine without pages: a plain view stands for its web view; loads are only noted.
class PGUITestEngine final : public H5WEWebEngine {
    RT_CLASS(PGUITestEngine, H5WEWebEngine)
public:
    PGUITestEngine() { m_view->setFrame({ {}, { 320, 480 } }); }
    rt::Ref<UIView> webview() const override { return m_view; }
    void loadRequest(rt::Ref<NSURL> url) override { loads.push_back(url->absoluteString()); }
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion) override
    {
        scripts.push_back(script ? script->utf8() : std::string());
        if (evaluate)
            evaluate(std::move(completion));
        else if (completion)
            completion(nullptr, nullptr);
    }
    std::optional<rt::Id> evaluateJavaScriptValue(const NSString& script) override
    {
        if (typed)
            typedScripts.push_back(script.utf8());
        return typed;
    }
    void loadData(NSData* data, NSString* MIMEType, NSString* encoding, NSURL*) override
    {
        loads.push_back("data " + (MIMEType ? MIMEType->utf8() : "-") + " "
            + (encoding ? encoding->utf8() : "-") + " " + std::string(data ? data->view() : ""));
    }
    void stopLoading() override { ++stops; }
    bool canGoBack() const override { return back; }
    void goBack() override { loads.push_back("back"); }
    void goForward() override { loads.push_back("forward"); }
    std::vector<std::string> loads;
    std::vector<std::string> scripts;
    // How a script's evaluation completes; without one, at once with nothing.
    std::function<void(ScriptCompletion)> evaluate;
    // The value this engine types a script's value as; without one it cannot type values.
    std::optional<rt::Id> typed;
    std::vector<std::string> typedScripts;
    int stops { 0 };
    bool back { false };

private:
    rt::Ref<UIView> m_view { rt::make<UIView>() };
};

// Native-view providers that answer one, two or all three selectors of the provider contract.
std::vector<std::string>* g_pguiProviderAsked = nullptr;
rt::Ref<QNDNView> g_pguiProvidedView;
rt::Ref<QNDNView> pguiProvide(const char* how, NSString* id, const char* known)
{
    if (g_pguiProviderAsked)
        g_pguiProviderAsked->push_back(std::string(how) + " " + (id ? id->utf8() : "-"));
    return id && id->utf8() == known ? g_pguiProvidedView : nullptr;
}
class PGUIByIdProvider final : public PGPlugin {
    RT_CLASS(PGUIByIdProvider, PGPlugin)
public:
    rt::Ref<QNDNView> byId(NSString* id) { return pguiProvide("id", id, "view-1"); }
};
class PGUIBothProvider final : public PGPlugin {
    RT_CLASS(PGUIBothProvider, PGPlugin)
public:
    rt::Ref<QNDNView> byId(NSString* id) { return pguiProvide("id", id, "view-1"); }
    rt::Ref<QNDNView> byJSId(NSString* id) { return pguiProvide("js", id, "js-1"); }
};
class PGUIAllProvider final : public PGPlugin {
    RT_CLASS(PGUIAllProvider, PGPlugin)
public:
    rt::Ref<QNDNView> byId(NSString* id) { return pguiProvide("id", id, "view-1"); }
    rt::Ref<QNDNView> byJSId(NSString* id) { return pguiProvide("js", id, "js-1"); }
    void setStyle(QNDNView*, NSDictionary*) { }
};
class PGUIJSIdOnlyProvider final : public PGPlugin {
    RT_CLASS(PGUIJSIdOnlyProvider, PGPlugin)
public:
    rt::Ref<QNDNView> byJSId(NSString* id) { return pguiProvide("js", id, "js-1"); }
};

// A provider whose instances each answer the views their own page made (as a player plug-in's
// registry does), and note the hides of the windows where those views are.
std::vector<std::string>* g_pguiHostHeard = nullptr;
class PGUIPerWindowProvider final : public PGPlugin {
    RT_CLASS(PGUIPerWindowProvider, PGPlugin)
public:
    rt::Ref<QNDNView> make(const std::string& id)
    {
        auto view = rt::make<QNDNView>();
        view->initWithOptions(nullptr);
        view->setIdentity(nsstr(id));
        m_views[id] = view;
        return view;
    }
    rt::Ref<QNDNView> byId(NSString* id)
    {
        auto found = id ? m_views.find(id->utf8()) : m_views.end();
        return found == m_views.end() ? nullptr : found->second;
    }
    void hidden(QNDCoreAppFrame* frame)
    {
        if (g_pguiHostHeard)
            g_pguiHostHeard->push_back(
                JSFrameContext()->frameID()->utf8() + " hidden " + frame->frameID()->utf8());
    }

private:
    std::map<std::string, rt::Ref<QNDNView>> m_views;
};

rt::Id parseJSON(std::string_view json)
{
    // Inside an array, so that a bare text or number reads too.
    auto parsed = NSJSONSerialization::JSONObjectWithData("[" + std::string(json) + "]");
    EXPECT_TRUE(parsed.ok()) << json;
    auto array = parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
    return array ? array->objectAtIndexOrNil(0) : nullptr;
}

std::string jsonOf(const rt::Object* value)
{
    auto written = NSJSONSerialization::dataWithJSONObject(
        value, NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes);
    return written.ok() ? written.value() : std::string("?");
}

struct HeardAnswer {
    std::string frame, callbackId, json;
};

class PGUITest : public ::testing::Test {
protected:
    PGUITest()
    {
        m_engineClass = QNDCore::webEngineClassName();
        QNDCore::setWebEngineClassName("PGUITestEngine");
        m_app = makeApp("app", "PGUIBothProvider");
        setAnswerObserver(
            [this](const std::string& frame, const std::string& callbackId, const std::string& json) {
                std::lock_guard guard(m_lock);
                m_answers.push_back({ frame, callbackId, json });
            });
        m_launch = frame(m_app, "launch");
        m_app->appWindow()->showFrame(m_launch);
    }
    ~PGUITest() override
    {
        setAnswerObserver(nullptr);
        dsp::runUntilIdle();
        QNDCore::setWebEngineClassName(m_engineClass);
        g_pguiProvidedView = nullptr;
    }

    static rt::Ref<QNDCoreAppContext> makeApp(const std::string& id, const std::string& provider)
    {
        AppManifest manifest;
        manifest.id = id;
        manifest.features.push_back({ "UI", "PGUI",
            rt::dynamicCast<NSDictionary>(
                parseJSON(R"({"echo": "QNDEchoView", "plain": "NSObject", "lost": "NoSuchViewClass",
                    "empty": "", "number": 3})")) });
        manifest.features.push_back({ "NativeObj", provider, nullptr });
        auto app = QNDCoreAppContext::contextWithManifest(manifest);
        app->appWindow()->setFrame({ {}, { 320, 480 } });
        return app;
    }
    static rt::Ref<QNDCoreAppFrame> frame(const rt::Ref<QNDCoreAppContext>& app, const char* id)
    {
        auto made = QNDCoreAppFrame::frameWithID(nsstr(id), app, "PGUITestEngine");
        app->appWindow()->addFrame(made);
        return made;
    }
    static rt::Ref<PGUI> pluginOf(const rt::Ref<QNDCoreAppFrame>& frame)
    {
        return rt::dynamicCast<PGUI>(frame->pluginForFeature("UI"));
    }
    rt::Ref<PGUI> ui() { return pluginOf(m_launch); }
    static void finishLoad(const rt::Ref<QNDCoreAppFrame>& frame)
    {
        frame->webViewEngindeDidFinishLoad(frame->webEngine().get());
    }

    // A script call [kind, method, A] with A written as JSON.
    static rt::Ref<PGMethod> call(const char* kind, const char* method, std::string_view A)
    {
        std::vector<rt::Id> arguments;
        if (kind)
            arguments.push_back(nsstr(kind));
        if (method)
            arguments.push_back(nsstr(method));
        if (!A.empty())
            arguments.push_back(parseJSON(A));
        return PGMethod::method(
            nsstr("UI"), nsstr(method ? method : ""), rt::make<NSArray>(arguments), nullptr);
    }
    static bool exec(const rt::Ref<PGUI>& plugin, const char* kind, const char* method, std::string_view A)
    {
        return plugin->execMethod(call(kind, method, A));
    }
    // The synchronous answer as its result data's text; "(none)" for no data.
    static std::string sync(
        const rt::Ref<PGUI>& plugin, const char* method, std::string_view A, const char* kind = "UI")
    {
        auto data = plugin->syncExecMethod(call(kind, method, A));
        return data ? std::string(data->view()) : std::string("(none)");
    }

    std::vector<std::string> answersTo(const std::string& callbackId)
    {
        std::lock_guard guard(m_lock);
        std::vector<std::string> out;
        for (auto& answer : m_answers) {
            if (answer.callbackId == callbackId)
                out.push_back(answer.json);
        }
        return out;
    }
    std::vector<HeardAnswer> takeAnswers()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_answers, {});
    }
    static std::string event(const std::string& evt, const std::string& args = "")
    {
        return R"({"status":1,"message":{"evt":")" + evt + "\"" + (args.empty() ? "" : ",\"args\":" + args)
            + R"(},"keepCallback":true})";
    }

    dsp::VirtualClockScope m_clock;
    std::string m_engineClass;
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<QNDCoreAppFrame> m_launch;
    std::mutex m_lock;
    std::vector<HeardAnswer> m_answers;
};

} // namespace

TEST_F(PGUITest, TheKindChoosesBetweenWindowMethodsAndCreatedViews)
{
    auto plugin = ui();
    struct Case {
        const char* kind;
        const char* method;
        const char* A;
        bool handled;
    };
    const Case asynchronous[] = {
        { "UI", "setcallbackid", R"(["launch", ["cb"]])", true },
        { "NWindow", "setcallbackid", R"(["launch", ["cb"]])", true },
        { "WebviewGroup", "setcallbackid", R"(["launch", ["cb"]])", true },
        // Kinds compare exactly; a synchronous method is no asynchronous one.
        { "ui", "setcallbackid", R"(["launch", ["cb"]])", false },
        { "UI", "enumWindow", "[]", false },
        { "UI", "Sync_enumWindow", "[]", true },
        { "UI", "noSuchMethod", "[]", false },
        { "UI", "setcallbackid:", "[]", false },
        // Short or mistyped calls: A missing, not an array, the call missing its method or kind.
        { "UI", "setcallbackid", "", true },
        { "UI", "setcallbackid", R"({"a": 1})", true },
        { "UI", nullptr, "", false },
        { nullptr, nullptr, "", false },
        // A call on a created view that nobody created.
        { "View", "echo", R"(["nobody", 1])", false },
        { "View", "echo", "7", false },
    };
    for (auto& c : asynchronous)
        EXPECT_EQ(exec(plugin, c.kind, c.method, c.A), c.handled)
            << (c.kind ? c.kind : "-") << " " << (c.method ? c.method : "-") << " " << c.A;
    EXPECT_EQ(
        rt::dynamicCast<NSString>(m_launch->callBackHash()->objectForKey(m_launch->frameID().get()))->utf8(),
        "cb");

    EXPECT_EQ(sync(plugin, "currentWebview", R"(["launch"])", "NWindow"),
        R"(json:{"uuid":"launch","id":null,"extras":{}})");
    EXPECT_EQ(sync(plugin, "currentWebview", R"(["launch"])", "WebviewGroup"),
        R"(json:{"uuid":"launch","id":null,"extras":{}})");
    EXPECT_EQ(sync(plugin, "currentWebview", R"(["launch"])", "View"), "(none)");
    EXPECT_EQ(sync(plugin, "setcallbackid", R"(["launch", ["cb2"]])"), "(none)");
    EXPECT_EQ(sync(plugin, "noSuchMethod", "[]"), "(none)");
    EXPECT_EQ(sync(plugin, "currentWebview", ""), "null:");

    // A whole selector of the plug-in with its one argument.
    auto direct = [&](std::string_view arguments) {
        auto data = plugin->NViewsyncExecMethod(
            PGMethod::method(nsstr("UI"), nsstr("x"), rt::dynamicCast<NSArray>(parseJSON(arguments)), nullptr)
                .get());
        return data ? std::string(data->view()) : std::string("(none)");
    };
    EXPECT_EQ(direct(R"(["UI", "x", "JSWindow_Sync_currentWebview:", ["launch"]])"),
        R"(json:{"uuid":"launch","id":null,"extras":{}})");
    EXPECT_EQ(direct(R"(["UI", "x", "JSWindow_Sync_currentWebview", ["launch"]])"), "(none)");
    EXPECT_EQ(direct(R"(["UI", "x", "noSuchSelectorAnywhere:", 1])"), "(none)");
    EXPECT_EQ(direct(R"(["UI", "x", 5])"), "(none)");
    EXPECT_EQ(direct(R"(["UI", "x", "JSWindow_setcallbackid:", ["launch", ["direct"]]])"), "(none)");
    EXPECT_EQ(
        rt::dynamicCast<NSString>(m_launch->callBackHash()->objectForKey(nsstr("launch").get()))->utf8(),
        "direct");
}

// A window call with a callback id that cannot name what it is about, or left out an argument
// before its callback id, hears why; before, it waited for ever.
TEST_F(PGUITest, WindowCallsThatCannotNameTheirWindowAnswerTheirCallback)
{
    auto plugin = ui();
    auto failure = [](const std::string& message) {
        return R"({"status":2,"message":{"code":-99,"message":")" + message + R"("},"keepCallback":false})";
    };
    const std::string noWindow = "the window id is missing or not a text";
    struct Case {
        const char* method;
        const char* A;
        std::string answer; // to vorn_cb_1
    } cases[] = {
        { "canBack", R"([42, ["vorn_cb_1"]])", failure(noWindow) },
        { "canForward", R"(["vorn_cb_1"])", failure("the parameters P (A[1]) are missing or not an array") },
        { "getMetrics", R"([null, ["vorn_cb_1"]])", failure(noWindow) },
        { "show", R"([42, ["none", 0, null, "vorn_cb_1"]])", failure(noWindow) },
        { "show", R"(["test", ["none", "vorn_cb_1"]])",
            failure("an argument is missing: the callback id goes at index 3") },
        { "checkRenderedContent", R"([null, [42, "vorn_cb_1"]])",
            failure("the window id (P[0]) is missing or not a text") },
        { "startAnimation", R"([null, [42, null, null, "vorn_cb_1"]])",
            failure("the animation (P[0]) is missing or not an object") },
        { "NWindow", R"([42, ["a.html", {}, "vorn_cb_1"]])",
            failure("the new window's id is missing or not a text") },
        { "createView", R"([null, ["echo", 42, {}, "vorn_cb_1"]])",
            failure("the view's uuid (P[1]) is missing or not a text") },
    };
    for (const auto& c : cases) {
        takeAnswers();
        exec(plugin, "UI", c.method, c.A);
        dsp::runUntilIdle();
        std::vector<std::string> heard;
        for (auto& answer : takeAnswers())
            heard.push_back(answer.callbackId + " " + answer.json);
        EXPECT_EQ(heard, std::vector<std::string> { "vorn_cb_1 " + c.answer }) << c.method << " " << c.A;
    }
}

TEST_F(PGUITest, CreatedViewsAreCalledByUuidWithTheirOneArgument)
{
    auto plugin = ui();
    auto views = [&] { return plugin->windowAppendViews(); };
    // Types the "extends" dictionary does not list, names no class, or a class that is no view.
    for (const char* type : { "nope", "lost", "plain", "empty", "number", "" }) {
        exec(plugin, "UI", "createView", std::string(R"(["x", [")") + type + R"(", "v", {}, "cb"]])");
        EXPECT_EQ(views()->count(), 0u) << type;
    }
    exec(plugin, "UI", "createView", R"(["x", ["echo", null, {}, "cb"]])");
    EXPECT_EQ(views()->count(), 0u);

    EXPECT_TRUE(exec(plugin, "UI", "createView", R"(["x", ["echo", "v1", {"id": "first"}, "cb1"]])"));
    EXPECT_FALSE(exec(plugin, "EchoView", "noSuchMethod", R"(["v1", 1])"));
    EXPECT_TRUE(exec(plugin, "EchoView", "echo", R"(["v1", {"a": [1, 2]}, "ignored"])"));
    EXPECT_EQ(answersTo("cb1"),
        std::vector<std::string> {
            R"({"status":1,"message":{"uuid":"v1","identity":"echo","name":"first","value":{"a":[1,2]}},"keepCallback":true})" });
    auto first = rt::dynamicCast<QNDEchoView>(views()->objectForKey(nsstr("v1").get()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->JSContext().get(), plugin.get());

    // The same uuid again: the second view takes the first one's place; options without "id" leave
    // no name.
    exec(plugin, "UI", "createView", R"(["x", ["echo", "v1", {"top": 1}, "cb2"]])");
    EXPECT_EQ(views()->count(), 1u);
    EXPECT_TRUE(exec(plugin, "Anything", "echo", R"(["v1"])"));
    EXPECT_EQ(answersTo("cb2"),
        std::vector<std::string> {
            R"({"status":1,"message":{"uuid":"v1","identity":"echo","name":null,"value":null},"keepCallback":true})" });
    EXPECT_NE(views()->objectForKey(nsstr("v1").get()).get(), first.get());
    // Without options the view's name is not touched.
    exec(plugin, "UI", "createView", R"(["x", ["echo", "v2"]])");
    auto second = rt::dynamicCast<QNDEchoView>(views()->objectForKey(nsstr("v2").get()));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->viewName());
    EXPECT_FALSE(second->jsCallbackId());
}

TEST_F(PGUITest, DescriptorsNameWindowsToScripts)
{
    struct Case {
        const char* id;
        const char* name;
        const char* extras;
        const char* expected;
    };
    const Case cases[] = {
        { "w", nullptr, nullptr, R"({"uuid":"w","id":null,"extras":{}})" },
        { "w", "n", R"({"k": 1})", R"({"uuid":"w","id":"n","extras":{"k":1}})" },
        { "w", "n", R"("text")", R"({"uuid":"w","id":"n","extras":{}})" },
        { "w", "n", "[1]", R"({"uuid":"w","id":"n","extras":{}})" },
        { nullptr, "n", R"({"k": 1})", "{}" },
    };
    for (auto& c : cases) {
        rt::Id extras = c.extras ? parseJSON(c.extras) : nullptr;
        auto descriptor = PGUI::descriptor(
            c.id ? nsstr(c.id).get() : nullptr, c.name ? nsstr(c.name).get() : nullptr, extras.get());
        EXPECT_EQ(jsonOf(descriptor.get()), c.expected);
    }
    // A window whose extras are no dictionary, through a lookup.
    m_launch->setUserData(nsstr("loose"));
    m_launch->setViewName(nsstr("home"));
    EXPECT_EQ(
        sync(ui(), "currentWebview", R"(["launch"])"), R"(json:{"uuid":"launch","id":"home","extras":{}})");
}

TEST_F(PGUITest, NWindowOpensAWindowForItsOpener)
{
    auto plugin = ui();
    exec(plugin, "NWindow", "NWindow",
        R"(["second", ["page.html", {"top": 10}, "cb", "file:///www/dir/index.html", {"id": "dropped", "k": "v"}]])");
    auto second = m_app->appWindow()->getFrameByID("second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->opener()->utf8(), "launch");
    EXPECT_FALSE(second->viewName());
    EXPECT_EQ(jsonOf(second->options().get()), R"({"top":10})");
    EXPECT_EQ(jsonOf(second->userData().get()), R"({"k":"v"})");
    EXPECT_EQ(
        rt::dynamicCast<NSString>(second->callBackHash()->objectForKey(nsstr("launch").get()))->utf8(), "cb");
    dsp::runUntilIdle();
    auto engine = rt::dynamicCast<PGUITestEngine>(second->webEngine());
    EXPECT_EQ(engine->loads, std::vector<std::string> { "file:///www/dir/page.html" });

    // Extras are read only from a fifth parameter; a short or missing P leaves every entry absent.
    exec(plugin, "UI", "NWindow", R"(["third", ["p.html", "styles", 5, 7]])");
    auto third = m_app->appWindow()->getFrameByID("third");
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->userData());
    EXPECT_FALSE(third->callBackHash()->objectForKey(nsstr("launch").get()));
    EXPECT_TRUE(exec(plugin, "UI", "NWindow", R"(["fourth"])"));
    EXPECT_FALSE(m_app->appWindow()->getFrameByID("fourth"));
    EXPECT_TRUE(exec(plugin, "UI", "NWindow", R"(["fifth", null])"));
    EXPECT_TRUE(m_app->appWindow()->getFrameByID("fifth"));
}

TEST_F(PGUITest, NWindowIsRefusedInRunMode1)
{
    TemporaryFolder folder;
    folder.write(
        "app/manifest.json", R"({"id": "rm", "name": "RM", "version": "1", "launch_path": "index.html"})");
    folder.write("app/index.html", "<html></html>");
    std::string previous = QNDCore::applicationFolder();
    QNDCore::setApplicationFolder(folder / "app");
    ASSERT_TRUE(QNDCore::initEngineWihtOptions(nullptr, 1, nullptr));
    exec(ui(), "UI", "NWindow", R"(["refused", ["p.html"]])");
    EXPECT_FALSE(m_app->appWindow()->getFrameByID("refused"));
    QNDCore::destoryEngine();
    QNDCore::setApplicationFolder(previous);
    exec(ui(), "UI", "NWindow", R"(["allowed", ["p.html"]])");
    EXPECT_TRUE(m_app->appWindow()->getFrameByID("allowed"));
}

TEST_F(PGUITest, LookupsAnswerAsTheirTablesSay)
{
    auto plugin = ui();
    exec(plugin, "UI", "NWindow", R"(["child", ["c.html", {}, "cb", null, {"k": 1}]])");
    auto child = m_app->appWindow()->getFrameByID("child");
    auto hidden = frame(m_app, "HideControl-1");
    hidden->setViewUUID(nsstr("HideControl-1"));
    m_app->appWindow()->showFrame(hidden);
    child->setViewName(nsstr("kid"));
    auto unnamed = frame(m_app, "unnamed");
    m_launch->appendNView(child, nsstr("slot"));
    m_launch->appendNView(unnamed, nsstr("slot2"));

    EXPECT_EQ(sync(plugin, "enumWindow", "[]"),
        R"(json:[{"uuid":"launch","id":null,"extras":{}},{"uuid":"child","id":"kid","extras":{"k":1}},{"uuid":"unnamed","id":null,"extras":{}}])")
        << "HideControl windows are left out";
    EXPECT_EQ(sync(plugin, "getDisplayWebview", "[]"),
        R"(json:[{"uuid":"launch","id":null,"extras":{}},{"uuid":"HideControl-1","id":null,"extras":{}}])");
    EXPECT_EQ(sync(plugin, "getTopWebview", "[]"), R"(json:{"uuid":"HideControl-1","id":null,"extras":{}})");
    EXPECT_EQ(sync(plugin, "getLaunchWebview", "[]"), R"(json:{"uuid":"launch","id":null,"extras":{}})");
    EXPECT_EQ(sync(plugin, "getSecondWebview", "[]"), R"(json:{"uuid":"child","id":"kid","extras":{"k":1}})");

    struct Case {
        const char* method;
        const char* A;
        const char* expected;
    };
    const Case cases[] = {
        { "currentWebview", R"(["nobody"])", "null:" },
        { "currentWebview", "[]", "null:" },
        { "currentWebview", "[5]", "null:" },
        { "findWindowByName", R"(["x", ["kid"]])", R"(json:{"uuid":"child","id":"kid","extras":{"k":1}})" },
        { "findWindowByName", R"(["kid"])", "null:" },
        { "findWindowByName", R"(["x", ["nobody"]])", "null:" },
        { "opener", R"(["child"])", R"(json:{"uuid":"launch","id":null,"extras":{}})" },
        { "opener", R"(["launch"])", "null:" },
        { "opener", "[]", "null:" },
        { "parent", R"(["child"])", R"(json:{"uuid":"launch","id":null,"extras":{}})" },
        { "parent", R"(["launch"])", "null:" },
        // A child without a name has no "id" here, while its descriptor has "id" null.
        { "children", R"(["launch"])",
            R"(json:[{"id":"kid","uuid":"child","extras":{"k":1}},{"uuid":"unnamed","extras":{}}])" },
        { "currentWebview", R"(["unnamed"])", R"(json:{"uuid":"unnamed","id":null,"extras":{}})" },
        { "children", R"(["nobody"])", "json:[]" },
        { "opened", R"(["launch"])", R"(json:[{"uuid":"child","id":"kid","extras":{"k":1}}])" },
        { "opened", R"(["child"])", "json:[]" },
        { "opened", R"(["nobody"])", "null:" },
        { "getSelfWindow", R"(["child"])", "{'uuid':'child', 'id':'kid'}" },
        { "getSelfWindow", R"(["nobody"])", "(none)" },
    };
    for (auto& c : cases)
        EXPECT_EQ(sync(plugin, c.method, c.A), c.expected) << c.method << " " << c.A;

    // A page of a group has no opener to scripts.
    child->setBelongTo(QNDCoreBelongToGroup);
    EXPECT_EQ(sync(plugin, "opener", R"(["child"])"), "null:");
}

TEST_F(PGUITest, GetSelfWindowEscapesWhatItQuotes)
{
    auto plugin = ui();
    exec(plugin, "UI", "NWindow", R"(["it's", ["p.html"]])");
    auto frame = m_app->appWindow()->getFrameByID("it's");
    ASSERT_TRUE(frame);
    frame->setViewName(nsstr(R"(a\'b)"));
    EXPECT_EQ(sync(plugin, "getSelfWindow", R"(["it's"])"), R"({'uuid':'it\'s', 'id':'a\\\'b'})");
    frame->setViewName(nullptr);
    EXPECT_EQ(sync(plugin, "getSelfWindow", R"(["it's"])"), R"({'uuid':'it\'s', 'id':''})");
}

TEST_F(PGUITest, GroupsAnswerTheirPageChangesToTheCreatorsCallback)
{
    auto plugin = ui();
    exec(plugin, "UI", "addEventListener", R"(["group", ["selectchanged"]])");
    exec(plugin, "WebviewGroup", "createGroup",
        R"(["group", [[["p1", ["a.html"]], "not an array", ["p2", ["b.html"]], ["short"]], {}, "gcb"]])");
    auto group = m_app->appWindow()->getWebviewGroupByID("group");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pages().size(), 2u);
    EXPECT_EQ(group->pages()[1]->frameID()->utf8(), "p2");
    dsp::runUntilIdle();
    EXPECT_TRUE(rt::dynamicCast<PGUITestEngine>(group->pages()[0]->webEngine())->loads.empty())
        << "group pages wait to be loaded";

    for (const char* index : { R"("1")", "-1", "true", "null" })
        exec(plugin, "UI", "setSelectIndex", std::string(R"(["group", [)") + index + "]]");
    exec(plugin, "UI", "setSelectIndex", R"(["nogroup", [1]])");
    EXPECT_TRUE(answersTo("gcb").empty());
    exec(plugin, "UI", "setSelectIndex", R"(["group", [1]])");
    EXPECT_EQ(answersTo("gcb"), std::vector<std::string> { event("selectchanged", R"({"selectIndex":1})") });

    // The same event as the engine describes it: the group's id in the user info.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        std::string_view(H5CoreWebviewGroupSelectchanged), nullptr,
        NSDictionary::dictionary({ { nsstr(g_qnd_string_id), nsstr("group") },
            { nsstr("page"), NSNumber::numberWithLongLong(0) } }));
    EXPECT_EQ(answersTo("gcb").size(), 2u);
    EXPECT_EQ(answersTo("gcb").back(), event("selectchanged", R"({"selectIndex":0})"));

    // A page that closes leaves its group.
    auto closing = group->pages()[0];
    m_app->appWindow()->closeFrame(closing);
    ASSERT_EQ(group->pages().size(), 1u);
    EXPECT_EQ(group->pages()[0]->frameID()->utf8(), "p2");
}

TEST_F(PGUITest, EventsReachTheListenerOfTheirWindowOnly)
{
    auto plugin = ui();
    exec(plugin, "UI", "NWindow", R"(["w", ["p.html", {}, "wcb"]])");
    auto w = m_app->appWindow()->getFrameByID("w");
    auto other = frame(m_app, "other");
    other->callBackHash()->setObject(nsstr("ocb"), "launch");
    // Twice for one window: each notification is answered twice.
    exec(plugin, "UI", "addEventListener", R"(["w", ["loaded"]])");
    exec(plugin, "UI", "addEventListener", R"(["w", ["loaded"]])");
    exec(plugin, "UI", "addEventListener", R"(["w", ["nonsense"]])");
    exec(plugin, "UI", "addEventListener", R"(["w", [3]])");
    finishLoad(w);
    finishLoad(other);
    EXPECT_EQ(answersTo("wcb"), (std::vector<std::string> { event("loaded"), event("loaded") }));
    EXPECT_TRUE(answersTo("ocb").empty());

    // A window of another application with the same id is not ours.
    auto foreign = makeApp("foreign", "PGUIBothProvider");
    auto twin = frame(foreign, "w");
    twin->callBackHash()->setObject(nsstr("wcb"), "launch");
    finishLoad(twin);
    EXPECT_EQ(answersTo("wcb").size(), 2u);

    // One removal takes both registrations away.
    exec(plugin, "UI", "removeEventLisenter", R"(["w", ["loaded"]])");
    finishLoad(w);
    EXPECT_EQ(answersTo("wcb").size(), 2u);
    // setcallbackid points the window's answers elsewhere; without a callback the entry goes.
    exec(plugin, "UI", "addEventListener", R"(["w", ["titleUpdate"]])");
    exec(plugin, "UI", "setcallbackid", R"(["w", ["new"]])");
    w->webViewEngindeTitleUpdate(w->webEngine().get(), nsstr("T").get());
    EXPECT_EQ(answersTo("new"), std::vector<std::string> { event("titleUpdate", R"({"title":"T"})") });
    exec(plugin, "UI", "setcallbackid", R"(["w", "not a list"])");
    EXPECT_FALSE(w->callBackHash()->objectForKey(nsstr("launch").get()));
}

TEST_F(PGUITest, EventArgumentsFollowTheEventMap)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    w->callBackHash()->setObject(nsstr("cb"), "launch");
    for (const char* name : { "progressChanged", "popGesture", "slideBounce", "resize",
             "titleNViewSearchInputFocusChanged", "titleNViewSearchInputChanged", "close" })
        exec(plugin, "UI", "addEventListener", std::string(R"(["w", [")") + name + R"("]])");
    auto* center = NSNotificationCenter::defaultCenter();
    auto info = [](std::string_view json) { return rt::dynamicCast<NSDictionary>(parseJSON(json)); };
    struct Case {
        std::function<void()> post;
        std::string expected;
    };
    const Case cases[] = {
        { [&] {
             w->webViewEngindeProgressChange(w->webEngine().get(), NSNumber::numberWithDouble(0.5).get());
         },
            event("progressChanged", R"({"progress":50})") },
        { [&] {
             center->postNotificationName(std::string_view(QNDCoreAppFrameProgressChangeNotificationKey),
                 NSArray::array({ w, NSNumber::numberWithDouble(0.25) }));
         },
            event("progressChanged", R"({"progress":25})") },
        { [&] {
             center->postNotificationName(std::string_view(QNDCoreAppFramePopGestureMoveNotificationKey), w,
                 info(R"({"private_args": "theirs", "progress": 10})"));
         },
            event("popGesture", R"({"private_args":"theirs","progress":10})") },
        { [&] {
             center->postNotificationName(std::string_view(QNDCoreAppFramePopGestureStartNotificationKey), w);
         },
            event("popGesture", R"({"private_args":{"uuid":"w","id":null,"extras":{}}})") },
        { [&] {
             center->postNotificationName(
                 std::string_view(QNDCoreAppFrameSlideBounceNotificationKey), w, info(R"({"offset": 3})"));
         },
            event("slideBounce", R"({"offset":3})") },
        { [&] {
             center->postNotificationName(std::string_view(QNDCoreAppFrameSlideBounceNotificationKey), w);
         },
            event("slideBounce") },
        { [&] { center->postNotificationName(std::string_view(QNDCoreAppFrameResizeNotificationKey), w); },
            event("resize", R"({"width":320,"height":480})") },
        { [&] {
             center->postNotificationName(
                 std::string_view(QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey),
                 info(R"({"NwindowId": "w", "focus": "TRUE"})"));
         },
            event("titleNViewSearchInputFocusChanged", R"({"focus":false})") },
        { [&] {
             center->postNotificationName(
                 std::string_view(QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey),
                 info(R"({"NwindowId": "w", "focus": "true"})"));
         },
            event("titleNViewSearchInputFocusChanged", R"({"focus":true})") },
        { [&] {
             center->postNotificationName(
                 std::string_view(QNDCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey), w,
                 NSDictionary::dictionary({ { nsstr("focus"), NSNumber::numberWithBool(true) } }));
         },
            event("titleNViewSearchInputFocusChanged", R"({"focus":true})") },
        { [&] {
             center->postNotificationName(
                 std::string_view(QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey),
                 info(R"({"NwindowId": "w", "text": "abc"})"));
         },
            event("titleNViewSearchInputChanged", R"({"text":"abc"})") },
    };
    for (auto& c : cases) {
        takeAnswers();
        c.post();
        auto heard = answersTo("cb");
        ASSERT_EQ(heard.size(), 1u) << c.expected;
        EXPECT_EQ(heard[0], c.expected);
    }
    // Another window's search input and a number as progress are not this window's answers.
    takeAnswers();
    center->postNotificationName(std::string_view(QNDCoreAppFrameTitleNViewSearchInputChangedNotificationKey),
        info(R"({"NwindowId": "launch", "text": "abc"})"));
    center->postNotificationName(
        std::string_view(QNDCoreAppFrameProgressChangeNotificationKey), NSArray::array({ w, nsstr("x") }));
    EXPECT_TRUE(answersTo("cb").empty());
}

TEST_F(PGUITest, TheBackKeyReachesItsListenersWhileTheyAreCounted)
{
    auto plugin = ui();
    m_launch->callBackHash()->setObject(nsstr("back"), "launch");
    auto back = nsstr(g_qnd_string_back);
    const std::string backAnswer = event("back", R"({"keyType":"backbutton","keyCode":""})");

    // Registered while the page loads: pending, but no count yet.
    exec(plugin, "UI", "addEventListener", R"(["launch", ["back"]])");
    EXPECT_TRUE(plugin->canHandleKeyEvent(back.get()));
    EXPECT_FALSE(m_launch->keyEventDelegate()->handleKeyEvent(0, nullptr));
    finishLoad(m_launch);
    EXPECT_EQ(
        rt::dynamicCast<NSNumber>(plugin->keyEventCallback()->objectForKey(back.get()))->longLongValue(), 1);
    EXPECT_FALSE(plugin->addJsBackKeyHandleAfterLoad());
    EXPECT_FALSE(m_launch->keyEventDelegate()->handleKeyEvent(1, nullptr))
        << "only key type 0 is the back key";
    EXPECT_TRUE(m_launch->keyEventDelegate()->handleKeyEvent(0, nullptr));
    EXPECT_EQ(answersTo("back"), std::vector<std::string> { backAnswer });

    // A second registration; each removal takes one back, so the key is heard until the last goes.
    exec(plugin, "UI", "addEventListener", R"(["launch", ["back"]])");
    exec(plugin, "UI", "removeEventLisenter", R"(["launch", ["back"]])");
    EXPECT_TRUE(m_launch->keyEventDelegate()->handleKeyEvent(0, nullptr));
    exec(plugin, "UI", "removeEventLisenter", R"(["launch", ["back"]])");
    EXPECT_FALSE(m_launch->keyEventDelegate()->handleKeyEvent(0, nullptr));
    EXPECT_EQ(answersTo("back").size(), 2u);

    // A page load forgets the registrations of the page before.
    exec(plugin, "UI", "addEventListener", R"(["launch", ["back"]])");
    m_launch->webViewEngindeDidStartLoad(m_launch->webEngine().get());
    finishLoad(m_launch);
    EXPECT_FALSE(plugin->canHandleKeyEvent(back.get()));
}

TEST_F(PGUITest, NativeViewsComeFromTheProviderThatAnswersTheContract)
{
    std::vector<std::string> asked;
    g_pguiProviderAsked = &asked;
    g_pguiProvidedView = rt::make<QNDNView>();
    struct Case {
        const char* provider;
        const char* id;
        bool found;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        { "PGUIByIdProvider", "view-1", true, { "id view-1" } },
        { "PGUIByIdProvider", "js-1", false, { "id js-1" } },
        { "PGUIBothProvider", "js-1", true, { "id js-1", "js js-1" } },
        { "PGUIAllProvider", "view-1", true, { "id view-1" } },
        { "PGUIAllProvider", "none", false, { "id none", "js none" } },
        { "PGUIJSIdOnlyProvider", "js-1", false, {} },
    };
    for (auto& c : cases) {
        asked.clear();
        auto app = makeApp(std::string("p-") + c.provider, c.provider);
        auto launch = frame(app, "l");
        app->appWindow()->showFrame(launch);
        auto plugin = pluginOf(launch);
        EXPECT_EQ(plugin->getNativeView(nsstr(c.id).get()).get() != nullptr, c.found)
            << c.provider << " " << c.id;
        EXPECT_EQ(asked, c.asked) << c.provider << " " << c.id;
    }
    auto plugin = ui();
    auto extras = rt::dynamicCast<NSDictionary>(
        parseJSON(R"({"capture": {"__uuid__": "view-1"}, "bad": {"__uuid__": 1}, "flat": "view-1"})"));
    EXPECT_TRUE(plugin->getNativeViewInExtras(extras.get(), nsstr("capture").get()));
    EXPECT_FALSE(plugin->getNativeViewInExtras(extras.get(), nsstr("bad").get()));
    EXPECT_FALSE(plugin->getNativeViewInExtras(extras.get(), nsstr("flat").get()));
    EXPECT_FALSE(plugin->getNativeViewInExtras(nullptr, nsstr("capture").get()));
    g_pguiProviderAsked = nullptr;
}

TEST_F(PGUITest, AppendingANativeViewAsksEachWindowsProviderNewestFirst)
{
    std::vector<std::string> heard;
    g_pguiHostHeard = &heard;
    auto app = makeApp("per-window", "PGUIPerWindowProvider");
    auto manager = app->appWindow();
    auto older = frame(app, "older");
    auto newer = frame(app, "newer");
    auto host = frame(app, "host");
    auto quiet = frame(app, "quiet");
    for (auto& f : { older, newer, host, quiet })
        manager->showFrame(f);
    auto provider = [](const rt::Ref<QNDCoreAppFrame>& f) {
        return rt::dynamicCast<PGUIPerWindowProvider>(f->pluginForFeature("NativeObj"));
    };
    // Two pages chose the same id; one id only the older page made. The last window registered has
    // no instance of the feature and is not made one.
    auto olderSame = provider(older)->make("same");
    auto olderOnly = provider(older)->make("only-older");
    auto newerSame = provider(newer)->make("same");
    auto plugin = pluginOf(host);
    struct Case {
        const char* id;
        rt::Ref<QNDNView> view; // nothing: nothing is hosted
        rt::Ref<QNDCoreAppFrame> providerFrame;
    };
    const Case cases[] = {
        { "same", newerSame, newer },
        { "only-older", olderOnly, older },
        { "nobody", nullptr, nullptr },
    };
    for (auto& c : cases) {
        exec(plugin, "UI", "appendNativeView", std::string(R"(["host", ["NativeObj", ")") + c.id + R"("]])");
        if (!c.view) {
            EXPECT_EQ(host->allSubNViews().size(), 2u) << c.id;
            continue;
        }
        ASSERT_TRUE(c.view->parent()) << c.id;
        EXPECT_EQ(c.view->parent()->utf8(), "host") << c.id;
        EXPECT_EQ(host->nviewProvider(c.view), provider(c.providerFrame)) << c.id;
    }
    EXPECT_FALSE(quiet->hasPlugin("NativeObj"));
    EXPECT_FALSE(olderSame->superview());

    // The host's hooks reach both providers.
    manager->setFrameVisiable(host, false);
    EXPECT_EQ(heard, (std::vector<std::string> { "newer hidden host", "older hidden host" }));

    // A closing window's instance is not asked: the older page's view with that id answers.
    manager->closeFrame(newer, "slide-out-bottom", 0.3);
    exec(plugin, "UI", "appendNativeView", R"(["host", ["NativeObj", "same"]])");
    ASSERT_TRUE(olderSame->parent());
    EXPECT_EQ(olderSame->parent()->utf8(), "host");
    EXPECT_EQ(host->nviewProvider(olderSame), provider(older));
    // The view it replaced under that id leaves the window.
    EXPECT_FALSE(newerSame->superview());
    EXPECT_FALSE(newerSame->parent());
    dsp::advance(std::chrono::seconds(1));
    g_pguiHostHeard = nullptr;
}

TEST_F(PGUITest, AClosedFramesPluginLetsGoAndADestroyedOneHearsNothing)
{
    auto plugin = ui();
    exec(plugin, "UI", "addEventListener", R"(["launch", ["loaded"]])");
    plugin->onAppFrameWillClose(m_launch.get());
    EXPECT_FALSE(plugin->JSFrameContext());
    EXPECT_EQ(sync(plugin, "enumWindow", "[]"), "json:[]");
    EXPECT_EQ(sync(plugin, "getDisplayWebview", "[]"), "null:");

    size_t before = NSNotificationCenter::defaultCenter()->registrationCount();
    {
        auto lone = rt::make<PGUI>();
        lone->initWithWebView(m_launch.get(), m_app.get());
        exec(lone, "UI", "addEventListener", R"(["launch", ["popGesture"]])");
        EXPECT_EQ(NSNotificationCenter::defaultCenter()->registrationCount(), before + 3);
    }
    EXPECT_EQ(NSNotificationCenter::defaultCenter()->registrationCount(), before);
}

TEST(PGNWindow, KeepsItsOwnStateBesideTheFrames)
{
    auto window = rt::make<PGNWindow>();
    rt::send(window, rt::sel("setOptions:"), NSMutableDictionary::dictionary());
    rt::send(window, rt::sel("setCallbakcId:"), nsstr("cb"));
    EXPECT_TRUE(rt::send<rt::Id>(window, rt::sel("options")));
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(window, rt::sel("callbakcId"))->utf8(), "cb");
    EXPECT_TRUE(rt::dynamicCast<QNDCoreAppFrame>(rt::Id(window)));
}

RT_IMPLEMENT(PGUITestEngine) { }
RT_IMPLEMENT(PGUIPerWindowProvider)
{
    cls.method<&PGUIPerWindowProvider::byId>("__getNativeViewById:");
    cls.method<&PGUIPerWindowProvider::hidden>("onAppFrameDidHidden:");
}
RT_IMPLEMENT(PGUIByIdProvider)
{
    cls.method<&PGUIByIdProvider::byId>("__getNativeViewById:");
}
RT_IMPLEMENT(PGUIBothProvider)
{
    cls.method<&PGUIBothProvider::byId>("__getNativeViewById:");
    cls.method<&PGUIBothProvider::byJSId>("__getNativeViewByJSId:");
}
RT_IMPLEMENT(PGUIAllProvider)
{
    cls.method<&PGUIAllProvider::byId>("__getNativeViewById:");
    cls.method<&PGUIAllProvider::byJSId>("__getNativeViewByJSId:");
    cls.method<&PGUIAllProvider::setStyle>("__setNativeView:style:");
}
RT_IMPLEMENT(PGUIJSIdOnlyProvider)
{
    cls.method<&PGUIJSIdOnlyProvider::byJSId>("__getNativeViewByJSId:");
}

namespace {
PGUITestEngine& engineOf(const rt::Ref<QNDCoreAppFrame>& frame)
{
    return *rt::dynamicCast<PGUITestEngine>(frame->webEngine());
}

std::string dataText(const rt::Ref<NSData>& data)
{
    return data ? std::string(data->view()) : std::string("(none)");
}

// The value under `key` of a "json:" answer, as JSON text.
std::string jsonField(const std::string& answer, const char* key)
{
    auto parsed = rt::dynamicCast<NSDictionary>(parseJSON(answer.substr(answer.find(':') + 1)));
    return parsed ? jsonOf(parsed->objectForKey(key).get()) : std::string("?");
}

// A weex module that answers its argument as it came.
class PGUITestWeexModule final : public rt::Object {
    RT_CLASS(PGUITestWeexModule, rt::Object)
public:
    rt::Id echo(rt::Id argument, rt::Ref<rt::Block>) { return argument; }
};
} // namespace

RT_IMPLEMENT(PGUITestWeexModule)
{
    cls.method<&PGUITestWeexModule::echo>("echo::");
    cls.protocol("WXModuleProtocol");
    WXSDKEngine::exportMethod(cls.cls(), "echo::", true);
}

TEST_F(PGUITest, ShowAnswersWhenItsAnimationEnds)
{
    auto plugin = ui();
    struct Case {
        const char* A;
        int heardAtMs; // -1: never
    };
    const Case cases[] = {
        { R"(["s", ["slide-in-right", "500", null, "cb"]])", 500 },
        { R"(["s", ["slide-in-right", 500, null, "cb"]])", 500 },
        // Without a duration, the window's own (0.3 s).
        { R"(["s", ["slide-in-right", null, null, "cb"]])", 300 },
        // Three entries: no callback id is read.
        { R"(["s", ["slide-in-right", "500", null]])", -1 },
        { R"(["s", ["slide-in-right", "500", null, "cb", {"capture": 5}]])", 500 },
    };
    for (auto& c : cases) {
        auto shown = frame(m_app, "s");
        ASSERT_TRUE(exec(plugin, "UI", "show", c.A));
        int heard = -1;
        for (int ms = 0; ms <= 1000 && heard < 0; ms += 50) {
            if (!answersTo("cb").empty())
                heard = ms;
            dsp::advance(std::chrono::milliseconds(50));
        }
        if (c.heardAtMs < 0) {
            EXPECT_EQ(heard, -1) << c.A;
        } else {
            EXPECT_GE(heard, c.heardAtMs) << c.A;
            EXPECT_LE(heard, c.heardAtMs + 100) << c.A;
        }
        EXPECT_EQ(sync(plugin, "isVisible", R"(["s"])"), "true") << c.A;
        m_app->appWindow()->closeFrame(shown);
        dsp::runUntilIdle();
        takeAnswers();
    }

    // Already on screen: the plain show, answered at once.
    auto visible = frame(m_app, "v");
    m_app->appWindow()->showFrame(visible);
    exec(plugin, "UI", "show", R"(["v", ["slide-in-right", 500, null, "now"]])");
    EXPECT_EQ(answersTo("now").size(), 1u);
    // A missing window or a group page is never shown nor answered.
    auto page = frame(m_app, "page");
    page->setBelongTo(QNDCoreBelongToGroup);
    exec(plugin, "UI", "show", R"(["page", ["none", 0, null, "never"]])");
    exec(plugin, "UI", "show", R"(["nobody", ["none", 0, null, "never"]])");
    dsp::advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(answersTo("never").empty());
    EXPECT_FALSE(page->superview());
}

TEST_F(PGUITest, HideCloseVisibilityAndDragActions)
{
    auto plugin = ui();
    auto manager = m_app->appWindow();
    auto w = frame(m_app, "w");
    EXPECT_EQ(sync(plugin, "isVisible", ""), "null:");
    EXPECT_EQ(sync(plugin, "isVisible", R"(["nobody"])"), "false");
    EXPECT_EQ(sync(plugin, "isVisible", R"(["w"])"), "false");
    manager->showFrame(w);
    EXPECT_EQ(sync(plugin, "isVisible", R"(["w"])"), "true");

    // hide and close need exactly [id, P]; durations are numbers only.
    exec(plugin, "UI", "hide", R"(["w", ["none", 0], 3])");
    exec(plugin, "UI", "hide", R"(["w"])");
    dsp::runUntilIdle();
    EXPECT_FALSE(w->isHidden());
    exec(plugin, "UI", "hide", R"(["w", ["fade-out", "5000"]])");
    dsp::advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(sync(plugin, "isVisible", R"(["w"])"), "false");
    exec(plugin, "UI", "setVisible", R"(["w", [true]])");
    EXPECT_FALSE(w->isHidden());

    struct DragCase {
        long action;
        bool hidden, closed;
    };
    const DragCase drags[]
        = { { 1, false, false }, { 3, true, false }, { 2, false, false }, { 4, false, true } };
    for (auto& d : drags) {
        plugin->drag_view(w.get(), d.action);
        dsp::runUntilIdle();
        EXPECT_EQ(w->isHidden(), d.hidden) << d.action;
        EXPECT_EQ(!manager->getFrameByIDWithOutClosing("w"), d.closed) << d.action;
    }

    auto c = frame(m_app, "c");
    manager->showFrame(c);
    exec(plugin, "UI", "close", R"(["c", ["none", 0]])");
    dsp::runUntilIdle();
    EXPECT_FALSE(manager->getFrameByIDWithOutClosing("c"));
    EXPECT_TRUE(c->preventLayout());
}

TEST_F(PGUITest, ScriptAnimationsAnswerEachWindowAtItsEnd)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    w->setViewUUID(nsstr("u-1"));
    m_app->appWindow()->showFrame(w);
    exec(plugin, "UI", "startAnimation",
        R"(["ignored", [{"view": "w", "styles": {"toLeft": "100px"}}, null, null, "anim"]])");
    dsp::advance(std::chrono::milliseconds(400));
    auto heard = answersTo("anim");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], R"({"status":1,"message":{"id":"w","target":{"uuid":"u-1"}},"keepCallback":true})");
    plugin->webViewAnimationDidEnd(nullptr, nullptr, true, nsstr("direct").get());
    EXPECT_EQ(answersTo("direct").at(0),
        R"({"status":1,"message":{"id":"","target":{"uuid":""}},"keepCallback":true})");
    plugin->animationDidEnd(nullptr, true, nsstr("").get());
    plugin->animationDidEnd(nullptr, true, NSNumber::numberWithInt(3).get());
    EXPECT_EQ(takeAnswers().size(), 2u);
}

TEST_F(PGUITest, PageLoadsNavigationAndInterception)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    auto& engine = engineOf(w);
    struct Case {
        const char* method;
        const char* A;
        const char* load; // the engine's last record, "" for none
    };
    const Case cases[] = {
        { "load", R"(["w"])", "" },
        { "load", R"(["w", [5]])", "" },
        { "loadData", R"(["w", ["<b>x</b>"]])", "data text/html utf-8 <b>x</b>" },
        { "loadData", R"(["w", ["plain", {"mimeType": "text/plain"}]])", "data text/plain utf-8 plain" },
        { "back", R"(["w", []])", "back" },
        { "forward", R"(["w", []])", "forward" },
        { "back", R"(["w"])", "" },
    };
    for (auto& c : cases) {
        engine.loads.clear();
        exec(plugin, "UI", c.method, c.A);
        EXPECT_EQ(engine.loads.empty() ? std::string() : engine.loads.back(), c.load)
            << c.method << " " << c.A;
    }
    exec(plugin, "UI", "load", R"(["w", ["b.html", "http://example.com/dir/a.html"]])");
    dsp::runUntilIdle();
    EXPECT_EQ(sync(plugin, "getUrl", R"(["w"])"), "string:http://example.com/dir/b.html");
    EXPECT_EQ(sync(plugin, "getUrl", R"(["nobody"])"), "string:");
    EXPECT_EQ(sync(plugin, "getUrl", "[]"), "(none)");
    EXPECT_EQ(sync(plugin, "getTitle", "[]"), "(none)");
    EXPECT_EQ(sync(plugin, "getTitle", R"(["nobody"])"), "null:");

    engine.back = true;
    exec(plugin, "UI", "canBack", R"(["w", ["cb"]])");
    exec(plugin, "UI", "canForward", R"(["w", ["cf"]])");
    exec(plugin, "UI", "canBack", R"(["nobody", ["none"]])");
    EXPECT_EQ(answersTo("cb").at(0), R"({"status":1,"message":1,"keepCallback":false})");
    EXPECT_EQ(answersTo("cf").at(0), R"({"status":1,"message":0,"keepCallback":false})");
    EXPECT_TRUE(answersTo("none").empty());

    // A second interception of the same window replaces the first callback.
    exec(plugin, "UI", "overrideUrlLoading", R"(["w", [{"match": "x"}, "first"]])");
    exec(plugin, "UI", "overrideUrlLoading", R"(["w", [{"match": "x"}, "second"]])");
    NSNotificationCenter::defaultCenter()->postNotificationName(
        QNDCoreAppFrameOverrideUrlLoadingNotificationKey, rt::Id(w),
        NSDictionary::dictionary({ { nsstr("url"), nsstr("http://x/") } }));
    NSNotificationCenter::defaultCenter()->postNotificationName(
        QNDCoreAppFrameOverrideUrlLoadingNotificationKey, rt::Id(w));
    EXPECT_TRUE(answersTo("first").empty());
    EXPECT_EQ(answersTo("second"),
        (std::vector<std::string> { R"({"status":1,"message":{"url":"http://x/"},"keepCallback":true})",
            R"({"status":1,"message":{"url":""},"keepCallback":true})" }));

    exec(plugin, "UI", "checkRenderedContent", R"([null, ["nobody", "missing"]])");
    EXPECT_NE(answersTo("missing").at(0).find("-99"), std::string::npos);
    exec(plugin, "UI", "checkRenderedContent", R"([null, ["w", "blank", {"type": "nonsense"}]])");
    EXPECT_EQ(answersTo("blank").at(0), R"({"status":1,"message":{"rendered":false},"keepCallback":false})");
}

TEST_F(PGUITest, EvalJSSyncWaitsOnlyFromAnotherThreadAndTypesTheValue)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    auto& engine = engineOf(w);
    // On the main thread the page could never answer: null, and nothing is evaluated.
    EXPECT_EQ(sync(plugin, "evalJSSync", R"(["w", ["1"]])"), "null:");
    EXPECT_TRUE(engine.scripts.empty());

    auto fromWorker = [&](const char* A) {
        std::atomic<bool> done { false };
        std::string answer;
        std::thread worker([&] {
            answer = sync(plugin, "evalJSSync", A);
            done = true;
        });
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return done.load(); });
        worker.join();
        return answer;
    };
    struct Case {
        const char* pageAnswer; // what the wrapped script answers
        std::string expected;
    };
    const Case cases[] = {
        { R"({"v":"text"})", "string:text" },
        { R"({"v":42})", "number:42" },
        { R"({"v":[1,"a"]})",
            dataText(PGPlugin::resultWithArray(rt::dynamicCast<NSArray>(parseJSON(R"([1,"a"])")).get())) },
        { R"({"v":{"a":1}})", R"(json:{"a":1})" },
        { R"({"v":true})", "true" },
        // A throwing script, and an undefined value.
        { "", "undefined:" },
        { "{}", "undefined:" },
    };
    for (auto& c : cases) {
        std::string text = c.pageAnswer;
        engine.evaluate = [text](ScriptCompletion completion) { completion(nsstr(text), nullptr); };
        EXPECT_EQ(fromWorker(R"(["w", ["anything"]])"), c.expected) << c.pageAnswer;
    }
    EXPECT_NE(engine.scripts.back().find("\"anything\""), std::string::npos);
    engine.evaluate
        = [](ScriptCompletion completion) { completion(nsstr(R"({"v":1})"), NSError::error("x", 1)); };
    EXPECT_EQ(fromWorker(R"(["w", ["1"]])"), "undefined:");
    EXPECT_EQ(fromWorker(R"(["w", []])"), "null:");
    EXPECT_EQ(fromWorker(R"([5, ["1"]])"), "null:");
    w->setKind(QNDCoreAppFrameKindWeex);
    EXPECT_EQ(fromWorker(R"(["w", ["1"]])"), "null:");
    w->setKind(QNDCoreAppFrameKindWeb);

    // An engine that types the value itself is asked for the bare script, and nothing is wrapped.
    const std::pair<rt::Id, std::string> typedCases[] = {
        { nsstr("t"), "string:t" },
        { NSNumber::numberWithDouble(2.5), "number:2.5" },
        { NSNumber::numberWithBool(false), "false" },
        { parseJSON(R"({"a":[1]})"), R"(json:{"a":[1]})" },
        { nullptr, "undefined:" },
    };
    auto wrapped = engine.scripts.size();
    for (auto& [value, expected] : typedCases) {
        engine.typed = value;
        EXPECT_EQ(fromWorker(R"(["w", ["6 * 7"]])"), expected);
    }
    EXPECT_EQ(engine.typedScripts.back(), "6 * 7");
    EXPECT_EQ(engine.scripts.size(), wrapped);
    engine.typed.reset();

    // The page never answers: undefined after 20 s on the clock; its late answer changes nothing.
    ScriptCompletion held;
    engine.evaluate = [&held](ScriptCompletion completion) { held = std::move(completion); };
    std::string answer;
    std::thread worker([&] { answer = sync(plugin, "evalJSSync", R"(["w", ["1"]])"); });
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return bool(held); });
    dsp::waitForTimedWaiters(1);
    dsp::advance(std::chrono::seconds(PGUI::kEvalJSSyncTimeoutSeconds));
    worker.join();
    EXPECT_EQ(answer, "undefined:");
    held(nsstr(R"({"v":1})"), nullptr);
}

TEST_F(PGUITest, NativeModuleCallsAreTypedByTheNumbersEncoding)
{
    WXSDKEngine::registerModule("pguiEcho", "PGUITestWeexModule");
    auto plugin = ui();
    EXPECT_EQ(sync(plugin, "__callNativeModuleSync", R"(["launch"])"), "null:");
    // No weex instance in the calling window.
    EXPECT_EQ(sync(plugin, "__callNativeModuleSync",
                  R"(["launch", [{"module": "pguiEcho", "method": "echo::", "args": [1]}]])"),
        "null:");
    m_launch->setWeexInstanceId(nsstr("instance-1"));
    struct Case {
        const char* argument;
        const char* encoding;
        const char* expected;
    };
    const Case cases[] = {
        { "true", "c", "true" },
        { "5", "q", "number:5" },
        { "2.5", "d", "number:2.5" },
        { R"("t")", nullptr, "string:t" },
        { "null", nullptr, "null:" },
    };
    for (auto& c : cases) {
        if (c.encoding) {
            auto value = rt::dynamicCast<NSNumber>(parseJSON(c.argument));
            EXPECT_STREQ(value->objCType(), c.encoding) << c.argument;
        }
        std::string A = R"(["launch", [{"module": "pguiEcho", "method": "echo::", "args": [)"
            + std::string(c.argument) + R"(]}, ""]])";
        EXPECT_EQ(sync(plugin, "__callNativeModuleSync", A), c.expected) << c.argument;
    }
    EXPECT_EQ(sync(plugin, "__callNativeModuleSync", R"(["launch", []])"), "null:");
}

TEST_F(PGUITest, ChildWindowsAndViewsComeAndGo)
{
    auto plugin = ui();
    auto manager = m_app->appWindow();
    auto w = frame(m_app, "w");
    manager->showFrame(w);
    auto empty = dataText(PGPlugin::resultWithArray(NSMutableArray::array().get()));
    EXPECT_EQ(sync(plugin, "getSubNViews", R"(["w"])"), empty);
    EXPECT_EQ(sync(plugin, "getSubNViews", R"(["nobody"])"), empty);

    // A window of the stack without a parent moves into the window; one with a parent stays.
    auto child = frame(m_app, "child");
    manager->showFrame(child);
    exec(plugin, "UI", "append", R"(["w", ["NWindow", "child"]])");
    EXPECT_EQ(child->parent()->utf8(), "w");
    auto other = frame(m_app, "other");
    exec(plugin, "UI", "append", R"(["other", ["NWindow", "child"]])");
    EXPECT_EQ(child->parent()->utf8(), "w");
    exec(plugin, "UI", "append", R"(["w", ["WebviewGroup", "no-group"]])");
    exec(plugin, "UI", "append", R"(["w"])");

    auto direct = [&](const char* selector, const char* A) {
        auto arguments = NSArray::array({ nsstr("UI"), nsstr("x"), nsstr(selector), parseJSON(A) });
        return dataText(
            plugin->NViewsyncExecMethod(PGMethod::method(nsstr("UI"), nsstr("x"), arguments, nullptr).get()));
    };
    EXPECT_EQ(jsonField(direct("JSWindow_findViewById:", R"([null, ["child"]])"), "identity"), R"("child")");
    EXPECT_EQ(direct("JSWindow_findViewById:", R"([null, ["nobody"]])"), "(none)");
    EXPECT_EQ(direct("JSWindow_findViewById:", R"([null])"), "(none)");

    exec(plugin, "UI", "remove", R"(["w", ["nobody"]])");
    exec(plugin, "UI", "remove", R"(["w"])");
    EXPECT_EQ(child->superview().get(), child->superview().get());
    exec(plugin, "UI", "removeFromParent", R"(["child"])");
    EXPECT_FALSE(w->children(false).size());
    exec(plugin, "UI", "append", R"(["w", ["NWindow", "child"]])");
    exec(plugin, "UI", "remove", R"(["w", ["child"]])");
    EXPECT_TRUE(w->children(false).empty());

    // A native view of the window manager, whatever the feature named.
    auto view = manager->createNativeViewById(nsstr("nv"), nsstr("nv-js"), nullptr, "");
    view->setViewName(nsstr("named"));
    exec(plugin, "UI", "appendNativeView", R"(["w", ["NoSuchFeature", "nv"]])");
    EXPECT_EQ(sync(plugin, "getSubNViews", R"(["w"])"),
        dataText(PGPlugin::resultWithArray(
            NSArray::array({ PGUI::descriptor(view->viewUUID().get(), nsstr("named").get(), nullptr) })
                .get())));
    exec(plugin, "UI", "removeNativeView", R"(["w", [null, "nv"]])");
    EXPECT_EQ(sync(plugin, "getSubNViews", R"(["w"])"), empty);
    (void)other;
}

TEST_F(PGUITest, AWindowDoesNotGoInsideItsOwnChild)
{
    auto plugin = ui();
    auto manager = m_app->appWindow();
    auto w = frame(m_app, "w");
    manager->showFrame(w);
    auto child = frame(m_app, "child");
    manager->showFrame(child);
    exec(plugin, "UI", "append", R"(["w", ["NWindow", "child"]])");
    ASSERT_EQ(child->superview().get(), w.get());

    // Each would hold the other: the window stays where it was and the child keeps no children.
    auto place = w->superview();
    exec(plugin, "UI", "append", R"(["child", ["NWindow", "w"]])");
    EXPECT_EQ(w->superview(), place);
    EXPECT_FALSE(w->parent());
    EXPECT_TRUE(child->children(false).empty());
    EXPECT_EQ(child->superview().get(), w.get());
    w->appendNView(w, nsstr("w"));
    EXPECT_EQ(w->children(false).size(), 1u);
}

TEST_F(PGUITest, OptionsMetricsAndInstantAppOptions)
{
    auto plugin = ui();
    auto manager = m_app->appWindow();
    auto w = frame(m_app, "w");
    w->setOptions(NSDictionary::dictionary({ { nsstr("background"), nsstr("#ff0000") } }).get());
    manager->showFrame(w);
    dsp::runUntilIdle();
    exec(plugin, "UI", "setOption", R"(["w", [{"top": "50%", "height": "50%"}]])");
    dsp::advance(std::chrono::milliseconds(400));
    EXPECT_EQ(w->frame().origin.y, 240);
    EXPECT_EQ(w->frame().size.height, 240);
    // Styles change one by one: the earlier ones stay.
    EXPECT_TRUE(w->options()->objectForKey("background"));
    EXPECT_EQ(sync(plugin, "getOption", R"(["w"])").rfind("(function(){return {", 0), 0u);
    EXPECT_EQ(sync(plugin, "getOption", R"(["nobody"])"), "(none)");
    // Keys outside the layout change nothing of the place; a non-dictionary stores nothing.
    exec(plugin, "UI", "setOption", R"(["w", [{"popGesture": "close"}]])");
    exec(plugin, "UI", "setOption", R"(["w", [5]])");
    dsp::advance(std::chrono::milliseconds(400));
    EXPECT_EQ(w->frame().origin.y, 240);

    exec(plugin, "UI", "getMetrics", R"(["w", ["m"]])");
    exec(plugin, "UI", "getMetrics", R"(["nobody", ["m"]])");
    EXPECT_EQ(answersTo("m"),
        std::vector<std::string> {
            R"({"status":1,"message":{"left":0,"top":240,"width":320,"height":240},"keepCallback":false})" });

    exec(plugin, "UI", "setContentVisible", R"(["w", [false]])");
    EXPECT_TRUE(w->webview()->isHidden());
    EXPECT_EQ(sync(plugin, "needTouchEvent", R"(["w"])"), "false");
    EXPECT_TRUE(w->wantsTouchEvent());
    EXPECT_EQ(sync(plugin, "isFullScreen", "[]"), "false");

    // Favourite and share options live only in instant-app mode.
    auto direct = [&](const char* selector, const char* A) {
        auto arguments = NSArray::array({ nsstr("UI"), nsstr("x"), nsstr(selector), parseJSON(A) });
        return dataText(
            plugin->NViewsyncExecMethod(PGMethod::method(nsstr("UI"), nsstr("x"), arguments, nullptr).get()));
    };
    exec(plugin, "UI", "setFavoriteOptions", R"(["w", [{"title": "t"}]])");
    EXPECT_EQ(direct("JSWindow_getFavoriteOptions:", R"(["w"])"), "null:");
    m_app->setIsTidelet(true);
    exec(plugin, "UI", "setFavoriteOptions", R"(["w", [{"title": "t"}]])");
    exec(plugin, "UI", "setShareOptions", R"(["w", [{"href": "h"}]])");
    EXPECT_EQ(direct("JSWindow_getFavoriteOptions:", R"(["w"])"), R"(json:{"title":"t"})");
    EXPECT_EQ(direct("JSWindow_getShareOptions:", R"(["w"])"), R"(json:{"href":"h"})");
    exec(plugin, "UI", "setShareOptions", R"(["w", []])");
    EXPECT_EQ(direct("JSWindow_getShareOptions:", R"(["w"])"), "null:");
}

TEST_F(PGUITest, SafeAreaInsetsOfPhonesAndPads)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    m_app->appWindow()->showFrame(w);
    dsp::runUntilIdle();
    struct Case {
        const char* name;
        CGSize screen;
        UIEdgeInsets insets;
        UIUserInterfaceIdiom idiom;
        UIInterfaceOrientation orientation;
        const char* A;
        double top, deviceTop, deviceBottom;
    };
    const Case cases[] = {
        { "notched phone", { 375, 812 }, { 44, 0, 34, 0 }, UIUserInterfaceIdiom::Phone,
            UIInterfaceOrientation::Portrait, R"(["w"])", 44, 44, 34 },
        { "phone without insets", { 375, 667 }, {}, UIUserInterfaceIdiom::Phone,
            UIInterfaceOrientation::Portrait, R"(["w"])", 20, 20, 0 },
        { "pad in landscape", { 1024, 1366 }, { 24, 0, 20, 0 }, UIUserInterfaceIdiom::Pad,
            UIInterfaceOrientation::LandscapeLeft, R"(["w"])", 0, 0, 20 },
        { "no window", { 375, 812 }, { 44, 0, 34, 0 }, UIUserInterfaceIdiom::Phone,
            UIInterfaceOrientation::Portrait, R"(["nobody"])", 0, 44, 34 },
    };
    for (auto& c : cases) {
        UIScreen::setMainScreen(c.screen, 2, c.insets);
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        UIApplication::sharedApplication()->setStatusBarOrientation(c.orientation);
        std::string answer;
        std::atomic<bool> done { false };
        // From another thread too: the interface is read on the main thread.
        std::thread worker([&] {
            answer = sync(plugin, "getSafeAreaInsets", c.A);
            done = true;
        });
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return done.load(); });
        worker.join();
        EXPECT_EQ(jsonField(answer, "top"), jsonOf(NSNumber::numberWithDouble(c.top).get())) << c.name;
        EXPECT_EQ(jsonField(answer, "left"), "0") << c.name;
        EXPECT_EQ(jsonField(answer, "deviceTop"), jsonOf(NSNumber::numberWithDouble(c.deviceTop).get()))
            << c.name;
        EXPECT_EQ(jsonField(answer, "deviceBottom"), jsonOf(NSNumber::numberWithDouble(c.deviceBottom).get()))
            << c.name;
    }
    UIScreen::resetForTests();
    UIDevice::resetForTests();
    UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
}

TEST_F(PGUITest, PullToRefreshAnswersTheLatestCallbackAndButtonsGetTheWholeCall)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    w->setOptions(rt::dynamicCast<NSDictionary>(
        parseJSON(R"({"titleNView": {"buttons": [{"text": "a"}], "searchInput": {}}})"))
                      .get());
    m_app->appWindow()->showFrame(w);
    exec(plugin, "UI", "setPullToRefresh", R"(["w", [{"support": true}, "first"]])");
    exec(plugin, "UI", "setPullToRefresh", R"(["w", [{"support": true}, "second"]])");
    exec(plugin, "UI", "setPullToRefresh", R"(["w", [{"support": true}, 7]])");
    exec(plugin, "UI", "beginPullToRefresh", R"(["nobody"])");
    exec(plugin, "UI", "beginPullToRefresh", R"(["w"])");
    dsp::runUntilIdle();
    EXPECT_TRUE(answersTo("first").empty());
    EXPECT_EQ(answersTo("second"),
        std::vector<std::string> { R"({"status":1,"message":null,"keepCallback":true})" });
    exec(plugin, "UI", "endPullToRefresh", R"(["w"])");
    EXPECT_FALSE(w->isRefreshing());

    ASSERT_TRUE(w->titleNView());
    exec(plugin, "UI", "setTitleNViewButtonBadge", R"(["w", [{"index": 0, "text": "3"}]])");
    exec(plugin, "UI", "showTitleNViewButtonRedDot", R"(["w", [{"index": 0}]])");
    EXPECT_EQ(w->titleNView()->badgeText(0), "3");
    EXPECT_TRUE(w->titleNView()->hasRedDot(0));
    exec(plugin, "UI", "removeTitleNViewButtonBadge", R"(["w", [{"index": 0}]])");
    exec(plugin, "UI", "hideTitleNViewButtonRedDot", R"(["w", [{"index": 0}]])");
    EXPECT_EQ(w->titleNView()->badgeText(0), "");
    EXPECT_FALSE(w->titleNView()->hasRedDot(0));
    exec(plugin, "UI", "setTitleNViewSearchInputText", R"(["w", ["typed"]])");
    EXPECT_EQ(sync(plugin, "getTitleNViewSearchInputText", R"(["w"])"), "string:typed");
    EXPECT_EQ(sync(plugin, "getTitleNViewSearchInputText", R"(["nobody"])"), "(none)");
    exec(plugin, "UI", "setBounce", R"(["w", [5]])");
    exec(plugin, "UI", "resetBounce", R"(["w"])");
}

TEST_F(PGUITest, HalfHeightWindowWithBadgeAndRedDotLooksAsStored)
{
    auto plugin = ui();
    auto w = frame(m_app, "w");
    w->setOptions(rt::dynamicCast<NSDictionary>(parseJSON(R"({"background": "#d8e8ff", "titleNView": {
        "titleText": "Inbox", "backgroundColor": "#3060c0", "titleColor": "#ffffff",
        "buttons": [{"text": "Edit", "color": "#ffffff"}, {"text": "New", "float": "left", "color": "#ffffff"}]}})"))
                      .get());
    m_app->appWindow()->showFrame(w);
    exec(plugin, "UI", "setOption", R"(["w", [{"top": "50%", "height": "50%"}]])");
    exec(plugin, "UI", "setTitleNViewButtonBadge", R"(["w", [{"index": 0, "text": "12"}]])");
    exec(plugin, "UI", "showTitleNViewButtonRedDot", R"(["w", [{"index": 1}]])");
    dsp::advance(std::chrono::milliseconds(500));
    dsp::runUntilIdle();
    auto image = UIViewRenderImage(*m_app->appWindow(), 1);
    ASSERT_TRUE(image);
    auto path
        = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "window-half-titlebar.png").string();
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), path);
    EXPECT_TRUE(result.matched) << result.message;
}
