// A page of its own for a benchmark: an application context with one feature, a frame on the
// legacy web engine, its launch page loaded, and the page's script context. Each benchmark makes
// its own frame, so pages of several benchmarks live side by side in one run.
#pragma once

#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

struct BenchPage final {
    rt::Ref<QNDCoreAppContext> app;
    rt::Ref<QNDCoreAppFrame> frame;
    rt::Ref<JSContext> context;
};

// Makes the page in a fresh folder under /tmp; stops the process when anything is missing.
inline BenchPage makeBenchPage(const std::string& id, const std::string& feature, const std::string& pluginClass)
{
    devlog::setSink([](std::string_view) {});
    webconsole::setSink([](webconsole::Level, std::string_view) {});
    std::string pattern = "/tmp/" + id + "-XXXXXX";
    std::string root = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(root + "/app");
    std::ofstream(root + "/app/index.html") << "<html><title>" << id << "</title></html>";
    paths::setHomeDirectory(root + "/data");
    AppManifest manifest;
    manifest.folder = root + "/app";
    manifest.id = id;
    manifest.launchPath = "index.html";
    manifest.features.push_back({ feature, pluginClass, nullptr });
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    paths::makeDirectories(app->appInfo()->dataPath()->utf8());
    auto frame = QNDCoreAppFrame::frameWithID(nsstr(id), app, "H5WEUIWebview");
    if (!frame)
        std::abort();
    app->appWindow()->addFrame(frame);
    frame->loadPage(NSURL::fileURLWithPath(root + "/app/index.html"));
    while (!frame->isLoaded())
        dsp::runFor(std::chrono::milliseconds(1));
    auto context = rt::dynamicCast<H5WEUIWebview>(frame->webEngine())->getJavaScriptContext();
    if (!context)
        std::abort();
    return BenchPage { app, frame, context };
}
