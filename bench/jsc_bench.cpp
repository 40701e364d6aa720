// What a crossing between page script and native code costs. A script loop calls a native function a
// million times, once through the engine's bare C API and once through jsc:: (borrowed arguments, the
// closure, the returned Value); per_call is the time of one crossing, loop included. The engine's
// script bridge is measured against these. Evaluating a tiny script gives the fixed cost of a run.
#include "bench/BareEngine.h"
#include "bench/Ratio.h"
#include "platform/javascriptcore/Context.h"

#include <JavaScriptCore/JavaScript.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr double kCallsPerRun = 1'000'000;
constexpr const char* kCallLoop = "for (let i = 0; i < 1000000; ++i) f(i);";
constexpr const char* kTextLoop
    = "for (let i = 0; i < 1000000; ++i) f('{\"id\":' + (i & 7) + ',\"cmd\":\"go\"}');";

benchmark::Counter perCall()
{
    return benchmark::Counter(
        kCallsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

JSValueRef bareIdentity(JSContextRef context, JSObjectRef, JSObjectRef, size_t argumentCount,
    const JSValueRef arguments[], JSValueRef*)
{
    return argumentCount ? arguments[0] : JSValueMakeUndefined(context);
}

void runBare(benchmark::State& state, JSObjectCallAsFunctionCallback callback, const char* loop)
{
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("f");
    JSObjectSetProperty(context, JSContextGetGlobalObject(context), name,
        JSObjectMakeFunctionWithCallback(context, name, callback), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
    JSStringRef script = JSStringCreateWithUTF8CString(loop);
    for (auto _ : state) {
        JSValueRef exception = nullptr;
        benchmark::DoNotOptimize(JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception));
        if (exception) {
            state.SkipWithError("the loop threw");
            break;
        }
    }
    state.counters["per_call"] = perCall();
    JSStringRelease(script);
    JSGlobalContextRelease(context);
}

void runWrapped(benchmark::State& state, jsc::NativeFunction function, const char* loop)
{
    jsc::Context context;
    if (!context.globalObject().set("f", context.makeFunction("f", std::move(function)))) {
        state.SkipWithError("could not install the function");
        return;
    }
    for (auto _ : state) {
        auto result = context.evaluate(loop);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            break;
        }
    }
    state.counters["per_call"] = perCall();
}

void BM_BareNativeCall(benchmark::State& state)
{
    runBare(state, bareIdentity, kCallLoop);
}

void BM_WrappedNativeCall(benchmark::State& state)
{
    runWrapped(
        state,
        [](jsc::Context&, const jsc::Value&, std::span<const jsc::Value> args) {
            return args.empty() ? jsc::Value() : args[0];
        },
        kCallLoop);
}

// A message text in, a text out, as the synchronous bridge call does.
void BM_BareTextCall(benchmark::State& state)
{
    runBare(state, bench::bareEcho, kTextLoop);
}

void BM_WrappedTextCall(benchmark::State& state)
{
    runWrapped(
        state,
        [](jsc::Context& context, const jsc::Value&, std::span<const jsc::Value> args) {
            std::string message = args.empty() ? std::string() : args[0].toString().value();
            return context.makeString(message);
        },
        kTextLoop);
}

void BM_EvaluateTinyScript(benchmark::State& state)
{
    jsc::Context context;
    for (auto _ : state) {
        auto result = context.evaluate("1 + 1");
        benchmark::DoNotOptimize(result);
    }
}

void BM_FreshContext(benchmark::State& state)
{
    for (auto _ : state) {
        jsc::Context context;
        benchmark::DoNotOptimize(context.ref());
    }
}

} // namespace

BENCHMARK(BM_BareNativeCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrappedNativeCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTextCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrappedTextCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateTinyScript);
BENCHMARK(BM_FreshContext)->Unit(benchmark::kMicrosecond);

// What our wrapper adds to a crossing; the bridge's targets are set against the bare calls.
const bench::Ratios jscRatios {
    { "BM_WrappedNativeCall", "BM_BareNativeCall", bench::noTarget },
    { "BM_WrappedTextCall", "BM_BareTextCall", bench::noTarget },
};
