#include "platform/base/NSNumber.h"

#include "platform/base/KeptBlocks.h"
#include "platform/base/NSString.h"

#include <double-conversion/double-to-string.h>

#include <cmath>
#include <limits>

// Numbers take blocks of their own size (platform/base/KeptBlocks.h).
static_assert(sizeof(NSNumber) <= keptblocks::bytesOf(keptblocks::Size::Number) && alignof(NSNumber) <= 8);

size_t NSNumber::keptFreedNumbers()
{
    return keptblocks::keptOnThisThread(keptblocks::Size::Number);
}

size_t NSNumber::maxKeptFreedNumbers()
{
    return keptblocks::maxKeptPerThread();
}

void* NSNumber::operator new(size_t size)
{
    return size == sizeof(NSNumber) ? keptblocks::allocate(keptblocks::Size::Number) : ::operator new(size);
}

void NSNumber::operator delete(void* memory, size_t size)
{
    if (size == sizeof(NSNumber))
        keptblocks::deallocate(keptblocks::Size::Number, memory);
    else
        ::operator delete(memory, size);
}

rt::Ref<NSNumber> NSNumber::makeSigned(long long value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_signed = value;
    number->m_kind = Kind::Signed;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::makeUnsigned(unsigned long long value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_unsigned = value;
    number->m_kind = Kind::Unsigned;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::makeFloat(double value, const char* code)
{
    auto number = rt::make<NSNumber>();
    number->m_double = value;
    number->m_kind = Kind::Float;
    number->m_code = code[0];
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithBool(bool value)
{
    auto number = makeSigned(value ? 1 : 0, "c");
    number->m_isBoolean = true;
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithBoolCode(bool value)
{
    auto number = makeSigned(value ? 1 : 0, "B");
    number->m_isBoolean = true;
    return number;
}

rt::Ref<NSNumber> NSNumber::numberWithChar(signed char value)
{
    return makeSigned(value, "c");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedChar(unsigned char value)
{
    return makeUnsigned(value, "C");
}
rt::Ref<NSNumber> NSNumber::numberWithShort(short value)
{
    return makeSigned(value, "s");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedShort(unsigned short value)
{
    return makeUnsigned(value, "S");
}
rt::Ref<NSNumber> NSNumber::numberWithInt(int value)
{
    return makeSigned(value, "i");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedInt(unsigned int value)
{
    return makeUnsigned(value, "I");
}
rt::Ref<NSNumber> NSNumber::numberWithLongLong(long long value)
{
    return makeSigned(value, "q");
}
rt::Ref<NSNumber> NSNumber::numberWithUnsignedLongLong(unsigned long long value)
{
    return makeUnsigned(value, "Q");
}
rt::Ref<NSNumber> NSNumber::numberWithFloat(float value)
{
    return makeFloat(value, "f");
}
rt::Ref<NSNumber> NSNumber::numberWithDouble(double value)
{
    return makeFloat(value, "d");
}

bool NSNumber::boolValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return m_signed != 0;
    case Kind::Unsigned:
        return m_unsigned != 0;
    case Kind::Float:
        return m_double != 0;
    }
    return false;
}

long long NSNumber::longLongValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return m_signed;
    case Kind::Unsigned:
        return static_cast<long long>(m_unsigned);
    case Kind::Float:
        // Saturate instead of the undefined out-of-range conversion.
        if (std::isnan(m_double))
            return 0;
        if (m_double >= 9223372036854775807.0)
            return std::numeric_limits<long long>::max();
        if (m_double <= -9223372036854775808.0)
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(m_double);
    }
    return 0;
}

unsigned long long NSNumber::unsignedLongLongValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return static_cast<unsigned long long>(m_signed);
    case Kind::Unsigned:
        return m_unsigned;
    case Kind::Float:
        if (std::isnan(m_double) || m_double <= -1.0)
            return m_double <= -1.0 && m_double > -9223372036854775808.0
                ? static_cast<unsigned long long>(static_cast<long long>(m_double))
                : 0;
        if (m_double >= 18446744073709551615.0)
            return std::numeric_limits<unsigned long long>::max();
        return static_cast<unsigned long long>(m_double);
    }
    return 0;
}

std::string NSNumber::stringValue() const
{
    switch (m_kind) {
    case Kind::Signed:
        return std::to_string(m_signed);
    case Kind::Unsigned:
        return std::to_string(m_unsigned);
    case Kind::Float:
        break;
    }
    if (std::isnan(m_double))
        return "nan";
    if (std::isinf(m_double))
        return m_double > 0 ? "inf" : "-inf";
    using double_conversion::DoubleToStringConverter;
    static const DoubleToStringConverter converter(
        DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN, "inf", "nan", 'e', -5, 17, 0, 0);
    char buffer[64];
    double_conversion::StringBuilder builder(buffer, sizeof buffer);
    if (m_code == 'f')
        converter.ToShortestSingle(static_cast<float>(m_double), &builder);
    else
        converter.ToShortest(m_double, &builder);
    return builder.Finalize();
}

rt::Ref<NSString> NSNumber::stringValueObject() const
{
    return nsstr(stringValue());
}

int NSNumber::compare(const NSNumber* other) const
{
    if (!other)
        return 1;
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (m_kind != Kind::Float && other->m_kind != Kind::Float) {
        // Exact integer comparison across signedness.
        bool selfNegative = m_kind == Kind::Signed && m_signed < 0;
        bool otherNegative = other->m_kind == Kind::Signed && other->m_signed < 0;
        if (selfNegative != otherNegative)
            return selfNegative ? -1 : 1;
        if (selfNegative)
            return sign(m_signed, other->m_signed);
        return sign(unsignedLongLongValue(), other->unsignedLongLongValue());
    }
    double a = doubleValue(), b = other->doubleValue();
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
    return sign(a, b);
}

size_t NSNumber::hash() const
{
    // Equal numbers of different kinds must hash alike: hash integral values as integers.
    double d = doubleValue();
    if (m_kind != Kind::Float)
        return std::hash<unsigned long long> {}(unsignedLongLongValue());
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        return std::hash<unsigned long long> {}(static_cast<unsigned long long>(static_cast<long long>(d)));
    return std::hash<double> {}(d);
}

bool NSNumber::isEqual(const rt::Object* other) const
{
    auto* number = dynamic_cast<const NSNumber*>(other);
    return number && compare(number) == 0;
}

NSNull* NSNull::null()
{
    static NSNull* instance = rt::make<NSNull>().leakRef(); // the one null object lives for the process
    return instance;
}

RT_IMPLEMENT(NSNumber)
{
    cls.method<&NSNumber::boolValue>("boolValue")
        .method<&NSNumber::intValue>("intValue")
        .method<&NSNumber::longLongValue>("longLongValue")
        .method<&NSNumber::unsignedLongLongValue>("unsignedLongLongValue")
        .method<&NSNumber::doubleValue>("doubleValue")
        .method<&NSNumber::floatValue>("floatValue")
        .method<&NSNumber::objCType>("objCType")
        .method<&NSNumber::stringValueObject>("stringValue");
}

RT_IMPLEMENT(NSNull)
{
    cls.classMethod<&NSNull::null>("null");
}
