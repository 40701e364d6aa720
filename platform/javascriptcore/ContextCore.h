// Internal to platform/javascriptcore: the state a Context shares with its Values and with the
// native functions and buffers it handed to the engine.
#pragma once

#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/ScriptError.h"
#include "platform/javascriptcore/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exported by the engine but missing from its public headers: the API lock that every API call
// takes for itself.
extern "C" void JSLock(JSContextRef context);
extern "C" void JSUnlock(JSContextRef context);

namespace jsc {

class Context;

namespace detail {

// Holds the engine's API lock for a stretch of engine calls. The lock is recursive: held already,
// taking it again only counts, and every API call inside the stretch then only counts too.
class EngineLock final {
public:
    explicit EngineLock(JSContextRef context)
        : m_context { context }
    {
        JSLock(m_context);
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;
    ~EngineLock() { JSUnlock(m_context); }

private:
    JSContextRef m_context;
};

class ContextCore;

// Counts a stretch in which page code may run (Context::scriptRunning()): an evaluation, a call or a
// construction, and every engine call that can reach a function of the page's on the way: a
// conversion to text or number (toString, valueOf), a property read or write (getters, setters,
// proxies), a listing of keys, JSON, the text and stack of a thrown value. Native code that asks
// such a thing of a page value runs the page's code as surely as a call does; counted as native
// work, a page that loops there was waited for as if it would end by itself.
//
// Stretches nest: only a thread's outermost one touches the shared count, and only the outermost
// applies a bound (ScriptBound) to the engine's time limit.
class ScriptEntry final {
public:
    explicit ScriptEntry(ContextCore& core) { enter(&core); }
    // For code that has only the engine's context (reading a thrown value): found by a lookup.
    explicit ScriptEntry(JSContextRef context);
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;
    ~ScriptEntry();
    static bool any() { return s_running.load(std::memory_order_relaxed) > 0; }

private:
    void enter(ContextCore* core);

    static inline std::atomic<int> s_running { 0 };
    static inline thread_local int t_depth { 0 };
    // The core whose time limit this (outermost) stretch lowered, to put back.
    ContextCore* m_bounded { nullptr };
};

// Native state the engine let go of during a collection. Finalizers may not call into the engine
// (not even to unprotect a value), so such state is kept here and destroyed at the next point where
// calling in is allowed again.
class Buried {
public:
    virtual ~Buried() = default;
};

class ContextCore final : public std::enable_shared_from_this<ContextCore> {
public:
    ContextCore(JSGlobalContextRef global, Context* owner);
    ContextCore(const ContextCore&) = delete;
    ContextCore& operator=(const ContextCore&) = delete;
    ~ContextCore();

    // Null once released.
    JSGlobalContextRef global() const { return m_global; }
    Context* owner() const { return m_owner; }
    void setOwner(Context* owner) { m_owner = owner; }
    // The engine's own Function.prototype, Function.prototype.call and Object.defineProperty, taken
    // before any page script could replace them. The last two are null if the engine lacks them.
    JSObjectRef functionPrototype() const { return m_functionPrototype; }
    JSObjectRef functionCall() const { return m_functionCall; }
    JSObjectRef defineProperty() const { return m_defineProperty; }

    // The Context's own script time limit.
    std::optional<double> scriptTimeLimit() const { return m_scriptTimeLimit; }
    void setScriptTimeLimit(std::optional<double> seconds);
    // The limit the engine applies now (the own one, or a bound's lower one for a stretch), for the
    // text of the failure it causes.
    std::optional<double> appliedTimeLimit() const { return m_appliedTimeLimit; }
    // Has the engine apply `seconds` (nothing for no limit) until the next call; the own limit stays.
    void applyTimeLimit(std::optional<double> seconds);

    // Counts evaluated source; true while a full collection is due (see Context::evaluate).
    bool noteEvaluated(size_t sourceBytes)
    {
        m_sourceSinceCollection += std::max(sourceBytes, kLeastCountedBytes);
        return m_sourceSinceCollection >= kSourceBytesPerCollection;
    }
    void collected() { m_sourceSinceCollection = 0; }

    int nativeDepth() const { return m_nativeDepth; }
    void enterNative() { ++m_nativeDepth; }
    void leaveNative() { --m_nativeDepth; }

    // Safe from a finalizer on any thread. After release() the item is destroyed at once, which is
    // safe then because Values no longer call into the engine (and may destroy this core).
    void bury(std::unique_ptr<Buried> item);
    // Destroys what finalizers buried; call only where calling into the engine is allowed.
    void drainGraveyard();
    // Lets go of the engine: the context group goes with it, every finalizer and buffer deallocator
    // runs, and Values become inert.
    void release();

    // Context::makeRepeatedString's string for `utf8`; the caller holds the engine lock.
    JSValueRef repeatedString(std::string_view utf8);

private:
    JSGlobalContextRef m_global { nullptr };
    Context* m_owner { nullptr };
    JSObjectRef m_functionPrototype { nullptr };
    JSObjectRef m_functionCall { nullptr };
    JSObjectRef m_defineProperty { nullptr };
    std::optional<double> m_scriptTimeLimit {};
    std::optional<double> m_appliedTimeLimit {};
    int m_nativeDepth { 0 };
    static constexpr size_t kSourceBytesPerCollection = 1 << 20;
    static constexpr size_t kLeastCountedBytes = 256;
    size_t m_sourceSinceCollection { 0 };

    // The text asked for last, and the string kept for a text asked for twice in a row (protected
    // while kept).
    std::string m_lastRepeatedText;
    std::string m_keptText;
    JSValueRef m_keptString { nullptr };

    std::mutex m_graveyardMutex;
    std::vector<std::unique_ptr<Buried>> m_graveyard {};
    bool m_released { false };
    std::atomic<bool> m_hasBuried { false };
};

// Value's private side, for the rest of the library.
struct ValueAccess final {
    static Value protect(std::shared_ptr<ContextCore> core, JSValueRef value)
    {
        ContextCore* raw = core.get();
        return Value(raw, value, std::move(core));
    }
    // For the duration of a native call only.
    static Value borrow(ContextCore* core, JSValueRef value) { return Value(core, value, nullptr); }
    static const ContextCore* core(const Value& value) { return value.m_core; }
    static std::shared_ptr<ContextCore> share(const Value& value) { return value.share(); }
};

// Context's private side, for the rest of the library.
struct ContextAccess final {
    static ContextCore& core(const Context& context) { return *context.m_core; }
};

// The raw value to hand to the engine for `value` (undefined for a default Value), or a TypeError when
// the value belongs to another Context; values of two engines must never meet.
ErrorOr<JSValueRef, ScriptError> rawFor(const ContextCore& core, const Value& value);
// A thrown exception as a ScriptError.
ScriptError scriptError(JSContextRef context, JSValueRef exception);
// Nothing when the engine call that filled `exception` threw nothing, else what it threw.
ErrorOr<void, ScriptError> checkException(JSContextRef context, JSValueRef exception);
// Marks that the engine is stopping the script running in `context` because it ran past `limit`
// seconds, so the exception this causes reads as such. Called on the thread running the script.
void noteScriptStopped(JSContextRef context, double limit);
// A failure raised by this library rather than by a script.
ScriptError failure(std::string message, int line = 0);
ScriptError contextGone();
ScriptError foreignValue();
ScriptError typeError(std::string_view message);

} // namespace detail
} // namespace jsc
