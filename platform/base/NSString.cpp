#include "platform/base/NSString.h"

#include "platform/base/Unicode.h"
#include "platform/runtime/Exception.h"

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
    auto* text = dynamic_cast<const NSString*>(other);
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
        .method<&NSString::copy>("copy")
        .method<&NSString::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableString)
{
    cls.method<&NSMutableString::appendString>("appendString:")
        .method<&NSMutableString::setString>("setString:");
}
