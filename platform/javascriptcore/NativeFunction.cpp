// Native functions are objects of one engine class whose private data is the closure. The class's
// finalizer buries the closure with the Context, which destroys it once calling into the engine is
// allowed again (the closure may own Values that must unprotect).
#include "platform/javascriptcore/Context.h"

#include "platform/javascriptcore/ContextCore.h"
#include "platform/javascriptcore/String.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <exception>
#include <vector>

namespace jsc {

using detail::ContextCore;
using detail::ValueAccess;

namespace {

class FunctionHolder final : public detail::Buried {
public:
    FunctionHolder(std::shared_ptr<ContextCore> core, NativeFunction function)
        : m_core { std::move(core) }
        , m_function { std::move(function) }
    {
    }

    // Keeps the core alive for the finalizer, which may run after its Context is gone.
    std::shared_ptr<ContextCore> m_core;
    NativeFunction m_function;
};

const char* constructorName(ErrorType type)
{
    switch (type) {
    case ErrorType::Error:
        return "Error";
    case ErrorType::TypeError:
        return "TypeError";
    case ErrorType::RangeError:
        return "RangeError";
    case ErrorType::ReferenceError:
        return "ReferenceError";
    case ErrorType::SyntaxError:
        return "SyntaxError";
    }
    return "Error";
}

JSValueRef makeThrowable(JSContextRef context, ErrorType type, std::string_view message)
{
    JSValueRef text = JSValueMakeString(context, String(message).ref());
    if (type != ErrorType::Error) {
        // Read from the global object, as `new TypeError(...)` in the page would.
        JSValueRef failure = nullptr;
        JSValueRef constructor = JSObjectGetProperty(
            context, JSContextGetGlobalObject(context), String(constructorName(type)).ref(), &failure);
        if (!failure && constructor && JSValueIsObject(context, constructor)) {
            auto object = const_cast<JSObjectRef>(constructor);
            if (JSObjectIsConstructor(context, object)) {
                JSObjectRef error = JSObjectCallAsConstructor(context, object, 1, &text, &failure);
                if (!failure && error)
                    return error;
            }
        }
    }
    return JSObjectMakeError(context, 1, &text, nullptr);
}

// One native call: counts the native frames of a core so that its Context can refuse to be destroyed
// under them, and holds the engine's API lock for the call. The engine drops that lock around every
// native function, so each API call inside would otherwise take and release it again, which costs
// more than most of the calls themselves (a protect/unprotect pair, a string conversion).
class NativeScope final {
public:
    NativeScope(ContextCore& core, JSContextRef context)
        : m_lock { context }
        , m_core { core }
    {
        m_core.enterNative();
    }
    NativeScope(const NativeScope&) = delete;
    NativeScope& operator=(const NativeScope&) = delete;
    ~NativeScope() { m_core.leaveNative(); }

private:
    detail::EngineLock m_lock;
    ContextCore& m_core;
};

// Most calls pass few arguments; those are wrapped without a heap allocation.
constexpr size_t kInlineArguments = 8;

JSValueRef callNative(JSContextRef context, JSObjectRef function, JSObjectRef thisObject,
    size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception)
{
    auto* holder = static_cast<FunctionHolder*>(JSObjectGetPrivate(function));
    Context* owner = holder ? holder->m_core->owner() : nullptr;
    if (!owner) {
        *exception = makeThrowable(context, ErrorType::Error, "the context is gone");
        return nullptr;
    }
    ContextCore* core = holder->m_core.get();
    // Declared first so that it is left last: the Values below still call into the engine as they go.
    NativeScope scope(*core, context);
    core->drainGraveyard();

    // No C++ exception may unwind into the engine's frames.
    try {
        std::array<Value, kInlineArguments> inlineArgs;
        std::vector<Value> heapArgs;
        std::span<const Value> args;
        if (argumentCount <= kInlineArguments) {
            for (size_t i = 0; i < argumentCount; ++i)
                inlineArgs[i] = ValueAccess::borrow(core, arguments[i]);
            args = std::span<const Value>(inlineArgs.data(), argumentCount);
        } else {
            heapArgs.reserve(argumentCount);
            for (size_t i = 0; i < argumentCount; ++i)
                heapArgs.push_back(ValueAccess::borrow(core, arguments[i]));
            args = heapArgs;
        }
        Value self = thisObject ? ValueAccess::borrow(core, thisObject) : Value();

        Value result = holder->m_function(*owner, self, args);
        if (auto raw = detail::rawFor(*core, result))
            return *raw;
        *exception = makeThrowable(
            context, ErrorType::TypeError, "a native function returned a value of another context");
    } catch (const ThrowError& error) {
        *exception = makeThrowable(context, error.type, error.message);
    } catch (const std::exception& error) {
        *exception = makeThrowable(context, ErrorType::Error, error.what());
    } catch (...) {
        *exception = makeThrowable(context, ErrorType::Error, "a native function failed");
    }
    return nullptr;
}

void finalizeNative(JSObjectRef object)
{
    auto* holder = static_cast<FunctionHolder*>(JSObjectGetPrivate(object));
    if (!holder)
        return;
    ContextCore* core = holder->m_core.get();
    core->bury(std::unique_ptr<detail::Buried>(holder));
}

JSClassRef functionClass()
{
    // One class for the process; the engine keeps its per-engine data itself.
    static JSClassRef instance = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        // Each function gets Function.prototype instead of a prototype object of the class's own.
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.callAsFunction = callNative;
        definition.finalize = finalizeNative;
        return JSClassCreate(&definition);
    }();
    return instance;
}

} // namespace

Value Context::makeFunction(std::string_view name, NativeFunction function)
{
    JSContextRef context = m_core->global();
    auto* holder = new FunctionHolder(m_core, std::move(function));
    JSObjectRef object = JSObjectMake(context, functionClass(), holder);
    Value result = ValueAccess::protect(m_core, object);
    // Named before it inherits Function.prototype's read-only "name", which would block the write.
    // A "name" accessor a page put on Object.prototype is met on the way.
    detail::ScriptEntry entry(*m_core);
    JSObjectSetProperty(context, object, String("name").ref(), JSValueMakeString(context, String(name).ref()),
        kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    JSObjectSetPrototype(context, object, m_core->functionPrototype());
    return result;
}

} // namespace jsc
