// A JavaScript value held from native code. A Value keeps its JSValueRef protected from the collector
// for as long as it lives, and remembers the Context it came from. It does not keep that Context
// alive: once the Context is destroyed, its Values are inert (operations answer "the context is
// gone", destruction does nothing), so a page's heap goes away with its Context even when native
// code still holds some of its Values.
//
// A Value is a root: whatever it references stays alive while it exists. A Value kept in a native
// function's closure therefore lives as long as that function object does, and one that references
// the function itself (directly or through other objects) keeps both until the Context goes.
//
// Values are used on the thread that currently uses their Context (see Context.h).
#pragma once

#include "platform/javascriptcore/ScriptError.h"
#include "platform/javascriptcore/String.h"

#include <JavaScriptCore/JSBase.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jsc {

class Context;

namespace detail {
class ContextCore;
struct ValueAccess;
struct ContextAccess;
} // namespace detail

// What a value is, as native code needs to tell values apart (finer than typeof: arrays, dates,
// buffers and typed arrays are told from plain objects).
enum class Kind : uint8_t {
    Undefined,
    Null,
    Boolean,
    Number,
    String,
    Symbol,
    BigInt,
    Object,
    Array,
    Function,
    Date,
    ArrayBuffer,
    TypedArray,
};

enum class TypedArrayType : uint8_t {
    Int8,
    Uint8,
    Uint8Clamped,
    Int16,
    Uint16,
    Int32,
    Uint32,
    Float32,
    Float64,
    BigInt64,
    BigUint64,
};

// Bytes per element of a typed array of `type`.
size_t elementSize(TypedArrayType type);

// Attributes of a property set from native code; combine with |.
enum class PropertyAttributes : unsigned {
    None = 0,
    ReadOnly = 1u << 1,
    DontEnum = 1u << 2,
    DontDelete = 1u << 3,
};

constexpr PropertyAttributes operator|(PropertyAttributes a, PropertyAttributes b)
{
    return static_cast<PropertyAttributes>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool hasAttribute(PropertyAttributes set, PropertyAttributes attribute)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(attribute)) != 0;
}

class Value final {
public:
    // undefined, belonging to no Context; a moved-from Value is the same.
    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value()
    {
        if (m_keepAlive)
            release();
    }

    // The Context this value came from; null for a default Value or once that Context is gone.
    Context* context() const;
    // The raw value, kept alive by this Value; null for a default Value.
    JSValueRef ref() const { return m_value; }

    // Undefined for a default Value and for a Value whose Context is gone.
    Kind kind() const;
    bool isUndefined() const;
    bool isNull() const;
    // True for every kind of object: plain objects, arrays, functions, dates, buffers, typed arrays.
    bool isObject() const;
    // kind() == Kind::Function, told without asking for the kinds before it.
    bool isFunction() const;

    // The conversions follow JavaScript's own rules; those that may run script code (valueOf,
    // toString, getters) answer the exception they threw.
    bool toBoolean() const;
    ErrorOr<double, ScriptError> toNumber() const;
    ErrorOr<std::string, ScriptError> toString() const;
    // The same text, read without an allocation when it is ASCII and fits `scratch` (a native
    // function's argument, such as a bridge message, read on every call); any other text goes to
    // `spill`. The view points into one of the two.
    ErrorOr<std::string_view, ScriptError> toString(std::span<char> scratch, std::string& spill) const;
    ErrorOr<std::u16string, ScriptError> toUTF16() const;
    // ToNumber, then nothing unless the number is an integer that fits (no wrapping, no truncation).
    std::optional<int32_t> toInt32() const;
    std::optional<int64_t> toInt64() const;

    // Property access; primitives are boxed as in script, undefined and null fail with a TypeError.
    // Attributes take effect when `set` creates the property; on an existing one (own or inherited)
    // it is an ordinary assignment.
    ErrorOr<Value, ScriptError> get(std::string_view name) const;
    ErrorOr<Value, ScriptError> getAt(uint32_t index) const;
    ErrorOr<void, ScriptError> set(std::string_view name, const Value& value,
        PropertyAttributes attributes = PropertyAttributes::None) const;
    ErrorOr<void, ScriptError> setAt(uint32_t index, const Value& value) const;
    // Whether the object or its prototype chain has the property; false for primitives.
    bool has(std::string_view name) const;
    // Defines an accessor property from function Values (a default Value leaves that half out);
    // DontEnum and DontDelete apply, ReadOnly has no meaning for accessors.
    ErrorOr<void, ScriptError> defineAccessor(std::string_view name, const Value& getter, const Value& setter,
        PropertyAttributes attributes = PropertyAttributes::None) const;
    // The names a for-in loop would visit (own and inherited enumerable properties); empty for
    // primitives.
    std::vector<std::string> keys() const;

    // Calls this function with `thisValue` as `this`, exactly as script's fn.call(thisValue, ...args).
    ErrorOr<Value, ScriptError> call(const Value& thisValue, std::span<const Value> args) const;
    ErrorOr<Value, ScriptError> call(const Value& thisValue, std::initializer_list<Value> args) const
    {
        return call(thisValue, std::span<const Value>(args.begin(), args.size()));
    }
    // `new` with this constructor.
    ErrorOr<Value, ScriptError> construct(std::span<const Value> args) const;
    ErrorOr<Value, ScriptError> construct(std::initializer_list<Value> args) const
    {
        return construct(std::span<const Value>(args.begin(), args.size()));
    }

    // JSON.stringify's text; a value with no JSON form (undefined, a function) is a failure.
    ErrorOr<std::string, ScriptError> toJSON(unsigned indent = 0) const;

    // `==`, which may run script code.
    ErrorOr<bool, ScriptError> isEqual(const Value& other) const;
    // `===`.
    bool isStrictEqual(const Value& other) const;

    // The bytes of an ArrayBuffer; empty for anything else. The engine pins the buffer when asked,
    // so it can no longer be detached or transferred and the span stays valid while the buffer lives.
    std::span<uint8_t> arrayBufferBytes() const;
    // The bytes a typed array views (its own window, byte offset applied); empty for anything else.
    std::span<uint8_t> typedArrayBytes() const;
    // Nothing unless this is a typed array.
    std::optional<TypedArrayType> typedArrayType() const;
    // Number of elements of a typed array; 0 for anything else.
    size_t typedArrayLength() const;

private:
    friend struct detail::ValueAccess;

    // Protects `value` when `keepAlive` is given; without it the Value is borrowed.
    Value(detail::ContextCore* core, JSValueRef value, std::shared_ptr<detail::ContextCore> keepAlive);
    // The engine context to call with, or null when there is none (default Value, Context gone).
    JSContextRef engine() const;
    // The value's text as its toString() gives it (never called for a default Value).
    ErrorOr<String, ScriptError> textCopy() const;
    // The engine context to act on this value with; fails when the Context is gone, or with a
    // TypeError "undefined <what>" for a default Value.
    ErrorOr<JSContextRef, ScriptError> liveEngine(std::string_view what) const;
    // A reference to the core for a new protected Value.
    std::shared_ptr<detail::ContextCore> share() const;
    void release();

    detail::ContextCore* m_core { nullptr };
    JSValueRef m_value { nullptr };
    // Arguments and `this` handed to a native function are borrowed: the running call keeps them and
    // their Context alive, so they skip the protect/unprotect pair and the reference count; this is
    // empty for them. Copying one always protects.
    std::shared_ptr<detail::ContextCore> m_keepAlive {};
};

} // namespace jsc
