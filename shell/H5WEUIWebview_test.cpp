#include "platform/base/JSONText.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURLRequest.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Stands where the frame stands: records every engine message and answers synchronous messages
// with "echo:" and the message.
class RecordingFrame final : public rt::Object {
    RT_CLASS(RecordingFrame, rt::Object)
public:
    void started(H5WEWebEngine*) { m_log.push_back("start"); }
    void finished(H5WEWebEngine*) { m_log.push_back("finish"); }
    void failed(H5WEWebEngine*, NSError* error)
    {
        m_log.push_back("fail " + std::to_string(error ? error->code() : 0));
    }
    void message(H5WEWebEngine*, NSString* text) { m_log.push_back("message " + text->utf8()); }
    rt::Ref<NSData> syncMessage(H5WEWebEngine*, NSString* text)
    {
        return NSData::dataWithText("echo:" + text->utf8());
    }
    void title(H5WEWebEngine*, NSString* text)
    {
        m_log.push_back("title " + (text ? text->utf8() : std::string("(none)")));
    }
    void rendering(H5WEWebEngine*, rt::Object*) { m_log.push_back("rendering"); }
    void domContentLoaded(H5WEWebEngine*) { m_log.push_back("content loaded"); }

    std::vector<std::string> m_log;
};

RT_IMPLEMENT(RecordingFrame)
{
    cls.method<&RecordingFrame::started>("webViewEngindeDidStartLoad:");
    cls.method<&RecordingFrame::finished>("webViewEngindeDidFinishLoad:");
    cls.method<&RecordingFrame::failed>("webViewEnginde:didFailLoadWithError:");
    cls.method<&RecordingFrame::message>("webViewEnginde:didReceiveScriptMessage:");
    cls.method<&RecordingFrame::syncMessage>("webViewEnginde:didReceiveSyncScriptMessage:");
    cls.method<&RecordingFrame::title>("webViewEnginde:titleUpdate:");
    cls.method<&RecordingFrame::rendering>("webViewEnginde:rendering:");
    cls.method<&RecordingFrame::domContentLoaded>("webViewEngindeDidDomContentLoaded:");
}

class LegacyEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paths::setHomeDirectory(m_folder / "data");
        m_engine = rt::dynamicCast<H5WEUIWebview>(H5WEUIWebview::staticClass()->alloc());
        m_engine->initWithFrame(CGRect { {}, { 375, 812 } }, nullptr);
        m_engine->setDelegate(m_frame);
        m_engine->setJsFramework(QNDCoreAppResource::getJsFramewrokWithKind(1));
    }
    void TearDown() override
    {
        m_engine->close();
        paths::setHomeDirectory("");
    }
    void load(std::string_view name, std::string_view html)
    {
        std::string path = m_folder.write(name, html);
        m_engine->loadRequest(NSURL::fileURLWithPath(path));
        dsp::runUntilIdle();
    }
    std::string eval(std::string_view script)
    {
        std::string out;
        m_engine->evaluateJavaScript(nsstr(script),
            [&](rt::Ref<NSString> result, rt::Ref<NSError>) { out = result ? result->utf8() : ""; });
        return out;
    }

    dsp::VirtualClockScope m_clock;
    webconsole::Capture m_console;
    TemporaryFolder m_folder;
    rt::Ref<RecordingFrame> m_frame { rt::make<RecordingFrame>() };
    rt::Ref<H5WEUIWebview> m_engine;
};

TEST_F(LegacyEngineTest, APageGetsTheBridgeAndThePageLibraryBeforeItsScriptsRun)
{
    load("a.html",
        "<title>A</title><script>console.log(typeof __jz__vornGo, typeof __jz_vorn_Command_, typeof "
        "vorn.bridge.exec);</script>");
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "function function function" });
    EXPECT_EQ(m_frame->m_log.front(), "start");
    EXPECT_NE(std::find(m_frame->m_log.begin(), m_frame->m_log.end(), "finish"), m_frame->m_log.end());
    EXPECT_EQ(m_engine->title()->utf8(), "A");
    EXPECT_EQ(m_engine->pageurl()->utf8(), "file://" + m_folder.path() + "/a.html");
    EXPECT_TRUE(m_engine->jz_mask_test(H5WEWebEngine::kHasScriptContext | H5WEWebEngine::kFinishedLoading));
}

TEST_F(LegacyEngineTest, TheSynchronousBridgeAnswersTheDelegatesDataAsText)
{
    load("a.html",
        "<script>console.log(__jz__vornGo('ping \\u4e2d')); console.log('[' + __jz__vornGo() + "
        "']');</script>");
    EXPECT_EQ(m_console.texts(), (std::vector<std::string> { "echo:ping \xE4\xB8\xAD", "[]" }));
}

TEST_F(LegacyEngineTest, AsynchronousMessagesArriveInCallOrderInLaterTurns)
{
    load("a.html", "<p></p>");
    m_frame->m_log.clear();
    eval("__jz_vorn_Command_('one'); __jz_vorn_Command_('two'); __jz_vorn_Command_();");
    EXPECT_TRUE(m_frame->m_log.empty()); // nothing in the calling turn
    dsp::runOnce();
    EXPECT_EQ(m_frame->m_log, (std::vector<std::string> { "message one", "message two" }));
}

TEST_F(LegacyEngineTest, TheRenderingReportIsSentOncePerPage)
{
    load("a.html", "<p></p>");
    auto count = std::count(m_frame->m_log.begin(), m_frame->m_log.end(), "rendering");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(eval("String(window.__Webpage__Randing_ed_)"), "true");
}

TEST_F(LegacyEngineTest, TheDispatchEventReportsTheTitleThenContentLoadedHalfASecondLater)
{
    load("a.html", "<title>Hello</title>");
    m_frame->m_log.clear();
    eval("__jz_Vorn_Dispatch__Event___('Page title')");
    dsp::runUntilIdle();
    EXPECT_EQ(m_frame->m_log, std::vector<std::string> { "title Page title" });
    dsp::advance(499ms);
    EXPECT_EQ(m_frame->m_log.size(), 1u);
    dsp::advance(1ms);
    EXPECT_EQ(m_frame->m_log.back(), "content loaded");
}

TEST_F(LegacyEngineTest, NavigatingToTheVornSchemeFetchesQueuedMessages)
{
    load("a.html", "<p></p>");
    m_frame->m_log.clear();
    // A page without the command function queues its messages and asks natively for a fetch.
    eval("__jz_vorn_Command_ = undefined; vorn.bridge.send('F', 'm', [1]); location.href = 'vorn://fetch';");
    dsp::runUntilIdle();
    EXPECT_EQ(m_frame->m_log, std::vector<std::string> { R"(message [["F","m",[1]]])" });
}

TEST_F(LegacyEngineTest, PreloadScriptsWaitForTheFinishAfterTheWebViewIsRecreated)
{
    m_engine->setPerloadJS(nsstr("console.log('preload ran, readyState ' + document.readyState);"));
    load("a.html", "<p></p>");
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "preload ran, readyState loading" });
    m_console.clear();
    m_engine->reCreateWebviewWithOptions(nullptr);
    load("b.html", "<p></p>");
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "preload ran, readyState complete" });
    dsp::runUntilIdle();
    EXPECT_FALSE(m_engine->jz_mask_test(H5WEWebEngine::kRecreated));
}

TEST_F(LegacyEngineTest, AnAboutBlankPageGetsNoBridge)
{
    m_engine->loadHTMLString(nsstr("<script>console.log(typeof __jz__vornGo);</script>"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "undefined" });
}

TEST_F(LegacyEngineTest, ExtraScriptFunctionsPassTheirArguments)
{
    load("a.html", "<p></p>");
    std::vector<std::string> received;
    m_engine->ScriptFunctionExtextension(nsstr("__extra"),
        rt::Block::make([&](rt::Ref<NSArray> args) { received.push_back(args->describe()); }));
    eval("__extra(1, 'two', {k: [3]})");
    EXPECT_EQ(received,
        std::vector<std::string> {
            "(\n    1,\n    two,\n        {\n        k =         (\n            3\n        );\n    }\n)" });
    m_engine->stopScriptFunctionExtextension();
    EXPECT_EQ(eval("String(__extra)"), "null");
}

TEST_F(LegacyEngineTest, MessagesTheEngineDoesNotAnswerGoToTheWebView)
{
    EXPECT_TRUE(rt::respondsTo(m_engine.get(), rt::sel("stringByEvaluatingJavaScriptFromString:")));
    load("a.html", "<title>T</title>");
    auto result = rt::send<rt::Ref<NSString>>(
        m_engine, rt::sel("stringByEvaluatingJavaScriptFromString:"), nsstr("document.title"));
    EXPECT_EQ(result->utf8(), "T");
}

// A script's value handed over typed reads as the page's JSON of it would: each case agrees with
// a page that wraps the script and answers JSON.stringify({v: value}), which the typing stands for.
TEST_F(LegacyEngineTest, TypedValuesReadAsTheirJSONReadsInThePage)
{
    load("a.html", "<p></p>");
    auto describe = [](const rt::Id& value) -> std::string {
        if (!value || rt::dynamicCast<NSNull>(value))
            return "nil";
        std::string json = JZStringHelpers::jz_JSONFragment(value.get()).value_or("?");
        if (auto number = rt::dynamicCast<NSNumber>(value))
            return std::string(number->objCType()) + " " + json;
        if (rt::dynamicCast<NSString>(value))
            return "text " + json;
        if (rt::dynamicCast<NSArray>(value))
            return "array " + json;
        return "object " + json;
    };
    auto throughJSON = [&](std::u16string_view script) {
        std::string quoted;
        json::appendString(quoted, script, false);
        auto text = eval("(function(){try{var v=(0,eval)(" + quoted
            + ");return JSON.stringify({v:v});}catch(e){return '';}})()");
        auto holder = rt::dynamicCast<NSDictionary>(JZStringHelpers::jz_JSONValue(text));
        return holder ? holder->objectForKey("v") : nullptr;
    };
    struct Case {
        const char16_t* script;
        const char* expected;
    };
    const Case cases[] = {
        { u"'text' + 1", R"(text "text1")" },
        { u"'\u00e9\\ud83d\\ude00'", "text \"\u00e9\U0001F600\"" },
        { u"'a\\ud800'", "nil" }, // JSON writes a lone surrogate as an escape no reader takes
        { u"1 < 2", "c true" },
        { u"6 * 7", "q 42" },
        { u"-0", "q 0" },
        { u"0.1 + 0.2", "d 0.30000000000000004" },
        { u"-1.5e-7", "d -1.5e-7" },
        { u"2 ** 53", "q 9007199254740992" },
        // Beyond 2^53 a whole number prints rounded, and reads back as the integer printed.
        { u"2 ** 60", "q 1152921504606847000" },
        { u"2 ** 63", "Q 9223372036854776000" },
        { u"-(2 ** 64)", "d -1.8446744073709552e+19" },
        { u"1e21", "d 1e+21" },
        { u"NaN", "nil" },
        { u"-Infinity", "nil" },
        { u"undefined", "nil" },
        { u"null", "nil" },
        { u"Symbol('s')", "nil" },
        { u"(function () {})", "nil" },
        { u"10n", "nil" },
        { u"[1, undefined, function () {}, 'a', NaN]", R"(array [1,null,null,"a",null])" },
        { u"({a: 1, b: undefined, c: [true], d: {}})", R"(object {"a":1,"c":[true],"d":{}})" },
        { u"new Date(0)", R"(text "1970-01-01T00:00:00.000Z")" },
        { u"({toJSON: function (key) { return key + '!'; }})", R"(text "v!")" },
        { u"({toJSON: function () { return null; }})", "nil" },
        { u"var cycle = {}; cycle.self = cycle; cycle", "nil" },
        { u"throw new Error('x')", "nil" },
        { u"var = ;", "nil" },
        // Each evaluation keeps its own lexical scope, so the same declarations run again.
        { u"let once = 2; const twice = once * 2; twice", "q 4" },
    };
    for (const auto& c : cases) {
        std::u16string script = c.script;
        auto typed = m_engine->evaluateJavaScriptValue(NSString(script));
        ASSERT_TRUE(typed) << describe(throughJSON(script));
        EXPECT_EQ(describe(*typed), c.expected) << describe(throughJSON(script));
        EXPECT_EQ(describe(*typed), describe(throughJSON(script))) << c.expected;
    }
    EXPECT_TRUE(m_console.texts().empty()); // a throwing script is no uncaught error
}

// The load tracker alone: events are fed as the web view would send them.
// A frame of an application takes the page's synchronous calls itself: every kind of answer, texts
// that look like answer tags among them, comes back to the page as the value sent.
TEST(LegacyEngineFrame, SynchronousCallsThroughAFrameAnswerThePageTheValueSent)
{
    TemporaryApp app(R"({"id":"syncroad","launch_path":"index.html","features":{"Echo":"QNDEchoPlugin"}})",
        "<html><title>sync</title></html>");
    auto check = [&app] {
        auto frame = app.start("H5WEUIWebview");
        waitUntilLoaded(*frame);
        auto context = rt::dynamicCast<H5WEUIWebview>(frame->webEngine())->getJavaScriptContext();
        ASSERT_TRUE(context);
        const char* values[] = { "'hi'", "''", "'\\u4e2d\\ud83d\\ude00'", "'json:{\\\"a\\\":1}'",
            "'string:x'", "'number:2'", "'true'", "'null:'", "1.5", "-0.25", "true", "false", "null",
            "{k: [1, '\\u00e9'], n: null}", "['string:x', 2]" };
        for (const char* value : values) {
            auto same = context->context().evaluate("(function () { var v = " + std::string(value)
                + "; return JSON.stringify(vorn.bridge.execSync('Echo', 'echoSync', [v])) === "
                  "JSON.stringify(v); "
                  "})()");
            ASSERT_TRUE(same.ok()) << value;
            EXPECT_TRUE(same.value().toBoolean()) << value;
        }
        auto nothing
            = context->context().evaluate("vorn.bridge.execSync('Echo', 'nothingSync', []) === undefined");
        ASSERT_TRUE(nothing.ok());
        EXPECT_TRUE(nothing.value().toBoolean());
    };
    check();
    QNDCore::destoryEngine();
    dsp::runUntilIdle();
    paths::setHomeDirectory("");
}

// A page string holding half a surrogate pair is still a call: each road from the page to native
// code delivers it, the lone half read as U+FFFD, and the rest of the call as it was.
TEST(LegacyEngineFrame, ALoneSurrogateInAPageTextReachesThePlugInAsTheReplacementCharacter)
{
    TemporaryApp app(R"({"id":"lonehalf","launch_path":"index.html","features":{"Echo":"QNDEchoPlugin"}})",
        "<html><title>lone</title></html>");
    // The frame, its engine and context go before the engine is destroyed, as a page's do.
    [&app] {
        auto frame = app.start("H5WEUIWebview");
        waitUntilLoaded(*frame);
        auto engine = rt::dynamicCast<H5WEUIWebview>(frame->webEngine());
        auto context = engine->getJavaScriptContext();
        ASSERT_TRUE(context);
        std::vector<std::string> extra;
        engine->ScriptFunctionExtextension(nsstr("__extra"), rt::Block::make([&](rt::Ref<NSArray> args) {
            for (auto& arg : args->items())
                extra.push_back(JZStringHelpers::jz_JSONFragment(arg.get()).value_or("?"));
        }));
        auto run = [&](const std::string& script) {
            auto value = context->context().evaluate(script);
            if (!value.ok()) {
                ADD_FAILURE() << script << ": " << value.error().message;
                return std::string();
            }
            auto text = value.value().toString();
            return text.ok() ? text.value() : std::string();
        };
        // Answers are read as JSON, so "\ufffd" is written out for the comparison.
        run("var seen = []; function show(v) { seen.push(JSON.stringify(v).replace(/\ufffd/g, '<?>')); }");
        run("show(vorn.bridge.execSync('Echo', 'echoSync', ['a\\ud800b']));"
            "show(vorn.bridge.execSync('Echo', 'echoSync', [{k: ['\\udc00', '\\ud83d\\ude00']}]));"
            "vorn.bridge.exec('Echo', 'echo', ['x\\udfff'], show);"
            "vorn.bridge.exec('Echo', 'echo', [['\\ud800\\ud800\\udc00']], show);"
            "__extra('\\ud800', 1);");
        dsp::runUntilIdle();
        EXPECT_EQ(run("seen.join(' ')"),
            "\"a<?>b\" {\"k\":[\"<?>\",\"\xF0\x9F\x98\x80\"]} \"x<?>\" [\"<?>\xF0\x90\x80\x80\"]");
        EXPECT_EQ(run("String(vorn.bridge.pendingCallbacks())"), "0");
        EXPECT_EQ(extra, (std::vector<std::string> { "\"\xEF\xBF\xBD\"", "1" }));
        engine->stopScriptFunctionExtextension();
    }();
    QNDCore::destoryEngine();
    dsp::runUntilIdle();
    paths::setHomeDirectory("");
}

TEST(LoadTracking, APageMadeOfSeveralLoadsReportsOneStartAndOneFinish)
{
    struct Step {
        const char* event; // "allow", "anchor", "start", "finish", "fail", "cancel"
        long long count;
        H5WEUIWebviewDelegate::State state;
    };
    using S = H5WEUIWebviewDelegate::State;
    const Step steps[] = {
        { "allow", 0, S::Allowed },
        { "start", 1, S::Loading },
        { "start", 2, S::Loading },
        { "anchor", 2, S::Loading },
        { "finish", 1, S::Loading },
        { "cancel", 0, S::Idle },
        { "anchor", 0, S::Idle },
        { "allow", 0, S::Allowed },
        { "fail", 0, S::Idle },
        { "allow", 0, S::Allowed },
        { "start", 1, S::Loading },
        { "start", 2, S::Loading },
        { "fail", 1, S::Loading },
        { "finish", 0, S::Idle },
        { "allow", 0, S::Allowed },
        { "start", 1, S::Loading },
    };
    auto webView = rt::make<UIWebView>(CGRect {});
    auto page = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("file:///app/index.html"));
    auto anchor = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("file:///app/index.html#part"));
    page->setMainDocumentURL(page->URL());
    anchor->setMainDocumentURL(page->URL());
    auto tracker = rt::make<H5WEUIWebviewDelegate>(nullptr);
    for (auto& step : steps) {
        std::string event = step.event;
        if (event == "allow")
            EXPECT_TRUE(tracker->webViewShouldStartLoadWithRequest(webView.get(), page.get(), 5));
        else if (event == "anchor")
            EXPECT_TRUE(tracker->webViewShouldStartLoadWithRequest(webView.get(), anchor.get(), 0));
        else if (event == "start")
            tracker->webViewDidStartLoad(webView.get());
        else if (event == "finish")
            tracker->webViewDidFinishLoad(webView.get());
        else if (event == "fail")
            tracker->webViewDidFailLoadWithError(
                webView.get(), NSError::error("NSURLErrorDomain", -1100).get());
        else if (event == "cancel")
            tracker->webViewDidFailLoadWithError(
                webView.get(), NSError::error("NSURLErrorDomain", -999).get());
        EXPECT_EQ(tracker->loadCount(), step.count) << event;
        EXPECT_EQ(tracker->state(), step.state) << event;
    }
}

} // namespace
