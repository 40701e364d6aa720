// Texts, regular expressions and codecs beside Node.js in the same run: a global exec walk of five
// patterns over 1 MB of mixed text (also through the bare engine, to price the door), replace, split
// and match; a set of String members over 1 MB of ASCII and over 1 MB with combining marks and
// emoji; decoding 10 MB of UTF-8 and of GBK, and encoding 10 MB. Node's figures are measured by a
// Node process started for each "Node*" row right after the row it stands beside, on the same
// texts and bytes, and reported as manual times.
#include "bench/NodeTiming.h"
#include "bench/Ratio.h"
#include "foundation/core/NodeScript_test.h"
#include "foundation/stdlib/RegExp.h"
#include "foundation/stdlib/String.h"
#include "foundation/stdlib/TextDecoder.h"
#include "foundation/stdlib/TextEncoder.h"

extern "C" {
#include "third_party/quickjs/libregexp.h"
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace zyl;

String generated(size_t units, const std::vector<String>& pieces, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    String out;
    out.reserve(units + 16);
    while (out.size() < units)
        out += pieces[pick(random)];
    out.resize(units);
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
        out.back() = u'.';
    return out;
}

// 1 MB (in UTF-16 units) of words, numbers, accented and CJK runs, emoji and line ends.
const String& mixedText()
{
    static const String text = generated(1 << 20,
        { u"hello ", u"World ", u"12345 ", u"café ", u"naïve ", u"中文文本 ", u"日本語 ", u"😀 ", u"🎉🎉 ",
            u"x=42, ", u"\r\n", u"e\u0301t\u00E9 ", u"2024-05-06 ", u"quick brown fox " },
        1);
    return text;
}

const String& asciiText()
{
    static const String text = generated(1 << 20,
        { u"hello ", u"World ", u"12345 ", u"the quick brown fox ", u"jumps, ", u"over\n", u"lazy dogs; " },
        2);
    return text;
}

const String& markedText()
{
    static const String text = generated(1 << 20,
        { u"hello ", u"e\u0301", u"a\u0308\u0301", u"😀", u"👍🏽", u"👨‍👩‍👧", u"🇫🇷", u"naïve ",
            u"x ", u"\r\n" },
        3);
    return text;
}

const std::string& utf8Bytes()
{
    static const std::string bytes = [] {
        std::string out;
        std::string piece = encodeUTF8(mixedText());
        while (out.size() < 10'000'000)
            out += piece;
        out.resize(10'000'000);
        // Cut at a character boundary.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
            out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
            out.pop_back();
        return out;
    }();
    return bytes;
}

const std::string& gbkBytes()
{
    static const std::string bytes = [] {
        std::mt19937 random(4);
        std::string out;
        out.reserve(10'000'010);
        while (out.size() < 10'000'000) {
            if (random() % 4 == 0) {
                out += "text ";
                continue;
            }
            out += static_cast<char>(0xB0 + random() % 39);
            out += static_cast<char>(0xA1 + random() % 94);
        }
        return out;
    }();
    return bytes;
}

const String& encodedText()
{
    static const String text = [] {
        // About 10 MB once encoded.
        double bytesPerUnit
            = static_cast<double>(encodeUTF8(mixedText()).size()) / static_cast<double>(mixedText().size());
        String out;
        while (static_cast<double>(out.size()) * bytesPerUnit < 10'000'000)
            out += mixedText();
        return out;
    }();
    return text;
}

const std::vector<std::pair<String, String>>& patterns()
{
    static const std::vector<std::pair<String, String>> list = {
        { u"\\d+", u"g" },
        { u"[A-Za-z]+", u"g" },
        { u"caf\u00E9|na\u00EFve", u"gi" },
        { u"[\\u4E00-\\u9FA5]+", u"g" },
        { u"\\p{Emoji_Presentation}", u"gu" },
    };
    return list;
}

// ---- Node ----

std::optional<double> nodeTextSeconds(const std::string& operation)
{
    static const TemporaryFolder folder;
    static const bool written = [] {
        auto units = [](const String& s) {
            return std::string_view(reinterpret_cast<const char*>(s.data()), s.size() * 2);
        };
        folder.write("mixed.u16", units(mixedText()));
        folder.write("ascii.u16", units(asciiText()));
        folder.write("marked.u16", units(markedText()));
        folder.write("utf8.bin", utf8Bytes());
        folder.write("gbk.bin", gbkBytes());
        folder.write("encoded.u16", units(encodedText()));
        return true;
    }();
    (void)written;
    std::string script = "const dir = '" + folder.path() + "', operation = '" + operation + "';" + R"(
const fs = require('fs');
const text = name => fs.readFileSync(dir + '/' + name).toString('utf16le');
function time(f, n) { f(); const t = process.hrtime.bigint(); for (let i = 0; i < n; ++i) f(); return Number(process.hrtime.bigint() - t) / 1e9 / n; }
let sink = 0, seconds;
const patterns = [[/\d+/g], [/[A-Za-z]+/g], [/caf\u00E9|na\u00EFve/gi], [/[\u4E00-\u9FA5]+/g], [/\p{Emoji_Presentation}/gu]];
if (operation.startsWith('exec')) {
  const s = text('mixed.u16'), re = patterns[Number(operation.slice(4))][0];
  seconds = time(() => { re.lastIndex = 0; let m; while ((m = re.exec(s)) !== null) { sink += m.index; if (m[0] === '') re.lastIndex++; } }, 5);
} else if (operation === 'replace') {
  const s = text('mixed.u16');
  seconds = time(() => { sink += s.replace(/\d+/g, '[$&]').length; }, 5);
} else if (operation === 'split') {
  const s = text('mixed.u16');
  seconds = time(() => { sink += s.split(/\s+/).length; }, 5);
} else if (operation === 'match') {
  const s = text('mixed.u16');
  seconds = time(() => { sink += (s.match(/[A-Za-z]+/g) ?? []).length; }, 5);
} else if (operation === 'membersascii' || operation === 'membersmarked') {
  const s = text(operation === 'membersascii' ? 'ascii.u16' : 'marked.u16');
  const tail = s.slice(-40);
  seconds = time(() => {
    sink += s.indexOf(tail) + s.lastIndexOf(s.slice(0, 12)) + (s.includes('zzz') ? 1 : 0);
    sink += s.split(' ').length + s.slice(1000, -1000).length + s.substring(5000, 900000).length;
    sink += s.toUpperCase().length + s.trim().length + (s.startsWith(s.slice(0, 20)) ? 1 : 0) + (s.endsWith(tail) ? 1 : 0);
  }, 5);
} else if (operation === 'utf8') {
  const b = fs.readFileSync(dir + '/utf8.bin'), d = new TextDecoder('utf-8');
  seconds = time(() => { sink += d.decode(b).length; }, 5);
} else if (operation === 'gbk') {
  const b = fs.readFileSync(dir + '/gbk.bin'), d = new TextDecoder('gbk');
  seconds = time(() => { sink += d.decode(b).length; }, 3);
} else if (operation === 'encode') {
  const s = text('encoded.u16'), e = new TextEncoder();
  seconds = time(() => { sink += e.encode(s).length; }, 5);
}
console.log(JSON.stringify({ seconds, sink }));
)";
    return nodeSecondsOf(script);
}

void reportNodeText(benchmark::State& state, const std::string& operation)
{
    reportNodeSeconds(state, nodeTextSeconds(operation));
}

// ---- regular expressions ----

void RegExpGlobalExec(benchmark::State& state)
{
    const auto& [pattern, flags] = patterns()[static_cast<size_t>(state.range(0))];
    auto input = std::make_shared<const String>(mixedText());
    auto regexp = ZYLRegExp::make(pattern, flags);
    size_t matches = 0;
    for (auto _ : state) {
        regexp->setLastIndex(0);
        while (auto m = regexp->exec(input)) {
            ++matches;
            if ((*m)[0].empty())
                regexp->setLastIndex(regexp->lastIndex()->longLongValue() + 1);
        }
    }
    state.counters["matches"] = static_cast<double>(matches) / static_cast<double>(state.iterations());
}
BENCHMARK(RegExpGlobalExec)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void NodeRegExpGlobalExec(benchmark::State& state)
{
    reportNodeText(state, "exec" + std::to_string(state.range(0)));
}
BENCHMARK(NodeRegExpGlobalExec)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The door (qjs_re_exec) and the engine alone, over the same walk.
void RegExpDoorWalk(benchmark::State& state)
{
    const auto& [pattern, flags] = patterns()[static_cast<size_t>(state.range(0))];
    const String& s = mixedText();
    int32_t bits = QJS_RE_GLOBAL | (flags.find(u'i') != String::npos ? QJS_RE_IGNORECASE : 0)
        | (flags.find(u'u') != String::npos ? QJS_RE_UNICODE : 0);
    qjs_re* re
        = qjs_re_create(reinterpret_cast<const uint16_t*>(pattern.data()), pattern.size(), bits, nullptr);
    for (auto _ : state) {
        int32_t at = 0;
        qjs_re_exec_result result;
        while (qjs_re_exec(re, reinterpret_cast<const uint16_t*>(s.data()), static_cast<int32_t>(s.size()),
                   at, &result)
                == 0
            && result.matched == 1) {
            at = result.ranges[1] > result.ranges[0] ? result.ranges[1] : result.ranges[1] + 1;
            qjs_re_free_exec_result(&result);
        }
        qjs_re_free_exec_result(&result);
    }
    qjs_re_free(re);
}
BENCHMARK(RegExpDoorWalk)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void RegExpBareEngineWalk(benchmark::State& state)
{
    const auto& [pattern, flags] = patterns()[static_cast<size_t>(state.range(0))];
    const String& s = mixedText();
    qjs_re* re = qjs_re_create(reinterpret_cast<const uint16_t*>(pattern.data()), pattern.size(),
        (flags.find(u'i') != String::npos ? QJS_RE_IGNORECASE : 0)
            | (flags.find(u'u') != String::npos ? QJS_RE_UNICODE : 0),
        nullptr);
    std::vector<uint8_t*> capture(2 * static_cast<size_t>(re->capture_count));
    auto* base = reinterpret_cast<const uint8_t*>(s.data());
    for (auto _ : state) {
        int at = 0;
        while (
            lre_exec(capture.data(), re->bytecode, base, at, static_cast<int>(s.size()), 1, nullptr) == 1) {
            int start = static_cast<int>((capture[0] - base) / 2),
                end = static_cast<int>((capture[1] - base) / 2);
            at = end > start ? end : end + 1;
        }
    }
    qjs_re_free(re);
}
BENCHMARK(RegExpBareEngineWalk)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void RegExpReplace(benchmark::State& state)
{
    auto regexp = ZYLRegExp::make(u"\\d+", u"g");
    for (auto _ : state)
        benchmark::DoNotOptimize(regexp->replace(mixedText(), u"[$&]"));
}
BENCHMARK(RegExpReplace)->Unit(benchmark::kMillisecond);

void NodeRegExpReplace(benchmark::State& state)
{
    reportNodeText(state, "replace");
}
BENCHMARK(NodeRegExpReplace)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void RegExpSplit(benchmark::State& state)
{
    auto regexp = ZYLRegExp::make(u"\\s+");
    for (auto _ : state)
        benchmark::DoNotOptimize(regexp->split(mixedText()));
}
BENCHMARK(RegExpSplit)->Unit(benchmark::kMillisecond);

void NodeRegExpSplit(benchmark::State& state)
{
    reportNodeText(state, "split");
}
BENCHMARK(NodeRegExpSplit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void RegExpMatch(benchmark::State& state)
{
    auto regexp = ZYLRegExp::make(u"[A-Za-z]+", u"g");
    for (auto _ : state)
        benchmark::DoNotOptimize(match(mixedText(), regexp));
}
BENCHMARK(RegExpMatch)->Unit(benchmark::kMillisecond);

void NodeRegExpMatch(benchmark::State& state)
{
    reportNodeText(state, "match");
}
BENCHMARK(NodeRegExpMatch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- String members ----

void members(benchmark::State& state, const String& s)
{
    String tail = slice(s, Int(-40));
    String head = slice(s, Int(0), Int(12));
    long sink = 0;
    for (auto _ : state) {
        sink += indexOf(s, tail) + lastIndexOf(s, head)->longLongValue() + (includes(s, u"zzz") ? 1 : 0);
        sink += static_cast<long>(split(s, u" ").size() + slice(s, Int(1000), Int(-1000)).size()
            + substring(s, 5000, 900000).size());
        sink += static_cast<long>(toUpperCase(s).size() + trim(s).size());
        sink += (startsWith(s, slice(s, Int(0), Int(20))) ? 1 : 0) + (endsWith(s, tail) ? 1 : 0);
    }
    benchmark::DoNotOptimize(sink);
}

void StringMembersASCII(benchmark::State& state)
{
    members(state, asciiText());
}
BENCHMARK(StringMembersASCII)->Unit(benchmark::kMillisecond);

void NodeStringMembersASCII(benchmark::State& state)
{
    reportNodeText(state, "membersascii");
}
BENCHMARK(NodeStringMembersASCII)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void StringMembersMarksAndEmoji(benchmark::State& state)
{
    members(state, markedText());
}
BENCHMARK(StringMembersMarksAndEmoji)->Unit(benchmark::kMillisecond);

void NodeStringMembersMarksAndEmoji(benchmark::State& state)
{
    reportNodeText(state, "membersmarked");
}
BENCHMARK(NodeStringMembersMarksAndEmoji)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- codecs ----

void DecodeUTF8(benchmark::State& state)
{
    const std::string& bytes = utf8Bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() },
            TextDecoderSupportEncoding::utf8));
}
BENCHMARK(DecodeUTF8)->Unit(benchmark::kMillisecond);

void NodeDecodeUTF8(benchmark::State& state)
{
    reportNodeText(state, "utf8");
}
BENCHMARK(NodeDecodeUTF8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void DecodeGBK(benchmark::State& state)
{
    const std::string& bytes = gbkBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode({ reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() },
            TextDecoderSupportEncoding::gbk));
}
BENCHMARK(DecodeGBK)->Unit(benchmark::kMillisecond);

void NodeDecodeGBK(benchmark::State& state)
{
    reportNodeText(state, "gbk");
}
BENCHMARK(NodeDecodeGBK)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void EncodeUTF8(benchmark::State& state)
{
    auto encoder = TextEncoder::make();
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder->encode(encodedText()));
}
BENCHMARK(EncodeUTF8)->Unit(benchmark::kMillisecond);

void NodeEncodeUTF8(benchmark::State& state)
{
    reportNodeText(state, "encode");
}
BENCHMARK(NodeEncodeUTF8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The door to the engine is held to the bare engine in CPU time, as neither waits for anything.
const bench::Ratios textRatios {
    { "RegExpGlobalExec/0", "NodeRegExpGlobalExec/0", 10 },
    { "RegExpGlobalExec/1", "NodeRegExpGlobalExec/1", 10 },
    { "RegExpGlobalExec/2", "NodeRegExpGlobalExec/2", 10 },
    { "RegExpGlobalExec/3", "NodeRegExpGlobalExec/3", 10 },
    { "RegExpGlobalExec/4", "NodeRegExpGlobalExec/4", 10 },
    { bench::cpuTime("RegExpDoorWalk/0"), bench::cpuTime("RegExpBareEngineWalk/0"), 1.5 },
    { bench::cpuTime("RegExpDoorWalk/1"), bench::cpuTime("RegExpBareEngineWalk/1"), 1.5 },
    { bench::cpuTime("RegExpDoorWalk/2"), bench::cpuTime("RegExpBareEngineWalk/2"), 1.5 },
    { bench::cpuTime("RegExpDoorWalk/3"), bench::cpuTime("RegExpBareEngineWalk/3"), 1.5 },
    { bench::cpuTime("RegExpDoorWalk/4"), bench::cpuTime("RegExpBareEngineWalk/4"), 1.5 },
    { "RegExpReplace", "NodeRegExpReplace", 1.5 },
    { "RegExpSplit", "NodeRegExpSplit", 5 },
    { "RegExpMatch", "NodeRegExpMatch", 5 },
    { "StringMembersASCII", "NodeStringMembersASCII", 1.5 },
    { "StringMembersMarksAndEmoji", "NodeStringMembersMarksAndEmoji", 10 },
    { "DecodeUTF8", "NodeDecodeUTF8", 1 },
    { "DecodeGBK", "NodeDecodeGBK", 1 },
    { "EncodeUTF8", "NodeEncodeUTF8", 1 },
};
