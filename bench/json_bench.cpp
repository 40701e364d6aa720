// JSON read and write throughput over one generated document of a few hundred kilobytes that mixes
// objects, arrays, non-ASCII texts, integers, doubles, booleans and null, as console records and
// script data do.
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

rt::Id makeDocument()
{
    std::mt19937 random(7);
    auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    const char* names[]
        = { "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "\xE6\x9D\xB1\xE4\xBA\xAC \xE5\xA4\xA7\xE9\x98\xAA",
              "plain ascii name", "emoji \xF0\x9F\x98\x80 and \"quotes\"", "tab\tand\nnewline" };
    auto records = NSMutableArray::array();
    for (int i = 0; i < 1500; ++i) {
        auto tags = NSMutableArray::array();
        for (int t = below(6); t > 0; --t)
            tags->addObject(nsstr(names[below(5)]));
        auto position = NSMutableDictionary::dictionary();
        position->setObject(NSNumber::numberWithDouble(below(100000) / 7.0), "x");
        position->setObject(NSNumber::numberWithDouble(-below(1000) * 0.125), "y");
        position->setObject(NSNull::null(), "z");
        auto record = NSMutableDictionary::dictionary();
        record->setObject(NSNumber::numberWithLongLong(1'000'000'000LL * i + below(1000)), "id");
        record->setObject(nsstr(names[below(5)]), "name");
        record->setObject(nsstr("/var/mobile/Containers/Data/" + std::to_string(i) + "/file.json"), "path");
        record->setObject(NSNumber::numberWithDouble(below(1'000'000) / 1000.0), "score");
        record->setObject(NSNumber::numberWithBool(below(2) == 1), "active");
        record->setObject(tags, "tags");
        record->setObject(position, "position");
        records->addObject(record);
    }
    auto root = NSMutableDictionary::dictionary();
    root->setObject(nsstr("1.0"), "version");
    root->setObject(records, "records");
    return root;
}

const rt::Id& document()
{
    static const rt::Id made = makeDocument();
    return made;
}

const std::string& documentText()
{
    static const std::string text = NSJSONSerialization::dataWithJSONObject(document().get()).value();
    return text;
}

void JsonRead(benchmark::State& state)
{
    const std::string& text = documentText();
    for (auto _ : state) {
        auto value = NSJSONSerialization::JSONObjectWithData(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(JsonRead)->Unit(benchmark::kMillisecond);

void JsonWriteWithOptions(benchmark::State& state, NSJSONWritingOptions options)
{
    const rt::Id& root = document();
    size_t bytes = 0;
    for (auto _ : state) {
        auto text = NSJSONSerialization::dataWithJSONObject(root.get(), options);
        bytes = text.value().size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK_CAPTURE(JsonWriteWithOptions, JsonWrite, NSJSONWritingOptions::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JsonWriteWithOptions, JsonWriteSortedPretty,
    NSJSONWritingOptions::SortedKeys | NSJSONWritingOptions::PrettyPrinted)
    ->Unit(benchmark::kMillisecond);

// The check the console records make before every write.
void JsonIsValid(benchmark::State& state)
{
    const rt::Id& root = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(NSJSONSerialization::isValidJSONObject(root.get()));
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(documentText().size()));
}
BENCHMARK(JsonIsValid)->Unit(benchmark::kMillisecond);

} // namespace
