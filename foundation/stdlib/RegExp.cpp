#include "foundation/stdlib/RegExp.h"

#include "foundation/core/console.h"
#include "foundation/stdlib/String.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zyl {

namespace {

Int regExpIntOf(const Number& n)
{
    return n ? static_cast<Int>(n->longLongValue()) : 0;
}

int32_t flagBits(const String& flags)
{
    int32_t bits = 0;
    for (char16_t c : flags) {
        switch (c) {
        case u'g':
            bits |= QJS_RE_GLOBAL;
            break;
        case u'i':
            bits |= QJS_RE_IGNORECASE;
            break;
        case u'm':
            bits |= QJS_RE_MULTILINE;
            break;
        case u's':
            bits |= QJS_RE_DOTALL;
            break;
        case u'u':
            bits |= QJS_RE_UNICODE;
            break;
        case u'y':
            bits |= QJS_RE_STICKY;
            break;
        default:
            break;
        }
    }
    return bits;
}

String substring(const String& input, int32_t start, int32_t end)
{
    if (start < 0 || end < start)
        return String();
    return input.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// UTF-8 length of one code point at `i` of UTF-16 text (a lone surrogate is written as U+FFFD).
size_t utf8Width(const String& s, size_t i, size_t& units)
{
    char16_t c = s[i];
    units = 1;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (unicode::isHighSurrogate(c) && i + 1 < s.size() && unicode::isLowSurrogate(s[i + 1])) {
        units = 2;
        return 4;
    }
    return 3;
}

size_t utf8Length(const String& s)
{
    size_t bytes = 0;
    for (size_t i = 0, units = 0; i < s.size(); i += units)
        bytes += utf8Width(s, i, units);
    return bytes;
}

// The UTF-16 position of a UTF-8 offset, or nothing when the offset falls inside a code point.
std::optional<size_t> utf16PositionOf(const String& s, size_t utf8Offset)
{
    size_t bytes = 0;
    size_t i = 0;
    for (size_t units = 0; i < s.size() && bytes < utf8Offset; i += units)
        bytes += utf8Width(s, i, units);
    if (bytes != utf8Offset)
        return std::nullopt;
    return i;
}

} // namespace

// ---- match results ----

Number RegExpMatchArray::index() const
{
    return m_index ? m_index : makeInteger(0);
}

const String& RegExpMatchArray::input() const
{
    static const String empty;
    return m_input ? *m_input : empty;
}

ZYLJSONObjectRef RegExpMatchArray::groups() const
{
    return m_groups ? m_groups : rt::make<ZYLJSONObject>();
}

// ---- construction ----

ZYLRegExp::ZYLRegExp(const String& pattern, const String& flags)
    : m_source { pattern }
    , m_flags { flags }
{
    std::sort(m_flags.begin(), m_flags.end());
    auto has = [&](char16_t c) { return m_flags.find(c) != String::npos; };
    m_global = has(u'g');
    m_ignoreCase = has(u'i');
    m_multiline = has(u'm');
    m_dotAll = has(u's');
    m_unicode = has(u'u');
    m_sticky = has(u'y');
    m_hasIndices = has(u'd');

    char* error = nullptr;
    m_handle = qjs_re_create(
        reinterpret_cast<const uint16_t*>(pattern.data()), pattern.size(), flagBits(flags), &error);
    std::free(error);
    if (!m_handle) {
        console::report({ Any(u"Illegal regular expression: " + pattern + u".") }, "ERROR");
        return;
    }
    // Names come from the compiled program: groups 1 ... n - 1, empty for a group without a name.
    if (const char* names = qjs_re_group_names(m_handle)) {
        for (Int group = 1; group < m_handle->capture_count; ++group) {
            std::string_view name(names);
            if (!name.empty())
                m_namedCaptureGroups[fromUTF8(name)] = group;
            names += name.size() + 1;
        }
    }
}

ZYLRegExp::~ZYLRegExp()
{
    qjs_re_free(m_handle);
}

rt::Ref<ZYLRegExp> ZYLRegExp::make(const String& pattern, const String& flags)
{
    return rt::make<ZYLRegExp>(pattern, flags);
}

rt::Ref<ZYLRegExp> ZYLRegExp::make(const ZYLRegExp& other, const String& flags)
{
    return rt::make<ZYLRegExp>(other.source(), flags);
}

void ZYLRegExp::setLastIndex(Number lastIndex)
{
    m_lastIndex = lastIndex ? std::move(lastIndex) : makeInteger(0);
}

String ZYLRegExp::toString() const
{
    return u"/" + m_source + u"/" + m_flags;
}

rt::Ref<NSDictionary> ZYLRegExp::tologJSON() const
{
    auto descriptor = NSMutableDictionary::dictionary();
    descriptor->setObject(nsstr("object"), "type");
    descriptor->setObject(nsstr("regexp"), "subType");
    descriptor->setObject(rt::make<NSString>(toString()), "value");
    descriptor->setObject(nsstr("ZYLRegExp"), "className");
    return descriptor;
}

// ---- the match core ----

bool ZYLRegExp::attempt(const String& input, Int start, Ranges& ranges) const
{
    if (!m_handle)
        return false;
    qjs_re_exec_result result;
    int32_t length = static_cast<int32_t>(std::min<size_t>(input.size(), INT32_MAX));
    int32_t from = static_cast<int32_t>(std::clamp<Int>(start, 0, length));
    int answer
        = qjs_re_exec(m_handle, reinterpret_cast<const uint16_t*>(input.data()), length, from, &result);
    bool matched = answer == 0 && result.matched == 1 && result.ranges;
    if (matched) {
        ranges.resize(static_cast<size_t>(result.group_count));
        for (int32_t g = 0; g < result.group_count; ++g)
            ranges[static_cast<size_t>(g)] = { result.ranges[2 * g], result.ranges[2 * g + 1] };
    } else if (result.matched == QJS_RE_OUT_OF_TIME || result.matched == QJS_RE_OUT_OF_MEMORY) {
        std::string why = result.matched == QJS_RE_OUT_OF_TIME
            ? "an attempt ran longer than " + std::to_string(qjs_re_time_limit()) + " ms"
            : "an attempt needed more than " + std::to_string(qjs_re_memory_limit()) + " bytes";
        console::report(
            { Any(u"Regular expression " + toString() + u" was stopped: " + fromUTF8(why) + u".") }, "ERROR");
    }
    qjs_re_free_exec_result(&result);
    return matched;
}

RegExpMatchArray ZYLRegExp::makeMatch(
    const String& input, const Ranges& ranges, std::shared_ptr<const String> shared) const
{
    std::vector<String> elements;
    elements.reserve(ranges.size());
    for (const auto& [start, end] : ranges)
        elements.push_back(substring(input, start, end));
    RegExpMatchArray match(std::move(elements));
    match.setIndex(makeInteger(ranges[0].first));
    if (shared)
        match.setInput(std::move(shared));
    else
        match.setInput(input);
    if (ranges.size() == 1)
        return match; // no groups: the getter answers an empty plain object
    const std::vector<String>& texts = match.elements();
    auto groups = rt::make<ZYLJSONObject>();
    // Named groups by name, else numbered ones by their number; only groups that took part.
    std::vector<String> names(m_namedCaptureGroups.empty() ? 0 : ranges.size());
    for (const auto& [name, group] : m_namedCaptureGroups)
        if (group > 0 && static_cast<size_t>(group) < names.size())
            names[static_cast<size_t>(group)] = name;
    for (size_t k = 1; k < ranges.size(); ++k) {
        if (ranges[k].first < 0 || ranges[k].second < ranges[k].first)
            continue;
        if (m_namedCaptureGroups.empty())
            groups->set(fromUTF8(std::to_string(k)), Any(texts[k]));
        else if (!names[k].empty())
            groups->set(names[k], Any(texts[k]));
    }
    match.setGroups(std::move(groups));
    return match;
}

std::optional<RegExpMatchArray> ZYLRegExp::execInternal(
    const String& input, std::shared_ptr<const String> shared)
{
    if (!m_handle)
        return std::nullopt;
    Ranges& ranges = m_scratch;
    bool moves = m_global || m_sticky;
    // Past the end nothing matches (clamped, an empty match at the end would be found forever).
    Int start = regExpIntOf(m_lastIndex);
    if (start > static_cast<Int>(input.size()) || !attempt(input, start, ranges)) {
        if (moves)
            m_lastIndex = makeInteger(0);
        return std::nullopt;
    }
    if (moves)
        m_lastIndex = makeInteger(ranges[0].second);
    return makeMatch(input, ranges, std::move(shared));
}

std::optional<RegExpMatchArray> ZYLRegExp::exec(const String& input)
{
    return execInternal(input, nullptr);
}

std::optional<RegExpMatchArray> ZYLRegExp::exec(const std::shared_ptr<const String>& input)
{
    if (!input)
        return std::nullopt;
    return execInternal(*input, input);
}

bool ZYLRegExp::test(const String& input)
{
    if (!m_handle)
        return false;
    Ranges& ranges = m_scratch;
    if (m_global || m_sticky) {
        Int start = regExpIntOf(m_lastIndex);
        if (start > static_cast<Int>(input.size()) || !attempt(input, start, ranges)) {
            m_lastIndex = makeInteger(0);
            return false;
        }
        m_lastIndex = makeInteger(ranges[0].second);
        return true;
    }
    Int start = regExpIntOf(m_lastIndex);
    return start <= static_cast<Int>(input.size()) && attempt(input, start, ranges);
}

Number ZYLRegExp::search(const String& input)
{
    Ranges& ranges = m_scratch;
    if (!attempt(input, 0, ranges))
        return makeInteger(-1);
    return makeInteger(ranges[0].first);
}

// ---- position conversions ----

Int ZYLRegExp::utf16IndexToUTF8Offset(const String& input, Int utf16Index)
{
    size_t position = static_cast<size_t>(std::clamp<Int>(utf16Index, 0, static_cast<Int>(input.size())));
    if (!text::Characters(input).characterAt(position))
        position = input.size();
    return static_cast<Int>(utf8Length(input.substr(0, position)));
}

Number ZYLRegExp::utf8OffsetToUTF16Index(const String& input, Int utf8Offset)
{
    size_t total = utf8Length(input);
    size_t offset = static_cast<size_t>(std::clamp<Int>(utf8Offset, 0, static_cast<Int>(total)));
    auto position = utf16PositionOf(input, offset);
    if (!position || !text::Characters(input).characterAt(*position))
        position = input.size();
    return makeInteger(static_cast<long long>(*position));
}

String ZYLRegExp::substringByUTF8Offsets(const String& input, Int startUTF8, Int endUTF8)
{
    Int total = static_cast<Int>(utf8Length(input));
    Int s = std::clamp<Int>(startUTF8, 0, total);
    Int e = std::min(endUTF8, total);
    if (s >= e)
        return String();
    text::Characters characters(input);
    auto start = utf16PositionOf(input, static_cast<size_t>(s));
    if (!start || !characters.characterAt(*start))
        start = 0;
    auto end = utf16PositionOf(input, static_cast<size_t>(e));
    if (!end || !characters.characterAt(*end))
        end = input.size();
    if (*start >= *end)
        return String();
    return input.substr(*start, *end - *start);
}

// ---- walking a text ----

ZYLRegExp::Collected ZYLRegExp::collect(const String& input, size_t steps, bool allGroups) const
{
    Collected matches;
    matches.stride = allGroups && m_handle ? static_cast<size_t>(m_handle->capture_count) : 1;
    Int length = static_cast<Int>(input.size());
    Int position = 0;
    Ranges ranges;
    for (size_t step = 0; step < steps; ++step) {
        if (!attempt(input, position, ranges))
            break;
        auto [start, end] = ranges[0];
        matches.spans.insert(
            matches.spans.end(), ranges.begin(), ranges.begin() + static_cast<long>(matches.stride));
        if (start == end) {
            // An empty match moves on by one code point.
            if (end >= length)
                break;
            position = static_cast<Int>(text::nextCodePoint(input, static_cast<size_t>(end)));
        } else {
            position = end;
        }
        if (position > length)
            break;
    }
    return matches;
}

String ZYLRegExp::replaceRanges(const String& input, const Collected& matches,
    const std::function<String(MatchRanges)>& replacement) const
{
    String out;
    out.reserve(input.size());
    size_t copied = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        MatchRanges ranges = matches.match(i);
        auto [start, end] = ranges[0];
        if (start < 0 || static_cast<size_t>(start) < copied || end < start)
            continue; // matches come in order and never overlap; anything else is left alone
        out.append(input, copied, static_cast<size_t>(start) - copied);
        out += replacement(ranges);
        copied = static_cast<size_t>(end);
    }
    out.append(input, copied, String::npos);
    return out;
}

// One pass over the template: at each "$" the token that starts there, unless a "$$" whose second
// "$" starts a stronger token ("$&", "$0", "$`", "$'", a group, "$<name>"), in which case the first
// "$" stays as it is.
String ZYLRegExp::expandTemplate(
    const String& replacementTemplate, const String& input, MatchRanges ranges) const
{
    const String& t = replacementTemplate;
    size_t count = ranges.size();
    int32_t matchStart = ranges[0].first;
    int32_t matchEnd = ranges[0].second;
    auto groupText = [&](size_t k) {
        return k < count ? substring(input, ranges[k].first, ranges[k].second) : String();
    };
    // The length of the token (not "$$") at i and its text, or 0.
    auto token = [&](size_t i, String& text) -> size_t {
        if (i + 1 >= t.size() || t[i] != u'$')
            return 0;
        char16_t c = t[i + 1];
        if (c == u'&' || c == u'0') {
            text = substring(input, matchStart, matchEnd);
            return 2;
        }
        if (c == u'`') {
            text = input.substr(0, static_cast<size_t>(std::max(matchStart, 0)));
            return 2;
        }
        if (c == u'\'') {
            size_t after = static_cast<size_t>(matchEnd);
            text = after < input.size() ? input.substr(after) : String();
            return 2;
        }
        if (c >= u'1' && c <= u'9' && static_cast<size_t>(c - u'0') < count) {
            text = groupText(static_cast<size_t>(c - u'0'));
            return 2;
        }
        if (c == u'<') {
            size_t close = t.find(u'>', i + 2);
            if (close == String::npos || close == i + 2)
                return 0;
            auto found = m_namedCaptureGroups.find(t.substr(i + 2, close - i - 2));
            text = found != m_namedCaptureGroups.end() && static_cast<size_t>(found->second) < count
                ? groupText(static_cast<size_t>(found->second))
                : String();
            return close - i + 1;
        }
        return 0;
    };
    String out;
    String text;
    for (size_t i = 0; i < t.size();) {
        if (t[i] != u'$') {
            out += t[i++];
            continue;
        }
        if (size_t n = token(i, text)) {
            out += text;
            i += n;
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == u'$') {
            String ignored;
            if (token(i + 1, ignored)) {
                out += u'$';
                ++i;
            } else {
                out += u'$';
                i += 2;
            }
            continue;
        }
        out += t[i++];
    }
    return out;
}

String ZYLRegExp::replace(const String& input, const String& replacementTemplate)
{
    if (!m_handle)
        return input;
    Collected matches;
    if (m_global) {
        matches = collect(input, input.size() + 1, true);
    } else if (attempt(input, 0, matches.spans)) {
        matches.stride = matches.spans.size();
    }
    if (!matches.size())
        return input;
    return replaceRanges(input, matches,
        [&](MatchRanges ranges) { return expandTemplate(replacementTemplate, input, ranges); });
}

String ZYLRegExp::replaceAll(const String& input, const String& replacementTemplate)
{
    if (!m_handle || input.empty())
        return input;
    auto matches = collect(input, input.size() + 1, true);
    if (!matches.size())
        return input;
    return replaceRanges(input, matches,
        [&](MatchRanges ranges) { return expandTemplate(replacementTemplate, input, ranges); });
}

std::optional<std::pair<ZYLRegExp::Call, ZYLRegExp::Ranges>> ZYLRegExp::firstForReplacer(const String& input)
{
    auto match = execInternal(input, nullptr);
    if (!match)
        return std::nullopt;
    Call call;
    call.m = (*match)[0];
    call.captures = match->elements();
    call.index = match->index();
    call.groups = match->groups();
    int32_t start = static_cast<int32_t>(regExpIntOf(call.index));
    Ranges ranges { { start, start + static_cast<int32_t>(call.m.size()) } };
    return std::pair { std::move(call), std::move(ranges) };
}

std::vector<String> ZYLRegExp::split(const String& input)
{
    return split(input, nullptr);
}

std::vector<String> ZYLRegExp::split(const String& input, const Number& limit)
{
    std::optional<Int> bound;
    if (limit) {
        bound = regExpIntOf(limit);
        if (*bound < 1)
            return {};
    }
    std::vector<std::pair<Int, Int>> found; // (location, length)
    Int length = static_cast<Int>(input.size());
    if (length > 0 && m_handle) {
        Int position = 0;
        Ranges ranges;
        while (found.size() < 2 * input.size()) {
            if (!attempt(input, position, ranges))
                break;
            Int index = ranges[0].first;
            Int matched = ranges[0].second - ranges[0].first;
            found.emplace_back(index, matched);
            Int next = matched ? index + matched
                               : static_cast<Int>(text::nextCodePoint(input, static_cast<size_t>(index)));
            position = std::max(next, index + 1);
            if (position >= length)
                break;
        }
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<String> pieces;
    auto add = [&](Int start, Int end) {
        if (start < 0 || start > length)
            return;
        pieces.push_back(end > start
                ? input.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))
                : String());
    };
    Int start = 0;
    for (const auto& [location, matched] : found) {
        if (bound && static_cast<Int>(pieces.size()) >= *bound)
            return pieces;
        add(start, location);
        start = location + matched;
    }
    if (!bound || static_cast<Int>(pieces.size()) < *bound)
        add(start, length);
    return pieces;
}

std::optional<RegExpMatchArray> ZYLRegExp::matchFirst(const String& input)
{
    return execInternal(input, nullptr);
}

std::vector<String> ZYLRegExp::matchAllTexts(const String& input)
{
    std::vector<String> texts;
    auto matches = collect(input, input.size() + 1, false);
    texts.reserve(matches.size());
    for (const auto& [start, end] : matches.spans)
        texts.push_back(substring(input, start, end));
    return texts;
}

// ---- the String members ----

std::variant<std::monostate, RegExpMatchArray, std::vector<String>> match(
    const String& s, const rt::Ref<ZYLRegExp>& regexp)
{
    if (!regexp)
        return std::monostate {};
    if (regexp->global())
        return regexp->matchAllTexts(s);
    if (auto found = regexp->matchFirst(s))
        return std::move(*found);
    return std::monostate {};
}

std::optional<std::vector<String>> matchAll(const String& s, const rt::Ref<ZYLRegExp>& regexp)
{
    if (!regexp || !regexp->global())
        return std::nullopt;
    return regexp->matchAllTexts(s);
}

Int search(const String& s, const rt::Ref<ZYLRegExp>& regexp)
{
    return regexp ? regExpIntOf(regexp->search(s)) : -1;
}

std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp)
{
    return regexp ? regexp->split(s) : std::vector<String> { s };
}

std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp, std::optional<Int> limit)
{
    if (!regexp)
        return { s };
    return regexp->split(s, limit ? makeInteger(*limit) : Number());
}

std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp, const Number& limit)
{
    return regexp ? regexp->split(s, limit) : std::vector<String> { s };
}

String replace(const String& s, const rt::Ref<ZYLRegExp>& regexp, const String& replacementTemplate)
{
    return regexp ? regexp->replace(s, replacementTemplate) : s;
}

String replaceAll(const String& s, const rt::Ref<ZYLRegExp>& regexp, const String& replacementTemplate)
{
    return regexp ? regexp->replaceAll(s, replacementTemplate) : s;
}

} // namespace zyl

RT_IMPLEMENT(zyl::ZYLRegExp)
{
    cls.method<&zyl::ZYLRegExp::toString>("toString");
    cls.method<&zyl::ZYLRegExp::source>("source");
    cls.method<&zyl::ZYLRegExp::flags>("flags");
    cls.method<&zyl::ZYLRegExp::test>("test:");
}
