// Type encodings in the platform's text form ("i", "d", "@", "@\"Name\"", "@?", "{CGRect=dddd}" ...),
// derived from C++ types by templates, and the slot layout through which generic invocations pass
// arguments and return values.
#pragma once

#include "platform/runtime/Object.h"
#include "platform/runtime/Selector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rt {

class Class;
class Block;

// A structure type opts into the runtime by specialising this with its encoding text.
template <class T> struct StructEncoding;

namespace encoding {

// One type's storage in an argument or return slot: its size, alignment and family.
enum class Family : uint8_t { Void, Integer, Float, Object, Selector, CString, Pointer, Struct, Unknown };
struct Layout final {
    Family family { Family::Unknown };
    uint32_t size { 0 };
    uint32_t align { 1 };
    bool operator==(const Layout&) const = default;
};

// Skips the method qualifiers (r n N o O R V) at the start of a type.
std::string_view stripQualifiers(std::string_view type);
// Splits off the first complete type of `types`; empty when malformed.
std::string_view nextType(std::string_view& types);
// Size, alignment and family of one type; nullopt when the text is malformed.
std::optional<Layout> layoutOf(std::string_view type);
// Splits a method's types text ("i@:id") into its return type and argument types.
bool splitMethodTypes(
    std::string_view types, std::string_view& returnType, std::vector<std::string_view>& argTypes);
// The class name of a class-typed object encoding ("@\"NSString\"" -> "NSString"), else empty.
std::string_view className(std::string_view type);

} // namespace encoding

// Encode<T>: the encoding text of a C++ type and how a value of it sits in a slot.
template <class T, class = void> struct Encode;

#define RT_SCALAR_ENCODING(Type, Code)                                                                       \
    template <> struct Encode<Type> {                                                                        \
        using Storage = Type;                                                                                \
        static std::string text() { return Code; }                                                           \
        static Type load(void* slot) { return *static_cast<Type*>(slot); }                                   \
        static void store(void* slot, Type value) { *static_cast<Type*>(slot) = value; }                     \
    };

RT_SCALAR_ENCODING(bool, "B")
RT_SCALAR_ENCODING(char, "c")
RT_SCALAR_ENCODING(signed char, "c")
RT_SCALAR_ENCODING(unsigned char, "C")
RT_SCALAR_ENCODING(short, "s")
RT_SCALAR_ENCODING(unsigned short, "S")
RT_SCALAR_ENCODING(int, "i")
RT_SCALAR_ENCODING(unsigned int, "I")
// 64-bit longs encode as "q"/"Q", as on the platform's 64-bit targets.
RT_SCALAR_ENCODING(long, "q")
RT_SCALAR_ENCODING(unsigned long, "Q")
RT_SCALAR_ENCODING(long long, "q")
RT_SCALAR_ENCODING(unsigned long long, "Q")
RT_SCALAR_ENCODING(float, "f")
RT_SCALAR_ENCODING(double, "d")
// A UTF-16 unit travels as the platform's unichar.
RT_SCALAR_ENCODING(char16_t, "S")
RT_SCALAR_ENCODING(const char*, "*")
RT_SCALAR_ENCODING(SEL, ":")
RT_SCALAR_ENCODING(void*, "^v")
RT_SCALAR_ENCODING(const void*, "^v")
#undef RT_SCALAR_ENCODING

template <> struct Encode<void> {
    using Storage = void;
    static std::string text() { return "v"; }
};

template <class E> struct Encode<E, std::enable_if_t<std::is_enum_v<E>>> {
    using Under = std::underlying_type_t<E>;
    using Storage = Under;
    static std::string text() { return Encode<Under>::text(); }
    static E load(void* slot) { return static_cast<E>(*static_cast<Under*>(slot)); }
    static void store(void* slot, E value) { *static_cast<Under*>(slot) = static_cast<Under>(value); }
};

template <class T> struct Encode<T, std::void_t<decltype(StructEncoding<T>::text)>> {
    using Storage = T;
    static std::string text() { return StructEncoding<T>::text; }
    static T load(void* slot) { return *static_cast<T*>(slot); }
    static void store(void* slot, const T& value) { *static_cast<T*>(slot) = value; }
};

namespace detail {
template <class Qualified> std::string objectEncoding()
{
    using T = std::remove_cv_t<Qualified>;
    if constexpr (std::is_same_v<T, Object>)
        return "@";
    else if constexpr (std::is_same_v<T, Class>)
        return "#";
    else if constexpr (std::is_base_of_v<Block, T>)
        return "@?";
    else
        return "@\"" + std::string(T::kRuntimeName) + "\"";
}
// A slot holds a borrowed Object*; the receiving side gets it only when it is of the expected type.
template <class T> T* castSlotObject(Object* object)
{
    if constexpr (std::is_same_v<std::remove_cv_t<T>, Object>)
        return object;
    else
        return dynamic_cast<T*>(object);
}
} // namespace detail

// Objects travel as Object* in slots. A returned object is stored with a +1 reference that the
// reader adopts.
template <class T> struct Encode<Ref<T>> {
    using Storage = Object*;
    static std::string text() { return detail::objectEncoding<T>(); }
    static Ref<T> load(void* slot) { return Ref<T>(detail::castSlotObject<T>(*static_cast<Object**>(slot))); }
    static void store(void* slot, Ref<T> value) { *static_cast<Object**>(slot) = value.leakRef(); }
};

template <class T> struct Encode<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    using Storage = Object*;
    static std::string text() { return detail::objectEncoding<T>(); }
    static T* load(void* slot) { return detail::castSlotObject<T>(*static_cast<Object**>(slot)); }
    static void store(void* slot, T* value)
    {
        if (value)
            value->retain();
        *static_cast<Object**>(slot) = const_cast<std::remove_cv_t<T>*>(value);
    }
};

// Nothing travels as nil and anything else as T does; only for types that travel as objects.
template <class T> struct Encode<std::optional<T>> {
    static_assert(std::is_same_v<typename Encode<T>::Storage, Object*>,
        "an optional travels only where nil can stand for nothing");
    using Storage = Object*;
    static std::string text() { return Encode<T>::text(); }
    static std::optional<T> load(void* slot)
    {
        if (!*static_cast<Object**>(slot))
            return std::nullopt;
        // An object T cannot read (a non-list for a list, say) is nothing too, where T tells.
        if constexpr (requires { Encode<T>::readable(slot); })
            if (!Encode<T>::readable(slot))
                return std::nullopt;
        return Encode<T>::load(slot);
    }
    static void store(void* slot, const std::optional<T>& value)
    {
        if (value)
            Encode<T>::store(slot, *value);
        else
            *static_cast<Object**>(slot) = nullptr;
    }
};

// Whether a value of the C++ type can be passed where `type` is expected (same slot layout).
bool slotCompatible(std::string_view callerType, std::string_view calleeType);

template <class T> using EncodeOf = Encode<std::remove_cvref_t<T>>;

} // namespace rt
