#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAnimation.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDEchoView.h"
#include "platform/kivbase/QNDTitleNView.h"
#include "platform/runtime/Message.h"
#include "shell/PGNWindow.h"
#include "shell/PGUI.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// A web engine without pages: a plain view stands for its web view; loads are only noted.
class PGUITestEngine final : public H5WEWebEngine {
    RT_CLASS(PGUITestEngine, H5WEWebEngine)
public:
    PGUITestEngine() { m_view->setFrame({ {}, { 320, 480 } }); }
    rt::Ref<UIView> webview() const override { return m_view; }
    void loadRequest(rt::Ref<NSURL> url) override { loads.push_back(url->absoluteString()); }
    void evaluateJavaScript(rt::Ref<NSString>, ScriptCompletion completion) override
    {
        if (completion)
            completion(nullptr, nullptr);
    }
    std::vector<std::string> loads;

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
