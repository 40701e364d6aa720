#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDEchoPlugin.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {

// A web engine that runs no page: it records what it was asked to load and evaluate.
class RecordingEngine final : public H5WEWebEngine {
    RT_CLASS(RecordingEngine, H5WEWebEngine)
public:
    void loadRequest(rt::Ref<NSURL> url) override { m_loads.push_back(url->absoluteString()); }
    void evaluateJavaScript(rt::Ref<NSString> script, ScriptCompletion completion) override
    {
        {
            std::lock_guard guard(m_lock);
            m_scripts.push_back(script->utf8());
        }
        if (completion)
            completion(nsstr(m_completionText), nullptr);
    }
    std::vector<std::string> scripts()
    {
        std::lock_guard guard(m_lock);
        return m_scripts;
    }
    std::vector<std::string> m_loads;
    // What every evaluation answers.
    std::string m_completionText;

private:
    std::mutex m_lock;
    std::vector<std::string> m_scripts;
};

// A class that is no plug-in, named by a feature by mistake.
class NotAPlugin final : public rt::Object {
    RT_CLASS(NotAPlugin, rt::Object)
};

// A plug-in whose methods raise, the way the runtime and the standard library do.
class RaisingPlugin final : public PGPlugin {
    RT_CLASS(RaisingPlugin, PGPlugin)
public:
    void runtime(PGMethod*) { throw rt::Exception(rt::kInvalidArgumentException, "bad argument"); }
    void standard(PGMethod*) { throw std::out_of_range("index 9"); }
    rt::Ref<NSData> raisingSync(PGMethod*) { throw std::runtime_error("sync"); }
};

// A plug-in that answers respondsToSelector: itself, and refuses its method while it is closed.
class GatedPlugin final : public PGPlugin {
    RT_CLASS(GatedPlugin, PGPlugin)
public:
    static inline bool open = true;
    bool respondsToSelector(rt::SEL selector)
    {
        return (open || selector != rt::sel("gatedSync:")) && isa()->lookup(selector) != nullptr;
    }
    rt::Ref<NSData> gatedSync(PGMethod*) { return NSData::dataWithText("true"); }
};

// A plug-in whose callback id comes last, after a path, the way the zip methods take theirs; and one
// method that also answers a listener the page never set.
class LastIdPlugin final : public PGPlugin {
    RT_CLASS(LastIdPlugin, PGPlugin)
public:
    void pack(PGMethod* method)
    {
        auto id = rt::dynamicCast<NSString>(method->getArgumentAtIndex(2));
        if (rt::dynamicCast<NSString>(method->getArgumentAtIndex(1)))
            toErrorCallback(id, 5);
        else
            toErrorCallback(id, -1);
    }
    void quiet(PGMethod* method)
    {
        toSucessCallbackWithInt(rt::dynamicCast<NSString>(method->getArgumentAtIndex(1)), 1);
    }
    void listen(PGMethod* method)
    {
        toErrorCallback(nullptr, 4);
        toSucessCallbackWithInt(rt::dynamicCast<NSString>(method->getArgumentAtIndex(0)), 2);
    }
};

RT_IMPLEMENT(LastIdPlugin)
{
    cls.method<&LastIdPlugin::pack>("pack:");
    cls.method<&LastIdPlugin::quiet>("quiet:");
    cls.method<&LastIdPlugin::listen>("listen:");
}
RT_IMPLEMENT(RecordingEngine) { }
RT_IMPLEMENT(GatedPlugin)
{
    cls.method<&GatedPlugin::respondsToSelector>("respondsToSelector:");
    cls.method<&GatedPlugin::gatedSync>("gatedSync:");
}
RT_IMPLEMENT(NotAPlugin) { }
RT_IMPLEMENT(RaisingPlugin)
{
    cls.method<&RaisingPlugin::runtime>("runtime:");
    cls.method<&RaisingPlugin::standard>("standard:");
    cls.method<&RaisingPlugin::raisingSync>("raisingSync:");
}

constexpr const char* kManifest
    = R"({"id": "test", "name": "Test", "version": "1.0", "launch_path": "www/index.html",
  "features": {"Echo": "QNDEchoPlugin", "Broken": "NotAPlugin", "Missing": "NoSuchClass", "Raising": "RaisingPlugin",
  "Gated": "GatedPlugin", "LastId": "LastIdPlugin"}})";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.write("app/manifest.json", kManifest);
        m_folder.write("app/www/index.html", "<html><title>t</title></html>");
        paths::setHomeDirectory(m_folder / "data");
        m_frame = startEngine(m_folder / "app", "RecordingEngine");
        ASSERT_TRUE(m_frame);
        m_engine = rt::dynamicCast<RecordingEngine>(m_frame->webEngine());
        ASSERT_TRUE(m_engine);
    }
    void TearDown() override
    {
        setAnswerObserver(nullptr);
        QNDCore::destoryEngine();
        paths::setHomeDirectory("");
        H5KUIUserTip::clearShownTips();
    }
    // The arguments of every answer the page was given, in order.
    std::vector<std::string> answersSeen()
    {
        std::vector<std::string> seen;
        for (auto& script : m_engine->scripts()) {
            size_t at = script.find("callbackFromNative(");
            if (at != std::string::npos)
                seen.push_back(script.substr(at + 19, script.rfind(')') - at - 19));
        }
        return seen;
    }
    bool pageSaw(std::string_view fragment)
    {
        for (auto& script : m_engine->scripts()) {
            if (script.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    dsp::VirtualClockScope m_clock;
    TemporaryFolder m_folder;
    rt::Ref<QNDCoreAppFrame> m_frame;
    rt::Ref<RecordingEngine> m_engine;
};

TEST_F(EngineTest, StartLoadsTheLaunchPageIntoTheLaunchFrame)
{
    ASSERT_EQ(m_engine->m_loads.size(), 1u);
    EXPECT_EQ(m_engine->m_loads[0], "file://" + m_folder.path() + "/app/www/index.html");
    EXPECT_EQ(m_frame->frameID()->utf8(), "test");
    EXPECT_EQ(m_frame->baseURL()->path(), m_folder.path() + "/app/www/index.html");
    auto info = QNDCore::Instance()->activeApp()->appInfo();
    EXPECT_EQ(info->documentPath()->utf8(), m_folder.path() + "/data/apps/test/doc");
}

TEST_F(EngineTest, AsynchronousCallsAreAnsweredByCallbackId)
{
    m_frame->handleScriptMessage(R"(["Echo","echo",["cb1",{"a":[1,"x/y"]}]])");
    EXPECT_TRUE(
        pageSaw(R"(callbackFromNative("cb1",{"status":1,"message":{"a":[1,"x/y"]},"keepCallback":false});)"));
    m_frame->handleScriptMessage(R"(["Echo","fail",["cb2",7,"boom"]])");
    EXPECT_TRUE(pageSaw(
        R"(callbackFromNative("cb2",{"status":2,"message":{"code":7,"message":"boom"},"keepCallback":false});)"));
    m_frame->handleScriptMessage(R"(["Echo","repeat",["cb3",2]])");
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("cb3",{"status":1,"message":2,"keepCallback":true});)"));
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("cb3",{"status":1,"message":0,"keepCallback":false});)"));
    // A batch, as the page's queue fetch hands it over.
    m_frame->handleScriptMessage(R"([["Echo","echo",["b1",1]],["Echo","echo",["b2",2]]])");
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("b1",)"));
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("b2",)"));
}

TEST_F(EngineTest, AnswersFromABackgroundThreadReachThePageOnTheMainThread)
{
    dsp::Semaphore answered;
    setAnswerObserver([&](const std::string&, const std::string& callbackId, const std::string&) {
        if (callbackId == "bg")
            answered.signal();
    });
    m_frame->handleScriptMessage(R"(["Echo","background",["bg","late"]])");
    answered.wait();
    EXPECT_FALSE(pageSaw(R"(callbackFromNative("bg")")); // not yet: the page is reached on the main thread
    dsp::runUntilIdle();
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("bg",{"status":1,"message":"late","keepCallback":false});)"));
}

TEST_F(EngineTest, ALatestAnswerTakesThePlaceOfOneThePageHasNotSeen)
{
    // Given on another thread while the main thread does not run: the page sees them only later.
    std::thread worker([&] {
        const std::pair<const char*, AnswerDelivery> answers[] = {
            { "p1", AnswerDelivery::Latest },
            { "q1", AnswerDelivery::Latest },
            { "p2", AnswerDelivery::Latest }, // replaces p1
            { "p3", AnswerDelivery::Each }, // after p2
            { "p4", AnswerDelivery::Latest }, // after p3: does not replace p2
            { "p5", AnswerDelivery::Latest }, // replaces p4
            { "p6", AnswerDelivery::Each },
        };
        for (auto& [text, delivery] : answers)
            m_frame->deliverAnswer(std::string(1, text[0]), std::string("\"") + text + "\"", delivery);
    });
    worker.join();
    dsp::runUntilIdle();
    m_frame->deliverAnswer("p", "\"p7\"", AnswerDelivery::Latest); // nothing waits: the page hears it now
    EXPECT_EQ(answersSeen(),
        (std::vector<std::string> {
            R"("p","p2")", R"("q","q1")", R"("p","p3")", R"("p","p5")", R"("p","p6")", R"("p","p7")" }));
}

TEST_F(EngineTest, ALatestTextAnswerJoinsItsTextToTheOneThePageHasNotSeen)
{
    auto textAnswer = [](std::string record, std::string_view text) {
        PageAnswer answer { std::move(record), true, {} };
        if (!text.empty())
            answer.text.push_back(TextPiece { NSData::dataWithText(text), 0, text.size() });
        return answer;
    };
    std::thread worker([&] {
        m_frame->deliverAnswer("t", textAnswer(R"({"n":1,"textField":"s"})", "ab"), AnswerDelivery::Latest);
        // Joins the first: its record, after the first one's text.
        m_frame->deliverAnswer(
            "t", textAnswer(R"({"n":2,"textField":"s"})", "c\xC3\xA9\""), AnswerDelivery::Latest);
        // No text: it cannot stand in for text, nor text for it; each goes after the one before.
        m_frame->deliverAnswer("t", PageAnswer::of(R"({"n":3})"), AnswerDelivery::Latest);
        m_frame->deliverAnswer("t", textAnswer(R"({"n":4,"textField":"s"})", "d"), AnswerDelivery::Latest);
        m_frame->deliverAnswer("t", textAnswer(R"({"n":5,"textField":"s"})", ""), AnswerDelivery::Latest);
    });
    worker.join();
    dsp::runUntilIdle();
    EXPECT_EQ(answersSeen(),
        (std::vector<std::string> { "\"t\",{\"n\":2,\"textField\":\"s\",\"text\":\"abc\xC3\xA9\\\"\"}",
            R"("t",{"n":3})", R"("t",{"n":5,"textField":"s","text":"d"})" }));
}

TEST_F(EngineTest, SynchronousCallsAnswerResultData)
{
    struct Case {
        const char* message;
        const char* data; // nullptr: no data
        // What the person running the program is told, for a call that reaches no method.
        const char* note;
    } cases[] = {
        { R"(["Echo","echoSync",["hi"]])", "string:hi", nullptr },
        { R"(["Echo","echoSync",[1.5]])", "number:1.5", nullptr },
        { R"(["Echo","echoSync",[true]])", "true", nullptr },
        { R"(["Echo","echoSync",[{"k":[1]}]])", "json:{\"k\":[1]}", nullptr },
        { R"(["Echo","echoSync",[null]])", "null:", nullptr },
        // Messages written in other ways than the page library's are read as well.
        { R"([ "Echo" , "echoSync" , [ "hi" ] ])", "string:hi", nullptr },
        { R"(["\u0045cho","echo\u0053ync",["hi"]])", "string:hi", nullptr },
        { R"(["Echo","echoSync",["a\ud800"]])", "string:a\xEF\xBF\xBD", nullptr },
        { R"(["Echo","nothingSync",[]])", nullptr, nullptr },
        { R"(["Echo","noSuchMethod",[]])", nullptr,
            "execSync of Echo.noSuchMethod answered undefined: Method not found: Echo.noSuchMethod" },
        { R"(["Echo","ECHOSYNC",[]])", nullptr,
            "execSync of Echo.ECHOSYNC answered undefined: Method not found: Echo.ECHOSYNC; did you mean "
            "echoSync?" },
        // An asynchronous method called synchronously is reached: it takes its first argument for
        // the callback id.
        { R"(["Echo","echo",["cb"]])", nullptr, nullptr },
        { R"(["Nobody","echoSync",["x"]])", nullptr,
            "execSync of Nobody.echoSync answered undefined: Feature not found: Nobody" },
        { R"(["Missing","x",[]])", nullptr,
            "execSync of Missing.x answered undefined: Feature Missing names the class NoSuchClass, which is "
            "missing" },
    };
    for (auto& c : cases) {
        devlog::Capture log;
        auto data = m_frame->handleSyncScriptMessage(c.message);
        if (c.note)
            EXPECT_TRUE(log.contains(c.note)) << c.message;
        else
            EXPECT_FALSE(log.contains("execSync")) << c.message;
        if (!c.data) {
            EXPECT_FALSE(data) << c.message;
        } else {
            ASSERT_TRUE(data) << c.message;
            EXPECT_EQ(data->view(), c.data) << c.message;
        }
    }
}

// A plug-in that answers respondsToSelector: itself is asked on every call: what it answered before
// is not taken for what it answers now.
TEST_F(EngineTest, APluginThatAnswersRespondsToSelectorIsAskedEveryCall)
{
    struct Case {
        bool open;
        bool answered;
    } cases[] = { { true, true }, { true, true }, { false, false }, { true, true }, { false, false } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        GatedPlugin::open = cases[i].open;
        auto data = m_frame->handleSyncScriptMessage(R"(["Gated","gatedSync",[]])");
        EXPECT_EQ(static_cast<bool>(data), cases[i].answered) << "call " << i;
    }
    GatedPlugin::open = true;
}

// An answer that reaches a page which never made its callback id is named, with the latest call whose
// arguments held that id; an answer the page takes is not.
TEST_F(EngineTest, AnAnswerToAnIdThePageNeverMadeIsNamed)
{
    struct Case {
        const char* pageSays; // what the page's callbackFromNative returns
        const char* message; // nullptr: the answer comes from no call
        const char* callbackId; // nullptr: the call's own answer only
        const char* note; // nullptr: nothing
    } cases[] = {
        // What the page never hears of a failure is said.
        { "false", R"(["Echo","fail",["astray",4]])", nullptr,
            "answered a callback the page never made: Echo.fail (callback astray, frame test), a failure: 4 "
            "Operation failed" },
        { "true", R"(["Echo","echo",["held"]])", "held", nullptr },
        { "false", R"(["Echo","echo",["lost",1]])", "lost",
            "answered a callback the page never made: Echo.echo (callback lost, frame test)" },
        // The id in a parameter list, as a dialog's stands.
        { "false", R"(["Unlisted","x",["_",["first"]]])", "first",
            "answered a callback the page never made: Unlisted.x (callback first, frame test)" },
        { "false", nullptr, "ghost",
            "answered a callback the page never made: a call not known (callback ghost, frame test)" },
    };
    for (auto& c : cases) {
        devlog::Capture log;
        m_engine->m_completionText = c.pageSays;
        if (c.message)
            m_frame->handleScriptMessage(c.message);
        if (c.callbackId)
            m_frame->deliverAnswer(
                c.callbackId, std::string(R"({"status":1,"message":null,"keepCallback":false})"));
        dsp::runUntilIdle();
        if (c.note)
            EXPECT_TRUE(log.contains(c.note)) << (c.message ? c.message : c.callbackId);
        else
            EXPECT_FALSE(log.contains("never made")) << c.message;
    }
}

// A call that leaves out an argument before its last callback id is still answered: at the page's
// own id among its arguments, else with a line that names the call.
TEST_F(EngineTest, ACallMissingAnArgumentIsAnsweredOrNamed)
{
    struct Case {
        const char* message;
        std::vector<std::string> answers;
        const char* note; // nullptr: no line at all
    } cases[] = {
        { R"(["LastId","pack",["_doc/a","vorn_cb_1"]])",
            { R"("vorn_cb_1",{"status":2,"message":{"code":5,"message":"No permission"},"keepCallback":false})" },
            nullptr },
        { R"(["LastId","pack",["vorn_cb_2"]])",
            { R"("vorn_cb_2",{"status":2,"message":{"code":-1,"message":"Unknown error"},"keepCallback":false})" },
            nullptr },
        { R"(["LastId","pack",["_doc/a","_doc/b"]])", {},
            "LastId.pack (frame test): an answer found no callback id among the call's arguments (2 "
            "arguments, "
            "the last \"_doc/b\": an argument is missing or of the wrong kind), a failure: 5 No permission" },
        { R"(["LastId","pack",[]])", {},
            "LastId.pack (frame test): an answer found no callback id among the call's arguments (no "
            "arguments: "
            "an argument is missing or of the wrong kind), a failure: -1 Unknown error" },
        // A call with every argument answers its own id only; a success nobody asked for is not named.
        { R"(["LastId","pack",["_doc/a","_doc/b","vorn_cb_3"]])",
            { R"("vorn_cb_3",{"status":2,"message":{"code":5,"message":"No permission"},"keepCallback":false})" },
            nullptr },
        { R"(["LastId","quiet",[]])", {}, nullptr },
        // An answer for a listener the page never set does not take the call's own id.
        { R"(["LastId","listen",["vorn_cb_4"]])",
            { R"("vorn_cb_4",{"status":1,"message":2,"keepCallback":false})" }, nullptr },
    };
    for (auto& c : cases) {
        devlog::Capture log;
        size_t before = answersSeen().size();
        m_frame->handleScriptMessage(c.message);
        dsp::runUntilIdle();
        auto seen = answersSeen();
        EXPECT_EQ(std::vector<std::string>(seen.begin() + before, seen.end()), c.answers) << c.message;
        if (c.note)
            EXPECT_EQ(log.lines(), std::vector<std::string> { c.note }) << c.message;
        else
            EXPECT_TRUE(log.lines().empty())
                << c.message << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
}

TEST_F(EngineTest, MissingMethodsFeaturesAndClassesAreNotHandled)
{
    devlog::Capture log;
    auto plugin = m_frame->pluginForFeature("Echo");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(m_frame->pluginForFeature("Echo"), plugin); // one per feature and frame
    EXPECT_FALSE(plugin->execMethod(PGMethod::method(nsstr("Echo"), nsstr("nope"), nullptr, nullptr)));
    EXPECT_TRUE(plugin->execMethod(
        PGMethod::method(nsstr("Echo"), nsstr("echo"), NSArray::array({ nsstr("c") }), nullptr)));
    m_frame->handleScriptMessage(R"(["Echo","nope",["cb"]])");
    EXPECT_TRUE(log.contains("Echo has no method nope"));
    EXPECT_FALSE(m_frame->pluginForFeature("Broken"));
    EXPECT_FALSE(m_frame->pluginForFeature("Missing"));
    EXPECT_FALSE(m_frame->pluginForFeature("Unlisted"));
    m_frame->handleScriptMessage(R"(["Unlisted","x",[]])");
    EXPECT_EQ(H5KUIUserTip::shownTips(), std::vector<std::string> { "Feature not found: Unlisted" });
    // The page still hears that nobody will answer its call.
    EXPECT_TRUE(pageSaw(R"(callbackFromNative("cb",{"status":2,"message":{"code":-1003,)"));
}

TEST_F(EngineTest, CallsNoPluginCanAnswerGetTheFailureRecord)
{
    devlog::Capture log;
    std::vector<std::pair<std::string, std::string>> heard;
    setAnswerObserver([&](const std::string&, const std::string& callbackId, const std::string& json) {
        heard.emplace_back(callbackId, json);
    });
    struct Case {
        const char* message;
        const char* answer; // nullptr: nothing can be answered
    } cases[] = {
        { R"(["Unlisted","x",["c1",2]])",
            R"({"status":2,"message":{"code":-1001,"message":"Feature not found: Unlisted"},"keepCallback":false})" },
        { R"(["Missing","x",["c2"]])",
            R"({"status":2,"message":{"code":-1002,"message":"Feature Missing names the class NoSuchClass, which is missing"},"keepCallback":false})" },
        { R"(["Broken","x",["c3"]])",
            R"({"status":2,"message":{"code":-1002,"message":"Feature Broken names the class NotAPlugin, which is no plug-in"},"keepCallback":false})" },
        { R"(["Echo","nope",["c4"]])",
            R"({"status":2,"message":{"code":-1003,"message":"Method not found: Echo.nope"},"keepCallback":false})" },
        // The bridge's own entry is no script method (calling it would call itself for good).
        { R"(["Echo","execMethod",["c5"]])",
            R"({"status":2,"message":{"code":-1003,"message":"Method not found: Echo.execMethod"},"keepCallback":false})" },
        { R"(["Raising","runtime",["c6"]])",
            R"({"status":2,"message":{"code":-1004,"message":"Method failed: Raising.runtime: NSInvalidArgumentException: bad argument"},"keepCallback":false})" },
        { R"(["Raising","standard",["c7"]])",
            R"({"status":2,"message":{"code":-1004,"message":"Method failed: Raising.standard: index 9"},"keepCallback":false})" },
        // Without a text first there is no callback id to answer.
        { R"(["Unlisted","x",[]])", nullptr },
        { R"(["Echo","nope",[7,"c8"]])", nullptr },
    };
    for (auto& c : cases) {
        heard.clear();
        m_frame->handleScriptMessage(c.message);
        if (!c.answer) {
            EXPECT_TRUE(heard.empty()) << c.message;
            continue;
        }
        ASSERT_EQ(heard.size(), 1u) << c.message;
        EXPECT_EQ(heard[0].second, c.answer) << c.message;
        std::string id = heard[0].first;
        EXPECT_TRUE(pageSaw("callbackFromNative(\"" + id + "\"," + c.answer + ");")) << c.message;
    }
    // Each call of a batch is answered on its own.
    heard.clear();
    m_frame->handleScriptMessage(
        R"([["Unlisted","x",["b1"]],["Echo","echo",["b2",1]],["Echo","nope",["b3"]]])");
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first + heard[1].first + heard[2].first, "b1b2b3");
    EXPECT_TRUE(log.contains("RaisingPlugin standard: raised index 9"));
    // Synchronous calls that nobody answers, or that raise, answer undefined.
    for (auto* message :
        { R"(["Unlisted","x",[]])", R"(["Missing","x",[]])", R"(["Raising","raisingSync",[]])" })
        EXPECT_FALSE(m_frame->handleSyncScriptMessage(message)) << message;
}

TEST_F(EngineTest, MalformedMessagesAreDroppedWithoutAnswer)
{
    devlog::Capture log;
    std::string deep(100000, '[');
    const std::string cases[] = {
        "",
        "not json",
        "{}",
        "[]",
        R"(["Echo"])",
        R"(["Echo","echo","cb"])",
        R"([1,2,[]])",
        R"(["","echo",[]])",
        R"(["Echo","",[]])",
        R"(["Echo","echo",[],4])",
        deep,
        "[[\"Echo\",\"echo\"]]",
        "\xFF\xFE",
    };
    for (auto& text : cases) {
        m_frame->handleScriptMessage(text);
        EXPECT_FALSE(m_frame->handleSyncScriptMessage(text)) << text.substr(0, 40);
    }
    EXPECT_TRUE(m_engine->scripts().empty());
    EXPECT_TRUE(log.contains("malformed"));
}

TEST_F(EngineTest, AClosedFrameTakesNoMoreAnswers)
{
    auto plugin = m_frame->pluginForFeature("Echo");
    QNDCore::Instance()->activeApp()->appWindow()->closeFrame(m_frame);
    EXPECT_FALSE(QNDCore::Instance()->activeApp()->appWindow()->getFrameByID("test"));
    plugin->toSucessCallbackWithString(nsstr("cb"), nsstr("x"));
    EXPECT_TRUE(m_engine->scripts().empty());
    EXPECT_FALSE(m_frame->pluginForFeature("Echo"));
}

TEST(PluginResult, JsonTextsHaveAFixedShape)
{
    auto keep = QNDPluginResult::resultWithStatusMessageAsString(PGCommandStatus::OK, nsstr("a/b \"q\""));
    keep->setKeepCallback(true);
    struct Case {
        rt::Ref<QNDPluginResult> result;
        const char* json;
    } cases[] = {
        { QNDPluginResult::resultWithStatus(PGCommandStatus::OK),
            R"({"status":1,"message":null,"keepCallback":false})" },
        { keep, R"({"status":1,"message":"a/b \"q\"","keepCallback":true})" },
        { QNDPluginResult::resultWithStatusMessageAsInt(PGCommandStatus::OK, -3),
            R"({"status":1,"message":-3,"keepCallback":false})" },
        { QNDPluginResult::resultWithStatusMessageToErrorObject(PGCommandStatus::Error, 12, nsstr("bad")),
            R"({"status":2,"message":{"code":12,"message":"bad"},"keepCallback":false})" },
        { QNDPluginResult::resultWithStatusMessageAsDouble(PGCommandStatus::OK, NAN),
            R"({"status":1,"message":null,"keepCallback":false})" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.result->toJSONString(), c.json);
}

TEST(PluginResult, SynchronousResultData)
{
    struct Case {
        rt::Ref<NSData> data;
        const char* text;
    } cases[] = {
        { PGPlugin::resultWithBool(true), "true" },
        { PGPlugin::resultWithInt(-5), "number:-5" },
        { PGPlugin::resultWithDouble(0.25), "number:0.25" },
        { PGPlugin::resultWithDouble(INFINITY), "null:" },
        { PGPlugin::resultWithString(nsstr("x:y").get()), "string:x:y" },
        { PGPlugin::resultWithString(nullptr), "null:" },
        { PGPlugin::resultWithArray(NSArray::array({ nsstr("/") }).get()), "json:[\"/\"]" },
        { PGPlugin::resultWithNull(), "null:" },
        { PGPlugin::resultWithUndefined(), "undefined:" },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.data->view(), c.text);
}

TEST(Manifest, ProblemsAreNamed)
{
    TemporaryFolder folder;
    struct Case {
        const char* manifest; // nullptr: no manifest file
        const char* error;
    } cases[] = {
        { nullptr, "cannot read" },
        { "{", "Unexpected end of input" },
        { "[]", "not a JSON object" },
        { R"({"id":"../x","launch_path":"index.html"})", "plain name" },
        { R"({"id":"a","launch_path":"../../etc/passwd"})", "leaves the application folder" },
        { R"({"id":"a","launch_path":"missing.html"})", "does not exist" },
        { R"({"id":"a"})", "launch_path" },
        { R"({"id":"a","launch_path":"index.html","features":[]})", "must be an object" },
        { R"({"id":"a","launch_path":"index.html","features":{"X":""}})", "names no class" },
    };
    folder.write("index.html", "");
    for (auto& c : cases) {
        std::filesystem::remove(folder / "manifest.json");
        if (c.manifest)
            folder.write("manifest.json", c.manifest);
        auto manifest = AppManifest::load(folder.path());
        std::string error = manifest ? std::string() : manifest.error().message;
        EXPECT_FALSE(manifest) << c.manifest;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    auto nowhere = AppManifest::load(folder / "nowhere");
    EXPECT_FALSE(nowhere);
    EXPECT_NE(
        (nowhere ? std::string() : nowhere.error().message).find("no application folder"), std::string::npos);
}

} // namespace
