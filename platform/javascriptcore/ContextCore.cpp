#include "platform/javascriptcore/ContextCore.h"

#include "platform/javascriptcore/String.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace jsc::detail {

namespace {

// What the engine throws when it stops a script: a bare string, not an Error object.
constexpr std::string_view kEngineStopText = "JavaScript execution terminated.";

// The last script the engine stopped on this thread for running too long. A page may throw the
// same text itself, so the exception is reworded only when it is the engine's own value: the first
// one to surface after the stop (no script runs between the stop and the nearest native caller),
// and then that same value as it surfaces at each native caller further out.
struct StoppedScript final {
    JSGlobalContextRef global { nullptr };
    double limit { 0 };
    JSValueRef exception { nullptr };
};
thread_local StoppedScript t_stoppedScript;

bool isStopOfNotedScript(JSContextRef context, JSValueRef exception, std::string_view text)
{
    auto& noted = t_stoppedScript;
    if (text != kEngineStopText || noted.global != JSContextGetGlobalContext(context))
        return false;
    if (!noted.exception)
        noted.exception = exception;
    return exception == noted.exception;
}

// Functions here only read the prototype off a throwaway function; it is never called.
JSValueRef neverCalled(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeUndefined(context);
}

JSObjectRef objectProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, object, String(name).ref(), &exception);
    if (exception || !value || !JSValueIsObject(context, value))
        return nullptr;
    return const_cast<JSObjectRef>(value);
}

} // namespace

ContextCore::ContextCore(JSGlobalContextRef global, Context* owner)
    : m_global { global }
    , m_owner { owner }
{
    JSObjectRef probe = JSObjectMakeFunctionWithCallback(m_global, nullptr, neverCalled);
    m_functionPrototype = const_cast<JSObjectRef>(JSObjectGetPrototype(m_global, probe));
    m_functionCall = objectProperty(m_global, m_functionPrototype, "call");
    if (JSObjectRef object = objectProperty(m_global, JSContextGetGlobalObject(m_global), "Object"))
        m_defineProperty = objectProperty(m_global, object, "defineProperty");
    for (JSObjectRef intrinsic : { m_functionPrototype, m_functionCall, m_defineProperty }) {
        if (intrinsic)
            JSValueProtect(m_global, intrinsic);
    }
}

ContextCore::~ContextCore()
{
    release();
}

void ContextCore::bury(std::unique_ptr<Buried> item)
{
    {
        std::lock_guard lock(m_graveyardMutex);
        if (!m_released) {
            m_graveyard.push_back(std::move(item));
            m_hasBuried.store(true, std::memory_order_release);
            return;
        }
    }
    // Nothing below may touch this core: the item may hold its last reference.
    item.reset();
}

void ContextCore::drainGraveyard()
{
    if (!m_hasBuried.load(std::memory_order_acquire))
        return;
    std::vector<std::unique_ptr<Buried>> dead;
    {
        std::lock_guard lock(m_graveyardMutex);
        dead.swap(m_graveyard);
        m_hasBuried.store(false, std::memory_order_relaxed);
    }
    // `dead` is destroyed outside the lock: the closures it holds may own Values that unprotect.
}

void ContextCore::release()
{
    JSGlobalContextRef global = std::exchange(m_global, nullptr);
    if (!global)
        return;
    m_owner = nullptr;
    {
        std::lock_guard lock(m_graveyardMutex);
        m_released = true;
    }
    for (JSObjectRef* intrinsic : { &m_functionPrototype, &m_functionCall, &m_defineProperty }) {
        if (*intrinsic)
            JSValueUnprotect(global, std::exchange(*intrinsic, nullptr));
    }
    if (m_keptString)
        JSValueUnprotect(global, std::exchange(m_keptString, nullptr));
    // The context owns the only reference to its group, so this destroys the engine and finalizes
    // everything in it; what finalizers bury from here on is destroyed at once.
    JSGlobalContextRelease(global);
    std::vector<std::unique_ptr<Buried>> dead;
    {
        std::lock_guard lock(m_graveyardMutex);
        dead.swap(m_graveyard);
        m_hasBuried.store(false, std::memory_order_relaxed);
    }
}

JSValueRef ContextCore::repeatedString(std::string_view utf8)
{
    if (m_keptString && utf8 == m_keptText)
        return m_keptString;
    JSValueRef made = JSValueMakeString(m_global, String(utf8).ref());
    if (utf8 != m_lastRepeatedText) {
        // A text seen once is only noted: answers that change every time pay no protection.
        m_lastRepeatedText.assign(utf8);
        return made;
    }
    JSValueProtect(m_global, made);
    if (m_keptString)
        JSValueUnprotect(m_global, m_keptString);
    m_keptString = made;
    m_keptText.assign(utf8);
    return made;
}

ErrorOr<JSValueRef, ScriptError> rawFor(const ContextCore& core, const Value& value)
{
    const ContextCore* owner = ValueAccess::core(value);
    if (owner && owner != &core)
        return foreignValue();
    return value.ref() ? value.ref() : JSValueMakeUndefined(core.global());
}

ErrorOr<void, ScriptError> checkException(JSContextRef context, JSValueRef exception)
{
    if (exception)
        return scriptError(context, exception);
    return {};
}

void noteScriptStopped(JSContextRef context, double limit)
{
    t_stoppedScript = { JSContextGetGlobalContext(context), limit, nullptr };
}

ScriptError scriptError(JSContextRef context, JSValueRef exception)
{
    ScriptError error;
    // A thrown object's text, stack and line are the page's to define (toString, getters).
    std::optional<ScriptEntry> entry;
    if (JSValueIsObject(context, exception))
        entry.emplace(context);
    JSValueRef nested = nullptr;
    String text = String::adopt(JSValueToStringCopy(context, exception, &nested));
    error.message = nested || !text.ref() ? "exception whose text could not be read" : text.toUTF8();
    if (!JSValueIsObject(context, exception)) {
        if (isStopOfNotedScript(context, exception, error.message)) {
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g", t_stoppedScript.limit);
            error.message
                = std::string("Error: the script ran longer than the ") + limit + " s limit and was stopped";
        }
        return error;
    }

    auto object = const_cast<JSObjectRef>(exception);
    auto read = [&](const char* name) -> JSValueRef {
        JSValueRef failure = nullptr;
        JSValueRef value = JSObjectGetProperty(context, object, String(name).ref(), &failure);
        return failure ? nullptr : value;
    };
    auto readText = [&](const char* name) -> std::string {
        JSValueRef value = read(name);
        if (!value || !JSValueIsString(context, value))
            return {};
        return String::adopt(JSValueToStringCopy(context, value, nullptr)).toUTF8();
    };
    error.stack = readText("stack");
    error.sourceURL = readText("sourceURL");
    if (JSValueRef line = read("line"); line && JSValueIsNumber(context, line)) {
        double number = JSValueToNumber(context, line, nullptr);
        if (std::isfinite(number) && number >= 0 && number <= std::numeric_limits<int>::max())
            error.line = static_cast<int>(number);
    }
    return error;
}

ScriptError failure(std::string message, int line)
{
    ScriptError error;
    error.message = std::move(message);
    error.line = line;
    return error;
}

ScriptError contextGone()
{
    return failure("Error: the context is gone");
}

ScriptError foreignValue()
{
    return typeError("the value belongs to another context");
}

ScriptError typeError(std::string_view message)
{
    return failure("TypeError: " + std::string(message));
}

} // namespace jsc::detail
