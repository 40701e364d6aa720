#pragma once

// Short spellings the standard library's tests share. They live here once, not as a copy in each
// test file: a unity build compiles several test files as one translation unit, where file-local
// copies would collide.

#include "foundation/core/Any.h"
#include "foundation/stdlib/NumberOperators.h"

#include <limits>
#include <optional>
#include <string>

namespace zyl::test_values {

inline Number I(long long v)
{
    return makeInteger(v);
}
inline Number D(double v)
{
    return makeDouble(v);
}
inline std::string u8(const String& s)
{
    return toUTF8(s);
}
inline std::string u8(const std::optional<String>& s)
{
    return s ? toUTF8(*s) : "<nothing>";
}
inline std::string u8(const char16_t* s)
{
    return toUTF8(String(s));
}
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace zyl::test_values
