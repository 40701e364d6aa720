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
#include "platform/javascriptcore/MemberNames.h"
#include "platform/runtime/Declare.h"

#include <span>
#include <string>
#include <unordered_map>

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
    // (undefined), arrays and dictionaries of those, an instance of a class that takes "JSExport"
    // (see below) or such a class itself; raises NSInvalidArgumentException for anything else.
    void setObjectForKeyedSubscript(const rt::Object* object, const rt::Object* key);

    // The last uncaught exception of evaluateScript:, kept until replaced or cleared.
    rt::Ref<JSValue> exception() const;
    // Nothing (or a value of another context) clears it.
    void setException(const rt::Ref<JSValue>& exception);

    // The script value for a runtime object, as setObject:forKeyedSubscript: converts it.
    jsc::Value valueFor(const rt::Object* object);
    // The runtime object for a script value (the platform's toObject): nothing for undefined, the
    // null object for null, numbers, texts, arrays (holes as the null object) and plain objects as
    // dictionaries, the native object behind an exported object, and a JSValue for anything else
    // (functions, dates, buffers, typed arrays, symbols).
    rt::Id objectFor(const jsc::Value& value);

    // Script classes. A runtime class that takes "JSExport" through a protocol of its own that
    // inherits "JSExport" is offered to scripts as a constructor: `new Name(...)` allocates the
    // native object and runs the first exported method whose selector starts with "init" (plain
    // "init" when none is exported), and the script object that comes back is that native object.
    // Exported properties are accessors, other exported instance methods are functions named as the
    // platform names them ("doFoo:withBar:" becomes doFooWithBar), exported class methods are
    // functions of the constructor. Arguments convert by the parameter's encoding: a JSValue
    // parameter gets the script value itself, other objects objectFor, numbers and booleans their
    // scalars. The script object keeps the native object alive until it is collected.
    static bool takesJSExport(const rt::Object* objectOrClass);

    // The member names the conversions keep for this context (used under its engine lock).
    jsc::MemberNames& memberNames() { return m_names; }
    // The script object for an instance of such a class (a new one each time), or the constructor
    // for the class itself.
    jsc::Value exportedValue(const rt::Object* objectOrClass);

private:
    struct ExportedClass {
        jsc::Value constructor;
        jsc::Value prototype;
    };
    ExportedClass& exportedClass(rt::Class* cls);
    jsc::Value callExported(rt::Object* target, rt::SEL selector, std::span<const jsc::Value> args);
    // `names` are this context's, or null for a value of another context.
    rt::Id objectFor(jsc::detail::ContextCore* core, JSValueRef value, int depth, jsc::MemberNames* names);

    jsc::Context m_context;
    // Kept as a bare value: a JSValue here would hold its context, and so this context itself.
    jsc::Value m_exception;
    bool m_hasException { false };
    std::unordered_map<const rt::Class*, ExportedClass> m_exportedClasses;
    // Declared after the context: its engine strings go before the engine does.
    jsc::MemberNames m_names;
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
    // The runtime object for this value (JSContext::objectFor).
    rt::Id toObject() const;

    // The toString text, or "undefined" when it has none.
    std::string describe() const override;

private:
    rt::Ref<JSContext> m_context;
    jsc::Value m_value;
};
