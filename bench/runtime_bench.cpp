// By-name dispatch through an invocation against a direct virtual call, in the same run.
#include "bench/Ratio.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"

#include <benchmark/benchmark.h>

namespace {

class Adder : public rt::Object {
    RT_CLASS(Adder, rt::Object)
public:
    // Kept out of line so the baseline is a real virtual call, not an inlined add.
    [[gnu::noinline]] virtual int add(int a, int b) { return a + b; }
};

// A second overrider the baseline could meet: without one the compiler knows the only `add` of a
// file-local class and calls it directly, which is no virtual call at all.
class Subtracter final : public Adder {
public:
    [[gnu::noinline]] int add(int a, int b) override { return a - b; }
};

RT_IMPLEMENT(Adder)
{
    cls.method<&Adder::add>("add:to:");
}

void VirtualCall(benchmark::State& state)
{
    auto adder = rt::make<Adder>();
    Subtracter other;
    Adder* target = adder.get();
    // The optimiser cannot tell which of the two the loop calls.
    if (state.iterations() == ~benchmark::IterationCount(0))
        target = &other;
    benchmark::DoNotOptimize(target);
    int a = 1, b = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        int result = target->add(a, b);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(VirtualCall);

// Selector looked up from its text every time, a reused invocation.
void InvocationBySelectorText(benchmark::State& state)
{
    auto adder = rt::make<Adder>();
    std::string name = "add:to:";
    auto invocation = rt::Invocation::withSignature(rt::methodSignatureFor(adder.get(), rt::sel(name)));
    invocation->setTarget(adder);
    int a = 1, b = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        invocation->setSelector(rt::sel(name));
        invocation->setArgument(&a, 2);
        invocation->setArgument(&b, 3);
        invocation->invoke();
        int result;
        invocation->getReturnValue(&result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(InvocationBySelectorText);

// Everything from the text each time: signature, a new invocation, arguments, invoke.
void FreshInvocationBySelectorText(benchmark::State& state)
{
    auto adder = rt::make<Adder>();
    std::string name = "add:to:";
    int a = 1, b = 2;
    for (auto _ : state) {
        rt::SEL selector = rt::sel(name);
        auto invocation = rt::Invocation::withSignature(rt::methodSignatureFor(adder.get(), selector));
        invocation->setTarget(adder);
        invocation->setSelector(selector);
        invocation->setArgument(&a, 2);
        invocation->setArgument(&b, 3);
        invocation->invoke();
        int result;
        invocation->getReturnValue(&result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(FreshInvocationBySelectorText);

// The typed send path C++ callers use.
void TypedSendBySelectorText(benchmark::State& state)
{
    auto adder = rt::make<Adder>();
    std::string name = "add:to:";
    int a = 1, b = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        int result = rt::send<int>(adder, rt::sel(name), a, b);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(TypedSendBySelectorText);

} // namespace

const bench::Ratios runtimeRatios {
    { "InvocationBySelectorText", "VirtualCall", 20 },
};
