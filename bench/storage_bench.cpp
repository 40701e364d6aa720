// The storage plug-in from a page: 100,000 writes and 100,000 reads through the synchronous bridge
// (page → __jz__vornGo → frame → PGNStorage → StorageManager → SQLite → result data → page), beside
// the same writes and reads made on the storage manager directly in the same run. Every bridge write
// is committed before it answers.
#include "bench/BenchPage.h"
#include "bench/Ratio.h"
#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/kivbase/StorageManager.h"
#include "platform/uikit/web/WebConsole.h"
#include "shell/H5WEUIWebview.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kStorageCalls = 100000;

BenchPage& storagePage()
{
    static BenchPage instance = makeBenchPage("storagebench", "Storage", "PGNStorage");
    return instance;
}

void runStorageScript(const std::string& script)
{
    auto result = storagePage().context->context().evaluate(script);
    if (!result.ok())
        std::abort();
}

const std::string& bridgeWriteScript()
{
    static const std::string script = "for (var i = 0; i < " + std::to_string(kStorageCalls)
        + "; i++) {"
          "  if (vorn.bridge.execSync('Storage', 'setItem', ['key ' + i, 'value \\u4e2d ' + i]) !== "
          "true) { throw new Error('refused'); }"
          "}";
    return script;
}

void StorageBridgeWrite(benchmark::State& state)
{
    for (auto _ : state)
        runStorageScript(bridgeWriteScript());
    state.SetItemsProcessed(state.iterations() * kStorageCalls);
}
BENCHMARK(StorageBridgeWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read rows read what the write rows wrote; a row picked on its own by a filter writes it first,
// untimed, rather than stopping the program on the first missing key.
void StorageBridgeRead(benchmark::State& state)
{
    std::string last = std::to_string(kStorageCalls - 1);
    auto written
        = storagePage().context->context().evaluate("vorn.bridge.execSync('Storage', 'getItem', ['key " + last
            + "']) === 'value \\u4e2d " + last + "' ? 1 : 0");
    auto answer = written.ok() ? written.value().toNumber() : ErrorOr<double, jsc::ScriptError>(0.0);
    if (!answer.ok() || answer.value() != 1)
        runStorageScript(bridgeWriteScript());
    for (auto _ : state) {
        runStorageScript("for (var i = 0; i < " + std::to_string(kStorageCalls)
            + "; i++) {"
              "  if (vorn.bridge.execSync('Storage', 'getItem', ['key ' + i]) !== 'value \\u4e2d ' + i) { "
              "throw new Error('lost ' + i); }"
              "}");
    }
    state.SetItemsProcessed(state.iterations() * kStorageCalls);
}
BENCHMARK(StorageBridgeRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pairs on the storage manager itself: what the bridge and the plug-in add is the difference.
rt::Ref<StorageDomain> directStorage()
{
    auto storage = StorageManager::storageWithDomain(nsstr("direct").get());
    storage->setRootPath(storagePage().app->appInfo()->dataPath()->utf8());
    return storage;
}

void writeDirectly(StorageDomain& storage)
{
    for (int i = 0; i < kStorageCalls; ++i) {
        if (!storage.setItemPersistent(nsstr("key " + std::to_string(i)).get(),
                nsstr("value \xE4\xB8\xAD " + std::to_string(i)).get()))
            std::abort();
    }
}

void StorageManagerDirectWrite(benchmark::State& state)
{
    auto storage = directStorage();
    for (auto _ : state)
        writeDirectly(*storage);
    state.SetItemsProcessed(state.iterations() * kStorageCalls);
}
BENCHMARK(StorageManagerDirectWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void StorageManagerDirectRead(benchmark::State& state)
{
    auto storage = directStorage();
    // As the bridge's read row: what the write row would have written, when it did not run.
    if (!storage->getItem(nsstr("key " + std::to_string(kStorageCalls - 1)).get()))
        writeDirectly(*storage);
    for (auto _ : state) {
        for (int i = 0; i < kStorageCalls; ++i)
            benchmark::DoNotOptimize(storage->getItem(nsstr("key " + std::to_string(i)).get()));
    }
    state.SetItemsProcessed(state.iterations() * kStorageCalls);
}
BENCHMARK(StorageManagerDirectRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// What the bridge adds to the storage manager, for scale.
const bench::Ratios storageRatios {
    { "StorageBridgeWrite", "StorageManagerDirectWrite", bench::noTarget },
    { "StorageBridgeRead", "StorageManagerDirectRead", bench::noTarget },
};
