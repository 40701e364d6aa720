// A predicate made from a format: comparisons of a key path (read by key-value coding, SELF for the
// object itself) with a value, "==" "=" "!=" "<" "<=" ">" ">=", and "MATCHES" (an ICU regular
// expression the whole text must match), joined by AND / OR (AND binding tighter). Values are
// %@ (an object), %ld %d %lu %i %u (integers), %f (a double), numbers, quoted texts, YES/NO/nil.
// Numbers compare as numbers (dates by their time), texts as texts; anything else only for
// equality.
#pragma once

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class NSPredicate final : public rt::Object {
    RT_CLASS(NSPredicate, rt::Object)
public:
    NSPredicate();
    ~NSPredicate() override;

    // Nothing when the format is not one this predicate reads or its arguments do not match it.
    static rt::Ref<NSPredicate> predicateWithFormatArguments(
        std::string_view format, std::vector<rt::Id> arguments);
    // Integers and floating-point numbers become numbers, texts NSString; objects stay.
    template <class... A>
    static rt::Ref<NSPredicate> predicateWithFormat(std::string_view format, A&&... args)
    {
        return predicateWithFormatArguments(
            format, std::vector<rt::Id> { argument(std::forward<A>(args))... });
    }
    static rt::Ref<NSPredicate> predicateWithValue(bool value);

    bool evaluateWithObject(const rt::Object* object) const;
    // The format with the arguments written in.
    rt::Ref<NSString> predicateFormat() const;
    std::string describe() const override;

    struct Node;

private:
    template <class T> static rt::Id argument(T&& value)
    {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<V, bool>)
            return NSNumber::numberWithBool(value);
        else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
            return NSNumber::numberWithLongLong(static_cast<long long>(value));
        else if constexpr (std::is_floating_point_v<V>)
            return NSNumber::numberWithDouble(static_cast<double>(value));
        else if constexpr (std::is_convertible_v<V, std::string_view>)
            return nsstr(std::string_view(value));
        else if constexpr (std::is_null_pointer_v<V>)
            return rt::Id();
        else
            return rt::Id(value);
    }

    std::shared_ptr<const Node> m_root;
    std::string m_format;
};
