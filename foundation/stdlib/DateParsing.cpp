// Date texts: the table of expressions that picks a date pattern and a zone for a text, and the
// reading of the text with a formatter of that pattern.
#include "foundation/stdlib/DateParsing.h"

#include "platform/base/NSLocale.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace zyl::dates {

namespace {

enum class Zone : uint8_t { Keep, Device, GMT };

struct Row {
    const char16_t* expression;
    const char16_t* pattern;
    Zone zone;
    // The row is tested only when the row at this index was not found (-1: always).
    int alternativeTo;
    // The pattern the text is read with, when it is not `pattern`: a row that finds a month or day
    // of one digit reads them with fields of one or two digits, since the strict formatter refuses
    // a day of one digit under "dd".
    const char16_t* reading { nullptr };
};

// The table, in the order rows are tested; the last found row decides the pattern, the last found
// row that sets a zone decides the zone. The last three rows read ISO 8601 date-times with a zone
// designator and with fractional seconds, which the rows before them select but cannot cover.
constexpr Row kRows[] = {
    { u"\\w{3}\\s\\d{2},\\s\\d{4}", u"MMM dd, yyyy", Zone::Keep, -1 },
    { u"\\d{2}\\s\\w{3}\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}\\s\\w{3}", u"dd MMM yyyy HH:mm:ss z", Zone::Keep,
        -1 },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}", u"yyyy-MM-dd", Zone::GMT, -1 },
    { u"\\d{4}[-]\\d{1,2}[-]\\d{1,2}", u"yyyy-MM-dd", Zone::Device, 2, u"yyyy-M-d" },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}T\\d{2}:\\d{2}:\\d{2}", u"yyyy-MM-dd'T'HH:mm:ss", Zone::Device, -1 },
    { u"\\w*\\s\\d{2},\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}", u"MMMM dd, yyyy HH:mm:ss", Zone::Keep, -1 },
    { u"\\w*\\s\\d{2},\\s\\d{2}\\s\\d{2}:\\d{2}:\\d{2}", u"MMMM dd, yy HH:mm:ss", Zone::Keep, -1 },
    { u"\\w*\\s\\d{1,2},\\s\\d{2}\\s\\d{2}:\\d{2}", u"MMMM dd, yy HH:mm", Zone::Keep, 6,
        u"MMMM d, yy HH:mm" },
    { u"\\w*\\s\\d{2},\\s\\d{2}\\s\\d{2}:\\d{2}:\\d{2}\\s\\w{3}[+-]\\d{2}:\\d{2}", u"MMMM dd, yy HH:mm:ss z",
        Zone::Keep, -1 },
    { u"\\w*\\s\\d{2},\\s\\d{4},\\s\\d{2}:\\d{2}:\\d{2}", u"MMMM dd, yyyy, HH:mm:ss", Zone::Keep, -1 },
    { u"\\w{3},\\s\\d{2}\\s\\w{3}\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}", u"EEE, dd MMM yyyy HH:mm:ss", Zone::Keep,
        -1 },
    { u"\\w{3},\\s\\d{2}\\s\\w{3}\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}\\s\\w{3}", u"EEE, dd MMM yyyy HH:mm:ss z",
        Zone::Keep, -1 },
    { u"\\w{3},\\s\\d{2}\\s\\w{3}\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}\\s\\w{3}[+-]\\d{4}",
        u"EEE, dd MMM yyyy HH:mm:ss z", Zone::Keep, -1 },
    { u"\\w{3}\\s\\d{2}\\s\\w{3}\\s\\d{4}\\s\\d{2}:\\d{2}:\\d{2}\\s\\w{3}[+-]\\d{4}",
        u"EEE dd MMM yyyy HH:mm:ss z", Zone::Keep, -1 },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}\\s\\d{2}:\\d{2}:\\d{2}", u"yyyy-MM-dd HH:mm:ss", Zone::Device, -1 },
    { u"\\d{4}/\\d{2}/\\d{2}\\s\\d{2}:\\d{2}:\\d{2}", u"yyyy/MM/dd HH:mm:ss", Zone::Keep, -1 },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}(:?\\d{2})?)", u"yyyy-MM-dd'T'HH:mm:ssXXX",
        Zone::Device, -1 },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+", u"yyyy-MM-dd'T'HH:mm:ss.SSS", Zone::Device,
        -1 },
    { u"\\d{4}[-]\\d{2}[-]\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}(:?\\d{2})?)",
        u"yyyy-MM-dd'T'HH:mm:ss.SSSXXX", Zone::Device, -1 },
};
constexpr size_t kRowCount = std::size(kRows);

// The punctuation an expression cannot be found without. Most texts lack the marks of most rows
// (a date with slashes has no colon, a date with words no hyphen, "Tue, 05 Mar" no digit right
// before its comma), and searching a row is costly, so a row whose marks the text does not hold is
// not searched at all. Taken from the expressions themselves: a mark counts when it stands outside
// a group, alone or escaped, and is not made optional; "[+-]" counts as a sign, either mark; a
// comma right after a digit class that must match counts as a digit's comma too. Case folding
// leaves punctuation and digits alone.
struct Marks {
    int comma { 0 };
    int digitComma { 0 };
    int colon { 0 };
    int hyphen { 0 };
    int slash { 0 };
    int dot { 0 };
    int sign { 0 };

    // Whether a text holding `held` (its plus signs as `sign`) may hold what this needs.
    constexpr bool heldBy(const Marks& held) const
    {
        return held.comma >= comma && held.digitComma >= digitComma && held.colon >= colon
            && held.hyphen >= hyphen && held.slash >= slash && held.dot >= dot
            && held.hyphen + held.sign >= hyphen + sign;
    }
};

constexpr Marks marksNeededBy(std::u16string_view expression)
{
    Marks needed;
    bool afterDigit = false;
    size_t i = 0;
    while (i < expression.size()) {
        int* mark = nullptr;
        bool digit = false;
        char16_t c = expression[i];
        if (c == u'\\') {
            char16_t escaped = i + 1 < expression.size() ? expression[i + 1] : u'\0';
            mark = escaped == u'.' ? &needed.dot : nullptr;
            digit = escaped == u'd';
            i += 2;
        } else if (c == u'[') {
            size_t end = expression.find(u']', i + 1);
            if (end == std::u16string_view::npos)
                break;
            auto members = expression.substr(i + 1, end - i - 1);
            mark = members == u"-" ? &needed.hyphen : members == u"+-" ? &needed.sign : nullptr;
            i = end + 1;
        } else if (c == u'(') {
            // A group may hold alternatives or be optional: nothing in it is needed.
            int depth = 0;
            do {
                if (expression[i] == u'\\')
                    ++i;
                else if (expression[i] == u'(')
                    ++depth;
                else if (expression[i] == u')')
                    --depth;
                ++i;
            } while (depth > 0 && i < expression.size());
        } else {
            mark = c == u',' ? &needed.comma
                : c == u':'  ? &needed.colon
                : c == u'/'  ? &needed.slash
                             : nullptr;
            ++i;
        }
        // The token's count: "?", "*" and "{0,…}" let it match nothing.
        bool optional = false;
        if (i < expression.size() && (expression[i] == u'?' || expression[i] == u'*')) {
            optional = true;
            ++i;
        } else if (i < expression.size() && expression[i] == u'+') {
            ++i;
        } else if (i < expression.size() && expression[i] == u'{') {
            optional = expression.substr(i, 3) == u"{0,";
            size_t end = expression.find(u'}', i + 1);
            i = end == std::u16string_view::npos ? expression.size() : end + 1;
        }
        if (mark && !optional) {
            ++*mark;
            if (mark == &needed.comma && afterDigit)
                ++needed.digitComma;
        }
        afterDigit = digit && !optional;
    }
    return needed;
}

constexpr auto kRowMarks = [] {
    std::array<Marks, kRowCount> marks {};
    for (size_t row = 0; row < kRowCount; ++row)
        marks[row] = marksNeededBy(kRows[row].expression);
    return marks;
}();
static_assert(kRowMarks[1].colon == 2 && kRowMarks[3].comma == 0 && kRowMarks[7].digitComma == 1
    && kRowMarks[9].comma == 2 && kRowMarks[9].digitComma == 2 && kRowMarks[10].digitComma == 0
    && kRowMarks[16].hyphen == 2 && kRowMarks[16].sign == 0 && kRowMarks[17].dot == 1
    && kRowMarks[12].sign == 1);

Marks marksOf(const String& text)
{
    Marks held;
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case u',': {
            ++held.comma;
            // A digit of any script, as the expressions' "\d" reads it; it may lie outside the BMP.
            if (i > 0) {
                size_t at = i;
                UChar32 before;
                U16_PREV(text.data(), 0, at, before);
                if (u_isdigit(before))
                    ++held.digitComma;
            }
            break;
        }
        case u':':
            ++held.colon;
            break;
        case u'-':
            ++held.hyphen;
            break;
        case u'/':
            ++held.slash;
            break;
        case u'.':
            ++held.dot;
            break;
        case u'+':
            ++held.sign;
            break;
        default:
            break;
        }
    }
    return held;
}

// The rows compiled once for the process; a thread keeps its own matchers over them.
const std::vector<std::unique_ptr<icu::RegexPattern>>& compiledRows()
{
    static const auto rows = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> out;
        for (const auto& row : kRows) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError error;
            out.emplace_back(icu::RegexPattern::compile(
                icu::UnicodeString(row.expression), UREGEX_CASE_INSENSITIVE, error, status));
            if (U_FAILURE(status))
                out.back().reset();
        }
        return out;
    }();
    return rows;
}

icu::RegexMatcher* matcherFor(size_t row)
{
    thread_local std::vector<std::unique_ptr<icu::RegexMatcher>> matchers(kRowCount);
    auto& matcher = matchers[row];
    if (!matcher) {
        const auto& compiled = compiledRows()[row];
        if (!compiled)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(compiled->matcher(status));
        if (U_FAILURE(status))
            matcher.reset();
    }
    return matcher.get();
}

} // namespace

std::optional<Plan> planFor(const String& text)
{
    Plan plan;
    Zone zone = Zone::Device;
    // The whole text is searched, whatever characters it holds.
    icu::UnicodeString subject(text.data(), static_cast<int32_t>(text.size()));
    Marks held = marksOf(text);
    bool found[kRowCount] = {};
    bool searched[kRowCount] = {};
    for (size_t row = 0; row < kRowCount; ++row) {
        int partner = kRows[row].alternativeTo;
        if (partner >= 0 && found[partner])
            continue;
        auto* matcher = matcherFor(row);
        if (!matcher)
            return std::nullopt;
        if (!kRowMarks[row].heldBy(held))
            continue;
        searched[row] = true;
        matcher->reset(subject);
        UErrorCode status = U_ZERO_ERROR;
        found[row] = matcher->find(0, status) && U_SUCCESS(status);
        if (!found[row])
            continue;
        plan.pattern = kRows[row].pattern;
        plan.readingPattern = kRows[row].reading ? kRows[row].reading : kRows[row].pattern;
        if (kRows[row].zone != Zone::Keep)
            zone = kRows[row].zone;
    }
    // The matchers must not keep a pointer into this call's text.
    for (size_t row = 0; row < kRowCount; ++row)
        if (searched[row])
            matcherFor(row)->reset(icu::UnicodeString());
    plan.zone = zone == Zone::GMT ? NSTimeZone::timeZoneWithName("GMT") : NSTimeZone::defaultTimeZone();
    return plan;
}

namespace {

rt::Ref<NSDateFormatter> makeFormatter(const std::u16string& pattern, rt::Ref<NSTimeZone> zone)
{
    auto formatter = rt::make<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setTimeZone(std::move(zone));
    formatter->setDateFormat(pattern);
    return formatter;
}

} // namespace

rt::Ref<NSDateFormatter> formatterFor(const Plan& plan)
{
    return makeFormatter(plan.pattern, plan.zone);
}

std::optional<double> read(const String& text)
{
    auto plan = planFor(text);
    if (!plan || plan->pattern.empty())
        return std::nullopt;
    // Formatters are dear to make; the thread keeps one per pattern and zone, so a changed device
    // zone is a new key and shows at the next call.
    thread_local std::unordered_map<std::u16string, rt::Ref<NSDateFormatter>> formatters;
    std::u16string key = plan->readingPattern + u'\n' + fromUTF8(plan->zone->name());
    auto found = formatters.find(key);
    if (found == formatters.end()) {
        if (formatters.size() > 64)
            formatters.clear();
        found = formatters.emplace(key, makeFormatter(plan->readingPattern, plan->zone)).first;
    }
    auto date = found->second->dateFromString(text);
    if (!date)
        return std::nullopt;
    return date->timeIntervalSince1970();
}

} // namespace zyl::dates
