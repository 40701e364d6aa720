// 10,000 remote notifications delivered to a listening page (engine notification → PGPush →
// packaging → the delivery script in the page → the listener's callback), beside 10,000
// asynchronous answers of the echo plug-in to a page in the same run. Each case pumps the main
// loop until the page has counted every message; "rss_growth_kb" is what the process's resident
// memory grew by across the measured rounds, after a first round that is not counted (flat means no
// per-message residue).
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreNotifications.h"
#include "plugins/services/PGPush.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

constexpr int kMessages = 10000;

long residentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

long countIn(BenchPage& page, const char* variable)
{
    auto value = page.context->context().evaluate(variable);
    if (!value.ok())
        std::abort();
    return std::lround((value.value().toNumber().ok() ? value.value().toNumber().value() : 0));
}

void pumpUntil(BenchPage& page, const char* variable, long target)
{
    while (countIn(page, variable) < target)
        dsp::runFor(std::chrono::milliseconds(1));
}

BenchPage& pushPage()
{
    static BenchPage instance = [] {
        auto page = makeBenchPage("pushbench", "Push", "PGPush");
        auto script = page.context->context().evaluate(
            "window.pushCount = 0;"
            "var id = vorn.bridge.callbackId(function (m) { if (m.content === 'note') { window.pushCount++; "
            "} }, null, true);"
            "vorn.bridge.send('Push', 'addEventListener', ['pushbench', id, 'receive']);");
        if (!script.ok())
            std::abort();
        dsp::runUntilIdle();
        return page;
    }();
    return instance;
}

BenchPage& echoPage()
{
    static BenchPage instance = makeBenchPage("pushechobench", "Echo", "QNDEchoPlugin");
    return instance;
}

void PushDeliveredToPage(benchmark::State& state)
{
    auto& page = pushPage();
    auto message = NSJSONSerialization::JSONObjectWithData(std::string_view(
        R"({"aps": {"alert": {"body": "note"}, "badge": 1}, "payload": {"id": 42, "kind": "bench"}})"));
    auto round = [&] {
        (void)page.context->context().evaluate("window.pushCount = 0;");
        for (int i = 0; i < kMessages; ++i)
            NSNotificationCenter::defaultCenter()->postNotificationName(
                std::string_view(QNDCoreAppDidRevApnsKey), message.value());
        pumpUntil(page, "window.pushCount", kMessages);
    };
    // A first round grows the page's heap to what 10,000 messages in flight need; growth after it
    // is what the messages leave behind.
    round();
    long before = residentKB();
    for (auto _ : state)
        round();
    page.context->context().garbageCollect();
    state.counters["rss_growth_kb"] = double(residentKB() - before);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(PushDeliveredToPage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The delivery script alone, evaluated in the page as the plug-in does: what the page's side costs.
void PushScriptOnlyToPage(benchmark::State& state)
{
    auto& page = pushPage();
    auto record = NSJSONSerialization::JSONObjectWithData(std::string_view(
        R"({"aps": {"alert": {"body": "note"}, "badge": 1}, "content": "note", "payload": {"id": 42}, "title": "", "type": "receive"})"));
    auto id = page.context->context().evaluate("id");
    std::string callbackId = id.ok() && id.value().toString().ok() ? id.value().toString().value() : "";
    auto script = nsstr(
        *PGPush::callbackScript(callbackId, "receive", rt::dynamicCast<NSDictionary>(record.value()).get()));
    auto round = [&] {
        (void)page.context->context().evaluate("window.pushCount = 0;");
        for (int i = 0; i < kMessages; ++i)
            page.frame->evaluateJavaScript(script);
        pumpUntil(page, "window.pushCount", kMessages);
    };
    round();
    long before = residentKB();
    for (auto _ : state)
        round();
    page.context->context().garbageCollect();
    state.counters["rss_growth_kb"] = double(residentKB() - before);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(PushScriptOnlyToPage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void EchoAnsweredToPage(benchmark::State& state)
{
    auto& page = echoPage();
    auto round = [&] {
        auto run = page.context->context().evaluate("window.echoCount = 0;"
                                                    "for (var i = 0; i < "
            + std::to_string(kMessages)
            + "; i++) { vorn.bridge.exec('Echo', 'echo', [{ id: i, kind: 'bench' }], function () { "
              "window.echoCount++; }); }");
        if (!run.ok())
            std::abort();
        pumpUntil(page, "window.echoCount", kMessages);
    };
    round();
    long before = residentKB();
    for (auto _ : state)
        round();
    page.context->context().garbageCollect();
    state.counters["rss_growth_kb"] = double(residentKB() - before);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(EchoAnsweredToPage)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

const bench::Ratios pushRatios {
    { "PushDeliveredToPage", "EchoAnsweredToPage", 3 },
};
