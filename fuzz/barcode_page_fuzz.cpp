// Arbitrary page arguments for every script method of the barcode plug-in (Barcode's position,
// filters and styles, start's options, setStyle's styles above all), in a fresh application per
// input on the virtual clock. The input (after a first byte the target keeps) is a JSON array of
// steps:
//     [method, arg1, arg2, ...]   a call from the page: a number as method picks from the table
//                                 below, anything else is taken as it is; arguments go as given,
//                                 except that a number first argument picks one of three uuids
//     ["result", n, text]         the view of uuid n hands over a decoded text (format n mod 18)
//     ["frame", n]                the frame is closed (0), the application goes to the background
//                                 (1) or comes back (2)
//     ["tick", ms]                moves the virtual clock (at most 20 s a step)
// Nothing may crash; every answer must be a result record; getBarcodeById must answer null or a
// JSON object whose "uuid" is a registered uuid.
#include "fuzz/PageFuzzEngine.h"
#include "fuzz/PageSteps.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "plugins/capture/PGBarcode.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class BarcodeFuzzEngine final : public PageFuzzEngine {
    RT_CLASS(BarcodeFuzzEngine, PageFuzzEngine)
public:
    BarcodeFuzzEngine()
        : PageFuzzEngine({ 100, 200 })
    {
    }
};

RT_IMPLEMENT(BarcodeFuzzEngine) { }

constexpr std::array<const char*, 10> kBarcodeFuzzMethods { "Barcode", "start", "cancel", "close", "setFlash",
    "setStyle", "resize", "addCallBack", "getBarcodeById", "scan" };
constexpr std::array<const char*, 3> kBarcodeFuzzUuids { "a", "b", "" };

void barcodeFuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "barcode_page_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void checkLookup(std::string_view answer)
{
    if (answer == "null:")
        return;
    auto parsed = answer.starts_with("json:") ? NSJSONSerialization::JSONObjectWithData(answer.substr(5))
                                              : NSJSONSerialization::JSONObjectWithData("x");
    auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
    auto uuid = record ? rt::dynamicCast<NSString>(record->objectForKey("uuid")) : nullptr;
    if (!uuid || !PGBarcode::viewForUuid(uuid->utf8()))
        barcodeFuzzFail("a lookup answer that names no registered view", std::string(answer));
}

void runStep(QNDCoreAppFrame& frame, const NSArray& step)
{
    auto plugin = rt::dynamicCast<PGBarcode>(frame.pluginForFeature("Barcode"));
    if (!plugin)
        return;
    rt::Id head = step.objectAtIndexOrNil(0);
    auto word = rt::dynamicCast<NSString>(head);
    auto number = rt::dynamicCast<NSNumber>(step.objectAtIndexOrNil(1));
    unsigned long long n = number ? static_cast<unsigned long long>(number->longLongValue()) : 0;
    if (word && word->utf8() == "tick") {
        dsp::advance(std::chrono::milliseconds(n % 20000));
        return;
    }
    if (word && word->utf8() == "result") {
        auto view = PGBarcode::viewForUuid(kBarcodeFuzzUuids[n % kBarcodeFuzzUuids.size()]);
        auto text = rt::dynamicCast<NSString>(step.objectAtIndexOrNil(2));
        if (view) {
            ScanResult result;
            result.text = text ? text->utf8() : std::string();
            result.format = static_cast<ScanReaderFormat>(n % 18);
            view->captureResult(view->capture().get(), result);
        }
        return;
    }
    if (word && word->utf8() == "frame") {
        switch (n % 3) {
        case 0:
            plugin->onAppFrameWillClose(&frame);
            break;
        case 1:
            plugin->onAppEnterBackground();
            break;
        default:
            plugin->onAppEnterForeground();
            break;
        }
        return;
    }
    rt::Id name = head;
    if (auto index = rt::dynamicCast<NSNumber>(head))
        name = nsstr(kBarcodeFuzzMethods[static_cast<unsigned long long>(index->longLongValue())
            % kBarcodeFuzzMethods.size()]);
    std::vector<rt::Id> arguments;
    for (size_t i = 1; i < step.count(); ++i)
        arguments.push_back(step.objectAtIndexOrNil(i));
    if (!arguments.empty()) {
        if (auto index = rt::dynamicCast<NSNumber>(arguments[0]))
            arguments[0] = nsstr(kBarcodeFuzzUuids[static_cast<unsigned long long>(index->longLongValue())
                % kBarcodeFuzzUuids.size()]);
    }
    auto text = rt::dynamicCast<NSString>(name);
    auto method = PGMethod::method(nsstr("Barcode"), text, rt::make<NSArray>(arguments), frame.frameID());
    if (text && text->utf8() == "getBarcodeById") {
        auto data = plugin->syncExecMethod(method);
        checkLookup(data ? data->view() : std::string_view("null:"));
        return;
    }
    plugin->execMethod(method);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    preparePageFuzz("BarcodeFuzzEngine", "barcode_page_fuzz");
    auto steps = pageStepsOf(data, size);
    if (!steps)
        return 0;
    dsp::VirtualClockScope clock;
    runStepsOnLaunchFrame(*steps, "Barcode", "PGBarcode", "BarcodeFuzzEngine", runStep);
    // The registry outlives applications: views a window was to append stay in it.
    PGBarcode::resetRegistryForTests();
    dsp::runUntilIdle();
    return 0;
}
