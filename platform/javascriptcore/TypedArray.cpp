// Buffers over native memory and the native view of script buffers. The engine reports a typed
// array's bytes from the start of its buffer, whatever the view's byte offset; the offset is added
// here, and the window is checked against the buffer before it is handed out.
#include "platform/javascriptcore/Context.h"

#include "platform/javascriptcore/ContextCore.h"

#include <JavaScriptCore/JavaScript.h>

#include <optional>

namespace jsc {

using detail::ContextCore;
using detail::ValueAccess;

namespace {

class DeallocatorHolder final : public detail::Buried {
public:
    DeallocatorHolder(std::shared_ptr<ContextCore> core, Deallocator deallocator)
        : m_core { std::move(core) }
        , m_deallocator { std::move(deallocator) }
    {
    }

    std::shared_ptr<ContextCore> m_core;
    Deallocator m_deallocator;
};

void deallocate(void* bytes, void* context)
{
    auto* holder = static_cast<DeallocatorHolder*>(context);
    holder->m_deallocator(bytes);
    // The closure may own Values, so it is destroyed where unprotecting is allowed.
    ContextCore* core = holder->m_core.get();
    core->bury(std::unique_ptr<detail::Buried>(holder));
}

constexpr JSTypedArrayType toEngine(TypedArrayType type)
{
    switch (type) {
    case TypedArrayType::Int8:
        return kJSTypedArrayTypeInt8Array;
    case TypedArrayType::Uint8:
        return kJSTypedArrayTypeUint8Array;
    case TypedArrayType::Uint8Clamped:
        return kJSTypedArrayTypeUint8ClampedArray;
    case TypedArrayType::Int16:
        return kJSTypedArrayTypeInt16Array;
    case TypedArrayType::Uint16:
        return kJSTypedArrayTypeUint16Array;
    case TypedArrayType::Int32:
        return kJSTypedArrayTypeInt32Array;
    case TypedArrayType::Uint32:
        return kJSTypedArrayTypeUint32Array;
    case TypedArrayType::Float32:
        return kJSTypedArrayTypeFloat32Array;
    case TypedArrayType::Float64:
        return kJSTypedArrayTypeFloat64Array;
    case TypedArrayType::BigInt64:
        return kJSTypedArrayTypeBigInt64Array;
    case TypedArrayType::BigUint64:
        return kJSTypedArrayTypeBigUint64Array;
    }
    return kJSTypedArrayTypeNone;
}

std::optional<TypedArrayType> fromEngine(JSTypedArrayType type)
{
    switch (type) {
    case kJSTypedArrayTypeInt8Array:
        return TypedArrayType::Int8;
    case kJSTypedArrayTypeUint8Array:
        return TypedArrayType::Uint8;
    case kJSTypedArrayTypeUint8ClampedArray:
        return TypedArrayType::Uint8Clamped;
    case kJSTypedArrayTypeInt16Array:
        return TypedArrayType::Int16;
    case kJSTypedArrayTypeUint16Array:
        return TypedArrayType::Uint16;
    case kJSTypedArrayTypeInt32Array:
        return TypedArrayType::Int32;
    case kJSTypedArrayTypeUint32Array:
        return TypedArrayType::Uint32;
    case kJSTypedArrayTypeFloat32Array:
        return TypedArrayType::Float32;
    case kJSTypedArrayTypeFloat64Array:
        return TypedArrayType::Float64;
    case kJSTypedArrayTypeBigInt64Array:
        return TypedArrayType::BigInt64;
    case kJSTypedArrayTypeBigUint64Array:
        return TypedArrayType::BigUint64;
    case kJSTypedArrayTypeArrayBuffer:
    case kJSTypedArrayTypeNone:
        return std::nullopt;
    }
    return std::nullopt;
}

JSTypedArrayType engineType(JSContextRef context, JSValueRef value)
{
    if (!context || !value || !JSValueIsObject(context, value))
        return kJSTypedArrayTypeNone;
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(context, value, &exception);
    return exception ? kJSTypedArrayTypeNone : type;
}

// Hands the buffer to the engine with its deallocator, or null when there is none to run.
DeallocatorHolder* holderFor(const std::shared_ptr<ContextCore>& core, Deallocator& deallocator)
{
    return deallocator ? new DeallocatorHolder(core, std::move(deallocator)) : nullptr;
}

} // namespace

size_t elementSize(TypedArrayType type)
{
    switch (type) {
    case TypedArrayType::Int8:
    case TypedArrayType::Uint8:
    case TypedArrayType::Uint8Clamped:
        return 1;
    case TypedArrayType::Int16:
    case TypedArrayType::Uint16:
        return 2;
    case TypedArrayType::Int32:
    case TypedArrayType::Uint32:
    case TypedArrayType::Float32:
        return 4;
    case TypedArrayType::Float64:
    case TypedArrayType::BigInt64:
    case TypedArrayType::BigUint64:
        return 8;
    }
    return 1;
}

ErrorOr<Value, ScriptError> Context::makeArrayBufferNoCopy(
    void* bytes, size_t length, Deallocator deallocator)
{
    if (!bytes && length != 0) {
        if (deallocator)
            deallocator(bytes);
        return detail::typeError("an array buffer of non-zero length needs bytes");
    }
    JSContextRef context = m_core->global();
    DeallocatorHolder* holder = holderFor(m_core, deallocator);
    JSValueRef exception = nullptr;
    // On failure the engine has already run the deallocator.
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        context, bytes, length, holder ? deallocate : nullptr, holder, &exception);
    TRY(detail::checkException(context, exception));
    return ValueAccess::protect(m_core, buffer);
}

ErrorOr<Value, ScriptError> Context::makeTypedArrayNoCopy(
    TypedArrayType type, void* bytes, size_t byteLength, Deallocator deallocator)
{
    // The engine would silently drop a trailing partial element.
    if (byteLength % elementSize(type) != 0 || (!bytes && byteLength != 0)) {
        if (deallocator)
            deallocator(bytes);
        return detail::typeError("a typed array's bytes must be a whole number of elements");
    }
    JSContextRef context = m_core->global();
    DeallocatorHolder* holder = holderFor(m_core, deallocator);
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(
        context, toEngine(type), bytes, byteLength, holder ? deallocate : nullptr, holder, &exception);
    TRY(detail::checkException(context, exception));
    return ValueAccess::protect(m_core, array);
}

std::span<uint8_t> Value::arrayBufferBytes() const
{
    JSContextRef context = engine();
    if (engineType(context, m_value) != kJSTypedArrayTypeArrayBuffer)
        return {};
    auto object = const_cast<JSObjectRef>(m_value);
    JSValueRef exception = nullptr;
    size_t length = JSObjectGetArrayBufferByteLength(context, object, &exception);
    void* bytes = exception ? nullptr : JSObjectGetArrayBufferBytesPtr(context, object, &exception);
    if (exception || !bytes)
        return {};
    return { static_cast<uint8_t*>(bytes), length };
}

std::span<uint8_t> Value::typedArrayBytes() const
{
    JSContextRef context = engine();
    if (!fromEngine(engineType(context, m_value)))
        return {};
    auto object = const_cast<JSObjectRef>(m_value);
    JSValueRef exception = nullptr;
    size_t offset = JSObjectGetTypedArrayByteOffset(context, object, &exception);
    size_t length = JSObjectGetTypedArrayByteLength(context, object, &exception);
    JSObjectRef buffer = JSObjectGetTypedArrayBuffer(context, object, &exception);
    size_t bufferLength
        = buffer && !exception ? JSObjectGetArrayBufferByteLength(context, buffer, &exception) : 0;
    // Asked last: its answer is only promised to hold until the next call into the engine.
    void* base = exception ? nullptr : JSObjectGetTypedArrayBytesPtr(context, object, &exception);
    size_t end = 0;
    if (exception || !base || __builtin_add_overflow(offset, length, &end) || end > bufferLength)
        return {};
    return { static_cast<uint8_t*>(base) + offset, length };
}

std::optional<TypedArrayType> Value::typedArrayType() const
{
    return fromEngine(engineType(engine(), m_value));
}

size_t Value::typedArrayLength() const
{
    JSContextRef context = engine();
    if (!fromEngine(engineType(context, m_value)))
        return 0;
    JSValueRef exception = nullptr;
    size_t length = JSObjectGetTypedArrayLength(context, const_cast<JSObjectRef>(m_value), &exception);
    return exception ? 0 : length;
}

} // namespace jsc
