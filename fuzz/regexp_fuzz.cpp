// Feeds an arbitrary pattern, flags and subject through every member of the script's RegExp and
// the String members that take an expression, and the pattern through the ICU text-pattern
// replacement. Byte 0 picks the flag letters (bits 0-5: g i m s u y) and, with bit 6, reads the
// pattern and subject as raw UTF-16 units (lone surrogates reach the engine) instead of UTF-8;
// byte 1 is the pattern's length in bytes. Attempts run under a short time limit and a small
// memory budget, so a runaway pattern is cut off instead of hanging the run. Nothing may crash,
// every answer must stay inside the subject, and the door (which skips positions where no match
// can begin) must answer as the engine's own search loop does.
#include "foundation/stdlib/RegExp.h"
#include "foundation/stdlib/String.h"

extern "C" {
#include "third_party/quickjs/libregexp.h"
}

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace zyl;

namespace {

String textOf(const uint8_t* data, size_t size, bool utf16)
{
    if (!utf16)
        return fromUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    String out;
    for (size_t i = 0; i + 1 < size; i += 2)
        out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return out;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Attempts from the first positions through the door and through the program as compiled.
void compareWithEngine(const String& pattern, uint8_t flagBits, const String& subject)
{
    static constexpr int32_t kBits[] = { QJS_RE_GLOBAL, QJS_RE_IGNORECASE, QJS_RE_MULTILINE, QJS_RE_DOTALL,
        QJS_RE_UNICODE, QJS_RE_STICKY };
    int32_t bits = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (flagBits & (1 << bit))
            bits |= kBits[bit];
    qjs_re* re
        = qjs_re_create(reinterpret_cast<const uint16_t*>(pattern.data()), pattern.size(), bits, nullptr);
    if (!re)
        return;
    auto* text = reinterpret_cast<const uint16_t*>(subject.data());
    int32_t length = static_cast<int32_t>(subject.size());
    std::vector<uint8_t*> capture(2 * static_cast<size_t>(re->capture_count));
    for (int32_t from = 0; from <= std::min(length, 16); ++from) {
        qjs_re_exec_result result;
        require(qjs_re_exec(re, text, length, from, &result) == 0);
        if (result.matched >= 0) { // the engine alone has no time limit: only attempts that ended
            int answer = lre_exec(capture.data(), re->bytecode, reinterpret_cast<const uint8_t*>(text), from,
                length, 1, nullptr);
            require(answer == result.matched);
            auto* base = reinterpret_cast<const uint8_t*>(text);
            for (int32_t g = 0; answer == 1 && g < re->capture_count; ++g) {
                uint8_t* start = capture[2 * static_cast<size_t>(g)];
                uint8_t* end = capture[2 * static_cast<size_t>(g) + 1];
                bool took = start && end && end >= start; // a group that took part, as the door reads it
                require(result.ranges[2 * g] == (took ? static_cast<int32_t>((start - base) / 2) : -1));
                require(result.ranges[2 * g + 1] == (took ? static_cast<int32_t>((end - base) / 2) : -1));
            }
        }
        qjs_re_free_exec_result(&result);
    }
    qjs_re_free(re);
}

void run(const String& pattern, const String& flags, const String& subject)
{
    auto regexp = ZYLRegExp::make(pattern, flags);
    Int length = static_cast<Int>(subject.size());
    for (int i = 0; i < 64; ++i) {
        auto m = regexp->exec(subject);
        if (!m)
            break;
        Int index = m->index()->longLongValue();
        require(index >= 0 && index + static_cast<Int>((*m)[0].size()) <= length);
        require(subject.compare(static_cast<size_t>(index), (*m)[0].size(), (*m)[0]) == 0);
        if ((*m)[0].empty())
            regexp->setLastIndex(static_cast<Int>(text::nextCodePoint(subject, static_cast<size_t>(index))));
        if (!regexp->global() && !regexp->sticky())
            break;
    }
    regexp->setLastIndex(0);
    regexp->test(subject);
    Int found = regexp->search(subject)->longLongValue();
    require(found >= -1 && found <= length);
    for (const char16_t* t : { u"[$&|$`|$'|$1|$<n>|$$|$0|$10]", u"", u"$" }) {
        regexp->replace(subject, t);
        regexp->replaceAll(subject, t);
    }
    regexp->replace(subject,
        [](const String& m, const std::vector<String>& captures, const Number&, const String&,
            const ZYLJSONObjectRef&) { return m + (captures.empty() ? String() : captures.back()); });
    regexp->replace(subject, [](const String&, std::optional<String> p1, std::optional<String> p2) {
        return p1.value_or(u"") + p2.value_or(u"");
    });
    regexp->replaceAll(subject, [](const String& m) { return m + m; });
    size_t pieces = 0;
    for (const String& piece : regexp->split(subject))
        pieces += piece.size();
    require(pieces <= subject.size());
    require(regexp->split(subject, makeInteger(2)).size() <= 2);
    match(subject, regexp);
    matchAll(subject, regexp);
    regexp->tologJSON();
    ZYLRegExp::substringByUTF8Offsets(subject, found, length);
    ZYLRegExp::utf8OffsetToUTF16Index(subject, found);

    // The pattern as ICU's text pattern, and as a search text.
    replace(subject, pattern, u"<$1\\$>");
    replaceAll(subject, pattern, u"$0");
    Int at = indexOf(subject, pattern);
    require(at >= -1 && at <= length);
    lastIndexOf(subject, pattern, Int(found));
    split(subject, pattern, Int(3));
    startsWith(subject, pattern, Int(found));
    endsWith(subject, pattern, Int(found));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = (qjs_re_set_time_limit(20), qjs_re_set_memory_limit(size_t(16) << 20),
        setTextPatternTimeLimit(20), true);
    (void)once;
    if (size < 2)
        return 0;
    String flags;
    for (int bit = 0; bit < 6; ++bit)
        if (data[0] & (1 << bit))
            flags += u"gimsuy"[bit];
    bool utf16 = data[0] & 0x40;
    size_t patternSize = std::min<size_t>(data[1], size - 2);
    String pattern = textOf(data + 2, patternSize, utf16);
    String subject = textOf(data + 2 + patternSize, size - 2 - patternSize, utf16);
    run(pattern, flags, subject);
    compareWithEngine(pattern, data[0], subject);
    return 0;
}
