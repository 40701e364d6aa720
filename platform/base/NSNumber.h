// Numbers that keep the type code they were made with ("c", "i", "q", "Q", "d", "f", "B" ...) and
// whether they are booleans, and the null object.
#pragma once

#include "platform/runtime/Declare.h"

#include <cstdint>
#include <string>

class NSString;

// Each type code character as a text of its own.
struct NumberCodeTexts {
    char texts[256][2] {};
    constexpr NumberCodeTexts()
    {
        for (int code = 0; code < 256; ++code)
            texts[code][0] = static_cast<char>(code);
    }
};
inline constexpr NumberCodeTexts numberCodeTexts {};

class NSNumber : public rt::Object {
    RT_CLASS(NSNumber, rt::Object)
public:
    NSNumber() = default;

    // Number objects are made and freed by the million (every arithmetic result is one): they
    // take kept blocks (platform/base/KeptBlocks.h), apart from the allocator's other blocks.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);
    // How many freed numbers this thread keeps now, and at most (0 when none is kept).
    static size_t keptFreedNumbers();
    static size_t maxKeptFreedNumbers();

    // Booleans are stored with the type code "c", as the platform stores them, and remember that
    // they are booleans.
    static rt::Ref<NSNumber> numberWithBool(bool);
    static rt::Ref<NSNumber> numberWithChar(signed char);
    static rt::Ref<NSNumber> numberWithUnsignedChar(unsigned char);
    static rt::Ref<NSNumber> numberWithShort(short);
    static rt::Ref<NSNumber> numberWithUnsignedShort(unsigned short);
    static rt::Ref<NSNumber> numberWithInt(int);
    static rt::Ref<NSNumber> numberWithUnsignedInt(unsigned int);
    static rt::Ref<NSNumber> numberWithLongLong(long long);
    static rt::Ref<NSNumber> numberWithUnsignedLongLong(unsigned long long);
    static rt::Ref<NSNumber> numberWithFloat(float);
    static rt::Ref<NSNumber> numberWithDouble(double);
    // A number with an explicit one-character type code (e.g. "B" for a C++ bool property).
    static rt::Ref<NSNumber> numberWithBoolCode(bool value); // code "B"

    // The platform's objCType: one character such as "c", "i", "q", "Q", "d".
    const char* objCType() const { return numberCodeTexts.texts[static_cast<unsigned char>(m_code)]; }
    bool isBoolean() const { return m_isBoolean; }
    bool isFloatingPoint() const { return m_kind == Kind::Float; }
    bool isUnsigned() const { return m_kind == Kind::Unsigned; }

    bool boolValue() const;
    signed char charValue() const { return static_cast<signed char>(longLongValue()); }
    unsigned char unsignedCharValue() const { return static_cast<unsigned char>(longLongValue()); }
    short shortValue() const { return static_cast<short>(longLongValue()); }
    unsigned short unsignedShortValue() const { return static_cast<unsigned short>(longLongValue()); }
    int intValue() const { return static_cast<int>(longLongValue()); }
    unsigned int unsignedIntValue() const { return static_cast<unsigned int>(longLongValue()); }
    long longValue() const { return static_cast<long>(longLongValue()); }
    unsigned long unsignedLongValue() const { return static_cast<unsigned long>(unsignedLongLongValue()); }
    long long longLongValue() const;
    unsigned long long unsignedLongLongValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const
    {
        switch (m_kind) {
        case Kind::Signed:
            return static_cast<double>(m_signed);
        case Kind::Unsigned:
            return static_cast<double>(m_unsigned);
        case Kind::Float:
            return m_double;
        }
        return 0;
    }
    // The platform's stringValue / description: integers in decimal, floating point as the shortest
    // text that reads back to the same value ("0.1", "1", "1e+100"), booleans as "1" and "0".
    std::string stringValue() const;
    rt::Ref<NSString> stringValueObject() const;

    // Numeric order across kinds (-1, 0, 1); NaN orders below everything and equals only NaN.
    int compare(const NSNumber* other) const;

    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    std::string describe() const override { return stringValue(); }

private:
    enum class Kind : uint8_t { Signed, Unsigned, Float };
    static rt::Ref<NSNumber> makeSigned(long long, const char* code);
    static rt::Ref<NSNumber> makeUnsigned(unsigned long long, const char* code);
    static rt::Ref<NSNumber> makeFloat(double, const char* code);

    // Declared before the value so they take the bytes after the object's count: a number is then
    // 40 bytes, a 48-byte block with the allocator's header. The code is one byte, its text in
    // numberCodeTexts.
    Kind m_kind { Kind::Signed };
    bool m_isBoolean { false };
    char m_code { 'i' };
    union {
        long long m_signed;
        unsigned long long m_unsigned;
        double m_double { 0 };
    };
};

// The null object: one instance, distinct from nothing.
class NSNull final : public rt::Object {
    RT_CLASS(NSNull, rt::Object)
public:
    static NSNull* null();
    std::string describe() const override { return "<null>"; }
    NSNull() = default;
};

inline bool isNull(const rt::Object* object)
{
    return object == NSNull::null();
}
