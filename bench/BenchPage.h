// A page of its own for a benchmark: an application context with one feature, a frame on the
// legacy web engine, its launch page loaded, and the page's script context. Each benchmark makes
// its own frame, so pages of several benchmarks live side by side in one run.
#pragma once

#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Benchmarks measure the bridge, not the logs.
inline void silenceBenchLogs()
{
    devlog::setSink([](std::string_view) {});
    webconsole::setSink([](webconsole::Level, std::string_view) {});
}

// Waits for the frame's page on the legacy web engine and answers its script context; stops the
// process when there is none.
inline rt::Ref<JSContext> loadedPageContext(QNDCoreAppFrame& frame)
{
    waitUntilLoaded(frame);
    auto engine = rt::dynamicCast<H5WEUIWebview>(frame.webEngine());
    auto context = engine ? engine->getJavaScriptContext() : nullptr;
    if (!context)
        std::abort();
    return context;
}

// Runs a script in the page; a script that fails stops the process, so a benchmark never times a
// broken road.
inline void runBenchScript(JSContext& context, const std::string& script)
{
    if (!context.context().evaluate(script).ok())
        std::abort();
}

// Runs the main loop until `doneExpression` holds in the page: the answers a row waits for have
// come. Waiting for the loop to have nothing left instead would never end once an earlier row
// leaves a repeating timer behind. A minute without them stops the process.
inline void runUntilAnswered(JSContext& context, const std::string& doneExpression)
{
    bool done = dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(1), [&] {
        auto value = context.context().evaluate(doneExpression);
        return value.ok() && value.value().toBoolean();
    });
    if (!done) {
        std::fprintf(stderr, "benchmark: no answers within a minute (%s)\n", doneExpression.c_str());
        std::abort();
    }
}

// The launch frame of the engine started on `app`, and its application. The engine keeps only the
// application it was started on last, and a frame holds its application weakly: a page keeps its
// application itself, or another file's page, started later, leaves it without one and without
// the plug-ins it has not used yet.
struct StartedApp final {
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
};

inline StartedApp startBenchApp(const TemporaryApp& app)
{
    auto frame = app.start("H5WEUIWebview");
    auto context = frame->appContext();
    if (!context)
        std::abort();
    return StartedApp { context, frame };
}

struct BenchPage final {
    // First, so that the files outlast the page that uses them.
    std::unique_ptr<TemporaryApp> folder;
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;

    void run(const std::string& script) const { runBenchScript(*context, script); }
    void runUntil(const std::string& doneExpression) const { runUntilAnswered(*context, doneExpression); }
};

struct BenchFeature final {
    std::string name;
    std::string pluginClass;
};

// Makes the page in a fresh temporary folder with the given features; `beforeLoad` may add to the
// application (windows, say) before the launch page loads. Stops the process when anything is
// missing.
inline BenchPage makeBenchPage(const std::string& id, const std::vector<BenchFeature>& features,
    const std::function<void(QNDCoreAppContext&, QNDCoreAppFrame&)>& beforeLoad = {})
{
    silenceBenchLogs();
    auto folder = std::make_unique<TemporaryApp>("", "<html><title>" + id + "</title></html>");
    AppManifest manifest;
    manifest.folder = folder->appFolder();
    manifest.id = id;
    manifest.launchPath = "index.html";
    for (const auto& feature : features)
        manifest.features.push_back({ feature.name, feature.pluginClass, nullptr });
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    paths::makeDirectories(app->appInfo()->dataPath()->utf8());
    auto frame = QNDCoreAppFrame::frameWithID(nsstr(id), app, "H5WEUIWebview");
    if (!frame)
        std::abort();
    app->appWindow()->addFrame(frame);
    if (beforeLoad)
        beforeLoad(*app, *frame);
    frame->loadPage(NSURL::fileURLWithPath(folder->launchPage()));
    auto context = loadedPageContext(*frame);
    return BenchPage { std::move(folder), app, frame, context };
}

// A page with one feature.
inline BenchPage makeBenchPage(
    const std::string& id, const std::string& feature, const std::string& pluginClass)
{
    return makeBenchPage(id, { { feature, pluginClass } });
}
