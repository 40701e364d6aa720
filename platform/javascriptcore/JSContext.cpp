#include "platform/javascriptcore/JSContext.h"

#include "platform/javascriptcore/ContextCore.h"
#include "platform/javascriptcore/String.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <vector>

namespace {

rt::Ref<JSValue> wrap(JSContext* context, jsc::Value value)
{
    return rt::make<JSValue>(rt::Ref<JSContext>(context), std::move(value));
}

// Containers may nest themselves; past this depth the value is refused rather than recursed.
constexpr int kMaxDepth = 64;

// The exact class of the values that cross most often, told without a dynamic cast (which costs more
// than making a small value); subclasses and everything else take the casts.
template <class T> const T* exactly(const rt::Object* object)
{
    return object->rtClass() == T::staticClass() ? static_cast<const T*>(object) : nullptr;
}

// The script value of a runtime object, made with the engine's own calls. Each part is attached to
// its container as soon as it is made, and the container is held on this native stack, which the
// engine scans, so only the finished value needs protecting (valueFor wraps it).
JSValueRef convert(JSContext& owner, const rt::Object* object, int depth)
{
    jsc::Context& context = owner.context();
    JSContextRef engine = context.ref();
    if (depth > kMaxDepth)
        throw rt::Exception(rt::kInvalidArgumentException, "JSContext: value nested too deeply");
    if (!object)
        return JSValueMakeUndefined(engine);
    if (isNull(object))
        return JSValueMakeNull(engine);
    const NSString* text = exactly<NSString>(object);
    const NSNumber* number = text ? nullptr : exactly<NSNumber>(object);
    const NSDictionary* dictionary = text || number ? nullptr : exactly<NSMutableDictionary>(object);
    if (!text && !number && !dictionary) {
        if (auto* value = dynamic_cast<const JSValue*>(object)) {
            if (value->value().context() != &context)
                throw rt::Exception(rt::kInvalidArgumentException, "JSContext: a JSValue of another context");
            return value->value().ref();
        }
        text = dynamic_cast<const NSString*>(object);
        number = text ? nullptr : dynamic_cast<const NSNumber*>(object);
    }
    if (text) {
        // A permanent text is a constant of the process (an answer's kind, its empty message): its
        // engine string is kept with the member names rather than made again for every answer.
        if (text->isPermanent()) {
            if (JSValueRef kept
                = owner.memberNames().key(jsc::detail::ContextAccess::core(context), text->utf16()))
                return kept;
        }
        jsc::String string(std::u16string_view(text->utf16()));
        return JSValueMakeString(engine, string.ref());
    }
    if (number) {
        if (number->isBoolean())
            return JSValueMakeBoolean(engine, number->boolValue());
        return JSValueMakeNumber(engine, number->doubleValue());
    }
    if (!dictionary) {
        if (auto* array = dynamic_cast<const NSArray*>(object)) {
            JSValueRef exception = nullptr;
            JSObjectRef made = JSObjectMakeArray(engine, 0, nullptr, &exception);
            for (unsigned i = 0; !exception && i < array->count(); ++i)
                JSObjectSetPropertyAtIndex(
                    engine, made, i, convert(owner, array->items()[i].get(), depth + 1), &exception);
            if (exception || !made)
                throw rt::Exception(rt::kInvalidArgumentException, "JSContext: cannot make an array");
            return made;
        }
        dictionary = dynamic_cast<const NSDictionary*>(object);
    }
    if (dictionary) {
        JSObjectRef made = JSObjectMake(engine, nullptr, nullptr);
        for (const auto& [key, item] : *dictionary) {
            const NSString* name = key ? exactly<NSString>(key.get()) : nullptr;
            if (!name)
                name = dynamic_cast<const NSString*>(key.get());
            if (!name)
                throw rt::Exception(
                    rt::kInvalidArgumentException, "JSContext: a dictionary key that is not text");
            JSValueRef value = convert(owner, item.get(), depth + 1);
            JSValueRef exception = nullptr;
            if (JSValueRef key
                = owner.memberNames().key(jsc::detail::ContextAccess::core(context), name->utf16()))
                JSObjectSetPropertyForKey(engine, made, key, value, kJSPropertyAttributeNone, &exception);
            else
                JSObjectSetProperty(engine, made, jsc::String(std::u16string_view(name->utf16())).ref(),
                    value, kJSPropertyAttributeNone, &exception);
            if (exception)
                throw rt::Exception(rt::kInvalidArgumentException, "JSContext: cannot set " + name->utf8());
        }
        return made;
    }
    if (JSContext::takesJSExport(object))
        return owner.exportedValue(object).ref();
    throw rt::Exception(rt::kInvalidArgumentException,
        "JSContext: cannot hold an instance of " + std::string(object->isa()->name()));
}

} // namespace

rt::Ref<JSValue> JSContext::evaluateScript(const NSString* script)
{
    auto result = m_context.evaluate(script ? script->utf8() : std::string());
    if (result)
        return wrap(this, std::move(*result));
    m_exception = m_context.makeString(result.error().message);
    m_hasException = true;
    return wrap(this, m_context.undefined());
}

rt::Ref<JSValue> JSContext::exception() const
{
    if (!m_hasException)
        return nullptr;
    return wrap(const_cast<JSContext*>(this), m_exception);
}

void JSContext::setException(const rt::Ref<JSValue>& exception)
{
    m_hasException = exception && exception->value().context() == &m_context;
    m_exception = m_hasException ? exception->value() : jsc::Value();
}

rt::Ref<JSValue> JSContext::globalObject()
{
    return wrap(this, m_context.globalObject());
}

rt::Ref<JSValue> JSContext::objectForKeyedSubscript(const rt::Object* key)
{
    auto* name = dynamic_cast<const NSString*>(key);
    if (!name)
        return wrap(this, m_context.undefined());
    auto value = m_context.globalObject().get(name->utf8());
    return wrap(this, value ? std::move(*value) : m_context.undefined());
}

void JSContext::setObjectForKeyedSubscript(const rt::Object* object, const rt::Object* key)
{
    auto* name = dynamic_cast<const NSString*>(key);
    if (!name)
        throw rt::Exception(rt::kInvalidArgumentException, "JSContext: a subscript key must be text");
    auto stored = m_context.globalObject().set(name->utf8(), valueFor(object));
    if (!stored)
        throw rt::Exception(rt::kInvalidArgumentException, "JSContext: " + stored.error().message);
}

jsc::Value JSContext::valueFor(const rt::Object* object)
{
    // Held for the whole conversion, as objectFor holds it.
    jsc::detail::EngineLock lock(m_context.ref());
    // Members are written as a script writes them: a setter a page put on Object.prototype or
    // Array.prototype runs.
    jsc::detail::ScriptEntry entry(jsc::detail::ContextAccess::core(m_context));
    return m_context.wrap(convert(*this, object, 0));
}

JSValue::JSValue(rt::Ref<JSContext> context, jsc::Value value)
    : m_context { std::move(context) }
    , m_value { std::move(value) }
{
}

rt::Ref<NSString> JSValue::toString() const
{
    auto text = m_value.toUTF16();
    if (!text)
        return nullptr;
    return NSString::stringWithUTF16(std::move(*text));
}

double JSValue::toDouble() const
{
    auto number = m_value.toNumber();
    return number ? *number : std::nan("");
}

rt::Id JSValue::toObject() const
{
    return m_context ? m_context->objectFor(m_value) : nullptr;
}

std::string JSValue::describe() const
{
    auto text = m_value.toString();
    return text ? *text : std::string("undefined");
}

RT_IMPLEMENT(JSContext)
{
    cls.method<&JSContext::evaluateScript>("evaluateScript:");
    cls.method<&JSContext::objectForKeyedSubscript>("objectForKeyedSubscript:");
    cls.method<&JSContext::setObjectForKeyedSubscript>("setObject:forKeyedSubscript:");
    cls.method<&JSContext::globalObject>("globalObject");
    cls.property<&JSContext::exception, &JSContext::setException>("exception", rt::Ownership::Strong);
}

RT_IMPLEMENT(JSValue)
{
    cls.method<&JSValue::context>("context");
    cls.method<&JSValue::isUndefined>("isUndefined");
    cls.method<&JSValue::isNull>("isNull");
    cls.method<&JSValue::toString>("toString");
    cls.method<&JSValue::toBool>("toBool");
    cls.method<&JSValue::toDouble>("toDouble");
    cls.method<&JSValue::toObject>("toObject");
}
