// The script's RegExp (`ZYLRegExp`), its match results, and the operations that walk a text with
// one: replacement with a template or a replacer function, splitting, and the String members that
// take an expression (`match`, `matchAll`, `search`, `split`, `replace`, `replaceAll`).
//
// Patterns run on QuickJS's engine through qjs_regexp_bridge, over the text's UTF-16 units, so every
// position (a match's `index`, `lastIndex`) is a UTF-16 position and non-ASCII patterns, classes,
// '.' and case folding work on whole characters. An attempt that runs past the engine's time or
// memory bound fails like a failed match and logs one "ERROR" console record.
//
// As the script API has it: `lastIndex` is where every attempt starts, whatever the flags; only g
// or y make an attempt move it (to the match's end) or reset it (to 0 on failure); matching is
// never anchored, y included. An illegal pattern logs "Illegal regular expression: <pattern>." at
// level "ERROR" and gives an expression that never matches.
#pragma once

#include "foundation/core/KivLogProtocol.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/NumberOperators.h"
#include "foundation/stdlib/qjs_regexp_bridge.h"
#include "platform/base/NSDictionary.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace zyl {

using ZYLJSONObjectRef = rt::Ref<ZYLJSONObject>;

// A match result: the whole match and one text per capture group (the empty text for a group that
// took no part), with `index` (UTF-16 position of the match in `input`), `input` and `groups`.
// A missing property reads as 0, the empty text or an empty plain object.
class RegExpMatchArray final {
public:
    RegExpMatchArray() = default;
    explicit RegExpMatchArray(std::vector<String> elements)
        : m_elements { std::move(elements) }
    {
    }

    size_t size() const { return m_elements.size(); }
    const String& operator[](size_t i) const { return m_elements[i]; }
    const std::vector<String>& elements() const { return m_elements; }
    std::vector<String>& elements() { return m_elements; }

    Number index() const;
    void setIndex(Number index) { m_index = std::move(index); }
    const String& input() const;
    void setInput(String input) { m_input = std::make_shared<const String>(std::move(input)); }
    // Shares the text instead of copying it (the match loops hand every match the same input).
    void setInput(std::shared_ptr<const String> input) { m_input = std::move(input); }
    ZYLJSONObjectRef groups() const;
    void setGroups(ZYLJSONObjectRef groups) { m_groups = std::move(groups); }

private:
    std::vector<String> m_elements;
    Number m_index;
    std::shared_ptr<const String> m_input;
    ZYLJSONObjectRef m_groups;
};

// Declared by the script API; no operation of the library makes one.
struct RegExpMatch {
    std::vector<std::optional<String>> matches;
    Int index { 0 };
    String input;
    std::unordered_map<Int, std::optional<String>> groups;
};

class ZYLRegExp final : public rt::Object, public KivLogProtocol {
    RT_CLASS(ZYLRegExp, rt::Object)
public:
    // What the runtime's alloc makes: no pattern, never matches.
    ZYLRegExp() = default;
    ZYLRegExp(const String& pattern, const String& flags);
    ~ZYLRegExp() override;
    static rt::Ref<ZYLRegExp> make(const String& pattern, const String& flags = String());
    // From the other's `source` with the given flags.
    static rt::Ref<ZYLRegExp> make(const ZYLRegExp& other, const String& flags);

    const String& source() const { return m_source; }
    // The flag letters sorted (duplicates and unknown letters stay).
    const String& flags() const { return m_flags; }
    bool global() const { return m_global; }
    bool ignoreCase() const { return m_ignoreCase; }
    bool multiline() const { return m_multiline; }
    bool dotAll() const { return m_dotAll; }
    bool unicode() const { return m_unicode; }
    bool sticky() const { return m_sticky; }
    bool hasIndices() const { return m_hasIndices; }
    Number lastIndex() const { return m_lastIndex; }
    void setLastIndex(Number lastIndex);
    void setLastIndex(Int lastIndex) { setLastIndex(makeInteger(lastIndex)); }
    // Group name to group number, from the compiled pattern.
    const std::unordered_map<String, Int>& namedCaptureGroups() const { return m_namedCaptureGroups; }
    bool isCompiled() const { return m_handle != nullptr; }

    bool test(const String& input);
    std::optional<RegExpMatchArray> exec(const String& input);
    // The same, for a caller that holds its text shared: the match's `input` is that text, not a copy.
    std::optional<RegExpMatchArray> exec(const std::shared_ptr<const String>& input);
    // The index of the first match from position 0, or -1; `lastIndex` is left as it was.
    Number search(const String& input);
    // "/" + source + "/" + flags.
    String toString() const;
    rt::Ref<NSDictionary> tologJSON() const override;

    // Position conversions between a text's UTF-16 and UTF-8 forms. A position inside a character
    // (between the halves of a pair, a letter and its mark, CR and LF) stands for the text's end.
    static Int utf16IndexToUTF8Offset(const String& input, Int utf16Index);
    static Number utf8OffsetToUTF16Index(const String& input, Int utf8Offset);
    static String substringByUTF8Offsets(const String& input, Int startUTF8, Int endUTF8);

    // ---- replacement, splitting ----
    // The first match (every match with g) replaced by the template's expansion: "$&" and "$0" the
    // match, "$`" the text before it, "$'" the text after it, "$1" ... "$9" a group, "$<name>" a
    // named group, "$$" a dollar sign. Inserted text is never expanded again.
    String replace(const String& input, const String& replacementTemplate);
    // Every match, with or without g or y.
    String replaceAll(const String& input, const String& replacementTemplate);
    // The first match from `lastIndex` (which moves as `exec` moves it) replaced by what the
    // replacer answers; the replacer takes the match and then, by its parameters: the captures
    // (element 0 first), the index, the input and the groups (D forms), or the groups p1 ... pN as
    // optional texts, N = 1 to 5, then optionally the index, the input and the groups (P forms).
    // An empty `std::function` answers the input.
    template <class F>
    requires(!std::convertible_to<F, String>) String replace(const String& input, F&& replacer);
    // Every match replaced by what the replacer answers for the match's text.
    template <class F>
    requires(!std::convertible_to<F, String>) String replaceAll(const String& input, F&& replacer);
    // The pieces between the matches (captures are not pieces); at most `limit` pieces.
    std::vector<String> split(const String& input);
    std::vector<String> split(const String& input, const Number& limit);

    // ---- for the String members ----
    std::optional<RegExpMatchArray> matchFirst(const String& input);
    std::vector<String> matchAllTexts(const String& input);

    // (start, end) UTF-16 ranges of the groups of one match, (-1, -1) for a group that took no part.
    using Span = std::pair<int32_t, int32_t>;
    using Ranges = std::vector<Span>;
    using MatchRanges = std::span<const Span>;
    // The matches of a walk in one flat list, `stride` groups each.
    struct Collected {
        size_t stride { 1 };
        std::vector<Span> spans;
        size_t size() const { return spans.size() / stride; }
        MatchRanges match(size_t i) const { return { spans.data() + i * stride, stride }; }
    };

private:
    // One attempt from `start`, not touching `lastIndex`; false when nothing matched (a cut-off
    // attempt is logged).
    bool attempt(const String& input, Int start, Ranges& ranges) const;
    // The match core: from `lastIndex`, moving or resetting it for g and y.
    std::optional<RegExpMatchArray> execInternal(const String& input, std::shared_ptr<const String> shared);
    RegExpMatchArray makeMatch(
        const String& input, const Ranges& ranges, std::shared_ptr<const String> shared) const;
    // Every match, walked as if global, from position 0 (lastIndex untouched), at most `steps`;
    // every group of each, or only the whole match.
    Collected collect(const String& input, size_t steps, bool allGroups) const;
    String expandTemplate(const String& replacementTemplate, const String& input, MatchRanges ranges) const;
    String replaceRanges(const String& input, const Collected& matches,
        const std::function<String(MatchRanges)>& replacement) const;

    struct Call {
        String m;
        std::vector<String> captures;
        Number index;
        ZYLJSONObjectRef groups;
    };
    std::optional<std::pair<Call, Ranges>> firstForReplacer(const String& input);

    String m_source;
    String m_flags;
    bool m_global { false };
    bool m_ignoreCase { false };
    bool m_multiline { false };
    bool m_dotAll { false };
    bool m_unicode { false };
    bool m_sticky { false };
    bool m_hasIndices { false };
    Number m_lastIndex { makeInteger(0) };
    qjs_re* m_handle { nullptr };
    std::unordered_map<String, Int> m_namedCaptureGroups;
    Ranges m_scratch; // the ranges of the last attempt of exec, test and search
};

// ---- the String members that take an expression (a null expression is absent) ----

// Without g: the first match from the expression's `lastIndex` (which moves for y); with g: the
// texts of every match (an empty list when none), `lastIndex` left as it was.
std::variant<std::monostate, RegExpMatchArray, std::vector<String>> match(
    const String& s, const rt::Ref<ZYLRegExp>& regexp);
// The texts of every match with g; nothing without g or for an absent expression.
std::optional<std::vector<String>> matchAll(const String& s, const rt::Ref<ZYLRegExp>& regexp);
Int search(const String& s, const rt::Ref<ZYLRegExp>& regexp);
std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp);
std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp, std::optional<Int> limit);
std::vector<String> split(const String& s, const rt::Ref<ZYLRegExp>& regexp, const Number& limit);
String replace(const String& s, const rt::Ref<ZYLRegExp>& regexp, const String& replacementTemplate);
String replaceAll(const String& s, const rt::Ref<ZYLRegExp>& regexp, const String& replacementTemplate);
template <class F>
requires(!std::convertible_to<F, String>) String
    replace(const String& s, const rt::Ref<ZYLRegExp>& regexp, F&& replacer)
{
    return regexp ? regexp->replace(s, std::forward<F>(replacer)) : s;
}
template <class F>
requires(!std::convertible_to<F, String>) String
    replaceAll(const String& s, const rt::Ref<ZYLRegExp>& regexp, F&& replacer)
{
    return regexp ? regexp->replaceAll(s, std::forward<F>(replacer)) : s;
}

// ---- the replacer forms ----

namespace detail {

template <class T, size_t> using Repeat = T;

template <class F, size_t... I, class... Extra>
constexpr bool acceptsGroups(std::index_sequence<I...>, std::tuple<Extra...>*)
{
    return std::is_invocable_r_v<String, F, const String&, Repeat<std::optional<String>, I>..., Extra...>;
}

// p1 ... pN: capture k when there are more than k captures (element 0 counted).
inline std::optional<String> captureOrNothing(const std::vector<String>& captures, size_t k)
{
    return captures.size() > k ? std::optional<String>(captures[k]) : std::nullopt;
}

template <size_t N, class F, size_t... I, class... Extra>
String callWithGroups(
    F& f, const String& m, const std::vector<String>& captures, std::index_sequence<I...>, Extra&&... extra)
{
    return f(m, captureOrNothing(captures, I + 1)..., std::forward<Extra>(extra)...);
}

using NoExtra = std::tuple<>;
using IndexExtra = std::tuple<const Number&>;
using InputExtra = std::tuple<const Number&, const String&>;
using GroupsExtra = std::tuple<const Number&, const String&, const ZYLJSONObjectRef&>;

// Calls the replacer in the first form it takes; nothing when it takes none.
template <class F>
std::optional<String> callReplacer(F& f, const String& m, const std::vector<String>& captures,
    const Number& index, const String& input, const ZYLJSONObjectRef& groups)
{
    using Caps = const std::vector<String>&;
    if constexpr (std::is_invocable_r_v<String, F, const String&, Caps, const Number&, const String&,
                      const ZYLJSONObjectRef&>)
        return f(m, captures, index, input, groups);
    else if constexpr (std::is_invocable_r_v<String, F, const String&, Caps, const Number&, const String&>)
        return f(m, captures, index, input);
    else if constexpr (std::is_invocable_r_v<String, F, const String&, Caps, const Number&>)
        return f(m, captures, index);
    else if constexpr (std::is_invocable_r_v<String, F, const String&, Caps>)
        return f(m, captures);
    else if constexpr (std::is_invocable_r_v<String, F, const String&>)
        return f(m);
    else {
        std::optional<String> answer;
        auto tryForm = [&]<size_t N>(std::integral_constant<size_t, N>) {
            using Seq = std::make_index_sequence<N>;
            if (answer)
                return;
            if constexpr (acceptsGroups<F>(Seq {}, static_cast<GroupsExtra*>(nullptr)))
                answer = callWithGroups<N>(f, m, captures, Seq {}, index, input, groups);
            else if constexpr (acceptsGroups<F>(Seq {}, static_cast<InputExtra*>(nullptr)))
                answer = callWithGroups<N>(f, m, captures, Seq {}, index, input);
            else if constexpr (acceptsGroups<F>(Seq {}, static_cast<IndexExtra*>(nullptr)))
                answer = callWithGroups<N>(f, m, captures, Seq {}, index);
            else if constexpr (acceptsGroups<F>(Seq {}, static_cast<NoExtra*>(nullptr)))
                answer = callWithGroups<N>(f, m, captures, Seq {});
        };
        tryForm(std::integral_constant<size_t, 1> {});
        tryForm(std::integral_constant<size_t, 2> {});
        tryForm(std::integral_constant<size_t, 3> {});
        tryForm(std::integral_constant<size_t, 4> {});
        tryForm(std::integral_constant<size_t, 5> {});
        return answer;
    }
}

template <class F> bool replacerPresent(const F& f)
{
    if constexpr (requires { static_cast<bool>(f); })
        return static_cast<bool>(f);
    else
        return true;
}

} // namespace detail

template <class F>
requires(!std::convertible_to<F, String>) String ZYLRegExp::replace(const String& input, F&& replacer)
{
    if (!detail::replacerPresent(replacer) || !m_handle)
        return input;
    auto first = firstForReplacer(input);
    if (!first)
        return input;
    auto& [call, ranges] = *first;
    auto text = detail::callReplacer(replacer, call.m, call.captures, call.index, input, call.groups);
    if (!text)
        return input;
    return replaceRanges(input, Collected { 1, { ranges[0] } }, [&](MatchRanges) { return *text; });
}

template <class F>
requires(!std::convertible_to<F, String>) String ZYLRegExp::replaceAll(const String& input, F&& replacer)
{
    if (!detail::replacerPresent(replacer) || !m_handle)
        return input;
    auto matches = collect(input, input.size() + 1, false);
    if (!matches.size())
        return input;
    return replaceRanges(input, matches, [&](MatchRanges ranges) {
        return String(replacer(input.substr(ranges[0].first, ranges[0].second - ranges[0].first)));
    });
}

} // namespace zyl
