// The script context and script value as runtime objects ("JSContext", "JSValue"), so a page's
// context can travel through selectors and key-value paths the way the platform hands it out.
// They are thin: native code that does real work with a context reaches the jsc API through
// context() and value().
//
// Lifetime: a JSContext owns its jsc::Context; a JSValue keeps its JSContext alive, as on the
// platform. Do not keep a JSValue inside one of its own context's native functions (that cycle
// keeps the context forever), and do not let the last reference to a JSContext go from inside one
// of its native functions (see Context.h): post that release to the run loop.
#pragma once

#include "platform/javascriptcore/Context.h"
#include "platform/runtime/Declare.h"

#include <string>

class JSValue;
class NSString;

class JSContext final : public rt::Object {
    RT_CLASS(JSContext, rt::Object)
public:
    // A fresh global context.
    JSContext() = default;

    jsc::Context& context() { return m_context; }

    // Runs `script` in the global scope. An uncaught exception answers undefined and becomes
    // `exception` (the thrown value's text); nothing as script answers undefined.
    rt::Ref<JSValue> evaluateScript(const NSString* script);
    rt::Ref<JSValue> globalObject();
    // The global property named by `key` (text), undefined when there is none or on failure.
    rt::Ref<JSValue> objectForKeyedSubscript(const rt::Object* key);
    // Sets a global property from a JSValue of this context, text, number, null, nothing
    // (undefined), or arrays and dictionaries of those; raises NSInvalidArgumentException for
    // anything else.
    void setObjectForKeyedSubscript(const rt::Object* object, const rt::Object* key);

    // The last uncaught exception of evaluateScript:, kept until replaced or cleared.
    rt::Ref<JSValue> exception() const;
    // Nothing (or a value of another context) clears it.
    void setException(const rt::Ref<JSValue>& exception);

    // The script value for a runtime object, as setObject:forKeyedSubscript: converts it.
    jsc::Value valueFor(const rt::Object* object);

private:
    jsc::Context m_context;
    // Kept as a bare value: a JSValue here would hold its context, and so this context itself.
    jsc::Value m_exception;
    bool m_hasException { false };
};

class JSValue final : public rt::Object {
    RT_CLASS(JSValue, rt::Object)
public:
    JSValue() = default;
    JSValue(rt::Ref<JSContext> context, jsc::Value value);

    const jsc::Value& value() const { return m_value; }
    const rt::Ref<JSContext>& context() const { return m_context; }

    bool isUndefined() const { return m_value.isUndefined(); }
    bool isNull() const { return m_value.isNull(); }
    // JavaScript's String(value); nothing when the conversion throws (or for a symbol).
    rt::Ref<NSString> toString() const;
    bool toBool() const { return m_value.toBoolean(); }
    // JavaScript's Number(value); NaN when the conversion throws.
    double toDouble() const;

    // The toString text, or "undefined" when it has none.
    std::string describe() const override;

private:
    rt::Ref<JSContext> m_context;
    jsc::Value m_value;
};
