// A page of its own for a benchmark: an application context with one feature, a frame on the
// legacy web engine, its launch page loaded, and the page's script context. Each benchmark makes
// its own frame, so pages of several benchmarks live side by side in one run.
#pragma once

#include "platform/base/NSLog.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/TemporaryApp_test.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <cstdlib>
#include <memory>
#include <string>

struct BenchPage final {
    // First, so that the files outlast the page that uses them.
    std::unique_ptr<TemporaryApp> folder;
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;
};

// Makes the page in a fresh temporary folder; stops the process when anything is missing.
inline BenchPage makeBenchPage(
    const std::string& id, const std::string& feature, const std::string& pluginClass)
{
    devlog::setSink([](std::string_view) {});
    webconsole::setSink([](webconsole::Level, std::string_view) {});
    auto folder = std::make_unique<TemporaryApp>("", "<html><title>" + id + "</title></html>");
    AppManifest manifest;
    manifest.folder = folder->appFolder();
    manifest.id = id;
    manifest.launchPath = "index.html";
    manifest.features.push_back({ feature, pluginClass, nullptr });
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    paths::makeDirectories(app->appInfo()->dataPath()->utf8());
    auto frame = QNDCoreAppFrame::frameWithID(nsstr(id), app, "H5WEUIWebview");
    if (!frame)
        std::abort();
    app->appWindow()->addFrame(frame);
    frame->loadPage(NSURL::fileURLWithPath(folder->launchPage()));
    waitUntilLoaded(*frame);
    auto context = rt::dynamicCast<H5WEUIWebview>(frame->webEngine())->getJavaScriptContext();
    if (!context)
        std::abort();
    return BenchPage { std::move(folder), app, frame, context };
}
