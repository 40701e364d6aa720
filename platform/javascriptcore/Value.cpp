#include "platform/javascriptcore/Value.h"

#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/ContextCore.h"
#include "platform/javascriptcore/String.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace jsc {

using detail::ContextCore;
using detail::ValueAccess;

namespace {

// Boxes primitives as property access in script does; undefined and null throw.
ErrorOr<JSObjectRef, ScriptError> objectFor(JSContextRef context, JSValueRef value)
{
    if (JSValueIsObject(context, value))
        return const_cast<JSObjectRef>(value);
    JSValueRef exception = nullptr;
    JSObjectRef object = JSValueToObject(context, value, &exception);
    TRY(detail::checkException(context, exception));
    if (!object)
        return detail::typeError("not an object");
    return object;
}

// Most calls pass few arguments; those are gathered without a heap allocation.
class RawArguments final {
public:
    // Fails when an argument belongs to another Context. A `leading` value goes first.
    ErrorOr<void, ScriptError> gather(
        const ContextCore& core, std::span<const Value> args, JSValueRef leading = nullptr)
    {
        size_t skip = leading ? 1 : 0;
        m_count = args.size() + skip;
        JSValueRef* target = m_inline.data();
        if (m_count > m_inline.size()) {
            m_heap.resize(m_count);
            target = m_heap.data();
        }
        if (leading)
            target[0] = leading;
        for (size_t i = 0; i < args.size(); ++i)
            target[skip + i] = TRY(detail::rawFor(core, args[i]));
        m_data = target;
        return {};
    }
    const JSValueRef* data() const { return m_data; }
    size_t size() const { return m_count; }

private:
    std::array<JSValueRef, 8> m_inline {};
    std::vector<JSValueRef> m_heap {};
    const JSValueRef* m_data { nullptr };
    size_t m_count { 0 };
};

template <class Integer> std::optional<Integer> exactInteger(double number)
{
    // The bounds are powers of two, exact as doubles; the upper one is exclusive.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double beyond = -lowest;
    if (!std::isfinite(number) || std::trunc(number) != number || number < lowest || number >= beyond)
        return std::nullopt;
    return static_cast<Integer>(number);
}

// On 64-bit engines numbers, booleans, undefined and null are immediates, not heap cells; there is
// nothing to protect, and the protect/unprotect pair is by far the dearest part of holding a Value.
static_assert(sizeof(void*) == 8, "immediates are cells on 32-bit engines and would need protecting");

bool isHeapValue(JSContextRef context, JSValueRef value)
{
    switch (JSValueGetType(context, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
    case kJSTypeBoolean:
    case kJSTypeNumber:
        return false;
    case kJSTypeString:
    case kJSTypeObject:
    case kJSTypeSymbol:
    case kJSTypeBigInt:
        return true;
    }
    return true;
}

} // namespace

Value::Value(ContextCore* core, JSValueRef value, std::shared_ptr<ContextCore> keepAlive)
    : m_core { core }
    , m_value { value }
    , m_keepAlive { std::move(keepAlive) }
{
    if (m_keepAlive && m_value) {
        JSContextRef context = engine();
        if (context && isHeapValue(context, m_value))
            JSValueProtect(context, m_value);
    }
}

Value::Value(const Value& other)
    : Value(other.m_core, other.m_value, other.share())
{
}

Value::Value(Value&& other) noexcept
    : m_core { std::exchange(other.m_core, nullptr) }
    , m_value { std::exchange(other.m_value, nullptr) }
    , m_keepAlive { std::move(other.m_keepAlive) }
{
}

Value& Value::operator=(const Value& other)
{
    if (this != &other)
        *this = Value(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        if (m_keepAlive)
            release();
        m_core = std::exchange(other.m_core, nullptr);
        m_value = std::exchange(other.m_value, nullptr);
        m_keepAlive = std::move(other.m_keepAlive);
    }
    return *this;
}

void Value::release()
{
    if (m_value) {
        JSContextRef context = engine();
        if (context && isHeapValue(context, m_value))
            JSValueUnprotect(context, m_value);
    }
    m_keepAlive.reset();
}

std::shared_ptr<ContextCore> Value::share() const
{
    if (m_keepAlive || !m_core)
        return m_keepAlive;
    return m_core->shared_from_this();
}

JSContextRef Value::engine() const
{
    return m_core ? m_core->global() : nullptr;
}

Context* Value::context() const
{
    return m_core ? m_core->owner() : nullptr;
}

Kind Value::kind() const
{
    JSContextRef context = engine();
    if (!context || !m_value)
        return Kind::Undefined;
    switch (JSValueGetType(context, m_value)) {
    case kJSTypeUndefined:
        return Kind::Undefined;
    case kJSTypeNull:
        return Kind::Null;
    case kJSTypeBoolean:
        return Kind::Boolean;
    case kJSTypeNumber:
        return Kind::Number;
    case kJSTypeString:
        return Kind::String;
    case kJSTypeSymbol:
        return Kind::Symbol;
    case kJSTypeBigInt:
        return Kind::BigInt;
    case kJSTypeObject:
        break;
    }
    if (JSValueIsArray(context, m_value))
        return Kind::Array;
    if (JSObjectIsFunction(context, const_cast<JSObjectRef>(m_value)))
        return Kind::Function;
    if (JSValueIsDate(context, m_value))
        return Kind::Date;
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(context, m_value, &exception);
    if (exception || type == kJSTypedArrayTypeNone)
        return Kind::Object;
    return type == kJSTypedArrayTypeArrayBuffer ? Kind::ArrayBuffer : Kind::TypedArray;
}

bool Value::isUndefined() const
{
    JSContextRef context = engine();
    return !context || !m_value || JSValueIsUndefined(context, m_value);
}

bool Value::isNull() const
{
    JSContextRef context = engine();
    return context && m_value && JSValueIsNull(context, m_value);
}

bool Value::isObject() const
{
    JSContextRef context = engine();
    return context && m_value && JSValueIsObject(context, m_value);
}

bool Value::isFunction() const
{
    JSContextRef context = engine();
    return context && m_value && JSValueIsObject(context, m_value)
        && JSObjectIsFunction(context, const_cast<JSObjectRef>(m_value));
}

bool Value::toBoolean() const
{
    JSContextRef context = engine();
    return context && m_value && JSValueToBoolean(context, m_value);
}

ErrorOr<double, ScriptError> Value::toNumber() const
{
    if (!m_value)
        return std::numeric_limits<double>::quiet_NaN();
    JSContextRef context = engine();
    if (!context)
        return detail::contextGone();
    JSValueRef exception = nullptr;
    std::optional<detail::ScriptEntry> entry;
    if (JSValueIsObject(context, m_value))
        entry.emplace(*m_core);
    double number = JSValueToNumber(context, m_value, &exception);
    TRY(detail::checkException(context, exception));
    return number;
}

ErrorOr<String, ScriptError> Value::textCopy() const
{
    JSContextRef context = engine();
    if (!context)
        return detail::contextGone();
    JSValueRef exception = nullptr;
    std::optional<detail::ScriptEntry> entry;
    if (JSValueIsObject(context, m_value))
        entry.emplace(*m_core);
    String text = String::adopt(JSValueToStringCopy(context, m_value, &exception));
    TRY(detail::checkException(context, exception));
    return text;
}

ErrorOr<std::u16string, ScriptError> Value::toUTF16() const
{
    if (!m_value)
        return std::u16string(u"undefined");
    String text = TRY(textCopy());
    return text.toUTF16();
}

ErrorOr<std::string, ScriptError> Value::toString() const
{
    if (!m_value)
        return std::string("undefined");
    String text = TRY(textCopy());
    return text.toUTF8();
}

ErrorOr<std::string_view, ScriptError> Value::toString(std::span<char> scratch, std::string& spill) const
{
    if (!m_value) {
        spill = "undefined";
        return std::string_view(spill);
    }
    String text = TRY(textCopy());
    if (auto ascii = asciiBytes(text.ref(), scratch))
        return *ascii;
    spill = text.toUTF8();
    return std::string_view(spill);
}

std::optional<int32_t> Value::toInt32() const
{
    auto number = toNumber();
    return number ? exactInteger<int32_t>(*number) : std::nullopt;
}

std::optional<int64_t> Value::toInt64() const
{
    auto number = toNumber();
    return number ? exactInteger<int64_t>(*number) : std::nullopt;
}

ErrorOr<JSContextRef, ScriptError> Value::liveEngine(std::string_view what) const
{
    JSContextRef context = engine();
    if (!context || !m_value)
        return m_value ? detail::contextGone() : detail::typeError("undefined " + std::string(what));
    return context;
}

ErrorOr<Value, ScriptError> Value::get(std::string_view name) const
{
    JSContextRef context = TRY(liveEngine("is not an object"));
    JSObjectRef object = TRY(objectFor(context, m_value));
    JSValueRef exception = nullptr;
    JSValueRef result;
    {
        detail::ScriptEntry entry(*m_core);
        result = JSObjectGetProperty(context, object, String(name).ref(), &exception);
    }
    TRY(detail::checkException(context, exception));
    return ValueAccess::protect(share(), result);
}

ErrorOr<Value, ScriptError> Value::getAt(uint32_t index) const
{
    JSContextRef context = TRY(liveEngine("is not an object"));
    JSObjectRef object = TRY(objectFor(context, m_value));
    JSValueRef exception = nullptr;
    JSValueRef result;
    {
        detail::ScriptEntry entry(*m_core);
        result = JSObjectGetPropertyAtIndex(context, object, index, &exception);
    }
    TRY(detail::checkException(context, exception));
    return ValueAccess::protect(share(), result);
}

ErrorOr<void, ScriptError> Value::set(
    std::string_view name, const Value& value, PropertyAttributes attributes) const
{
    JSContextRef context = TRY(liveEngine("is not an object"));
    JSValueRef raw = TRY(detail::rawFor(*m_core, value));
    JSObjectRef object = TRY(objectFor(context, m_value));
    JSValueRef exception = nullptr;
    detail::ScriptEntry entry(*m_core);
    JSObjectSetProperty(
        context, object, String(name).ref(), raw, static_cast<JSPropertyAttributes>(attributes), &exception);
    return detail::checkException(context, exception);
}

ErrorOr<void, ScriptError> Value::setAt(uint32_t index, const Value& value) const
{
    JSContextRef context = TRY(liveEngine("is not an object"));
    JSValueRef raw = TRY(detail::rawFor(*m_core, value));
    JSObjectRef object = TRY(objectFor(context, m_value));
    JSValueRef exception = nullptr;
    detail::ScriptEntry entry(*m_core);
    JSObjectSetPropertyAtIndex(context, object, index, raw, &exception);
    return detail::checkException(context, exception);
}

bool Value::has(std::string_view name) const
{
    if (!isObject())
        return false;
    detail::ScriptEntry entry(*m_core);
    return JSObjectHasProperty(engine(), const_cast<JSObjectRef>(m_value), String(name).ref());
}

ErrorOr<void, ScriptError> Value::defineAccessor(
    std::string_view name, const Value& getter, const Value& setter, PropertyAttributes attributes) const
{
    JSContextRef context = TRY(liveEngine("is not an object"));
    if (!isObject())
        return detail::typeError("accessors are defined on objects");
    if (!m_core->defineProperty())
        return detail::typeError("Object.defineProperty is missing");
    JSValueRef rawGetter = TRY(detail::rawFor(*m_core, getter));
    JSValueRef rawSetter = TRY(detail::rawFor(*m_core, setter));

    // The definition may meet a proxy's trap.
    detail::ScriptEntry entry(*m_core);
    JSObjectRef descriptor = JSObjectMake(context, nullptr, nullptr);
    Value keepDescriptor = ValueAccess::protect(share(), descriptor);
    // Without a prototype, a member left out (the setter of a read-only accessor) is missing, not
    // whatever a page put under that name on Object.prototype.
    JSObjectSetPrototype(context, descriptor, JSValueMakeNull(context));
    auto put = [&](const char* key, JSValueRef value) {
        JSObjectSetProperty(context, descriptor, String(key).ref(), value, kJSPropertyAttributeNone, nullptr);
    };
    if (getter.ref())
        put("get", rawGetter);
    if (setter.ref())
        put("set", rawSetter);
    put("enumerable", JSValueMakeBoolean(context, !hasAttribute(attributes, PropertyAttributes::DontEnum)));
    put("configurable",
        JSValueMakeBoolean(context, !hasAttribute(attributes, PropertyAttributes::DontDelete)));

    std::array<JSValueRef, 3> args { m_value, JSValueMakeString(context, String(name).ref()), descriptor };
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context, m_core->defineProperty(), nullptr, args.size(), args.data(), &exception);
    return detail::checkException(context, exception);
}

std::vector<std::string> Value::keys() const
{
    std::vector<std::string> names;
    if (!isObject())
        return names;
    detail::ScriptEntry entry(*m_core);
    JSPropertyNameArrayRef array = JSObjectCopyPropertyNames(engine(), const_cast<JSObjectRef>(m_value));
    size_t count = JSPropertyNameArrayGetCount(array);
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back(String::adopt(JSStringRetain(JSPropertyNameArrayGetNameAtIndex(array, i))).toUTF8());
    JSPropertyNameArrayRelease(array);
    return names;
}

ErrorOr<Value, ScriptError> Value::call(const Value& thisValue, std::span<const Value> args) const
{
    JSContextRef context = TRY(liveEngine("is not a function"));
    if (!isObject() || !JSObjectIsFunction(context, const_cast<JSObjectRef>(m_value)))
        return detail::typeError("not a function");
    JSValueRef rawThis = TRY(detail::rawFor(*m_core, thisValue));
    // The engine's call takes `this` only as an object (and turns a missing one into the global
    // object); any other `this` goes through Function.prototype.call, which passes it as it is.
    auto function = const_cast<JSObjectRef>(m_value);
    JSObjectRef callee = function;
    JSObjectRef thisObject = nullptr;
    JSValueRef leading = nullptr;
    if (JSValueIsObject(context, rawThis)) {
        thisObject = const_cast<JSObjectRef>(rawThis);
    } else if (m_core->functionCall()) {
        callee = m_core->functionCall();
        thisObject = function;
        leading = rawThis;
    }
    RawArguments raw;
    TRY(raw.gather(*m_core, args, leading));
    JSValueRef exception = nullptr;
    JSValueRef result;
    {
        detail::ScriptEntry entry(*m_core);
        result = JSObjectCallAsFunction(context, callee, thisObject, raw.size(), raw.data(), &exception);
    }
    TRY(detail::checkException(context, exception));
    Value value = ValueAccess::protect(share(), result);
    m_core->drainGraveyard();
    return value;
}

ErrorOr<Value, ScriptError> Value::construct(std::span<const Value> args) const
{
    JSContextRef context = TRY(liveEngine("is not a constructor"));
    if (!isObject() || !JSObjectIsConstructor(context, const_cast<JSObjectRef>(m_value)))
        return detail::typeError("not a constructor");
    RawArguments raw;
    TRY(raw.gather(*m_core, args));
    JSValueRef exception = nullptr;
    JSObjectRef result;
    {
        detail::ScriptEntry entry(*m_core);
        result = JSObjectCallAsConstructor(
            context, const_cast<JSObjectRef>(m_value), raw.size(), raw.data(), &exception);
    }
    TRY(detail::checkException(context, exception));
    Value value = ValueAccess::protect(share(), result);
    m_core->drainGraveyard();
    return value;
}

ErrorOr<std::string, ScriptError> Value::toJSON(unsigned indent) const
{
    JSContextRef context = TRY(liveEngine("has no JSON form"));
    JSValueRef exception = nullptr;
    String text;
    {
        detail::ScriptEntry entry(*m_core);
        text = String::adopt(JSValueCreateJSONString(context, m_value, indent, &exception));
    }
    TRY(detail::checkException(context, exception));
    if (!text.ref())
        return detail::typeError("the value has no JSON form");
    return text.toUTF8();
}

ErrorOr<bool, ScriptError> Value::isEqual(const Value& other) const
{
    ContextCore* core = m_core ? m_core : other.m_core;
    if (!core)
        return true;
    JSContextRef context = core->global();
    if (!context)
        return detail::contextGone();
    JSValueRef left = TRY(detail::rawFor(*core, *this));
    JSValueRef right = TRY(detail::rawFor(*core, other));
    JSValueRef exception = nullptr;
    std::optional<detail::ScriptEntry> entry;
    if (JSValueIsObject(context, left) || JSValueIsObject(context, right))
        entry.emplace(*core);
    bool equal = JSValueIsEqual(context, left, right, &exception);
    TRY(detail::checkException(context, exception));
    return equal;
}

bool Value::isStrictEqual(const Value& other) const
{
    ContextCore* core = m_core ? m_core : other.m_core;
    if (!core)
        return true;
    JSContextRef context = core->global();
    auto left = detail::rawFor(*core, *this);
    auto right = detail::rawFor(*core, other);
    return context && left && right && JSValueIsStrictEqual(context, *left, *right);
}

} // namespace jsc
