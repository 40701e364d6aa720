// What the fuzz targets that drive plug-ins as pages do share: the input read as steps, and the
// check that every answer a plug-in sends a page is a result record.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSLog.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
