#include "platform/kivbase/WXPage.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/WXPageFixture_test.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/WebConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A module as a page sees one: a synchronous sum, answers from a pool thread (once, or kept and
// twice), a callback it keeps without answering until told to let go, and a method that throws.
class WXPageTestModule final : public rt::Object {
    RT_CLASS(WXPageTestModule, rt::Object)
public:
    rt::Id add(rt::Id argument, rt::Ref<rt::Block>)
    {
        auto pair = rt::dynamicCast<NSDictionary>(argument);
        auto a = pair ? rt::dynamicCast<NSNumber>(pair->objectForKey("a")) : nullptr;
        auto b = pair ? rt::dynamicCast<NSNumber>(pair->objectForKey("b")) : nullptr;
        return NSNumber::numberWithDouble((a ? a->doubleValue() : 0) + (b ? b->doubleValue() : 0));
    }
    void later(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        dsp::Queue::global().async([argument, callback] { callback->call<void>(argument, false); });
    }
    void twice(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        dsp::Queue::global().async([argument, callback] {
            callback->call<void>(argument, true);
            callback->call<void>(argument, true);
        });
    }
    void hold(rt::Id, rt::Ref<rt::Block> callback) { s_held = std::move(callback); }
    rt::Id boom(rt::Id, rt::Ref<rt::Block>) { throw std::runtime_error("out of order"); }
    // Methods of several parts: a block in the second place, and a synchronous one with scalars.
    void several(rt::Id path, rt::Ref<rt::Block> callback, rt::Id filters, bool flag)
    {
        auto answer = NSMutableDictionary::dictionary();
        answer->setObject(path ? path : rt::Id(NSNull::null()), "path");
        answer->setObject(filters ? filters : rt::Id(NSNull::null()), "filters");
        answer->setObject(NSNumber::numberWithBool(flag), "flag");
        callback->call<void>(rt::Id(answer), false);
    }
    rt::Id join(rt::Id text, int times, double scale)
    {
        auto string = rt::dynamicCast<NSString>(text);
        std::string joined;
        for (int i = 0; i < times && i < 10; ++i)
            joined += string ? string->utf8() : std::string("-");
        return NSString::stringWithUTF8(joined + " " + std::to_string(static_cast<int>(scale)));
    }

    static inline rt::Ref<rt::Block> s_held;
};

} // namespace

RT_IMPLEMENT(WXPageTestModule)
{
    cls.method<&WXPageTestModule::add>("add::");
    cls.method<&WXPageTestModule::later>("later::");
    cls.method<&WXPageTestModule::twice>("twice::");
    cls.method<&WXPageTestModule::hold>("hold::");
    cls.method<&WXPageTestModule::boom>("boom::");
    cls.method<&WXPageTestModule::several>("several:callback:filters:flag:");
    cls.method<&WXPageTestModule::join>("join:times:scale:");
    WXSDKEngine::exportMethod(cls.cls(), "several:callback:filters:flag:", false);
    WXSDKEngine::exportMethod(cls.cls(), "join:times:scale:", true);
    WXSDKEngine::exportMethod(cls.cls(), "add::", true);
    WXSDKEngine::exportMethod(cls.cls(), "boom::", true);
    WXSDKEngine::exportMethod(cls.cls(), "later::", false);
    WXSDKEngine::exportMethod(cls.cls(), "twice::", false);
    WXSDKEngine::exportMethod(cls.cls(), "hold::", false);
}

namespace {

class WXPageTest : public WXPageFixture {
protected:
    WXPageTest()
        : WXPageFixture("wxpage")
    {
        WXSDKEngine::registerModule("test", "WXPageTestModule");
        WXSDKManager::reset();
    }
    ~WXPageTest() override { WXPageTestModule::s_held = nullptr; }

    std::shared_ptr<WXPage> open(const std::string& script)
    {
        auto page = makePage(script);
        page->run();
        return page;
    }
    void settle(const std::shared_ptr<WXPage>& page)
    {
        dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(10), [&] { return page->pendingCallbacks() == 0; });
        dsp::runFor(std::chrono::milliseconds(30));
    }
};

TEST_F(WXPageTest, BundlesAreFilesNamedWeexJs)
{
    EXPECT_TRUE(WXPage::isBundleURL(NSURL::fileURLWithPath("/app/www/index.weex.js").get()));
    EXPECT_FALSE(WXPage::isBundleURL(NSURL::fileURLWithPath("/app/www/index.js").get()));
    EXPECT_FALSE(WXPage::isBundleURL(NSURL::fileURLWithPath("/app/www/.weex.js").get()));
    EXPECT_FALSE(WXPage::isBundleURL(NSURL::URLWithString("https://example.com/index.weex.js").get()));
    EXPECT_FALSE(WXPage::isBundleURL(nullptr));
}

TEST_F(WXPageTest, APageIsTheTopInstanceWithConsoleAndTimers)
{
    auto page = open("console.log('id', typeof weex.config.instanceId);"
                     "setTimeout(function () { console.log('timer'); }, 5);");
    dsp::runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_console.texts(), (std::vector<std::string> { "id string", "timer" }));

    auto top = WXSDKManager::bridgeManagerForAppID("app")->topInstance();
    ASSERT_EQ(top.get(), page->instance().get());
    EXPECT_EQ(top->instanceId()->utf8(), page->instanceId());
    EXPECT_EQ(top->instanceJavaScriptContext()->javaScriptContext().get(), page->page().jsContext().get());

    page->close();
    EXPECT_FALSE(WXSDKManager::bridgeManagerForAppID("app")->topInstance());
}

TEST_F(WXPageTest, AMissingBundleIsAConsoleError)
{
    auto page = WXPage::create(NSURL::fileURLWithPath((m_folder / "absent.weex.js").string()), "app");
    page->run();
    ASSERT_EQ(m_console.lines().size(), 1u);
    EXPECT_EQ(m_console.lines()[0].level, webconsole::Level::Error);
    EXPECT_NE(m_console.lines()[0].text.find("absent.weex.js"), std::string::npos);
}

TEST_F(WXPageTest, ModuleCallsAnswerSynchronouslyOrLaterOnThePageThread)
{
    auto page = open(R"JS(
        var test = weex.requireModule('test');
        console.log('sum', test.add({a: 2, b: 40}));
        test.later({n: [1, null, 'x']}, function (value, keep) { console.log('later', JSON.stringify(value), keep); });
        test.twice('k', function (value, keep) { console.log('twice', value, keep); });
        console.log('called');
    )JS");
    EXPECT_EQ(page->pendingCallbacks(), 2u);
    settle(page);
    EXPECT_EQ(page->pendingCallbacks(), 0u);
    auto texts = m_console.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "sum 42");
    EXPECT_EQ(texts[1], "called");
    std::vector<std::string> later(texts.begin() + 2, texts.end());
    std::sort(later.begin(), later.end());
    EXPECT_EQ(later,
        (std::vector<std::string> { "later {\"n\":[1,null,\"x\"]} false", "twice k true", "twice k true" }));
    // The module let both callbacks go: nothing is held for them.
    EXPECT_EQ(page->heldCallbacks(), 0u);
}

TEST_F(WXPageTest, MethodsOfSeveralPartsTakeThePageArgumentsInOrder)
{
    auto page = open(R"JS(
        var test = weex.requireModule('test');
        function show(value, keep) { console.log('several', JSON.stringify(value), keep); }
        test.several('a.png', show, [0, 1], true);
        test.several(42, show);
        test.several('b.png', 'not a function', [2], true);
        console.log('join', test.join('ab', 3, 2.5));
        console.log('join', test.join('ab', 'three'));
        console.log('join', test.join());
    )JS");
    settle(page);
    EXPECT_EQ(m_console.texts(),
        (std::vector<std::string> { "join ababab 2", "join  0", "join  0",
            "several {\"path\":\"a.png\",\"filters\":[0,1],\"flag\":true} false",
            "several {\"path\":42,\"filters\":null,\"flag\":false} false" }));
    EXPECT_EQ(page->heldCallbacks(), 0u);
}

TEST_F(WXPageTest, ACallbackTheModuleLetsGoUnansweredIsNoLongerWaitedFor)
{
    auto page = open("weex.requireModule('test').hold(null, function () { console.log('never'); });");
    EXPECT_EQ(page->pendingCallbacks(), 1u);
    EXPECT_EQ(WXPage::allPendingCallbacks(), 1u);
    WXPageTestModule::s_held = nullptr;
    settle(page);
    EXPECT_EQ(page->pendingCallbacks(), 0u);
    EXPECT_EQ(page->heldCallbacks(), 0u);
    EXPECT_TRUE(m_console.texts().empty());
}

TEST_F(WXPageTest, FailuresAreAnsweredNotThrown)
{
    auto page = open(R"JS(
        console.log('unknown', typeof weex.requireModule('nothing'));
        console.log('boom', typeof weex.requireModule('test').boom(1));
        console.log('after');
    )JS");
    auto texts = m_console.texts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_NE(texts[0].find("nothing"), std::string::npos);
    EXPECT_EQ(texts[1], "unknown undefined");
    EXPECT_NE(texts[2].find("out of order"), std::string::npos);
    EXPECT_EQ(texts[3], "boom undefined");
    EXPECT_EQ(texts[4], "after");
}

TEST_F(WXPageTest, AnswersToAClosedPageAreDropped)
{
    auto page = open("weex.requireModule('test').later(1, function () { console.log('late'); });");
    page->close();
    EXPECT_EQ(WXPage::allPendingCallbacks(), 0u);
    dsp::runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_console.texts().empty());
}

TEST_F(WXPageTest, AFrameRunsABundleInsteadOfItsWebEngine)
{
    AppManifest manifest;
    manifest.id = "wxapp";
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    auto frame = QNDCoreAppFrame::frameWithID(nsstr("wx"), app, "H5WEWebEngine");
    ASSERT_TRUE(frame);
    auto path = m_folder / "start.weex.js";
    std::ofstream(path) << "var answer = 6 * 7; console.log('ran');";
    frame->loadPage(NSURL::fileURLWithPath(path.string()));
    ASSERT_TRUE(frame->weexPage());
    EXPECT_EQ(frame->kind(), QNDCoreAppFrameKindWeex);
    EXPECT_EQ(frame->weexInstanceId()->utf8(), frame->weexPage()->instanceId());
    EXPECT_TRUE(m_console.texts().empty()); // it starts a turn later
    dsp::runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "ran" });
    EXPECT_EQ(WXSDKManager::bridgeManagerForAppID("wxapp")->topInstance().get(),
        frame->weexPage()->instance().get());

    std::string evaluated;
    frame->evaluateJavaScript(nsstr("String(answer)"),
        [&](rt::Ref<NSString> text, rt::Ref<NSError>) { evaluated = text ? text->utf8() : "(none)"; });
    EXPECT_EQ(evaluated, "42");

    // A web page afterwards closes the weex page.
    frame->loadPage(NSURL::URLWithString("file:///app/page.html"));
    EXPECT_FALSE(frame->weexPage());
    EXPECT_EQ(frame->kind(), QNDCoreAppFrameKindWeb);
    EXPECT_FALSE(frame->weexInstanceId());
    EXPECT_FALSE(WXSDKManager::bridgeManagerForAppID("wxapp")->topInstance());

    // Raw data and a request with headers replace a weex page too; a bundle asked for with headers
    // still runs as a bundle.
    auto bundle = nsstr(NSURL::fileURLWithPath(path.string())->absoluteString());
    auto headers = NSDictionary::dictionary({ { nsstr("X-Test"), nsstr("1") } });
    frame->loadPage(bundle, nullptr, headers);
    ASSERT_TRUE(frame->weexPage());
    frame->loadData(NSData::dataWithText("<p>x</p>"), nsstr("text/html"), nsstr("utf-8"), nullptr);
    EXPECT_FALSE(frame->weexPage());
    EXPECT_EQ(frame->kind(), QNDCoreAppFrameKindWeb);
    EXPECT_FALSE(frame->weexInstanceId());
    frame->loadPage(bundle, nullptr, headers);
    ASSERT_TRUE(frame->weexPage());
    frame->loadPage(nsstr("file:///app/page.html"), nullptr, headers);
    EXPECT_FALSE(frame->weexPage());
    EXPECT_EQ(frame->kind(), QNDCoreAppFrameKindWeb);
    frame->close();
}

// A weex frame's load is heard as a web page's: its start, then its finish, or a failure when the
// bundle cannot be read.
TEST_F(WXPageTest, AFrameLoadingABundlePostsTheLoadNotifications)
{
    AppManifest manifest;
    manifest.id = "wxapp";
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    std::ofstream(m_folder / "fine.weex.js") << "console.log('ran');";
    std::ofstream(m_folder / "throws.weex.js") << "throw new Error('at once');";
    struct Case {
        const char* file;
        std::vector<std::string> heard;
        bool loaded;
    };
    const char* will = QNDCoreAppFrameWillLoadNotificationKey;
    const char* did = QNDCoreAppFrameDidLoadNotificationKey;
    const char* failed = QNDCoreAppFrameLoadFailedNotificationKey;
    for (const Case& c : std::initializer_list<Case> {
             { "fine.weex.js", { will, did }, true },
             // A script that fails is a page that loaded, as a web page with a failing script is.
             { "throws.weex.js", { will, did }, true },
             { "absent.weex.js", { will, failed }, false },
         }) {
        SCOPED_TRACE(c.file);
        auto frame = QNDCoreAppFrame::frameWithID(nsstr("wx"), app, "H5WEWebEngine");
        std::vector<std::string> heard;
        std::vector<rt::Id> tokens;
        for (const char* name : { will, did, failed })
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                nsstr(name), frame.get(), [&heard, name](NSNotification*) { heard.push_back(name); }));
        frame->loadPage(NSURL::fileURLWithPath((m_folder / c.file).string()));
        EXPECT_TRUE(heard.empty()); // listeners added in the loading turn hear the start
        dsp::runFor(std::chrono::milliseconds(20));
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(frame->isLoaded(), c.loaded);
        for (auto& token : tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        frame->close();
    }

    // A load that another load replaced before its turn posts nothing for the page it replaced.
    m_console.clear();
    auto frame = QNDCoreAppFrame::frameWithID(nsstr("wx"), app, "H5WEWebEngine");
    size_t finishes = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        nsstr(did), frame.get(), [&](NSNotification*) { ++finishes; });
    frame->loadPage(NSURL::fileURLWithPath((m_folder / "fine.weex.js").string()));
    frame->loadPage(NSURL::fileURLWithPath((m_folder / "fine.weex.js").string()));
    dsp::runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(finishes, 1u);
    EXPECT_EQ(m_console.texts(), std::vector<std::string> { "ran" }); // the replaced page never ran
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    frame->close();
}

TEST_F(WXPageTest, MessagesFromOtherWindowsReachAWeexPage)
{
    AppManifest manifest;
    manifest.id = "wxapp";
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    auto frame = QNDCoreAppFrame::frameWithID(nsstr("wx"), app, "H5WEWebEngine");
    auto sender = QNDCoreAppFrame::frameWithID(nsstr("sender"), app, "H5WEWebEngine");
    std::ofstream(m_folder / "listens.weex.js")
        << "window.addEventListener('message', function (e) {"
           " console.log(JSON.stringify([e.type, e.data, e.origin])); });";
    frame->loadPage(NSURL::fileURLWithPath((m_folder / "listens.weex.js").string()));
    dsp::runFor(std::chrono::milliseconds(20));
    frame->fireWeexMessage(
        NSDictionary::dictionary({ { nsstr("k"), NSNumber::numberWithInt(1) } }), sender.get());
    frame->fireWeexMessage(nullptr, nullptr);
    EXPECT_EQ(m_console.texts(),
        (std::vector<std::string> { R"(["message",{"k":1},"sender"])", R"(["message",null,null])" }));
    sender->close();
    frame->close();
}

} // namespace
