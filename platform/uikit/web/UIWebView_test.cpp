#include "platform/uikit/web/WebViewFixture_test.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSData.h"
#include "platform/base/NSError.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/LocalServer_test.h"
#include "platform/uikit/web/UIWebDocumentView.h"

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using Events = std::vector<std::string>;

class UIWebViewTest : public WebViewTest {
protected:
    void serve(LocalServer& server) { m_shortenings.emplace_back(server.origin(), "http:"); }
    bool finished() const
    {
        return hasEvent("finish")
            || std::ranges::any_of(m_delegate->events, [](auto& e) { return e.starts_with("fail"); });
    }
};

// How a load case asks for its page.
enum class Via : uint8_t { Request, HTMLString };

struct LoadCase {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> files;
    Via via;
    // A file name in the folder (Request), or the HTML text loaded with the folder as base URL.
    std::string_view target;
    bool allow;
    Events events;
    std::vector<std::string> console;
    std::string title;
};

TEST_F(UIWebViewTest, LoadsPagesInThePlatformsOrder)
{
    const LoadCase cases[] = {
        { "file page with a title, an inline and a src script",
            { { "index.html",
                  "<html><head><title> Hello &amp;\n welcome </title>"
                  "<script>console.log('inline', document.readyState)</script>"
                  "<script src=\"js/app.js\"></script></head></html>" },
                { "js/app.js", "console.log('external', document.title)" } },
            Via::Request, "index.html", true,
            { "should file:index.html 5", "start", "context file:index.html", "finish" },
            { "inline loading", "external Hello & welcome" }, "Hello & welcome" },
        { "a script that throws does not stop the next one",
            { { "index.html",
                "<script>\nthrow new TypeError('boom')</script><script>console.log('after')</script>" } },
            Via::Request, "index.html", true,
            { "should file:index.html 5", "start", "context file:index.html", "finish" },
            { "Uncaught TypeError: boom (FOLDER/index.html:2)", "after" }, "" },
        { "scripts of other types are skipped",
            { { "index.html",
                "<script type='text/template'>console.log('no')</script>"
                "<script type='application/javascript'>console.log('yes')</script>" } },
            Via::Request, "index.html", true,
            { "should file:index.html 5", "start", "context file:index.html", "finish" }, { "yes" }, "" },
        { "a missing file fails", {}, Via::Request, "missing.html", true,
            { "should file:missing.html 5", "start", "fail -1100" }, {}, "" },
        { "a missing script is reported and the page finishes",
            { { "index.html", "<script src='gone.js'></script><script>console.log('still')</script>" } },
            Via::Request, "index.html", true,
            { "should file:index.html 5", "start", "context file:index.html", "finish" },
            { "Failed to load resource: The requested URL was not found on this server. (FOLDER/gone.js)",
                "still" },
            "" },
        { "an HTML string resolves its script against the base URL",
            { { "lib/a.js", "console.log('from base', location.protocol)" } }, Via::HTMLString,
            "<title>Str</title><script src='lib/a.js'></script>", true,
            { "should file: 5", "start", "context file:", "finish" }, { "from base file:" }, "Str" },
        { "a refused request does nothing", { { "index.html", "<script>console.log('no')</script>" } },
            Via::Request, "index.html", false, { "should file:index.html 5" }, {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        for (const auto& [name, contents] : c.files)
            folder.write(name, contents);
        m_shortenings = { { NSURL::fileURLWithPath(folder.path() + "/")->absoluteString(), "file:" } };
        std::string folderURL = NSURL::fileURLWithPath(folder.path())->absoluteString();
        m_delegate->events.clear();
        m_delegate->policy = [&](const std::string&, int64_t) { return c.allow; };
        m_console.clear();
        m_webView = rt::make<UIWebView>();
        m_webView->setDelegate(m_delegate);

        if (c.via == Via::Request)
            loadURL(NSURL::fileURLWithPath(folder / c.target)->absoluteString());
        else
            m_webView->loadHTMLString(nsstr(c.target), NSURL::fileURLWithPath(folder.path() + "/"));
        EXPECT_EQ(m_webView->isLoading(), c.allow);
        dsp::runUntilIdle();

        EXPECT_EQ(m_delegate->events, c.events);
        std::vector<std::string> console;
        for (std::string line : c.console) {
            if (auto at = line.find("FOLDER"); at != std::string::npos)
                line.replace(at, 6, folderURL);
            console.push_back(line);
        }
        EXPECT_EQ(consoleTexts(), console);
        if (hasEvent("finish")) {
            EXPECT_EQ(eval("document.title"), c.title);
        }
        EXPECT_FALSE(m_webView->isLoading());
    }
}

TEST_F(UIWebViewTest, OffersTopLevelRequestsWithTheirMainDocumentURL)
{
    m_folder.write("index.html", "");
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(fileURL("index.html")));
    request->setValueForHTTPHeaderField(nsstr("yes").get(), nsstr("X-Test").get());
    m_webView->loadRequest(request);
    dsp::runUntilIdle();
    auto current = m_webView->request();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->URL()->absoluteString(), fileURL("index.html"));
    ASSERT_TRUE(current->mainDocumentURL());
    EXPECT_EQ(current->mainDocumentURL()->absoluteString(), fileURL("index.html"));
    EXPECT_EQ(current->valueForHTTPHeaderField(nsstr("x-test").get())->utf8(), "yes");
}

TEST_F(UIWebViewTest, LoadsPagesAndScriptsOverHTTP)
{
    LocalServer server;
    serve(server);
    std::mutex lock;
    std::string userAgent;
    server.server().Get("/page.html", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        userAgent = request.get_header_value("User-Agent");
        response.set_content(
            "<title>Remote</title><script src='/app.js'></script><script src='/nothing.js'></script>"
            "<script>console.log('inline', navigator.userAgent === 'Test Agent/1')</script>",
            "text/html; charset=utf-8");
    });
    server.server().Get("/app.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("console.log('remote', location.host === '127.0.0.1:' + location.port)",
            "application/javascript");
    });
    UIWebView::setUserAgent("Test Agent/1");
    loadURL(server.origin() + "page.html");
    pumpUntil([&] { return finished(); });
    UIWebView::setUserAgent(UIWebView::kDefaultUserAgent);

    EXPECT_EQ(m_delegate->events,
        (Events { "should http:page.html 5", "start", "context http:page.html", "finish" }));
    EXPECT_EQ(consoleTexts(),
        (std::vector<std::string> { "remote true",
            "Failed to load resource: the server responded with a status of 404 (" + server.origin()
                + "nothing.js)",
            "inline true" }));
    EXPECT_EQ(eval("document.title"), "Remote");
    std::lock_guard guard(lock);
    EXPECT_EQ(userAgent, "Test Agent/1");
}

TEST_F(UIWebViewTest, ReportsNetworkFailures)
{
    int closedPort = 0;
    {
        LocalServer gone;
        closedPort = gone.port();
    }
    loadURL("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    pumpUntil([&] { return finished(); });
    EXPECT_EQ(m_delegate->events.back(), "fail -1004");
}

TEST_F(UIWebViewTest, GivesEveryLoadAFreshContext)
{
    m_folder.write("one.html", "<script>var marker = 'one'</script>");
    m_folder.write("two.html", "<script>console.log(typeof marker)</script>");
    loadFile("one.html");
    dsp::runUntilIdle();
    auto first = rt::dynamicCast<JSContext>(
        valueForKeyPath(m_webView.get(), "documentView.webView.mainFrame.javaScriptContext"));
    EXPECT_EQ(eval("marker"), "one");
    loadFile("two.html");
    dsp::runUntilIdle();
    auto second = rt::dynamicCast<JSContext>(
        valueForKeyPath(m_webView.get(), "documentView.webView.mainFrame.javaScriptContext"));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string> { "undefined" }));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
}

TEST_F(UIWebViewTest, KeyPathAnswersThePagesContext)
{
    m_webView->loadHTMLString(nsstr("<script>var answer = 42</script>"), nullptr);
    dsp::runUntilIdle();
    rt::Id found = valueForKeyPath(m_webView.get(), "documentView.webView.mainFrame.javaScriptContext");
    auto context = rt::dynamicCast<JSContext>(found);
    ASSERT_TRUE(context);
    auto value = rt::send<rt::Ref<JSValue>>(context, rt::sel("evaluateScript:"), nsstr("answer + 1"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toString()->utf8(), "43");
    auto subscript
        = rt::send<rt::Ref<JSValue>>(context, rt::sel("objectForKeyedSubscript:"), nsstr("answer"));
    EXPECT_EQ(subscript->describe(), "42");
    // What native code puts into the context, the page sees.
    rt::send<void>(context, rt::sel("setObject:forKeyedSubscript:"), nsstr("from native"), nsstr("greeting"));
    EXPECT_EQ(eval("greeting"), "from native");
}

TEST_F(UIWebViewTest, EvaluatesBeforeAnyLoadInAnEmptyPage)
{
    EXPECT_EQ(eval("location.href"), "about:blank");
    EXPECT_TRUE(valueForKeyPath(m_webView.get(), "documentView.webView.mainFrame.javaScriptContext"));
    EXPECT_TRUE(m_delegate->events.empty());
}

TEST_F(UIWebViewTest, ConvertsEvaluationResultsAsThePlatformDoes)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "1 + 1", "2" },
        { "'text'", "text" },
        { "true", "true" },
        { "1.5", "1.5" },
        { "1e21", "1e+21" },
        { "0 / 0", "NaN" },
        { "'\\u4e2d'", "\xE4\xB8\xAD" },
        { "undefined", "" },
        { "null", "" },
        { "({ a: 1 })", "" },
        { "[1, 2]", "" },
        { "Symbol('s')", "" },
        { "(function () {})", "" },
        { "throw new Error('x')", "" },
        { "this is not script", "" },
        { "var assigned = 5", "" },
        { "assigned", "5" },
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(eval(script), expected) << script;
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(UIWebViewTest, SendsTheContextMessageWhenTheNewContextIsCurrent)
{
    m_folder.write("index.html", "<script>console.log(typeof fromContextMessage)</script>");
    rt::Weak<UIWebView> weak(m_webView);
    m_delegate->onEvent = [&](const std::string& event) {
        // What the shell does at this moment: mark the page through the web view, then read the mark
        // through the context it was handed.
        if (event.starts_with("context"))
            weak.lock()->stringByEvaluatingJavaScriptFromString(nsstr("var fromContextMessage = 'seen'"));
    };
    loadFile("index.html");
    dsp::runUntilIdle();
    EXPECT_EQ(m_delegate->events,
        (Events { "should file:index.html 5", "start", "context file:index.html", "finish" }));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string> { "string" }));
}

struct NavigationCase {
    std::string_view name;
    std::string_view script;
    bool allow;
    Events events;
    std::string_view hrefAfter;
    std::vector<std::string> console;
};

TEST_F(UIWebViewTest, OffersPageNavigationsToTheDelegate)
{
    m_folder.write("first.html",
        "<script>addEventListener('hashchange', function (e) {"
        " console.log('hashchange', e.newURL.slice(-5)) })</script>");
    m_folder.write("second.html", "<script>console.log('second')</script>");
    const NavigationCase cases[] = {
        { "href", "location.href = 'second.html'", true,
            { "should file:second.html 0", "start", "context file:second.html", "finish" }, "second.html",
            { "second" } },
        { "assign", "location.assign('second.html')", true,
            { "should file:second.html 0", "start", "context file:second.html", "finish" }, "second.html",
            { "second" } },
        { "replace", "location.replace('second.html')", true,
            { "should file:second.html 0", "start", "context file:second.html", "finish" }, "second.html",
            { "second" } },
        { "reload", "location.reload()", true,
            { "should file:first.html 3", "start", "context file:first.html", "finish" }, "first.html", {} },
        { "refused", "location.href = 'second.html'", false, { "should file:second.html 0" }, "first.html",
            {} },
        { "an unloadable scheme fails", "location.href = 'vorn://queue'", true,
            { "should vorn://queue 0", "fail -1002" }, "first.html", {} },
        { "an unloadable scheme refused", "location.href = 'vorn://queue'", false,
            { "should vorn://queue 0" }, "first.html", {} },
        { "fragment only", "location.hash = 'part'", true, { "should file:first.html#part 0" },
            "first.html#part", { "hashchange #part" } },
        { "fragment refused", "location.hash = 'part'", false, { "should file:first.html#part 0" },
            "first.html", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate->policy = nullptr;
        loadFile("first.html");
        dsp::runUntilIdle();
        m_delegate->events.clear();
        m_console.clear();
        m_delegate->policy = [&](const std::string&, int64_t) { return c.allow; };

        eval(c.script);
        EXPECT_TRUE(m_delegate->events.empty()) << "offered before the script's turn ended";
        dsp::runUntilIdle();

        EXPECT_EQ(m_delegate->events, c.events);
        std::string_view after = c.hrefAfter;
        size_t hash = after.find('#');
        std::string expected = fileURL(after.substr(0, hash))
            + std::string(hash == std::string_view::npos ? "" : after.substr(hash));
        EXPECT_EQ(eval("location.href"), expected);
        EXPECT_EQ(m_webView->request()->URL()->absoluteString(), expected);
        EXPECT_EQ(consoleTexts(), c.console);
    }
}

TEST_F(UIWebViewTest, RejectsURLsThatDoNotParse)
{
    m_webView->loadHTMLString(nsstr(""), NSURL::URLWithString("http://example.com/"));
    dsp::runUntilIdle();
    EXPECT_EQ(
        eval("try { location.href = 'http://x:99999999999/'; 'no' } catch (e) { e.name }"), "SyntaxError");
}

TEST_F(UIWebViewTest, GoesBackAndForwardThroughHistory)
{
    m_folder.write("a.html", "");
    m_folder.write("b.html", "");
    m_folder.write("c.html", "");
    EXPECT_FALSE(m_webView->canGoBack());
    for (auto name : { "a.html", "b.html", "c.html" }) {
        loadFile(name);
        dsp::runUntilIdle();
    }
    EXPECT_TRUE(m_webView->canGoBack());
    EXPECT_FALSE(m_webView->canGoForward());
    m_delegate->events.clear();

    m_webView->goBack();
    dsp::runUntilIdle();
    m_webView->goBack();
    dsp::runUntilIdle();
    EXPECT_FALSE(m_webView->canGoBack());
    EXPECT_TRUE(m_webView->canGoForward());
    m_webView->goForward();
    dsp::runUntilIdle();
    m_webView->reload();
    dsp::runUntilIdle();

    EXPECT_EQ(m_delegate->events,
        (Events { "should file:b.html 2", "start", "context file:b.html", "finish", "should file:a.html 2",
            "start", "context file:a.html", "finish", "should file:b.html 2", "start", "context file:b.html",
            "finish", "should file:b.html 3", "start", "context file:b.html", "finish" }));
    // A new load drops the entries ahead.
    loadFile("a.html");
    dsp::runUntilIdle();
    EXPECT_FALSE(m_webView->canGoForward());
}

TEST_F(UIWebViewTest, StopLoadingEndsALoadInFlightAsCancelled)
{
    Gate gate; // outlives the server, whose handler waits at it
    LocalServer server;
    serve(server);
    server.server().Get("/slow.html", [&](const httplib::Request&, httplib::Response& response) {
        gate.wait();
        response.set_content("<script>console.log('too late')</script>", "text/html");
    });
    loadURL(server.origin() + "slow.html");
    pumpUntil([&] { return hasEvent("start"); });
    EXPECT_TRUE(m_webView->isLoading());
    m_webView->stopLoading();
    EXPECT_FALSE(m_webView->isLoading());
    EXPECT_EQ(m_delegate->events, (Events { "should http:slow.html 5", "start", "fail -999" }));

    // A second stop has nothing left to end; the late answer changes nothing.
    m_webView->stopLoading();
    gate.open();
    m_webView->loadHTMLString(nsstr("<script>console.log('next')</script>"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(consoleTexts(), (std::vector<std::string> { "next" }));
}

TEST_F(UIWebViewTest, ANewNavigationCancelsTheLoadInFlight)
{
    Gate gate; // outlives the server, whose handler waits at it
    LocalServer server;
    serve(server);
    server.server().Get("/slow.html", [&](const httplib::Request&, httplib::Response& response) {
        gate.wait();
        response.set_content("", "text/html");
    });
    loadURL(server.origin() + "slow.html");
    pumpUntil([&] { return hasEvent("start"); });
    m_webView->loadHTMLString(nsstr("<title>next</title>"), nullptr);
    dsp::runUntilIdle();
    gate.open();
    EXPECT_EQ(m_delegate->events,
        (Events { "should http:slow.html 5", "start", "should about:blank 5", "fail -999", "start",
            "context about:blank", "finish" }));
}

TEST_F(UIWebViewTest, ALoadThatHasNotStartedIsDroppedSilently)
{
    m_folder.write("index.html", "<script>console.log('ran')</script>");
    loadFile("index.html");
    m_webView->stopLoading();
    dsp::runUntilIdle();
    EXPECT_EQ(m_delegate->events, (Events { "should file:index.html 5" }));
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(UIWebViewTest, LoadsDataOfOtherTypesWithoutScripts)
{
    m_webView->loadData(NSData::dataWithText("<script>console.log('no')</script>"), nsstr("text/plain"),
        nullptr, NSURL::URLWithString("https://example.com/notes.txt"));
    dsp::runUntilIdle();
    EXPECT_EQ(m_delegate->events,
        (Events { "should https://example.com/notes.txt 5", "start", "context https://example.com/notes.txt",
            "finish" }));
    EXPECT_TRUE(consoleTexts().empty());

    // Latin-1 bytes become the characters they stand for.
    m_webView->loadData(
        NSData::dataWithText("<title>caf\xE9</title>"), nsstr("text/html"), nsstr("iso-8859-1"), nullptr);
    dsp::runUntilIdle();
    EXPECT_EQ(eval("document.title"), "caf\xC3\xA9");
}

TEST_F(UIWebViewTest, ReleasingTheWebViewDuringALoadIsSafe)
{
    LocalServer server;
    serve(server);
    server.server().Get("/page.html", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content("<script>console.log('never')</script>", "text/html");
    });
    loadURL(server.origin() + "page.html");
    pumpUntil([&] { return hasEvent("start"); });
    m_webView = nullptr;
    // The transfer ends (answered or given up) and its answer reaches a web view that is gone.
    pumpUntil([&] { return !dsp::hasPendingWork(); });
    EXPECT_EQ(m_delegate->events, (Events { "should http:page.html 5", "start" }));
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(UIWebViewTest, ReleasingTheWebViewWithTimersPendingIsSafe)
{
    m_webView->loadHTMLString(nsstr("<script>setTimeout(function () { console.log('late') }, 100);"
                                    "setInterval(function () { console.log('tick') }, 10)</script>"),
        nullptr);
    dsp::runUntilIdle();
    m_webView = nullptr;
    dsp::runUntilIdle();
    dsp::advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(UIWebViewTest, AScriptMayReleaseItsWebView)
{
    m_webView->loadHTMLString(
        nsstr("<script>setTimeout(function () { closeView(); console.log('after close') }, 5);"
              "setTimeout(function () { console.log('never') }, 10)</script>"),
        nullptr);
    dsp::runUntilIdle();
    auto context = m_webView->javaScriptContext();
    auto& engine = context->context();
    ASSERT_TRUE(engine.globalObject().set("closeView",
        engine.makeFunction(
            "closeView", [this](jsc::Context& c, const jsc::Value&, std::span<const jsc::Value>) {
                m_webView = nullptr;
                return c.undefined();
            })));
    context = nullptr;
    dsp::advance(std::chrono::milliseconds(50));
    EXPECT_FALSE(m_webView);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string> { "after close" }));
}

TEST_F(UIWebViewTest, KeepsItsStoredFlags)
{
    EXPECT_FALSE(m_webView->scalesPageToFit());
    EXPECT_TRUE(m_webView->mediaPlaybackRequiresUserAction());
    EXPECT_TRUE(m_webView->keyboardDisplayRequiresUserAction());
    rt::send<void>(m_webView, rt::sel("setScalesPageToFit:"), true);
    rt::send<void>(m_webView, rt::sel("setMediaPlaybackRequiresUserAction:"), false);
    rt::send<void>(m_webView, rt::sel("setDataDetectorTypes:"), UIDataDetectorTypeAll);
    EXPECT_TRUE(rt::send<bool>(m_webView, rt::sel("scalesPageToFit")));
    EXPECT_FALSE(m_webView->mediaPlaybackRequiresUserAction());
    EXPECT_EQ(m_webView->dataDetectorTypes(), UIDataDetectorTypeAll);
    EXPECT_TRUE(m_webView->scrollView());
    EXPECT_EQ(m_webView->scrollView()->superview().get(), m_webView.get());
    EXPECT_EQ(m_webView->documentView()->superview().get(), m_webView->scrollView().get());
}

} // namespace
