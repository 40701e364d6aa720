// A 200 MB download from a 127.0.0.1 server, four ways in the same run: libcurl's own (the peer),
// Node.js's fetch() and text() (the peer a page's text is held to), through the XMLHttpRequest
// plug-in up to its last answer (native side only), and from a page, where every progress answer
// shows the whole text so far to the page's callback. The page and Node rows also count their
// peak memory beyond what the process held before, per byte of body ("peak/body").
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "foundation/core/NodeScript_test.h"
#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/LocalServer_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t kBodyBytes = 200u * 1024 * 1024;

// Serves kBodyBytes of ASCII text with a Content-Length, from one 1 MiB block.
class DownloadServer final {
public:
    DownloadServer()
    {
        m_block.resize(1024 * 1024);
        for (size_t i = 0; i < m_block.size(); ++i)
            m_block[i] = static_cast<char>('a' + i % 26);
        m_server.server().Get("/body", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(kBodyBytes, "text/plain; charset=utf-8",
                [this](size_t offset, size_t length, httplib::DataSink& sink) {
                    size_t at = offset % m_block.size();
                    size_t count = std::min(length, m_block.size() - at);
                    return sink.write(m_block.data() + at, count);
                });
        });
    }
    std::string url() const { return m_server.url("/body"); }

private:
    std::string m_block;
    LocalServer m_server;
};

DownloadServer& server()
{
    // Never destroyed: the benchmark process ends with it serving.
    static auto* instance = new DownloadServer;
    return *instance;
}

// Fetches `url` with libcurl, handing each piece of the body to `write` with `user`.
void curlFetch(const std::string& url, curl_write_callback write, void* user)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, user);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
}

size_t countBytes(char*, size_t size, size_t count, void* user)
{
    *static_cast<size_t*>(user) += size * count;
    return size * count;
}

void CurlDownload(benchmark::State& state)
{
    std::string url = server().url();
    for (auto _ : state) {
        size_t received = 0;
        curlFetch(url, &countBytes, &received);
        if (received != kBodyBytes)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(CurlDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t keepBytes(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The same download keeping the body in memory, as anything a page can read must: the cost of
// fresh memory that the counting peer never pays.
void CurlDownloadKept(benchmark::State& state)
{
    std::string url = server().url();
    for (auto _ : state) {
        std::string body;
        curlFetch(url, &keepBytes, &body);
        if (body.size() != kBodyBytes)
            state.SkipWithError("short download");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(CurlDownloadKept)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Measures the peak memory of a stretch of work beyond what the process held when it began.
class PeakMemory final {
public:
    PeakMemory()
    {
        // Resets the kernel's high-water mark of the process's resident memory.
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = statusBytes("VmRSS");
    }
    double grownBytes() const { return statusBytes("VmHWM") - m_before; }

private:
    double m_before { 0 };
};

// Node.js fetching the same body and reading it whole as text, timed and measured by Node itself.
void NodeFetchText(benchmark::State& state)
{
    if (!zyl::testing::nodeAvailable()) {
        state.SkipWithError("node is not on the path");
        return;
    }
    std::string script = "const before = process.memoryUsage().rss; const t0 = process.hrtime.bigint();"
                         " fetch('"
        + server().url()
        + "').then(r => r.text()).then(t => console.log(t.length + ' '"
          " + Number(process.hrtime.bigint() - t0) / 1e6 + ' '"
          " + (process.resourceUsage().maxRSS * 1024 - before)));";
    double grown = 0;
    for (auto _ : state) {
        auto lines = zyl::testing::runNodeScript(script);
        std::istringstream words(lines && !lines->empty() ? lines->back() : std::string());
        double length = 0, milliseconds = 0;
        words >> length >> milliseconds >> grown;
        if (length != static_cast<double>(kBodyBytes)) {
            state.SkipWithError("node did not read the whole text");
            return;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
    state.counters["peak/body"] = grown / kBodyBytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(NodeFetchText)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

std::mutex g_doneLock;
std::condition_variable g_doneChanged;
bool g_done { false };
double g_textLength { 0 };
bool g_pageDone { false };

BenchPage& xhrPage()
{
    static BenchPage instance = [] {
        auto page = makeBenchPage("xhrbench", "XMLHttpRequest", "PGXHR");
        auto& js = page.context->context();
        (void)js.globalObject().set("__benchDone",
            js.makeFunction(
                "__benchDone", [](jsc::Context& js, const jsc::Value&, std::span<const jsc::Value> args) {
                    auto length = args.empty() ? ErrorOr<double, jsc::ScriptError>(0.0) : args[0].toNumber();
                    g_textLength = length.ok() ? length.value() : -1;
                    g_pageDone = true;
                    dsp::stopMainLoop();
                    return js.undefined();
                }));
        return page;
    }();
    return instance;
}

void XHRDownloadToAPage(benchmark::State& state)
{
    std::string url = server().url();
    auto& page = xhrPage();
    size_t run = 0;
    double grown = 0;
    for (auto _ : state) {
        std::string id = "dl" + std::to_string(++run);
        g_pageDone = false;
        PeakMemory memory;
        auto result = page.context->context().evaluate(
            "(function () {"
            "  var length = 0;"
            "  var cb = vorn.bridge.callbackId(function (m, keep) {"
            "    if (m.responseText !== undefined) { length = m.responseText.length; }"
            "    if (!keep) { __benchDone(m.error ? -1 : length); }"
            "  }, null, false);"
            "  vorn.bridge.send('XMLHttpRequest', 'open', ['"
            + id + "', 'GET', '" + url
            + "']);"
              "  vorn.bridge.send('XMLHttpRequest', 'send', ['"
            + id
            + "', cb]);"
              "})();");
        if (!result.ok())
            std::abort();
        // A stop asked for elsewhere may end a turn early; the page's last answer is what counts.
        while (!g_pageDone)
            dsp::runMainLoop();
        grown = std::max(grown, memory.grownBytes());
        if (g_textLength != static_cast<double>(kBodyBytes))
            state.SkipWithError(
                ("the page did not get the whole text: " + std::to_string(g_textLength)).c_str());
        page.context->context().garbageCollect();
    }
    state.counters["peak/body"] = grown / kBodyBytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(XHRDownloadToAPage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plug-in and its connection alone: answers are made but reach no page (nor is their text
// written out for the observer that sees the last one).
void XHRDownloadNativeSide(benchmark::State& state)
{
    std::string url = server().url();
    auto& page = xhrPage();
    auto plugin = rt::dynamicCast<PGPlugin>(rt::classFromString("PGXHR")->alloc());
    plugin = rt::send<rt::Ref<PGPlugin>>(plugin, rt::sel("initWithWebView:withAppContxt:"),
        static_cast<QNDCoreAppFrame*>(nullptr), page.app.get());
    size_t run = 0;
    for (auto _ : state) {
        std::string callbackId = "native" + std::to_string(++run);
        {
            std::lock_guard guard(g_doneLock);
            g_done = false;
        }
        setAnswerObserver(
            [&](const std::string&, const std::string& id, const std::string& json) {
                if (id == callbackId && json.ends_with("\"keepCallback\":false}")) {
                    std::lock_guard guard(g_doneLock);
                    g_done = true;
                    g_doneChanged.notify_all();
                }
            },
            ObservedText::Without);
        auto arguments = [](std::initializer_list<rt::Id> items) { return NSArray::array(items); };
        plugin->execMethod(PGMethod::method(nsstr("XMLHttpRequest"), nsstr("open"),
            arguments({ nsstr(callbackId), nsstr("GET"), nsstr(url) }), nullptr));
        plugin->execMethod(PGMethod::method(nsstr("XMLHttpRequest"), nsstr("send"),
            arguments({ nsstr(callbackId), nsstr(callbackId) }), nullptr));
        std::unique_lock guard(g_doneLock);
        g_doneChanged.wait(guard, [] { return g_done; });
    }
    setAnswerObserver(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(XHRDownloadNativeSide)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A page's text is held to Node's; libcurl, which keeps nothing, is shown beside the native side
// for scale.
const bench::Ratios xhrRatios {
    { "XHRDownloadToAPage", "NodeFetchText", 1 },
    { "XHRDownloadNativeSide", "CurlDownload", bench::noTarget },
};
