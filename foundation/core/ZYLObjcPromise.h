// The untyped promise engine under the typed-script promise: one outcome that arrives later (a
// value or a reason, each an object or nothing), handlers attached with the queue they run on, and
// derived promises settled from the handlers' results.
//
// The engine never looks at a value's class to decide whether it is an error: any object may be a
// reason. Chaining instead carries two flags of its own. `observeredOnRejected`: the rejection
// handler's result fulfils the derived promise (recovery). `isFinally`: a promise returned by the
// handler only decides whether the derived promise is rejected; when it fulfils, the derived
// promise takes the source's own outcome.
//
// Handlers are always queued, never run inline, not even for a promise that has already settled.
// Every pending promise and every queued handler counts in one process-wide dispatch group, which
// ZYLObjcWaitForPromisesWithTimeout waits on. Promises that an operation makes are made from the
// receiver's class (instance operations) or from the class given (class operations), so runtime
// subclasses get promises of their own kind.
#pragma once

#include "foundation/core/Any.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NSArray;
class NSString;

namespace zyl {

class ZYLObjcPromise : public rt::Object {
    RT_CLASS(ZYLObjcPromise, rt::Object)
public:
    enum class State : std::int64_t { Pending = 0, Fulfilled = 1, Rejected = 2 };

    // A fulfil or reject handler, and the settling blocks handed to async work.
    using Callback = std::function<void(const rt::Id&)>;
    // A chained fulfil or reject: its result settles the derived promise.
    using Chained = std::function<rt::Id(const rt::Id&)>;
    // The work of always and do.
    using Work = std::function<rt::Id()>;
    using AsyncWork = std::function<void(const Callback& fulfill, const Callback& reject)>;

    // Uninitialised (the runtime's alloc); one of the init members makes it a promise.
    ZYLObjcPromise() = default;
    ~ZYLObjcPromise() override;

    rt::Ref<ZYLObjcPromise> initPending();
    rt::Ref<ZYLObjcPromise> initWithResolution(rt::Id value);
    rt::Ref<ZYLObjcPromise> initWithRejectedReason(rt::Id reason);

    // Class operations; `cls` (a runtime subclass, or nothing for this class) makes the promise.
    static rt::Ref<ZYLObjcPromise> pendingPromise(rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> resolvedWith(rt::Id value, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> rejectedWith(rt::Id reason, rt::Class* cls = nullptr);

    // The queue of the default-queue forms: the global concurrent queue of default priority.
    static dsp::Queue defaultDispatchQueue();
    static void setDefaultDispatchQueue(dsp::Queue queue);
    // Counts pending promises and queued engine tasks; empty when nothing is outstanding.
    static dsp::Group& dispatchGroup();

    State state() const;
    bool isPending() const { return state() == State::Pending; }
    bool isFulfilled() const { return state() == State::Fulfilled; }
    bool isRejected() const { return state() == State::Rejected; }
    rt::Id value() const;
    rt::Id error() const;

    // Settles once; later calls are ignored. The value is never examined: a promise or an error
    // object given here is the value itself.
    void fulfill(rt::Id value);
    void reject(rt::Id reason);

    void observeOnQueue(const dsp::Queue& queue, Callback onFulfill, Callback onReject);
    // For the engine's own bookkeeping only (the list combinators), which runs no caller code: the
    // handler is called on the settling thread once the lock is released (at once when settled).
    void observeSettling(Callback onFulfill, Callback onReject);
    rt::Ref<ZYLObjcPromise> chainOnQueue(const dsp::Queue& queue, Chained chainedFulfill,
        Chained chainedReject, bool observeredOnRejected, bool isFinally);
    // Keeps `object` alive until this promise settles; ignored once it has.
    void addPendingObject(rt::Id object);

    // With a reject handler, whatever it returns fulfils the derived promise (a returned promise
    // is followed); without one, the reason passes on.
    rt::Ref<ZYLObjcPromise> then(Chained onFulfill, Chained onReject = nullptr);
    rt::Ref<ZYLObjcPromise> onQueueThen(
        const dsp::Queue& queue, Chained onFulfill, Chained onReject = nullptr);
    // Named after the selector catch:, whose first keyword is a C++ keyword.
    rt::Ref<ZYLObjcPromise> catch_(Chained onReject);
    rt::Ref<ZYLObjcPromise> onQueueCatch(const dsp::Queue& queue, Chained onReject);
    // The outcome passes unchanged unless the work returns a promise that rejects.
    rt::Ref<ZYLObjcPromise> always(Work work);
    rt::Ref<ZYLObjcPromise> onQueueAlways(const dsp::Queue& queue, Work work);

    // A new promise settled by `work`, called on the queue with a fulfil block (which follows a
    // promise) and a reject block.
    static rt::Ref<ZYLObjcPromise> async(AsyncWork work, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueAsync(
        const dsp::Queue& queue, AsyncWork work, rt::Class* cls = nullptr);
    // A new promise settled by what `work` returns (a promise is followed). Named after do:.
    static rt::Ref<ZYLObjcPromise> do_(Work work, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueDo(const dsp::Queue& queue, Work work, rt::Class* cls = nullptr);

    // The combinators take promises and plain values (a plain value counts as fulfilled with it).
    // all: the values in list order (nothing as the null object), or the first rejection; an
    // NSError among the plain values rejects at once.
    static rt::Ref<ZYLObjcPromise> all(std::vector<rt::Id> items, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueAll(
        const dsp::Queue&, std::vector<rt::Id> items, rt::Class* cls = nullptr);
    // allSettled: a list of ZYLObjcPromiseAllResult in list order; never rejects.
    static rt::Ref<ZYLObjcPromise> allSettled(std::vector<rt::Id> items, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueAllSettled(
        const dsp::Queue&, std::vector<rt::Id> items, rt::Class* cls = nullptr);
    // any: the first value, or a ZYLPromiseAggregateError with every reason in list order.
    static rt::Ref<ZYLObjcPromise> any(std::vector<rt::Id> items, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueAny(
        const dsp::Queue&, std::vector<rt::Id> items, rt::Class* cls = nullptr);
    // race: the first plain value in list order, else the first settlement; an empty list never settles.
    static rt::Ref<ZYLObjcPromise> race(std::vector<rt::Id> items, rt::Class* cls = nullptr);
    static rt::Ref<ZYLObjcPromise> onQueueRace(
        const dsp::Queue&, std::vector<rt::Id> items, rt::Class* cls = nullptr);

    // "<ZYLObjcPromise 0x...> Fulfilled: value", "... Rejected: reason", "... Pending".
    std::string describe() const override;

    // The object form of the exception in flight: a script error's payload, else a ZYLError
    // carrying the exception's text. Handlers that throw reject with it.
    static rt::Id objectOfCurrentException();

    // The runtime's forms of the operations above, with blocks and lists as objects.
    static rt::Ref<ZYLObjcPromise> classPending(rt::Class* cls);
    static rt::Ref<ZYLObjcPromise> classResolvedWith(rt::Class* cls, rt::Id value);
    static rt::Ref<ZYLObjcPromise> classRejectedWith(rt::Class* cls, rt::Id reason);
    static rt::Ref<ZYLObjcPromise> classAll(rt::Class* cls, rt::Ref<NSArray> items);
    static rt::Ref<ZYLObjcPromise> classAllSettled(rt::Class* cls, rt::Ref<NSArray> items);
    static rt::Ref<ZYLObjcPromise> classAny(rt::Class* cls, rt::Ref<NSArray> items);
    static rt::Ref<ZYLObjcPromise> classRace(rt::Class* cls, rt::Ref<NSArray> items);
    static rt::Ref<ZYLObjcPromise> classAsync(rt::Class* cls, rt::Ref<rt::Block> work);
    static rt::Ref<ZYLObjcPromise> classDo(rt::Class* cls, rt::Ref<rt::Block> work);
    rt::Ref<ZYLObjcPromise> thenBlock(rt::Ref<rt::Block> onFulfill, rt::Ref<rt::Block> onReject);
    rt::Ref<ZYLObjcPromise> catchBlock(rt::Ref<rt::Block> onReject);
    rt::Ref<ZYLObjcPromise> alwaysBlock(rt::Ref<rt::Block> work);

    // One link of a chain (defined with the engine).
    struct ChainLink;
    // What waits for the outcome: handlers queued on `queue` (or called on the settling thread
    // without one), or a chain link queued on `queue`.
    struct Observer final {
        std::optional<dsp::Queue> queue;
        Callback onFulfill;
        Callback onReject;
        std::shared_ptr<ChainLink> link;
    };
    using ObserverList = std::vector<Observer>;

private:
    static rt::Ref<ZYLObjcPromise> make(rt::Class* cls);
    void settle(State state, rt::Id outcome);
    void observe(Observer observer);

    mutable std::mutex m_lock;
    State m_state { State::Pending };
    std::vector<rt::Id> m_pendingObjects;
    rt::Id m_value;
    rt::Id m_error;
    ObserverList m_observers;
    bool m_handled { false };
    // Whether this promise entered the dispatch group and has not left it yet.
    bool m_inGroup { false };
};

// One outcome of allSettled.
class ZYLObjcPromiseAllResult final : public rt::Object {
    RT_CLASS(ZYLObjcPromiseAllResult, rt::Object)
public:
    ZYLObjcPromiseAllResult() = default;
    ZYLObjcPromiseAllResult(bool isFullfiled, rt::Id value)
        : m_isFullfiled { isFullfiled }
        , m_value { std::move(value) }
    {
    }
    bool isFullfiled() const { return m_isFullfiled; }
    void setIsFullfiled(bool v) { m_isFullfiled = v; }
    // The value when fulfilled, else the reason.
    rt::Id value() const { return m_value; }
    void setValue(rt::Id v) { m_value = std::move(v); }

private:
    bool m_isFullfiled { false };
    rt::Id m_value;
};

// The keys of a settled outcome.
inline constexpr const char* ZYLObjcPromiseISFullfiled = "isFullfiled";
inline constexpr const char* ZYLObjcPromiseValue = "value";

// The reason with which any() rejects when every promise rejected. Not an error type of the
// platform: awaiting it throws a ZYLError carrying its description.
class ZYLPromiseAggregateError final : public rt::Object {
    RT_CLASS(ZYLPromiseAggregateError, rt::Object)
public:
    ZYLPromiseAggregateError() = default;
    rt::Ref<ZYLPromiseAggregateError> init();

    const String& name() const { return m_name; }
    void setName(String v) { m_name = std::move(v); }
    const String& message() const { return m_message; }
    void setMessage(String v) { m_message = std::move(v); }
    // Reasons in list order; nothing included.
    const std::vector<rt::Id>& errors() const { return m_errors; }
    void setErrors(std::vector<rt::Id> v) { m_errors = std::move(v); }
    void addError(rt::Id error) { m_errors.push_back(std::move(error)); }

private:
    String m_name { u"AggregateError" };
    String m_message;
    std::vector<rt::Id> m_errors;
};

// Blocks the caller until `promise` settles and answers its value (nothing after a rejection).
// `reason` receives the reason (nothing after a fulfilment); `rejected` whether it rejected, which
// the reason alone cannot tell for a promise rejected with nothing. A missing promise answers at
// once as rejected with a ZYLError. No time limit: whatever settles the promise must not need the
// blocked thread.
rt::Id ZYLObjcPromiseAwait(
    const rt::Ref<ZYLObjcPromise>& promise, rt::Id* reason = nullptr, bool* rejected = nullptr);

// Waits until no engine promise is pending and no engine task is queued, turning the calling
// thread's run loop meanwhile (in slices of 10 ms); false when `seconds` passed first. On the main
// thread under the virtual clock the wait itself moves time (dsp::runUntil with a condition).
bool ZYLObjcWaitForPromisesWithTimeout(double seconds);

} // namespace zyl
