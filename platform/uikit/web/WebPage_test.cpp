#include "platform/uikit/web/WebViewFixture_test.h"

#include "platform/javascriptcore/JSContext.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class WebPageTest : public WebViewTest {
protected:
    void loadHTML(std::string_view html, std::string_view baseURL = {})
    {
        m_webView->loadHTMLString(nsstr(html), baseURL.empty() ? nullptr : NSURL::URLWithString(baseURL));
        dsp::runUntilIdle();
        ASSERT_TRUE(hasEvent("finish"));
    }
};

TEST_F(WebPageTest, TimersRunOnTheMainLoopClockInOrder)
{
    loadHTML(R"JS(<script>
        setTimeout(function () { console.log('b 20') }, 20);
        setTimeout(function (a, b) { console.log('a 10', a, b) }, 10, 'x', 2);
        var cancelled = setTimeout(function () { console.log('cancelled') }, 5);
        clearTimeout(cancelled);
        var n = 0;
        var ticking = setInterval(function () { console.log('tick', ++n); if (n === 3) clearInterval(ticking) }, 7);
        setTimeout(function () { throw new Error('late') }, 30);
        setTimeout("console.log('text handler')", 40);
        setTimeout(function () { console.log('zero') });
    </script>)JS");
    EXPECT_EQ(consoleTexts(), (Lines { "zero" }));
    m_console.clear();
    dsp::advance(50ms);
    EXPECT_EQ(consoleTexts(),
        (Lines { "tick 1", "a 10 x 2", "tick 2", "b 20", "tick 3", "Uncaught Error: late (about:blank:8)",
            "text handler" }));
    m_console.clear();
    dsp::advance(100ms);
    EXPECT_TRUE(consoleTexts().empty());
}

// As browsers print them: once the run that rejected a promise, and the promise jobs it queued, are
// over and it still has no handler; with the place an Error was made.
TEST_F(WebPageTest, RejectionsNoHandlerTakesArePrintedOnceTheirRunIsOver)
{
    loadHTML(R"JS(<script>
        Promise.reject(new Error('at load'));
        Promise.reject(new Error('caught')).catch(function (e) { console.log('caught', e.message) });
        (async function () { await null; throw new TypeError('in an async function') })();
        Promise.reject({ code: 1, message: 'a record' });
        var late = Promise.reject(new Error('handled a run later'));
        setTimeout(function () { late.catch(function () {}) }, 1);
        setTimeout(function () { Promise.reject('in a timer'); console.log('timer ran') }, 5);
        JSON.stringify = function () { return 'replaced' };
    </script>)JS");
    EXPECT_EQ(consoleTexts(),
        (Lines { "caught caught", "Uncaught (in promise) Error: at load (about:blank:2)",
            R"(Uncaught (in promise) {"code":1,"message":"a record"})",
            "Uncaught (in promise) Error: handled a run later (about:blank:6)",
            "Uncaught (in promise) TypeError: in an async function (about:blank:4)" }));
    m_console.clear();
    dsp::advance(10ms);
    EXPECT_EQ(consoleTexts(), (Lines { "timer ran", "Uncaught (in promise) in a timer" }));
}

TEST_F(WebPageTest, TimerIdsAreDistinctAndClearingUnknownIdsIsHarmless)
{
    loadHTML("<script>var a = setTimeout(function () {}, 1), b = setInterval(function () {}, 1);"
             "clearTimeout(12345); clearInterval('nonsense'); clearTimeout(); clearInterval(b);</script>");
    EXPECT_EQ(eval("a > 0 && b > 0 && a !== b"), "true");
}

TEST_F(WebPageTest, ATimerThatKeepsRearmingItselfIsHeldBack)
{
    loadHTML("<script>var runs = 0; (function again() { ++runs; setTimeout(again, 0) })()</script>");
    // Nested timers are held to 4 ms after the fifth level, so the loop goes idle.
    dsp::runUntilIdle();
    EXPECT_EQ(eval("runs"), "6");
    dsp::advance(40ms);
    EXPECT_EQ(eval("runs"), "16");
}

struct ConsoleCase {
    std::string_view script;
    webconsole::Level level;
    std::string_view text;
};

TEST_F(WebPageTest, ConsoleCallsBecomeOneLineEach)
{
    using webconsole::Level;
    const ConsoleCase cases[] = {
        { "console.log('a', 1, true)", Level::Log, "a 1 true" },
        { "console.log(null, undefined, 1.5)", Level::Log, "null undefined 1.5" },
        { "console.log({ x: 1, y: [1, 'b'] })", Level::Log, R"JS({"x":1,"y":[1,"b"]})JS" },
        { "var o = {}; o.self = o; console.log('cycle', o)", Level::Log, "cycle [object Object]" },
        { "console.info('two\\nlines')", Level::Info, "two\nlines" },
        { "console.warn(new TypeError('bad'))", Level::Warn, "TypeError: bad" },
        { "console.error('e', [])", Level::Error, "e []" },
        { "console.debug(Symbol('s'))", Level::Debug, "Symbol(s)" },
        { "console.log()", Level::Log, "" },
        { "JSON.stringify = null; String = null; console.log({ kept: 1 })", Level::Log, R"JS({"kept":1})JS" },
    };
    for (const auto& c : cases) {
        loadHTML("");
        m_console.clear();
        eval(c.script);
        EXPECT_EQ(m_console.lines(), (std::vector<webconsole::Line> { { c.level, std::string(c.text) } }))
            << c.script;
    }
}

TEST_F(WebPageTest, DocumentEventsFollowReadiness)
{
    // The engine's own title hook: it calls the function at once and hands setTimeout its result.
    m_webView->loadHTMLString(nsstr(R"JS(<title>Events</title><script>
        function __jz_Vorn_Dispatch__Event___(title) { console.log('title hook', title) }
        document.addEventListener("DOMContentLoaded", function(){setTimeout(__jz_Vorn_Dispatch__Event___(window.document.title),0);}, false);
        document.addEventListener('readystatechange', function () { console.log('readystate', document.readyState) });
        document.addEventListener('DOMContentLoaded', function (e) { console.log('dcl', document.readyState, e.target === document) });
        window.addEventListener('DOMContentLoaded', function (e) { console.log('window dcl', e.currentTarget === window) });
        window.addEventListener('load', function () { console.log('load', document.readyState) });
        window.onload = function () { console.log('onload') };
        var once = 0;
        document.addEventListener('custom', function () { ++once }, { once: true });
        document.dispatchEvent(new CustomEvent('custom', { detail: 1 }));
        document.dispatchEvent(new Event('custom'));
        console.log('once', once, document.readyState);
    </script>)JS"),
        nullptr);
    m_delegate->onEvent = [&](const std::string& event) {
        if (event == "finish")
            webconsole::write(webconsole::Level::Log, "finish");
    };
    dsp::runUntilIdle();
    EXPECT_EQ(consoleTexts(),
        (Lines { "once 1 loading", "readystate interactive", "title hook Events", "dcl interactive true",
            "window dcl true", "readystate complete", "load complete", "onload", "finish" }));
}

TEST_F(WebPageTest, ListenersCanBeRemovedAndAThrowingListenerDoesNotStopTheOthers)
{
    loadHTML("");
    eval(R"JS(
        function a() { console.log('a') }
        window.addEventListener('ping', a);
        window.addEventListener('ping', a); // once only
        window.addEventListener('ping', function () { throw new Error('listener') });
        window.addEventListener('ping', { handleEvent: function (e) { console.log('object', e.type) } });
        window.dispatchEvent(new Event('ping'));
        window.removeEventListener('ping', a);
        window.dispatchEvent(new Event('ping'));
    )JS");
    EXPECT_EQ(consoleTexts(),
        (Lines {
            "a", "Uncaught Error: listener", "object ping", "Uncaught Error: listener", "object ping" }));
}

TEST_F(WebPageTest, LocationTakesItsPartsFromThePageURL)
{
    struct Case {
        std::string_view url;
        std::vector<std::pair<std::string_view, std::string_view>> parts;
    };
    const Case cases[] = {
        { "http://user@127.0.0.1:8080/dir/page.html?q=1#frag",
            { { "protocol", "http:" }, { "host", "127.0.0.1:8080" }, { "hostname", "127.0.0.1" },
                { "port", "8080" }, { "pathname", "/dir/page.html" }, { "search", "?q=1" },
                { "hash", "#frag" }, { "origin", "http://127.0.0.1:8080" },
                { "href", "http://user@127.0.0.1:8080/dir/page.html?q=1#frag" },
                { "toString()", "http://user@127.0.0.1:8080/dir/page.html?q=1#frag" } } },
        { "https://example.com:443",
            { { "port", "" }, { "host", "example.com" }, { "pathname", "/" }, { "search", "" } } },
        { "http://[::1]:81/?#",
            { { "hostname", "[::1]" }, { "port", "81" }, { "search", "" }, { "hash", "" } } },
        { "file:///tmp/app/index.html",
            { { "protocol", "file:" }, { "host", "" }, { "pathname", "/tmp/app/index.html" },
                { "origin", "null" } } },
    };
    for (const auto& c : cases) {
        loadHTML("", c.url);
        for (const auto& [part, expected] : c.parts) {
            EXPECT_EQ(eval("location." + std::string(part)), expected) << c.url << " " << part;
            EXPECT_EQ(eval("document.location === location && window.location === location"), "true");
        }
    }
    loadHTML("");
    EXPECT_EQ(eval("location.href + ' ' + location.protocol + ' ' + location.pathname"),
        "about:blank about: blank");
}

TEST_F(WebPageTest, WindowAndDocumentHaveTheirUsualShape)
{
    loadHTML("<title>  Spaced \n  Title </title>");
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "window === this && self === window && window.window === window && top === window", "true" },
        { "document.title", "Spaced Title" },
        { "document.title = ' New  one '; document.title", "New one" },
        { "typeof document.body + typeof document.documentElement", "objectobject" },
        { "document.readyState", "complete" },
        { "document.URL", "about:blank" },
        { "typeof window.addEventListener + typeof document.removeEventListener", "functionfunction" },
        { "new CustomEvent('x', { detail: 3 }).detail", "3" },
        { "var e = new Event('x', { cancelable: true }); e.preventDefault(); document.dispatchEvent(e)",
            "false" },
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(eval(script), expected) << script;
    EXPECT_EQ(eval("navigator.userAgent"), UIWebView::kDefaultUserAgent);
}

TEST_F(WebPageTest, UserAgentIsSetFromNative)
{
    UIWebView::setUserAgent("Shell/2");
    loadHTML("<script>console.log(navigator.userAgent)</script>");
    UIWebView::setUserAgent(UIWebView::kDefaultUserAgent);
    EXPECT_EQ(consoleTexts(), (Lines { "Shell/2" }));
}

} // namespace
