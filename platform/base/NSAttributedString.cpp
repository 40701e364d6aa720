#include "platform/base/NSAttributedString.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/Exception.h"

#include <algorithm>

namespace {

rt::Ref<NSDictionary> orEmpty(rt::Ref<NSDictionary> attributes)
{
    return attributes ? attributes->copy() : rt::make<NSDictionary>();
}

bool sameAttributes(const NSDictionary& a, const NSDictionary& b)
{
    return &a == &b || a.isEqual(&b);
}

} // namespace

NSAttributedString::NSAttributedString(std::u16string text, rt::Ref<NSDictionary> attributes)
    : m_text(std::move(text))
{
    if (!m_text.empty())
        m_runs.push_back({ m_text.size(), orEmpty(std::move(attributes)) });
}

rt::Ref<NSAttributedString> NSAttributedString::attributedString(
    std::string_view utf8, rt::Ref<NSDictionary> attributes)
{
    return rt::make<NSAttributedString>(unicode::utf8ToUtf16Lossy(utf8), std::move(attributes));
}

rt::Ref<NSAttributedString> NSAttributedString::attributedStringUTF16(
    std::u16string text, rt::Ref<NSDictionary> attributes)
{
    return rt::make<NSAttributedString>(std::move(text), std::move(attributes));
}

rt::Ref<NSAttributedString> NSAttributedString::initWithString(const rt::Ref<NSString>& text)
{
    return initWithStringAttributes(text, nullptr);
}

rt::Ref<NSAttributedString> NSAttributedString::initWithStringAttributes(
    const rt::Ref<NSString>& text, const rt::Ref<NSDictionary>& attributes)
{
    if (!text)
        throw rt::Exception(
            rt::kInvalidArgumentException, "NSConcreteAttributedString initWithString:: nil value");
    m_text = text->utf16();
    m_runs.clear();
    if (!m_text.empty())
        m_runs.push_back({ m_text.size(), orEmpty(attributes) });
    return rt::Ref<NSAttributedString>(this);
}

rt::Ref<NSAttributedString> NSAttributedString::initWithAttributedString(
    const rt::Ref<NSAttributedString>& other)
{
    if (!other)
        throw rt::Exception(
            rt::kInvalidArgumentException, "NSConcreteAttributedString initWithAttributedString:: nil value");
    m_text = other->m_text;
    m_runs = other->m_runs;
    return rt::Ref<NSAttributedString>(this);
}

rt::Ref<NSString> NSAttributedString::string() const
{
    return NSString::stringWithUTF16(m_text);
}

void NSAttributedString::checkRange(NSRange range, const char* method) const
{
    if (range.location > m_text.size() || range.length > m_text.size() - range.location)
        throw rt::Exception(kNSRangeException,
            std::string(method) + ": Out of bounds {" + std::to_string(range.location) + ", "
                + std::to_string(range.length) + "} of length " + std::to_string(m_text.size()));
}

rt::Ref<NSDictionary> NSAttributedString::attributesAtIndex(size_t index, NSRange* effectiveRange) const
{
    if (index >= m_text.size())
        throw rt::Exception(kNSRangeException,
            "attributesAtIndex: index " + std::to_string(index) + " beyond length "
                + std::to_string(m_text.size()));
    size_t start = 0;
    for (const Run& run : m_runs) {
        if (index < start + run.length) {
            if (effectiveRange)
                *effectiveRange = { start, run.length };
            return run.attributes;
        }
        start += run.length;
    }
    return rt::make<NSDictionary>();
}

rt::Id NSAttributedString::attributeAtIndex(
    std::string_view name, size_t index, NSRange* effectiveRange) const
{
    return attributesAtIndex(index, effectiveRange)->objectForKey(name);
}

void NSAttributedString::enumerateAttributesInRange(
    NSRange range, const std::function<void(NSRange, const NSDictionary&)>& visit) const
{
    checkRange(range, "enumerateAttributesInRange");
    size_t start = 0;
    size_t end = range.location + range.length;
    for (const Run& run : m_runs) {
        size_t runEnd = start + run.length;
        size_t from = std::max<size_t>(start, range.location);
        size_t to = std::min(runEnd, end);
        if (from < to)
            visit({ from, to - from }, *run.attributes);
        start = runEnd;
        if (start >= end)
            break;
    }
}

rt::Ref<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const
{
    checkRange(range, "attributedSubstringFromRange");
    auto result = rt::make<NSAttributedString>();
    result->m_text = m_text.substr(range.location, range.length);
    enumerateAttributesInRange(range, [&](NSRange part, const NSDictionary& attributes) {
        result->m_runs.push_back(
            { part.length, rt::Ref<NSDictionary>(const_cast<NSDictionary*>(&attributes)) });
    });
    return result;
}

size_t NSAttributedString::splitAt(size_t location)
{
    size_t start = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (start == location)
            return i;
        size_t end = start + m_runs[i].length;
        if (location < end) {
            Run tail { end - location, m_runs[i].attributes };
            m_runs[i].length = location - start;
            m_runs.insert(m_runs.begin() + static_cast<long>(i) + 1, tail);
            return i + 1;
        }
        start = end;
    }
    return m_runs.size();
}

void NSAttributedString::coalesce()
{
    std::vector<Run> merged;
    for (Run& run : m_runs) {
        if (run.length == 0)
            continue;
        if (!merged.empty() && sameAttributes(*merged.back().attributes, *run.attributes))
            merged.back().length += run.length;
        else
            merged.push_back(std::move(run));
    }
    m_runs = std::move(merged);
}

bool NSAttributedString::isEqualToAttributedString(const rt::Ref<NSAttributedString>& other) const
{
    return other && isEqual(other.get());
}

bool NSAttributedString::isEqual(const rt::Object* other) const
{
    auto* text = dynamic_cast<const NSAttributedString*>(other);
    if (!text || text->m_text != m_text || text->m_runs.size() != m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].length != text->m_runs[i].length
            || !sameAttributes(*m_runs[i].attributes, *text->m_runs[i].attributes))
            return false;
    }
    return true;
}

size_t NSAttributedString::hash() const
{
    return std::hash<std::u16string>()(m_text);
}

std::string NSAttributedString::describe() const
{
    std::string out;
    size_t start = 0;
    for (const Run& run : m_runs) {
        out += unicode::utf16ToUtf8(std::u16string_view(m_text).substr(start, run.length));
        out += run.attributes->describe();
        start += run.length;
    }
    return out;
}

rt::Ref<NSAttributedString> NSAttributedString::copy() const
{
    auto result = rt::make<NSAttributedString>();
    result->m_text = m_text;
    result->m_runs = m_runs;
    return result;
}

rt::Ref<NSMutableAttributedString> NSAttributedString::mutableCopy() const
{
    auto result = rt::make<NSMutableAttributedString>();
    result->m_text = m_text;
    result->m_runs = m_runs;
    return result;
}

void NSMutableAttributedString::replaceCharactersInRangeWithString(
    NSRange range, const rt::Ref<NSString>& text)
{
    replaceCharactersInRangeWithText(
        range, text ? std::u16string_view(text->utf16()) : std::u16string_view());
}

void NSMutableAttributedString::replaceCharactersInRangeWithText(NSRange range, std::u16string_view text)
{
    checkRange(range, "replaceCharactersInRange:withString:");
    rt::Ref<NSDictionary> attributes;
    if (range.location < m_text.size())
        attributes = attributesAtIndex(range.location);
    else if (range.location > 0)
        attributes = attributesAtIndex(range.location - 1);
    auto replacement = rt::make<NSAttributedString>(std::u16string(text), attributes);
    replaceCharactersInRangeWithAttributedString(range, replacement);
}

void NSMutableAttributedString::replaceCharactersInRangeWithAttributedString(
    NSRange range, const rt::Ref<NSAttributedString>& text)
{
    checkRange(range, "replaceCharactersInRange:withAttributedString:");
    // Copy first: the replacement may be the receiver itself.
    std::u16string newText = text ? text->text() : std::u16string();
    std::vector<Run> newRuns = text ? text->runs() : std::vector<Run>();
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    m_runs.erase(m_runs.begin() + static_cast<long>(first), m_runs.begin() + static_cast<long>(last));
    m_runs.insert(m_runs.begin() + static_cast<long>(first), newRuns.begin(), newRuns.end());
    m_text.replace(range.location, range.length, newText);
    coalesce();
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range)
{
    replaceCharactersInRangeWithAttributedString(range, nullptr);
}

void NSMutableAttributedString::insertAttributedStringAtIndex(
    const rt::Ref<NSAttributedString>& text, size_t index)
{
    replaceCharactersInRangeWithAttributedString({ index, 0 }, text);
}

void NSMutableAttributedString::appendAttributedString(const rt::Ref<NSAttributedString>& text)
{
    replaceCharactersInRangeWithAttributedString({ m_text.size(), 0 }, text);
}

void NSMutableAttributedString::setAttributedString(const rt::Ref<NSAttributedString>& text)
{
    replaceCharactersInRangeWithAttributedString({ 0, m_text.size() }, text);
}

void NSMutableAttributedString::changeAttributes(
    NSRange range, const std::function<rt::Ref<NSDictionary>(const NSDictionary&)>& change)
{
    checkRange(range, "setAttributes:range:");
    if (range.length == 0)
        return;
    size_t first = splitAt(range.location);
    size_t last = splitAt(range.location + range.length);
    for (size_t i = first; i < last; ++i)
        m_runs[i].attributes = change(*m_runs[i].attributes);
    coalesce();
}

void NSMutableAttributedString::setAttributes(const rt::Ref<NSDictionary>& attributes, NSRange range)
{
    auto fixed = orEmpty(attributes);
    changeAttributes(range, [&](const NSDictionary&) { return fixed; });
}

void NSMutableAttributedString::addAttribute(
    const rt::Ref<NSString>& name, const rt::Id& value, NSRange range)
{
    if (!name || !value)
        throw rt::Exception(
            rt::kInvalidArgumentException, "NSMutableAttributedString addAttribute:value:range:: nil value");
    changeAttributes(range, [&](const NSDictionary& old) {
        auto next = old.mutableCopy();
        next->setObject(value, name);
        return next->copy();
    });
}

void NSMutableAttributedString::addAttributes(const rt::Ref<NSDictionary>& attributes, NSRange range)
{
    if (!attributes)
        return;
    changeAttributes(range, [&](const NSDictionary& old) {
        auto next = old.mutableCopy();
        for (const auto& [key, value] : *attributes)
            next->setObject(value, key);
        return next->copy();
    });
}

void NSMutableAttributedString::removeAttribute(const rt::Ref<NSString>& name, NSRange range)
{
    if (!name)
        return;
    changeAttributes(range, [&](const NSDictionary& old) {
        auto next = old.mutableCopy();
        next->removeObjectForKey(name.get());
        return next->copy();
    });
}

void NSAttributedString::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeObject(string().get(), "NSString");
    std::vector<rt::Id> attributes, lengths;
    for (const Run& run : m_runs) {
        attributes.emplace_back(run.attributes);
        lengths.emplace_back(NSNumber::numberWithUnsignedLongLong(run.length));
    }
    archiver->encodeObject(rt::make<NSArray>(std::move(attributes)).get(), "NSAttributes");
    archiver->encodeObject(rt::make<NSArray>(std::move(lengths)).get(), "NSAttributeInfo");
}

rt::Id NSAttributedString::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    auto text = reader ? rt::dynamicCast<NSString>(reader->decodeObject("NSString")) : nullptr;
    if (!text)
        return nullptr;
    m_text = text->utf16();
    m_runs.clear();
    if (m_text.empty())
        return rt::Id(this);
    auto attributes = rt::dynamicCast<NSArray>(reader->decodeObject("NSAttributes"));
    auto lengths = rt::dynamicCast<NSArray>(reader->decodeObject("NSAttributeInfo"));
    if (!attributes || !lengths || attributes->count() != lengths->count())
        return nullptr;
    size_t covered = 0;
    for (size_t i = 0; i < attributes->count(); ++i) {
        auto* dictionary = dynamic_cast<const NSDictionary*>(attributes->items()[i].get());
        auto* length = dynamic_cast<const NSNumber*>(lengths->items()[i].get());
        if (!dictionary || !length)
            return nullptr;
        long long units = length->longLongValue();
        if (units <= 0 || static_cast<unsigned long long>(units) > m_text.size() - covered)
            return nullptr;
        std::vector<NSDictionary::Entry> named;
        for (const auto& entry : dictionary->entries())
            if (dynamic_cast<const NSString*>(entry.first.get()))
                named.push_back(entry);
        m_runs.push_back({ static_cast<size_t>(units), rt::make<NSDictionary>(std::move(named)) });
        covered += static_cast<size_t>(units);
    }
    if (covered != m_text.size())
        return nullptr;
    coalesce();
    return rt::Id(this);
}

RT_IMPLEMENT(NSAttributedString)
{
    cls.method<&NSAttributedString::encodeWithCoder>("encodeWithCoder:")
        .method<&NSAttributedString::initWithCoder>("initWithCoder:");
    cls.method<&NSAttributedString::initWithString>("initWithString:");
    cls.method<&NSAttributedString::initWithStringAttributes>("initWithString:attributes:");
    cls.method<&NSAttributedString::initWithAttributedString>("initWithAttributedString:");
    cls.method<&NSAttributedString::string>("string");
    cls.method<&NSAttributedString::length>("length");
    cls.method<&NSAttributedString::attributedSubstringFromRange>("attributedSubstringFromRange:");
    cls.method<&NSAttributedString::isEqualToAttributedString>("isEqualToAttributedString:");
    cls.method<&NSAttributedString::copy>("copy");
    cls.method<&NSAttributedString::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableAttributedString)
{
    cls.method<&NSMutableAttributedString::replaceCharactersInRangeWithString>(
        "replaceCharactersInRange:withString:");
    cls.method<&NSMutableAttributedString::replaceCharactersInRangeWithAttributedString>(
        "replaceCharactersInRange:withAttributedString:");
    cls.method<&NSMutableAttributedString::deleteCharactersInRange>("deleteCharactersInRange:");
    cls.method<&NSMutableAttributedString::insertAttributedStringAtIndex>("insertAttributedString:atIndex:");
    cls.method<&NSMutableAttributedString::appendAttributedString>("appendAttributedString:");
    cls.method<&NSMutableAttributedString::setAttributedString>("setAttributedString:");
    cls.method<&NSMutableAttributedString::setAttributes>("setAttributes:range:");
    cls.method<&NSMutableAttributedString::addAttribute>("addAttribute:value:range:");
    cls.method<&NSMutableAttributedString::addAttributes>("addAttributes:range:");
    cls.method<&NSMutableAttributedString::removeAttribute>("removeAttribute:range:");
}
