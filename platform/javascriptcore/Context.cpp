#include "platform/javascriptcore/Context.h"

#include "platform/javascriptcore/ContextCore.h"
#include "platform/javascriptcore/String.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

// Exported by the engine but missing from its public headers. JSGarbageCollect only hints that a
// collection would be welcome; tests need one that has finished (and swept) when it returns.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

// Also exported but left out of the installed headers. The engine's own watchdog is the only way to
// stop a script that never returns without ending the process: it interrupts loops and calls from a
// timer of its own and throws an exception no script can catch. The callback answers whether to
// stop; the limit is CPU time of the running thread, counted from the engine's outermost entry.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
void JSContextGroupSetExecutionTimeLimit(
    JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void* data);
void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
// The engine calls `function` (promise, reason) for each promise rejected with no handler, once the
// jobs queued by the run that rejected it have run and it still has none.
void JSGlobalContextSetUnhandledRejectionCallback(
    JSGlobalContextRef context, JSObjectRef function, JSValueRef* exception);
}

namespace jsc {

using detail::ContextCore;
using detail::ValueAccess;

namespace {

// Contexts by their engine context, for code that only has a JSContextRef (raw callbacks).
struct Registry final {
    std::mutex mutex;
    std::unordered_map<JSGlobalContextRef, ContextCore*> cores;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The default is kept as a number (no limit is infinity) so it can be read without a lock.
std::atomic<double> g_defaultScriptTimeLimit { INFINITY };

bool stopScript(JSContextRef context, void* data)
{
    auto* core = static_cast<ContextCore*>(data);
    detail::noteScriptStopped(context, core->appliedTimeLimit().value_or(0));
    return true;
}

// When the bound of this thread's ScriptBound ends, if one lives.
thread_local std::optional<std::chrono::steady_clock::time_point> t_boundEnd;

// What is left of this thread's bound, in seconds; nothing without one.
std::optional<double> boundLeft()
{
    if (!t_boundEnd)
        return std::nullopt;
    double left = std::chrono::duration<double>(*t_boundEnd - std::chrono::steady_clock::now()).count();
    return std::max(left, 0.0);
}

JSGlobalContextRef makeEngine()
{
    JSContextGroupRef group = JSContextGroupCreate();
    JSGlobalContextRef global = JSGlobalContextCreateInGroup(group, nullptr);
    // The context keeps the group alive; releasing the context then releases the whole engine.
    JSContextGroupRelease(group);
    return global;
}

} // namespace

Context::Context()
    : m_core { std::make_shared<ContextCore>(makeEngine(), this) }
{
    if (double limit = g_defaultScriptTimeLimit.load(std::memory_order_relaxed); std::isfinite(limit))
        setScriptTimeLimit(limit);
    auto& known = registry();
    std::lock_guard lock(known.mutex);
    known.cores.emplace(m_core->global(), m_core.get());
}

Context::~Context()
{
    release();
}

Context::Context(Context&& other) noexcept
    : m_core { std::move(other.m_core) }
{
    if (m_core)
        m_core->setOwner(this);
}

Context& Context::operator=(Context&& other) noexcept
{
    if (this != &other) {
        release();
        m_core = std::move(other.m_core);
        if (m_core)
            m_core->setOwner(this);
    }
    return *this;
}

void Context::release()
{
    if (!m_core)
        return;
    if (m_core->nativeDepth() > 0) {
        // The engine would return into frames of a destroyed heap.
        std::fputs("jsc::Context destroyed from inside one of its own native functions\n", stderr);
        std::abort();
    }
    {
        auto& known = registry();
        std::lock_guard lock(known.mutex);
        known.cores.erase(m_core->global());
    }
    m_core->release();
    m_core.reset();
}

Context* Context::from(JSContextRef context)
{
    if (!context)
        return nullptr;
    auto& known = registry();
    std::lock_guard lock(known.mutex);
    auto found = known.cores.find(JSContextGetGlobalContext(context));
    return found == known.cores.end() ? nullptr : found->second->owner();
}

JSGlobalContextRef Context::ref() const
{
    return m_core ? m_core->global() : nullptr;
}

void Context::setDefaultScriptTimeLimit(std::optional<double> seconds)
{
    g_defaultScriptTimeLimit.store(
        seconds && std::isfinite(*seconds) ? *seconds : INFINITY, std::memory_order_relaxed);
}

bool Context::scriptRunning()
{
    return detail::ScriptEntry::any();
}

void Context::setScriptTimeLimit(std::optional<double> seconds)
{
    m_core->setScriptTimeLimit(seconds && std::isfinite(*seconds) ? seconds : std::nullopt);
}

ScriptBound::ScriptBound(double seconds)
{
    t_boundEnd = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(seconds, 0.0)));
}

ScriptBound::~ScriptBound()
{
    t_boundEnd.reset();
}

namespace detail {

void ContextCore::setScriptTimeLimit(std::optional<double> seconds)
{
    m_scriptTimeLimit = seconds;
    applyTimeLimit(seconds);
}

void ContextCore::applyTimeLimit(std::optional<double> seconds)
{
    m_appliedTimeLimit = seconds;
    JSContextGroupRef group = JSContextGetGroup(m_global);
    if (seconds)
        // The core outlives the group: releasing the core releases the engine.
        JSContextGroupSetExecutionTimeLimit(group, std::max(*seconds, 0.0), stopScript, this);
    else
        JSContextGroupClearExecutionTimeLimit(group);
}

ScriptEntry::ScriptEntry(JSContextRef context)
{
    ContextCore* core = nullptr;
    if (t_depth == 0 && t_boundEnd && context) {
        auto& known = registry();
        std::lock_guard lock(known.mutex);
        auto found = known.cores.find(JSContextGetGlobalContext(context));
        core = found == known.cores.end() ? nullptr : found->second;
    }
    enter(core);
}

void ScriptEntry::enter(ContextCore* core)
{
    if (t_depth++ > 0)
        return;
    s_running.fetch_add(1, std::memory_order_relaxed);
    if (auto left = boundLeft(); left && core && core->global()) {
        auto own = core->scriptTimeLimit();
        if (!own || *left < *own) {
            core->applyTimeLimit(left);
            m_bounded = core;
        }
    }
}

ScriptEntry::~ScriptEntry()
{
    if (--t_depth > 0)
        return;
    if (m_bounded && m_bounded->global())
        m_bounded->applyTimeLimit(m_bounded->scriptTimeLimit());
    s_running.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace detail

Value Context::globalObject()
{
    return ValueAccess::protect(m_core, JSContextGetGlobalObject(m_core->global()));
}

ErrorOr<Value, ScriptError> Context::evaluate(std::string_view script, std::string_view sourceURL, int line)
{
    JSContextRef context = m_core->global();
    // Every evaluation compiles a program, and most of what that makes (code, metadata) lives
    // outside the cells the collector counts. When functions of many programs outlive a young
    // collection (timers, kept callbacks) their programs are promoted with them, and only a full
    // collection frees them, which the engine's heuristics, blind to that memory, seldom start: a
    // page evaluating many small scripts grew without bound. So the source evaluated is counted and
    // a full collection runs once it reaches a budget, between scripts (never under a native call).
    if (m_core->noteEvaluated(script.size()) && m_core->nativeDepth() == 0)
        garbageCollect();
    String source(script);
    String url = sourceURL.empty() ? String() : String(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef result;
    {
        detail::ScriptEntry entry(*m_core);
        result = JSEvaluateScript(context, source.ref(), nullptr, url.ref(), line, &exception);
    }
    TRY(detail::checkException(context, exception));
    Value value = ValueAccess::protect(m_core, result);
    m_core->drainGraveyard();
    return value;
}

ErrorOr<void, ScriptError> Context::setUnhandledRejectionCallback(const Value& function)
{
    JSContextRef context = m_core->global();
    JSValueRef raw = TRY(detail::rawFor(*m_core, function));
    if (!JSValueIsObject(context, raw) || !JSObjectIsFunction(context, const_cast<JSObjectRef>(raw)))
        return detail::typeError("the unhandled rejection callback is no function");
    JSValueRef exception = nullptr;
    JSGlobalContextSetUnhandledRejectionCallback(m_core->global(), const_cast<JSObjectRef>(raw), &exception);
    return detail::checkException(context, exception);
}

ErrorOr<Value, ScriptError> Context::evaluateAsGlobalEval(std::u16string_view script)
{
    if (m_core->noteEvaluated(script.size()) && m_core->nativeDepth() == 0)
        garbageCollect();
    auto eval = TRY(globalObject().get("eval"));
    auto result = eval.call(undefined(), { makeString(script) });
    m_core->drainGraveyard();
    return result;
}

ErrorOr<void, ScriptError> Context::checkSyntax(std::string_view script, std::string_view sourceURL, int line)
{
    JSContextRef context = m_core->global();
    String source(script);
    String url = sourceURL.empty() ? String() : String(sourceURL);
    JSValueRef exception = nullptr;
    if (!JSCheckScriptSyntax(context, source.ref(), url.ref(), line, &exception) && !exception)
        return detail::failure("SyntaxError", line);
    return detail::checkException(context, exception);
}

void Context::garbageCollect()
{
    JSSynchronousGarbageCollectForDebugging(m_core->global());
    m_core->collected();
    m_core->drainGraveyard();
}

Value Context::undefined()
{
    return ValueAccess::protect(m_core, JSValueMakeUndefined(m_core->global()));
}

Value Context::null()
{
    return ValueAccess::protect(m_core, JSValueMakeNull(m_core->global()));
}

Value Context::makeBoolean(bool value)
{
    return ValueAccess::protect(m_core, JSValueMakeBoolean(m_core->global(), value));
}

Value Context::makeNumber(double value)
{
    return ValueAccess::protect(m_core, JSValueMakeNumber(m_core->global(), value));
}

Value Context::makeString(std::string_view utf8)
{
    return ValueAccess::protect(m_core, JSValueMakeString(m_core->global(), String(utf8).ref()));
}

Value Context::makeString(std::u16string_view utf16)
{
    return ValueAccess::protect(m_core, JSValueMakeString(m_core->global(), String(utf16).ref()));
}

Value Context::makeStackString(std::string_view utf8)
{
    return ValueAccess::borrow(m_core.get(), JSValueMakeString(m_core->global(), String(utf8).ref()));
}

Value Context::makeStackString(std::u16string_view utf16)
{
    return ValueAccess::borrow(m_core.get(), JSValueMakeString(m_core->global(), String(utf16).ref()));
}

Value Context::makeRepeatedString(std::string_view utf8)
{
    if (utf8.size() > kRepeatedStringBytes)
        return makeStackString(utf8);
    detail::EngineLock lock(m_core->global());
    return ValueAccess::borrow(m_core.get(), m_core->repeatedString(utf8));
}

Value Context::makeObject()
{
    return ValueAccess::protect(m_core, JSObjectMake(m_core->global(), nullptr, nullptr));
}

ErrorOr<Value, ScriptError> Context::makeArray(std::span<const Value> elements)
{
    JSContextRef context = m_core->global();
    std::vector<JSValueRef> raw;
    raw.reserve(elements.size());
    for (const Value& element : elements)
        raw.push_back(TRY(detail::rawFor(*m_core, element)));
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(context, raw.size(), raw.data(), &exception);
    TRY(detail::checkException(context, exception));
    return ValueAccess::protect(m_core, array);
}

Value Context::makeError(std::string_view message)
{
    JSContextRef context = m_core->global();
    JSValueRef text = JSValueMakeString(context, String(message).ref());
    return ValueAccess::protect(m_core, JSObjectMakeError(context, 1, &text, nullptr));
}

ErrorOr<Value, ScriptError> Context::fromJSON(std::string_view text)
{
    JSValueRef value = JSValueMakeFromJSONString(m_core->global(), String(text).ref());
    // The engine's parser says only that it failed, not where.
    if (!value)
        return detail::failure("SyntaxError: JSON Parse error");
    return ValueAccess::protect(m_core, value);
}

Value Context::wrap(JSValueRef value)
{
    return ValueAccess::protect(m_core, value);
}

} // namespace jsc
