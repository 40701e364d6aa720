// Text with UTF-16 semantics (length, indices and surrogates as scripts see them), immutable and
// mutable. UTF-8 appears only at OS boundaries.
#pragma once

#include "platform/base/NSComparisonResult.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

// Options of compare:options:; flags not named here are ignored.
enum NSStringCompareOptions : unsigned long {
    NSLiteralSearch = 2,
    // Runs of the digits 0 to 9 compare by their value ("2" before "10"), of any length.
    NSNumericSearch = 64,
};

class NSString : public rt::Object {
    RT_CLASS(NSString, rt::Object)
public:
    NSString() = default;
    explicit NSString(std::u16string text)
        : m_text { std::move(text) }
    {
    }

    // Lossy: malformed UTF-8 becomes U+FFFD.
    static rt::Ref<NSString> string(std::string_view utf8);
    // Strict: nothing for malformed UTF-8 (the platform's initWithData:encoding: with UTF-8).
    static rt::Ref<NSString> stringWithUTF8(std::string_view utf8);
    static rt::Ref<NSString> stringWithUTF16(std::u16string text);

    size_t length() const { return m_text.size(); }
    // The UTF-16 unit at `index`; raises NSRangeException past the end.
    char16_t characterAtIndex(size_t index) const;
    const std::u16string& utf16() const { return m_text; }
    std::string utf8() const;
    bool isEqualToString(const NSString* other) const { return other && other->m_text == m_text; }
    // UTF-16 unit order, case-sensitive. With NSNumericSearch digit runs compare by value; texts
    // equal that way ("7" and "007") fall back to unit order, so the answer is a total order. Nil
    // sorts before every text.
    NSComparisonResult compare(const NSString* other, unsigned long options = 0) const;
    // The platform's text boolValue: true for a leading Y, y, T, t or a non-zero digit after
    // leading white space, an optional sign and any zeros.
    bool boolValue() const;
    // The platform's text integerValue: the leading decimal number after white space and an
    // optional sign, 0 when there is none; saturates at the 64-bit range. intValue saturates at
    // the 32-bit range.
    long long integerValue() const;
    int intValue() const;
    // The leading decimal number (fraction and exponent allowed), 0 when there is none.
    double doubleValue() const;

    virtual bool isMutable() const { return false; }
    // An immutable copy (the receiver itself when it is immutable).
    rt::Ref<NSString> copy() const;
    rt::Ref<class NSMutableString> mutableCopy() const;

    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    std::string describe() const override { return utf8(); }

protected:
    std::u16string m_text;
};

class NSMutableString final : public NSString {
    RT_CLASS(NSMutableString, NSString)
public:
    using NSString::NSString;
    static rt::Ref<NSMutableString> string(std::string_view utf8 = {});

    bool isMutable() const override { return true; }
    void appendString(const NSString* other);
    void appendUTF8(std::string_view utf8);
    void setString(const NSString* other);
    std::u16string& mutableUtf16() { return m_text; }
};

// Shorthand for a text made from UTF-8 source text.
inline rt::Ref<NSString> nsstr(std::string_view utf8)
{
    return NSString::string(utf8);
}

// Texts bind directly: a method taking or answering UTF-8 or UTF-16 text is seen with an NSString,
// and nil or anything that is not a text reads as the empty text.
namespace rt::detail {
inline const NSString* slotText(void* slot)
{
    return dynamic_cast<const NSString*>(*static_cast<Object**>(slot));
}
} // namespace rt::detail

template <> struct rt::Encode<std::string> {
    using Storage = Object*;
    static std::string text() { return "@\"NSString\""; }
    static std::string load(void* slot)
    {
        const NSString* text = detail::slotText(slot);
        return text ? text->utf8() : std::string();
    }
    static void store(void* slot, std::string_view value)
    {
        *static_cast<Object**>(slot) = NSString::string(value).leakRef();
    }
};

template <> struct rt::Encode<std::u16string> {
    using Storage = Object*;
    static std::string text() { return "@\"NSString\""; }
    static std::u16string load(void* slot)
    {
        const NSString* text = detail::slotText(slot);
        return text ? text->utf16() : std::u16string();
    }
    static void store(void* slot, std::u16string value)
    {
        *static_cast<Object**>(slot) = NSString::stringWithUTF16(std::move(value)).leakRef();
    }
};

// A view parameter reads into a text that lives until the call returns.
template <> struct rt::Encode<std::string_view> {
    using Storage = Object*;
    static std::string text() { return "@\"NSString\""; }
    static std::string load(void* slot) { return Encode<std::string>::load(slot); }
    static void store(void* slot, std::string_view value) { Encode<std::string>::store(slot, value); }
};
