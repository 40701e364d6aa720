// What the fuzz targets that drive plug-ins as pages do share: the input read as steps, and the
// check that every answer a plug-in sends a page is a result record.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/QNDCoreAppWindow.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

// Stops the target named `target` on the first answer that is not a result record (a dictionary
// with "status" and "keepCallback"): a page could not read it.
inline void stopOnAnswersThatAreNoResultRecord(const char* target)
{
    setAnswerObserver(
        [target](const std::string&, const std::string&, const std::string& json) {
            auto parsed = NSJSONSerialization::JSONObjectWithData(json);
            auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
            if (record && record->objectForKey("status") && record->objectForKey("keepCallback"))
                return;
            std::fprintf(stderr, "%s: an answer that is no result record\n%s\n", target, json.c_str());
            std::abort();
        },
        ObservedText::Without);
}

// The input after its first byte (which the targets keep for themselves) as a JSON array of steps;
// nothing when it is not one.
inline rt::Ref<NSArray> pageStepsOf(const uint8_t* data, size_t size)
{
    if (size < 1)
        return nullptr;
    auto parsed = NSJSONSerialization::JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return parsed.ok() ? rt::dynamicCast<NSArray>(parsed.value()) : nullptr;
}

// Once per program, before its first input: the log quiet, pages made on the web engine class
// `engineClass`, and answers checked as stopOnAnswersThatAreNoResultRecord does for `target`.
inline void preparePageFuzz(const char* engineClass, const char* target)
{
    static bool ready = [&] {
        devlog::setSink([](std::string_view) {});
        QNDCore::setWebEngineClassName(engineClass);
        stopOnAnswersThatAreNoResultRecord(target);
        return true;
    }();
    (void)ready;
}

// A new application whose one feature is `feature` (the plug-in class `pluginClass`), its launch
// frame made on the web engine class `engineClass` and shown; at most 64 of `steps` (those that are
// arrays) run on that frame in turn, then every frame closes and the application goes.
inline void runStepsOnLaunchFrame(const NSArray& steps, const char* feature, const char* pluginClass,
    const char* engineClass, const std::function<void(QNDCoreAppFrame&, const NSArray&)>& runStep)
{
    AppManifest manifest;
    manifest.id = "fuzz";
    manifest.features.push_back({ feature, pluginClass, nullptr });
    auto app = QNDCoreAppContext::contextWithManifest(manifest);
    auto frame = QNDCoreAppFrame::frameWithID(NSString::string("launch"), app, engineClass);
    app->appWindow()->addFrame(frame);
    app->appWindow()->showFrame(frame);
    size_t count = 0;
    for (auto& item : steps.items()) {
        if (++count > 64)
            break;
        if (auto step = rt::dynamicCast<NSArray>(item))
            runStep(*frame, *step);
    }
    dsp::runUntilIdle();
    for (auto& registered : app->appWindow()->registeredFrames())
        registered->close();
}
