#include "foundation/stdlib/String.h"

#include "foundation/stdlib/Globals.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace zyl {

namespace {

// Answers of 2^30 units or more are refused (the script throws a RangeError there).
constexpr size_t kMaxUnits = size_t(1) << 30;

Int intOf(const Number& n)
{
    return n ? static_cast<Int>(n->longLongValue()) : 0;
}

std::optional<Int> optionalIntOf(const Number& n)
{
    if (!n)
        return std::nullopt;
    return static_cast<Int>(n->longLongValue());
}

// Units that never join a neighbour of the same kind into one character: Latin up to the
// combining marks (CR aside, which pairs with LF), kana without the voicing marks, CJK ideographs
// and Hangul syllables.
inline bool isSimpleUnit(char16_t c)
{
    if (c < 0x300)
        return c != u'\r';
    if (c >= 0x3040 && c < 0xA000)
        return c != 0x3099 && c != 0x309A;
    return c >= 0xAC00 && c <= 0xD7A3;
}

icu::BreakIterator* characterBreaks()
{
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaks.get();
}

const icu::Normalizer2* nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    return instance;
}

icu::UnicodeString alias(std::u16string_view s)
{
    return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}

String fromICU(const icu::UnicodeString& s)
{
    return String(s.getBuffer(), s.getBuffer() + s.length());
}

// The NFD form of a text that is in NFD already is the text itself.
bool isNFD(std::u16string_view s)
{
    bool simple = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0xC0; });
    if (simple)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    return nfd()->isNormalized(alias(s), status) && U_SUCCESS(status);
}

String normalizedNFD(std::u16string_view s)
{
    if (isNFD(s))
        return String(s);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfd()->normalize(alias(s), status);
    return U_SUCCESS(status) ? fromICU(out) : String(s);
}

// A text prepared for the character members: its characters and, on first need, its NFD form with
// where each character starts in it.
class Prepared final {
public:
    // Over `s` itself (which must outlive it), or over a copy of its own; `characters` are s's.
    Prepared(std::u16string_view s, text::Characters characters, bool keepCopy)
        : m_copy(keepCopy ? String(s) : String())
        , m_view(keepCopy ? std::u16string_view(m_copy) : s)
        , m_characters(std::move(characters))
    {
    }
    // Holds views of its own copy.
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    std::u16string_view view() const { return m_view; }
    const text::Characters& characters() const { return m_characters; }

    // Searching `needle` (in NFD) goes through the NFD form unless the needle is ASCII and the text
    // has no character whose NFD is ASCII other than itself; then the text is searched as it is.
    std::u16string_view searched(std::u16string_view needle) const
    {
        return usesFolded(needle) ? std::u16string_view(folded().text) : m_view;
    }
    size_t offsetIn(std::u16string_view needle, size_t character) const
    {
        return usesFolded(needle) ? folded().starts[character] : m_characters.offset(character);
    }
    std::optional<size_t> characterAtIn(std::u16string_view needle, size_t offset) const
    {
        if (!usesFolded(needle))
            return m_characters.characterAt(offset);
        const auto& starts = folded().starts;
        auto it = std::lower_bound(starts.begin(), starts.end(), offset);
        if (it == starts.end() || *it != offset)
            return std::nullopt;
        return static_cast<size_t>(it - starts.begin());
    }

private:
    struct Folded {
        String text;
        std::vector<uint32_t> starts;
    };
    bool usesFolded(std::u16string_view needle) const
    {
        // The three characters whose NFD is ASCII are no simple units, so a text of simple units
        // holds none of them.
        bool asciiNeedle = std::all_of(needle.begin(), needle.end(), [](char16_t c) { return c < 0x80; });
        if (asciiNeedle && (m_characters.trivial() || !hasASCIISingletons()))
            return false;
        return !isNFDText();
    }
    bool isNFDText() const
    {
        if (!m_isNFD)
            m_isNFD = isNFD(m_view);
        return *m_isNFD;
    }
    // Kelvin sign, Greek question mark and Greek varia decompose to ASCII letters or signs.
    bool hasASCIISingletons() const
    {
        if (!m_hasASCIISingletons)
            m_hasASCIISingletons = m_view.find_first_of(u"\u212A\u037E\u1FEF") != std::u16string_view::npos;
        return *m_hasASCIISingletons;
    }
    const Folded& folded() const
    {
        if (m_folded)
            return *m_folded;
        m_folded.emplace();
        Folded& f = *m_folded;
        size_t n = m_characters.count();
        f.starts.reserve(n + 1);
        f.text.reserve(m_view.size() + m_view.size() / 8);
        icu::UnicodeString out;
        for (size_t i = 0; i < n; ++i) {
            f.starts.push_back(static_cast<uint32_t>(f.text.size()));
            std::u16string_view c
                = m_view.substr(m_characters.offset(i), m_characters.offset(i + 1) - m_characters.offset(i));
            if (std::all_of(c.begin(), c.end(), [](char16_t u) { return u < 0xC0; })) {
                f.text.append(c);
                continue;
            }
            UErrorCode status = U_ZERO_ERROR;
            nfd()->normalize(alias(c), out, status);
            if (U_SUCCESS(status))
                f.text.append(out.getBuffer(), static_cast<size_t>(out.length()));
            else
                f.text.append(c);
        }
        f.starts.push_back(static_cast<uint32_t>(f.text.size()));
        return f;
    }

    String m_copy;
    std::u16string_view m_view;
    text::Characters m_characters;
    mutable std::optional<bool> m_isNFD;
    mutable std::optional<bool> m_hasASCIISingletons;
    mutable std::optional<Folded> m_folded;
};

// Long texts that need the break iterator are prepared once per thread and content: members called
// one after the other on the same text (as a script does) find the work done. A hit is an exact
// comparison with the kept copy, which costs a small part of what it saves.
constexpr size_t kPreparedCacheFrom = 2048;

std::shared_ptr<const Prepared> prepared(std::u16string_view s)
{
    thread_local std::shared_ptr<const Prepared> cache[2];
    if (s.size() >= kPreparedCacheFrom) {
        for (auto& entry : cache) {
            if (entry && entry->view() == s) {
                std::swap(entry, cache[0]);
                return cache[0];
            }
        }
    }
    text::Characters characters(s);
    if (s.size() < kPreparedCacheFrom || characters.trivial())
        return std::make_shared<const Prepared>(s, std::move(characters), false);
    cache[1] = std::move(cache[0]);
    cache[0] = std::make_shared<const Prepared>(s, std::move(characters), true);
    return cache[0];
}

// The first occurrence (whole characters, canonical equivalence) starting at character `from` or
// later, as a character position.
std::optional<size_t> findForward(const Prepared& hay, std::u16string_view needle, size_t from)
{
    if (needle.empty())
        return std::nullopt;
    std::u16string_view text = hay.searched(needle);
    size_t offset = hay.offsetIn(needle, std::min(from, hay.characters().count()));
    while ((offset = text.find(needle, offset)) != std::u16string_view::npos) {
        auto first = hay.characterAtIn(needle, offset);
        if (first && hay.characterAtIn(needle, offset + needle.size()))
            return first;
        ++offset;
    }
    return std::nullopt;
}

// The last occurrence that ends at or before character `end`, as a character position.
std::optional<size_t> findBackward(const Prepared& hay, std::u16string_view needle, size_t end)
{
    if (needle.empty())
        return std::nullopt;
    std::u16string_view text = hay.searched(needle);
    size_t limit = hay.offsetIn(needle, std::min(end, hay.characters().count()));
    if (limit < needle.size())
        return std::nullopt;
    size_t offset = limit - needle.size();
    for (;;) {
        offset = text.rfind(needle, offset);
        if (offset == std::u16string_view::npos)
            return std::nullopt;
        auto first = hay.characterAtIn(needle, offset);
        if (first && hay.characterAtIn(needle, offset + needle.size()))
            return first;
        if (offset == 0)
            return std::nullopt;
        --offset;
    }
}

String foldedNeedle(std::u16string_view needle)
{
    return normalizedNFD(needle);
}

// Whether `s` from character `from` on begins with the characters of `prefix`, each pair compared
// by canonical equivalence.
bool beginsWithAt(
    std::u16string_view s, const text::Characters& chars, size_t from, std::u16string_view prefix)
{
    text::Characters prefixChars(prefix);
    size_t m = prefixChars.count();
    if (from > chars.count() || chars.count() - from < m)
        return false;
    std::u16string_view part = s.substr(chars.offset(from), chars.offset(from + m) - chars.offset(from));
    if (part == prefix)
        return true;
    return normalizedNFD(part) == normalizedNFD(prefix);
}

String characterRange(std::u16string_view s, const text::Characters& chars, size_t from, size_t to)
{
    if (from >= to)
        return String();
    return String(s.substr(chars.offset(from), chars.offset(to) - chars.offset(from)));
}

bool hasWhiteSpaceProperty(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// The platform's whitespace-and-newline set.
bool isTrimmed(UChar32 c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

UChar32 codePointAtOffset(std::u16string_view s, size_t i)
{
    char16_t c = s[i];
    if (unicode::isHighSurrogate(c) && i + 1 < s.size() && unicode::isLowSurrogate(s[i + 1]))
        return 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    return c;
}

String pad(const String& s, Int targetLength, const std::optional<String>& padText, bool atStart)
{
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    Int n = static_cast<Int>(chars.count());
    if (n >= targetLength)
        return s;
    if (static_cast<size_t>(targetLength) >= kMaxUnits)
        return String();
    String filling = padText.value_or(u" ");
    text::Characters padChars(filling);
    size_t p = padChars.count();
    if (p == 0)
        return s;
    size_t d = static_cast<size_t>(targetLength - n);
    String filler;
    for (size_t i = 0; i < d / p; ++i) {
        filler += filling;
        if (filler.size() + s.size() >= kMaxUnits)
            return String();
    }
    filler += characterRange(filling, padChars, 0, d % p);
    return atStart ? filler + s : s + filler;
}

// ---- the text-pattern replacement ----

// Expands an NSRegularExpression template for the current match: a backslash takes the next
// character literally, "$" and digits name a group (as many digits as still name one), any other
// "$" stays.
void appendTemplate(String& out, const String& replacementTemplate, const icu::RegexMatcher& matcher)
{
    int32_t groups = matcher.groupCount();
    for (size_t i = 0; i < replacementTemplate.size(); ++i) {
        char16_t c = replacementTemplate[i];
        if (c == u'\\') {
            if (++i < replacementTemplate.size())
                out += replacementTemplate[i];
            continue;
        }
        if (c != u'$' || i + 1 >= replacementTemplate.size() || replacementTemplate[i + 1] < u'0'
            || replacementTemplate[i + 1] > u'9') {
            out += c;
            continue;
        }
        int32_t group = replacementTemplate[++i] - u'0';
        while (i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= u'0'
            && replacementTemplate[i + 1] <= u'9'
            && group * 10 + (replacementTemplate[i + 1] - u'0') <= groups) {
            group = group * 10 + (replacementTemplate[++i] - u'0');
        }
        if (group > groups)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        int64_t start = matcher.start64(group, status);
        int64_t end = matcher.end64(group, status);
        if (U_SUCCESS(status) && start >= 0 && end >= start) {
            const icu::UnicodeString& input = matcher.input();
            out.append(input.getBuffer() + start, input.getBuffer() + end);
        }
    }
}

std::atomic<int32_t> g_textPatternSteps { 3000 };

// The matcher for a text pattern, with the limits every untrusted pattern gets.
std::unique_ptr<icu::RegexMatcher> textPatternMatcher(const String& pattern, const icu::UnicodeString& input)
{
    UErrorCode status = U_ZERO_ERROR;
    auto matcher = std::make_unique<icu::RegexMatcher>(alias(pattern), input, 0, status);
    if (U_FAILURE(status))
        return nullptr;
    // About a few seconds of matching, and the platform's stack.
    matcher->setTimeLimit(g_textPatternSteps.load(std::memory_order_relaxed), status);
    matcher->setStackLimit(8 << 20, status);
    return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

// Replaces the matches inside [from, to) (the search sees only that range, with anchoring bounds),
// or answers nothing when matching failed.
std::optional<String> replaceInRange(const String& s, const String& pattern,
    const String& replacementTemplate, std::optional<std::pair<int64_t, int64_t>> range)
{
    icu::UnicodeString input = alias(s);
    auto matcher = textPatternMatcher(pattern, input);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!range) {
        if (!matcher->find(status) || U_FAILURE(status))
            return U_FAILURE(status) ? std::nullopt : std::optional<String>(s);
        int64_t start = matcher->start64(status);
        int64_t end = matcher->end64(status);
        range = std::pair { start, end };
    }
    matcher->region(range->first, range->second, status);
    if (U_FAILURE(status))
        return std::nullopt;
    String out(s.data(), static_cast<size_t>(range->first));
    int64_t copied = range->first;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int64_t start = matcher->start64(status);
        int64_t end = matcher->end64(status);
        out.append(s.data() + copied, s.data() + start);
        appendTemplate(out, replacementTemplate, *matcher);
        copied = end;
    }
    if (U_FAILURE(status))
        return std::nullopt;
    out.append(s.data() + copied, s.data() + s.size());
    return out;
}

} // namespace

// ---- character positions ----

namespace text {

size_t simplePrefix(std::u16string_view s)
{
    size_t n = s.size();
    size_t i = 0;
    // Sixteen units at a time while all are Latin below the marks (without CR): the loop the
    // compiler turns into vector compares.
    for (; i + 16 <= n; i += 16) {
        unsigned other = 0;
        for (size_t k = 0; k < 16; ++k)
            other |= unsigned(s[i + k] >= 0x300) | unsigned(s[i + k] == u'\r');
        if (other)
            break;
    }
    while (i < n && isSimpleUnit(s[i]))
        ++i;
    return i;
}

bool eachUnitIsCharacter(std::u16string_view s)
{
    return simplePrefix(s) == s.size();
}

Characters::Characters(std::u16string_view s)
    : m_size(s.size())
{
    size_t n = s.size();
    size_t i = simplePrefix(s);
    if (i == n)
        return;
    m_trivial = false;
    m_starts.reserve(n + 1);
    for (size_t k = 0; k + 1 < i; ++k)
        m_starts.push_back(static_cast<uint32_t>(k));
    // From the last simple unit before a run of others to the first simple unit after it, where
    // characters may join; between two simple units there is always a boundary.
    size_t segment = i ? i - 1 : 0;
    icu::BreakIterator* breaks = characterBreaks();
    while (segment < n) {
        size_t end = segment + 1;
        // Extend while the next boundary is uncertain: a unit that is not simple, or one next to one.
        while (end < n && (!isSimpleUnit(s[end]) || !isSimpleUnit(s[end - 1])))
            ++end;
        // [segment, end): starts with a character boundary and ends at one (or the text's end).
        if (end - segment == 1) {
            m_starts.push_back(static_cast<uint32_t>(segment));
        } else if (breaks) {
            icu::UnicodeString piece = alias(s.substr(segment, end - segment));
            breaks->setText(piece);
            for (int32_t b = breaks->first(); b != icu::BreakIterator::DONE && b < piece.length();
                 b = breaks->next())
                m_starts.push_back(static_cast<uint32_t>(segment + b));
        } else {
            for (size_t k = segment; k < end; ++k)
                m_starts.push_back(static_cast<uint32_t>(k));
        }
        segment = end;
        while (segment + 1 < n && isSimpleUnit(s[segment]) && isSimpleUnit(s[segment + 1]))
            m_starts.push_back(static_cast<uint32_t>(segment++));
    }
    m_starts.push_back(static_cast<uint32_t>(n));
}

std::optional<size_t> Characters::characterAt(size_t offset) const
{
    if (m_trivial)
        return offset <= m_size ? std::optional<size_t>(offset) : std::nullopt;
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), offset);
    if (it == m_starts.end() || *it != offset)
        return std::nullopt;
    return static_cast<size_t>(it - m_starts.begin());
}

size_t nextCodePoint(std::u16string_view s, size_t index)
{
    if (index + 1 < s.size() && unicode::isHighSurrogate(s[index]) && unicode::isLowSurrogate(s[index + 1]))
        return index + 2;
    return index + 1;
}

} // namespace text

// ---- UTF-16 units ----

Int length(const String& s)
{
    return static_cast<Int>(s.size());
}

std::optional<String> at(const String& s, Int index)
{
    Int n = length(s);
    if (index < 0)
        index += n;
    if (index < 0 || index >= n)
        return std::nullopt;
    char16_t c = s[index];
    if (c >= 0xD800 && c <= 0xDFFF)
        return String(1, u'\uFFFD');
    return String(1, c);
}

std::optional<String> at(const String& s, const Number& index)
{
    return at(s, intOf(index));
}

String charAt(const String& s, Int index)
{
    if (index < 0 || index >= length(s))
        return String();
    return *at(s, index);
}

String charAt(const String& s, const Number& index)
{
    return charAt(s, intOf(index));
}

Number charCodeAt(const String& s, Int index)
{
    if (index < 0 || index >= length(s))
        return NaN();
    return makeInteger(s[index]);
}

Number charCodeAt(const String& s, const Number& index)
{
    return charCodeAt(s, intOf(index));
}

std::optional<Number> codePointAt(const String& s, Int index)
{
    if (index < 0 || index >= length(s))
        return std::nullopt;
    char16_t c = s[index];
    if (unicode::isHighSurrogate(c)) {
        if (index + 1 < length(s) && unicode::isLowSurrogate(s[index + 1]))
            return makeInteger((c - 0xD800) * 0x400 + (s[index + 1] - 0xDC00) + 0x10000);
        return std::nullopt;
    }
    return makeInteger(c);
}

std::optional<Number> codePointAt(const String& s, const Number& index)
{
    return codePointAt(s, intOf(index));
}

// ---- searching ----

namespace {

// The start position of B2/B3: raised to 0, lowered to N - 1 (0 for an empty receiver).
size_t clampedStart(Int position, size_t count)
{
    if (count == 0 || position < 0)
        return 0;
    return std::min(static_cast<size_t>(position), count - 1);
}

} // namespace

namespace {

Int indexFrom(const String& s, const String& search, std::optional<Int> position)
{
    if (search.empty())
        return -1;
    auto held = prepared(s);
    const Prepared& hay = *held;
    size_t from = position ? clampedStart(*position, hay.characters().count()) : 0;
    auto found = findForward(hay, foldedNeedle(search), from);
    return found ? static_cast<Int>(*found) : -1;
}

bool endsBefore(const String& s, const String& search, std::optional<Int> endPosition)
{
    if (search.empty())
        return true;
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    size_t end = chars.count();
    if (endPosition)
        end = static_cast<size_t>(std::clamp<Int>(*endPosition, 0, static_cast<Int>(chars.count())));
    size_t m = text::Characters(search).count();
    if (m > end)
        return false;
    return beginsWithAt(s, chars, end - m, search);
}

} // namespace

bool includes(const String& s, const String& search)
{
    return indexFrom(s, search, std::nullopt) >= 0;
}

bool includes(const String& s, const String& search, Int position)
{
    return indexFrom(s, search, position) >= 0;
}

bool includes(const String& s, const String& search, const Number& position)
{
    return indexFrom(s, search, optionalIntOf(position)) >= 0;
}

Int indexOf(const String& s, const String& search)
{
    return indexFrom(s, search, std::nullopt);
}

Int indexOf(const String& s, const String& search, Int position)
{
    return indexFrom(s, search, position);
}

Number indexOf(const String& s, const String& search, const Number& position)
{
    return makeInteger(indexFrom(s, search, optionalIntOf(position)));
}

Number lastIndexOf(const String& s, const String& search)
{
    auto held = prepared(s);
    const Prepared& hay = *held;
    if (search.empty())
        return makeInteger(static_cast<long long>(hay.characters().count()));
    auto found = findBackward(hay, foldedNeedle(search), hay.characters().count());
    return makeInteger(found ? static_cast<long long>(*found) : -1);
}

Int lastIndexOf(const String& s, const String& search, Int position)
{
    auto held = prepared(s);
    const Prepared& hay = *held;
    Int count = static_cast<Int>(hay.characters().count());
    Int q = std::min(std::max<Int>(position, 0), count - 1);
    if (search.empty())
        return q;
    String needle = foldedNeedle(search);
    if (!findBackward(hay, needle, hay.characters().count()))
        return -1;
    if (q >= 0 && beginsWithAt(s, hay.characters(), static_cast<size_t>(q), search))
        return q;
    if (q <= 0)
        return -1;
    auto found = findBackward(hay, needle, static_cast<size_t>(q));
    return found ? static_cast<Int>(*found) : -1;
}

Number lastIndexOf(const String& s, const String& search, const Number& position)
{
    if (!position)
        return lastIndexOf(s, search);
    return makeInteger(lastIndexOf(s, search, intOf(position)));
}

bool startsWith(const String& s, const String& search)
{
    return startsWith(s, search, Int(0));
}

bool startsWith(const String& s, const String& search, Int position)
{
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    size_t from = static_cast<size_t>(std::clamp<Int>(position, 0, static_cast<Int>(chars.count())));
    if (search.empty())
        return true;
    return beginsWithAt(s, chars, from, search);
}

bool startsWith(const String& s, const String& search, const Number& position)
{
    return startsWith(s, search, intOf(position));
}

bool endsWith(const String& s, const String& search)
{
    return endsBefore(s, search, std::nullopt);
}

bool endsWith(const String& s, const String& search, Int endPosition)
{
    return endsBefore(s, search, endPosition);
}

bool endsWith(const String& s, const String& search, const Number& endPosition)
{
    return endsBefore(s, search, optionalIntOf(endPosition));
}

// ---- building ----

String repeat(const String& s, Int count)
{
    if (count < 1 || s.empty())
        return String();
    if (static_cast<size_t>(count) >= kMaxUnits / s.size() + 1
        || s.size() * static_cast<size_t>(count) >= kMaxUnits)
        return String();
    String out;
    out.reserve(s.size() * static_cast<size_t>(count));
    for (Int i = 0; i < count; ++i)
        out += s;
    return out;
}

String repeat(const String& s, const Number& count)
{
    return repeat(s, intOf(count));
}

String padStart(const String& s, Int targetLength, const std::optional<String>& padText)
{
    return pad(s, targetLength, padText, true);
}

String padStart(const String& s, const Number& targetLength, const std::optional<String>& padText)
{
    return pad(s, intOf(targetLength), padText, true);
}

String padEnd(const String& s, Int targetLength, const std::optional<String>& padText)
{
    return pad(s, targetLength, padText, false);
}

String padEnd(const String& s, const Number& targetLength, const std::optional<String>& padText)
{
    return pad(s, intOf(targetLength), padText, false);
}

String fromCharCode(const std::vector<Number>& codes)
{
    String units;
    for (const Number& code : codes)
        units.push_back(static_cast<char16_t>(static_cast<uint64_t>(intOf(code)) & 0xFFFF));
    if (units.size() == 1)
        return units[0] >= 0xD800 && units[0] <= 0xDFFF ? String() : units;
    String out;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (unicode::isHighSurrogate(c) && i + 1 < units.size() && unicode::isLowSurrogate(units[i + 1])) {
            out += c;
            out += units[++i];
        } else if (c < 0xD800 || c > 0xDFFF) {
            out += c;
        }
    }
    return out;
}

String fromCodePoint(const std::vector<Number>& points)
{
    String out;
    for (const Number& point : points) {
        Int v = intOf(point);
        if (v < 0 || v > 0x10FFFF)
            return String();
        if (v >= 0xD800 && v <= 0xDFFF)
            continue;
        if (v >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
    }
    return out;
}

// ---- cutting ----

String slice(const String& s)
{
    return s;
}

String slice(const String& s, std::optional<Int> start, std::optional<Int> end)
{
    if (s.empty())
        return String();
    if (!start)
        return end ? String() : s;
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    Int n = static_cast<Int>(chars.count());
    if (!end) {
        if (*start < 0) {
            Int f = *start + n;
            if (f <= 0)
                return String();
            return characterRange(s, chars, static_cast<size_t>(f), chars.count());
        }
        return characterRange(s, chars, static_cast<size_t>(std::min(*start, n)), chars.count());
    }
    Int f = *start < 0 ? std::max<Int>(*start + n, 0) : std::min(*start, n);
    Int g = *end < 0 ? std::max<Int>(*end + n, 0) : std::min(*end, n);
    if ((f == 0 && *start != 0) || g == 0 || f >= g)
        return String();
    return characterRange(s, chars, static_cast<size_t>(f), static_cast<size_t>(g));
}

String slice(const String& s, const Number& start, const Number& end)
{
    return slice(s, optionalIntOf(start), optionalIntOf(end));
}

String substring(const String& s, Int start, Int end)
{
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    Int n = static_cast<Int>(chars.count());
    Int a = std::clamp<Int>(start, 0, n);
    Int b = std::clamp<Int>(end, 0, n);
    if (a == b)
        return String();
    return characterRange(s, chars, static_cast<size_t>(std::min(a, b)), static_cast<size_t>(std::max(a, b)));
}

String substring(const String& s, Int start)
{
    return substring(s, start, static_cast<Int>(prepared(s)->characters().count()));
}

String substring(const String& s, const Number& start)
{
    return substring(s, intOf(start));
}

String substring(const String& s, const Number& start, const Number& end)
{
    return substring(s, intOf(start), intOf(end));
}

std::vector<String> split(const String& s, const String& separator)
{
    std::vector<String> pieces;
    if (separator.empty()) {
        auto held = prepared(s);
        const text::Characters& chars = held->characters();
        pieces.reserve(chars.count());
        for (size_t i = 0; i < chars.count(); ++i)
            pieces.push_back(characterRange(s, chars, i, i + 1));
        return pieces;
    }
    auto held = prepared(s);
    const Prepared& hay = *held;
    String needle = foldedNeedle(separator);
    size_t previous = 0;
    size_t from = 0;
    while (auto found = findForward(hay, needle, from)) {
        pieces.push_back(characterRange(s, hay.characters(), previous, *found));
        // The separator's end: the first character that starts after its folded form.
        size_t endFolded = hay.offsetIn(needle, *found) + needle.size();
        size_t next = *hay.characterAtIn(needle, endFolded);
        previous = from = next;
        if (next == *found) // cannot happen for a non-empty needle; keeps the loop finite
            ++from;
    }
    pieces.push_back(characterRange(s, hay.characters(), previous, hay.characters().count()));
    return pieces;
}

std::vector<String> split(const String& s, const String& separator, Int limit)
{
    if (limit == 0)
        return {};
    auto pieces = split(s, separator);
    if (limit > 0 && static_cast<size_t>(limit) < pieces.size())
        pieces.resize(static_cast<size_t>(limit));
    return pieces;
}

std::vector<String> split(const String& s, const String& separator, const Number& limit)
{
    if (!limit)
        return split(s, separator);
    return split(s, separator, intOf(limit));
}

String trim(const String& s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end) {
        UChar32 c = codePointAtOffset(s, begin);
        if (!isTrimmed(c))
            break;
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        size_t last = end - 1;
        if (last > begin && unicode::isLowSurrogate(s[last]) && unicode::isHighSurrogate(s[last - 1]))
            --last;
        if (!isTrimmed(codePointAtOffset(s, last)))
            break;
        end = last;
    }
    return s.substr(begin, end - begin);
}

String trimStart(const String& s)
{
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    size_t i = 0;
    while (i < chars.count() && hasWhiteSpaceProperty(codePointAtOffset(s, chars.offset(i))))
        ++i;
    return characterRange(s, chars, i, chars.count());
}

String trimEnd(const String& s)
{
    auto held = prepared(s);
    const text::Characters& chars = held->characters();
    size_t n = chars.count();
    while (n > 0 && hasWhiteSpaceProperty(codePointAtOffset(s, chars.offset(n - 1))))
        --n;
    return characterRange(s, chars, 0, n);
}

// ---- case ----

namespace {

String mapCase(const String& s, bool upper)
{
    if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) {
        String out = s;
        for (char16_t& c : out)
            if (upper && c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
            else if (!upper && c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        return out;
    }
    if (s.size() >= kMaxUnits)
        return s;
    String out(s.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = upper ? u_strToUpper(out.data(), static_cast<int32_t>(out.size()), s.data(),
                              static_cast<int32_t>(s.size()), "", &status)
                                : u_strToLower(out.data(), static_cast<int32_t>(out.size()), s.data(),
                                    static_cast<int32_t>(s.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(written), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return s;
        out.resize(static_cast<size_t>(written));
        return out;
    }
    return s;
}

} // namespace

String toLowerCase(const String& s)
{
    return mapCase(s, false);
}

String toUpperCase(const String& s)
{
    return mapCase(s, true);
}

// ---- replacement with a text pattern ----

Any tologJSON(const String& s)
{
    return Any::dictionary(
        { { Any("type"), Any("string") }, { Any("value"), Any(s) } }, "Dictionary<String, Any>");
}

Any tologJSON(const NSString& s)
{
    return Any::dictionary({ { Any("type"), Any("NSString") }, { Any("subType"), Any("string") },
                               { Any("value"), Any(s.utf16()) } },
        "Dictionary<String, Any>");
}

Any tologJSON(rt::SEL selector)
{
    return Any::dictionary({ { Any("type"), Any("Selector") }, { Any("subType"), Any("string") },
                               { Any("value"), Any(fromUTF8(rt::selName(selector))) } },
        "Dictionary<String, Any>");
}

void setTextPatternTimeLimit(int32_t steps)
{
    g_textPatternSteps.store(std::max(steps, 0));
}

String replace(const String& s, const String& pattern, const String& replacementTemplate)
{
    return replaceInRange(s, pattern, replacementTemplate, std::nullopt).value_or(s);
}

String replaceAll(const String& s, const String& pattern, const String& replacementTemplate)
{
    return replaceInRange(
        s, pattern, replacementTemplate, std::pair<int64_t, int64_t> { 0, static_cast<int64_t>(s.size()) })
        .value_or(s);
}

} // namespace zyl
