// One JavaScript global context (a fresh global object and its heap), with native functions, native
// objects and buffers over native memory.
//
// Threads: a Context and its Values are used from one thread at a time; which thread may change
// between uses (the engine takes its own lock on every call). Each Context has a context group of its
// own, so two Contexts never share objects and may run on two threads at once. A native function runs
// holding its Context's engine lock: it may block, but nothing else can use that Context meanwhile.
//
// Lifetime: destroying the Context destroys the engine behind it at once. Every native function's
// closure and every buffer deallocator has run by the time the destructor returns, and Values still
// held are inert from then on. A Context must not be destroyed from inside one of its own native
// functions (post the teardown to the run loop instead); doing so stops the process with a message.
#pragma once

#include "platform/javascriptcore/ScriptError.h"
#include "platform/javascriptcore/Value.h"

#include <JavaScriptCore/JSBase.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jsc {

enum class ErrorType : uint8_t { Error, TypeError, RangeError, ReferenceError, SyntaxError };

// Thrown by a native function to throw a JavaScript error of `type` into the calling script.
struct ThrowError final {
    std::string message;
    ErrorType type { ErrorType::Error };
};

// The body of a native function. The Context is the one the function was made in; `thisValue` and
// `args` are valid for the call (copy a Value to keep it). Throw ThrowError to throw into the script;
// any other C++ exception becomes a plain Error with its what() text. A returned Value of another
// Context is refused with a TypeError.
using NativeFunction
    = std::function<Value(Context& context, const Value& thisValue, std::span<const Value> args)>;

// Called once with the bytes when JavaScript no longer needs them. It runs inside a collection or
// while the Context is destroyed, possibly on another thread, so it must not call into the engine.
using Deallocator = std::function<void(void* bytes)>;

// Native state carried by a host object (Context::makeHostObject). It is destroyed after the object
// is collected, at the next point where calling into the engine is allowed, or when the Context goes;
// so it may own Values.
class HostData {
public:
    virtual ~HostData() = default;
};

// While one lives, each run of script its thread starts (anything scriptRunning() counts) may use
// at most what is left of `seconds` from the bound's making before the engine stops it, as the
// script time limit does (a Context's own lower limit still holds). For native code that must ask
// pages something and go on whatever a page put in the way: a report made as the program ends.
// One at a time on a thread.
class ScriptBound final {
public:
    explicit ScriptBound(double seconds);
    ~ScriptBound();
    ScriptBound(const ScriptBound&) = delete;
    ScriptBound& operator=(const ScriptBound&) = delete;
};

class Context final {
public:
    // A fresh global context in a context group of its own. A moved-from Context may only be
    // destroyed or assigned to.
    Context();
    ~Context();
    Context(Context&& other) noexcept;
    Context& operator=(Context&& other) noexcept;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The Context behind an engine context (any JSContextRef of it, e.g. a raw callback's), or null.
    static Context* from(JSContextRef context);
    // The engine's global context, owned by this Context; null once moved from.
    JSGlobalContextRef ref() const;

    // The script time limit that Contexts made from now on start with; nothing for none (the
    // initial setting). Safe from any thread.
    static void setDefaultScriptTimeLimit(std::optional<double> seconds);
    // Whether some thread is inside script now (an evaluation, or a call or construction of a
    // script's function, or an engine call that can run a page's own functions: a conversion to
    // text or number, a property read or write, a listing of keys, JSON, a thrown value's text), a
    // native function the script called included. Safe from any thread: a watchdog tells a page
    // script that holds the main thread from native work that only takes long.
    static bool scriptRunning();
    // How long one run of script (from the outermost entry into the engine until it returns; native
    // functions that re-enter it do not start a new run) may use its thread before the engine stops
    // it with an exception that no script can catch; the run then fails with "Error: the script ran
    // longer than the N s limit and was stopped", and later runs go on as usual. The time counted
    // is the thread's CPU time. Nothing removes the limit.
    void setScriptTimeLimit(std::optional<double> seconds);

    Value globalObject();
    // Runs a script as a page's <script> would; `line` is the line number of its first line.
    ErrorOr<Value, ScriptError> evaluate(
        std::string_view script, std::string_view sourceURL = {}, int line = 1);
    // Runs a script as a page's global eval called indirectly ((0, eval)(script)) would: its let,
    // const and class declarations stay in a scope of its own, its var and function declarations
    // land on the global object, and a page that replaced eval has its replacement called. Counts
    // towards the collection budget as evaluate() does.
    ErrorOr<Value, ScriptError> evaluateAsGlobalEval(std::u16string_view script);
    // Has the engine call `function` (promise, reason) for every promise that is rejected and still
    // has no handler once the run that rejected it, and the jobs it queued, are over; as browsers
    // report an unhandled rejection. The function is kept for as long as the Context lives.
    ErrorOr<void, ScriptError> setUnhandledRejectionCallback(const Value& function);
    // Parses without running.
    ErrorOr<void, ScriptError> checkSyntax(
        std::string_view script, std::string_view sourceURL = {}, int line = 1);
    // A full collection, finishing before it returns: unreachable objects are finalized, their
    // native functions' closures destroyed and their buffers' deallocators run. For tests.
    void garbageCollect();

    Value undefined();
    Value null();
    Value makeBoolean(bool value);
    Value makeNumber(double value);
    // Malformed UTF-8 becomes U+FFFD.
    Value makeString(std::string_view utf8);
    // Every code unit is kept, lone surrogates included.
    Value makeString(std::u16string_view utf16);
    // The same strings, not protected: for a value that stays on the stack until the engine has it,
    // such as a native function's result returned at once. The collector finds values on the stack;
    // protecting one (a locked table insertion and removal) is only needed for a value kept
    // elsewhere, so never store one of these.
    Value makeStackString(std::string_view utf8);
    Value makeStackString(std::u16string_view utf16);
    // The same as makeStackString, for what a native function returns and may well return again
    // (an answer a page asks for in a loop): a text up to kRepeatedStringBytes long that comes
    // twice in a row is kept as one engine string, protected by the Context, and a further call
    // with that text answers it instead of a new one. A string has no identity in script, so the
    // page cannot tell; making a fresh one (two copies of the text in the engine's own heap) cost
    // more than the rest of a short synchronous call.
    Value makeRepeatedString(std::string_view utf8);
    static constexpr size_t kRepeatedStringBytes = 4096;
    // A plain object ({}), e.g. to carry native methods as `console` or `document`.
    Value makeObject();
    ErrorOr<Value, ScriptError> makeArray(std::span<const Value> elements);
    // An Error object with this message, not thrown.
    Value makeError(std::string_view message);
    // A function object (typeof "function", with call/apply/bind) running `function`; its closure is
    // destroyed when the object is collected or the Context goes.
    Value makeFunction(std::string_view name, NativeFunction function);
    // JSON.parse of `text`.
    ErrorOr<Value, ScriptError> fromJSON(std::string_view text);
    // Protects a raw value of this Context (from a raw API call) as a Value.
    Value wrap(JSValueRef value);

    // An ArrayBuffer over `bytes` without copying. The deallocator runs exactly once: when the buffer
    // is collected, when the Context goes, or before a failed call returns.
    ErrorOr<Value, ScriptError> makeArrayBufferNoCopy(void* bytes, size_t length, Deallocator deallocator);
    // A typed array over `bytes` without copying; `byteLength` must be a whole number of elements.
    // The deallocator runs exactly once, as for makeArrayBufferNoCopy.
    ErrorOr<Value, ScriptError> makeTypedArrayNoCopy(
        TypedArrayType type, void* bytes, size_t byteLength, Deallocator deallocator);

    // An object that carries `data` and inherits from `prototype` (an object of this Context, or
    // Object.prototype for a default Value).
    Value makeHostObject(std::unique_ptr<HostData> data, const Value& prototype);
    // The data of an object made by makeHostObject (of any Context); null for every other value.
    static HostData* hostData(const Value& value);

private:
    friend struct detail::ContextAccess;
    void release();

    std::shared_ptr<detail::ContextCore> m_core {};
};

} // namespace jsc
