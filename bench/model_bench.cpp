// The model mapper beside Node.js in the same run: a 10 MB JSON array of records (integers,
// doubles, texts, a boolean, a date text, a nested object and an array of nested objects) made into
// models with jzZYL_modelArrayWithClass:json: and written back with jzZYL_modelToJSONString, and
// Node parsing the same text with JSON.parse and constructing the same classes (a Date from the
// date text), then JSON.stringify of them. Node measures itself, started right after the row it
// stands beside, and reports manual times.
#include "bench/Ratio.h"
#include "foundation/core/JZKivModel.h"
#include "foundation/core/NodeScript_test.h"

#include "foundation/core/Coding.h"
#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>

namespace {

using namespace zyl;

class BenchOwner final : public rt::Object {
    RT_CLASS(BenchOwner, rt::Object)
public:
    rt::Ref<NSString> m_name;
    long long m_age { 0 };
};

class BenchItem final : public rt::Object {
    RT_CLASS(BenchItem, rt::Object)
public:
    rt::Ref<NSString> m_label;
    double m_price { 0 };
    long long m_quantity { 0 };
};

class BenchRecord final : public rt::Object {
    RT_CLASS(BenchRecord, rt::Object)
public:
    long long m_id { 0 };
    int m_count { 0 };
    double m_score { 0 };
    double m_ratio { 0 };
    rt::Ref<NSString> m_name;
    rt::Ref<NSString> m_title;
    bool m_active { false };
    rt::Ref<NSDate> m_created;
    rt::Ref<BenchOwner> m_owner;
    rt::Ref<NSArray> m_items;

    static rt::Ref<NSDictionary> modelContainerPropertyGenericClass()
    {
        return NSDictionary::dictionary({ { nsstr("items"), rt::Id(BenchItem::staticClass()) } });
    }
};

RT_IMPLEMENT(BenchOwner)
{
    cls.field<&BenchOwner::m_name>("name", rt::Ownership::Copy).field<&BenchOwner::m_age>("age");
}
RT_IMPLEMENT(BenchItem)
{
    cls.field<&BenchItem::m_label>("label", rt::Ownership::Copy)
        .field<&BenchItem::m_price>("price")
        .field<&BenchItem::m_quantity>("quantity");
}
RT_IMPLEMENT(BenchRecord)
{
    using R = BenchRecord;
    cls.field<&R::m_id>("id")
        .field<&R::m_count>("count")
        .field<&R::m_score>("score")
        .field<&R::m_ratio>("ratio")
        .field<&R::m_name>("name", rt::Ownership::Copy)
        .field<&R::m_title>("title", rt::Ownership::Copy)
        .field<&R::m_active>("active")
        .field<&R::m_created>("created", rt::Ownership::Strong)
        .field<&R::m_owner>("owner", rt::Ownership::Strong)
        .field<&R::m_items>("items", rt::Ownership::Strong);
    cls.classMethod<&R::modelContainerPropertyGenericClass>("modelContainerPropertyGenericClass");
}

const std::string& recordsText()
{
    static const std::string text = [] {
        std::mt19937 random(17);
        auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        const char* names[]
            = { "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "\xE6\x9D\xB1\xE4\xBA\xAC", "plain ascii name",
                  "a somewhat longer title of a record in the list", "quote \\\" and slash \\/" };
        std::string out = "[";
        char number[64];
        for (int i = 0; out.size() < 10'000'000; ++i) {
            if (i)
                out += ',';
            out += "{\"id\":" + std::to_string(1'000'000'000LL * i + below(1000));
            out += ",\"count\":" + std::to_string(below(100000));
            std::snprintf(number, sizeof number, "%.17g", below(1'000'000) / 1000.0);
            out += ",\"score\":" + std::string(number);
            std::snprintf(number, sizeof number, "%.17g", below(100000) / 7.0);
            out += ",\"ratio\":" + std::string(number);
            out += ",\"name\":\"" + std::string(names[below(5)]) + "\"";
            out += ",\"title\":\"" + std::string(names[below(5)]) + "\"";
            out += std::string(",\"active\":") + (below(2) ? "true" : "false");
            std::snprintf(number, sizeof number, "\"2024-%02d-%02dT%02d:%02d:%02d+08:00\"", 1 + below(12),
                1 + below(28), below(24), below(60), below(60));
            out += ",\"created\":" + std::string(number);
            out += ",\"owner\":{\"name\":\"" + std::string(names[below(5)])
                + "\",\"age\":" + std::to_string(below(90)) + "}";
            out += ",\"items\":[";
            for (int t = below(4) + 1; t > 0; --t) {
                std::snprintf(number, sizeof number, "%.17g", below(100000) / 100.0);
                out += "{\"label\":\"" + std::string(names[below(5)]) + "\",\"price\":" + number
                    + ",\"quantity\":" + std::to_string(below(50)) + "}" + (t > 1 ? "," : "");
            }
            out += "]}";
        }
        return out + "]";
    }();
    return text;
}

std::optional<double> nodeSeconds(const std::string& operation)
{
    static const TemporaryFolder folder;
    static const bool written = [] {
        folder.write("records.json", recordsText());
        return true;
    }();
    (void)written;
    std::string script = "const dir = '" + folder.path() + "', operation = '" + operation + "';" + R"(
const fs = require('fs');
class Owner { constructor(o) { this.name = o.name; this.age = o.age; } }
class Item { constructor(o) { this.label = o.label; this.price = o.price; this.quantity = o.quantity; } }
class Record {
  constructor(o) {
    this.id = o.id; this.count = o.count; this.score = o.score; this.ratio = o.ratio;
    this.name = o.name; this.title = o.title; this.active = o.active;
    this.created = new Date(o.created);
    this.owner = new Owner(o.owner);
    this.items = o.items.map(i => new Item(i));
  }
}
function time(f, n) { f(); const t = process.hrtime.bigint(); for (let i = 0; i < n; ++i) f(); return Number(process.hrtime.bigint() - t) / 1e9 / n; }
const text = fs.readFileSync(dir + '/records.json', 'utf8');
const make = () => JSON.parse(text).map(r => new Record(r));
let records = make(), sink = 0;
const seconds = operation === 'make' ? time(() => { records = make(); sink += records.length; }, 5)
                                     : time(() => { sink += JSON.stringify(records).length; }, 5);
console.log(JSON.stringify({ seconds, sink }));
)";
    auto lines = zyl::testing::runNodeScript(script);
    if (!lines || lines->empty())
        return std::nullopt;
    auto read = readJSONValue(lines->back());
    auto* entries = read.value.dictionaryStorage();
    const Any* seconds = entries ? entries->find(Any(String(u"seconds"))) : nullptr;
    if (!seconds)
        return std::nullopt;
    return cast<double>(*seconds);
}

void reportNode(benchmark::State& state, const std::string& operation)
{
    auto seconds = nodeSeconds(operation);
    if (!seconds) {
        state.SkipWithError("node did not run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(*seconds);
}

const rt::Ref<NSString>& recordsString()
{
    static const rt::Ref<NSString> text = NSString::string(recordsText());
    return text;
}

void ModelArrayWithClassJSON(benchmark::State& state)
{
    DateSettingsScope zone("Asia/Shanghai");
    auto* cls = BenchRecord::staticClass();
    rt::Id warm = jzZYL_modelArrayWithClass(cls, recordsString().get());
    for (auto _ : state) {
        rt::Id models = jzZYL_modelArrayWithClass(cls, recordsString().get());
        benchmark::DoNotOptimize(models);
    }
    state.counters["records"] = static_cast<double>(rt::dynamicCast<NSArray>(warm)->count());
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(recordsText().size()));
}
BENCHMARK(ModelArrayWithClassJSON)->Iterations(5)->Unit(benchmark::kMillisecond);

void NodeParseAndConstruct(benchmark::State& state)
{
    reportNode(state, "make");
}
BENCHMARK(NodeParseAndConstruct)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void ModelToJSONString(benchmark::State& state)
{
    DateSettingsScope zone("Asia/Shanghai");
    static const rt::Id models = jzZYL_modelArrayWithClass(BenchRecord::staticClass(), recordsString().get());
    for (auto _ : state) {
        auto text = jzZYL_modelToJSONString(models.get());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(recordsText().size()));
}
BENCHMARK(ModelToJSONString)->Iterations(5)->Unit(benchmark::kMillisecond);

void NodeStringify(benchmark::State& state)
{
    reportNode(state, "stringify");
}
BENCHMARK(NodeStringify)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios modelRatios {
    { "ModelArrayWithClassJSON", "NodeParseAndConstruct", 2 },
    { "ModelToJSONString", "NodeStringify", 2 },
};
