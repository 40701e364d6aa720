#include "platform/base/NSString.h"

#include "platform/base/Unicode.h"
#include "platform/runtime/ExactCast.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace {

std::string_view skipSpaceOfNumberText(std::string_view text)
{
    while (!text.empty()
        && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    return text;
}

bool isAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// Digit runs of any length compare without converting them: fewer significant digits is smaller,
// then the digits in order.
NSComparisonResult compareDigitRuns(std::u16string_view a, std::u16string_view b)
{
    auto significant = [](std::u16string_view run) {
        size_t zeros = run.find_first_not_of(u'0');
        return zeros == std::u16string_view::npos ? std::u16string_view() : run.substr(zeros);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? NSOrderedAscending : NSOrderedDescending;
    return orderOfValues(a, b);
}

NSComparisonResult compareNumerically(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            size_t endA = i;
            while (endA < a.size() && isAsciiDigit(a[endA]))
                ++endA;
            size_t endB = j;
            while (endB < b.size() && isAsciiDigit(b[endB]))
                ++endB;
            NSComparisonResult runs = compareDigitRuns(a.substr(i, endA - i), b.substr(j, endB - j));
            if (runs != NSOrderedSame)
                return runs;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? NSOrderedAscending : NSOrderedDescending;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? NSOrderedDescending : NSOrderedAscending;
    return NSOrderedSame;
}

} // namespace

NSComparisonResult NSString::compare(const NSString* other, unsigned long options) const
{
    if (!other)
        return NSOrderedDescending;
    if (options & NSNumericSearch) {
        NSComparisonResult numeric = compareNumerically(m_text, other->m_text);
        if (numeric != NSOrderedSame)
            return numeric;
    }
    return orderOfValues(m_text, other->m_text);
}

rt::Ref<NSString> NSString::string(std::string_view utf8)
{
    return rt::make<NSString>(unicode::utf8ToUtf16Lossy(utf8));
}

rt::Ref<NSString> NSString::stringWithUTF8(std::string_view utf8)
{
    auto text = unicode::utf8ToUtf16(utf8);
    if (!text)
        return nullptr;
    return rt::make<NSString>(std::move(*text));
}

rt::Ref<NSString> NSString::stringWithUTF16(std::u16string text)
{
    return rt::make<NSString>(std::move(text));
}

char16_t NSString::characterAtIndex(size_t index) const
{
    if (index >= m_text.size())
        throw rt::Exception("NSRangeException",
            "-[" + std::string(rt::classNameOf(this)) + " characterAtIndex:]: Range or index out of bounds");
    return m_text[index];
}

bool NSString::boolValue() const
{
    size_t at = 0;
    auto isSpace = [](char16_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (at < m_text.size() && isSpace(m_text[at]))
        ++at;
    if (at < m_text.size() && (m_text[at] == '+' || m_text[at] == '-'))
        ++at;
    while (at < m_text.size() && m_text[at] == '0')
        ++at;
    if (at == m_text.size())
        return false;
    char16_t c = m_text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

long long NSString::integerValue() const
{
    std::string bytes = utf8();
    std::string_view text = skipSpaceOfNumberText(bytes);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned long long magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (magnitude > (static_cast<unsigned long long>(LLONG_MAX) + 1 - digit) / 10) {
            magnitude = static_cast<unsigned long long>(LLONG_MAX) + 1;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MIN
                                                                      : -static_cast<long long>(magnitude);
    return magnitude > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                                  : static_cast<long long>(magnitude);
}

int NSString::intValue() const
{
    return static_cast<int>(std::clamp<long long>(integerValue(), INT_MIN, INT_MAX));
}

double NSString::doubleValue() const
{
    std::string bytes = utf8();
    std::string_view text = skipSpaceOfNumberText(bytes);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::string NSString::utf8() const
{
    return unicode::utf16ToUtf8(m_text);
}

rt::Ref<NSString> NSString::copy() const
{
    if (!isMutable())
        return rt::Ref<NSString>(const_cast<NSString*>(this));
    return rt::make<NSString>(m_text);
}

rt::Ref<NSMutableString> NSString::mutableCopy() const
{
    return rt::make<NSMutableString>(m_text);
}

size_t NSString::hash() const
{
    return std::hash<std::u16string_view> {}(m_text);
}

bool NSString::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* text = rt::fastCast<NSString>(other);
    return text && text->m_text == m_text;
}

rt::Ref<NSMutableString> NSMutableString::string(std::string_view utf8)
{
    return rt::make<NSMutableString>(unicode::utf8ToUtf16Lossy(utf8));
}

void NSMutableString::appendString(const NSString* other)
{
    if (other)
        m_text += other->utf16();
}

void NSMutableString::appendUTF8(std::string_view utf8)
{
    m_text += unicode::utf8ToUtf16Lossy(utf8);
}

void NSMutableString::setString(const NSString* other)
{
    m_text = other ? other->utf16() : std::u16string();
}

RT_IMPLEMENT(NSString)
{
    cls.method<&NSString::length>("length")
        .method<&NSString::characterAtIndex>("characterAtIndex:")
        .method<&NSString::isEqualToString>("isEqualToString:")
        .method<&NSString::compare>("compare:options:")
        .method<&NSString::copy>("copy")
        .method<&NSString::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableString)
{
    cls.method<&NSMutableString::appendString>("appendString:")
        .method<&NSMutableString::setString>("setString:");
}
