#include "foundation/core/ZYLObjcPromise.h"
#include "foundation/core/ZYLObjcPromiseEngine.h"

#include "foundation/core/ZYLError.h"
#include "foundation/core/console.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/Semaphore.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <utility>

namespace zyl {

namespace {

using Ref = rt::Ref<ZYLObjcPromise>;
using State = ZYLObjcPromise::State;
using detail::asPromise;

// Leaked on purpose: engine tasks may still leave the group while the process exits.
dsp::Group& group()
{
    static auto* instance = new dsp::Group;
    return *instance;
}

std::mutex g_defaultQueueLock;
dsp::Queue& defaultQueueSlot()
{
    static auto* queue = new dsp::Queue(dsp::Queue::global());
    return *queue;
}

// ---- Engine tasks ------------------------------------------------------------------------------
//
// Every handler is queued. A long chain would then cost one hop between pool threads per link,
// which dominates its run time; so what the engine itself queues while it settles a derived
// promise after a handler has returned (no caller code left to run in that task, so nothing can
// block on it) is kept in the running task's list instead, and the task runs the first such task
// of its own concurrent queue right after itself on the same thread, handing the rest to their
// queues. Serial queues and main keep their order: their tasks always go through the queue.

struct Deferred final {
    dsp::Queue queue;
    std::function<void()> task;
};

// The running engine task's list; nothing outside engine tasks.
thread_local std::vector<Deferred>* t_taskDeferred = nullptr;
// Set while the engine settles inside a task.
thread_local std::vector<Deferred>* t_deferring = nullptr;

void runTasks(const dsp::Queue& queue, std::function<void()> task);

void dispatchTask(const dsp::Queue& queue, std::function<void()> task)
{
    queue.async([queue, task = std::move(task)]() mutable { runTasks(queue, std::move(task)); });
}

// Queues `task` as a member of the dispatch group.
void submit(const dsp::Queue& queue, std::function<void()> task)
{
    group().enter();
    if (t_deferring) {
        t_deferring->push_back({ queue, std::move(task) });
        return;
    }
    dispatchTask(queue, std::move(task));
}

void runTasks(const dsp::Queue& queue, std::function<void()> task)
{
    std::vector<Deferred> deferred;
    auto* outer = std::exchange(t_taskDeferred, &deferred);
    bool inlineable = !queue.isSerial();
    while (task) {
        try {
            task();
        } catch (...) {
            // Only a handler given to observeOnQueue can throw here (the engine's own blocks catch);
            // nothing waits for its outcome, so it is reported and the queue and the group go on.
            console::report(
                { Any(localizedDescription(Any(ZYLObjcPromise::objectOfCurrentException()))) }, "ERROR");
        }
        task = nullptr;
        group().leave();
        std::function<void()> next;
        for (auto& item : deferred) {
            if (!next && inlineable && item.queue == queue)
                next = std::move(item.task);
            else
                dispatchTask(item.queue, std::move(item.task));
        }
        deferred.clear();
        task = std::move(next);
    }
    t_taskDeferred = outer;
}

// Marks engine-only code inside a task: what it queues runs after the task.
class DeferScope final {
public:
    DeferScope()
        : m_outer { std::exchange(t_deferring, t_taskDeferred) }
    {
    }
    ~DeferScope() { t_deferring = m_outer; }
    DeferScope(const DeferScope&) = delete;
    DeferScope& operator=(const DeferScope&) = delete;

private:
    std::vector<Deferred>* m_outer;
};

// Settles `promise` with `value`, following it when it is a promise.
void fulfillFollowing(const Ref& promise, const dsp::Queue& queue, const rt::Id& value)
{
    if (auto* followed = asPromise(value)) {
        followed->observeOnQueue(
            queue,
            [promise](const rt::Id& x) {
                DeferScope defer;
                promise->fulfill(x);
            },
            [promise](const rt::Id& e) {
                DeferScope defer;
                promise->reject(e);
            });
        return;
    }
    promise->fulfill(value);
}

// Calls a chained block; a throw becomes the reason of a rejection.
rt::Id callChained(const ZYLObjcPromise::Chained& block, const rt::Id& incoming, bool& threw)
{
    threw = false;
    if (!block)
        return incoming;
    try {
        return block(incoming);
    } catch (...) {
        threw = true;
        return ZYLObjcPromise::objectOfCurrentException();
    }
}

} // namespace

ZYLObjcPromise* detail::asPromise(const rt::Id& object)
{
    return dynamic_cast<ZYLObjcPromise*>(object.get());
}

// One link of a chain: the blocks of both sides and the derived promise they settle.
struct ZYLObjcPromise::ChainLink final {
    dsp::Queue queue;
    Chained fulfill;
    Chained reject;
    Ref derived;
    bool observeredOnRejected { false };
    bool isFinally { false };

    // Runs on the queue once the source has settled.
    void run(State state, const rt::Id& incoming, const std::shared_ptr<ChainLink>& self)
    {
        bool threw = false;
        bool fulfilled = state == State::Fulfilled;
        rt::Id result = callChained(fulfilled ? fulfill : reject, incoming, threw);
        DeferScope defer;
        if (threw)
            derived->reject(result);
        else
            settleFrom(result, incoming, !fulfilled && !observeredOnRejected, self);
    }

    // The resolver (toward fulfilment) and the rejecter of the chain.
    void settleFrom(
        const rt::Id& result, const rt::Id& incoming, bool rejecting, const std::shared_ptr<ChainLink>& self)
    {
        if (auto* followed = asPromise(result)) {
            followed->observeOnQueue(
                queue,
                [self, incoming, rejecting](const rt::Id& x) {
                    DeferScope defer;
                    if (rejecting && self->isFinally)
                        self->derived->reject(incoming);
                    else
                        self->derived->fulfill(self->isFinally ? incoming : x);
                },
                [self](const rt::Id& e) {
                    DeferScope defer;
                    self->derived->reject(e);
                });
            return;
        }
        if (rejecting)
            derived->reject(result);
        else
            derived->fulfill(result);
    }
};

// ---- ZYLObjcPromise ----------------------------------------------------------------------------

namespace {

// What dying promises still hold, released one after the other by the outermost destructor.
struct Remains final {
    std::vector<rt::Id> pendingObjects;
    std::vector<ZYLObjcPromise::ObserverList> observers;
};
thread_local Remains* t_remains = nullptr;

} // namespace

ZYLObjcPromise::~ZYLObjcPromise()
{
    // A promise that dies pending will never settle; waits on the group must not wait for it.
    if (m_inGroup)
        group().leave();
    // An unsettled chain holds its next link through these; released from here, dropping a long
    // chain would recurse once per link and overflow the stack.
    if (m_pendingObjects.empty() && m_observers.empty())
        return;
    if (t_remains) {
        std::move(
            m_pendingObjects.begin(), m_pendingObjects.end(), std::back_inserter(t_remains->pendingObjects));
        t_remains->observers.push_back(std::move(m_observers));
        return;
    }
    Remains remains;
    remains.pendingObjects = std::move(m_pendingObjects);
    remains.observers.push_back(std::move(m_observers));
    t_remains = &remains;
    while (!remains.pendingObjects.empty() || !remains.observers.empty()) {
        if (!remains.pendingObjects.empty()) {
            rt::Id released = std::move(remains.pendingObjects.back());
            remains.pendingObjects.pop_back();
        } else {
            ObserverList released = std::move(remains.observers.back());
            remains.observers.pop_back();
        }
    }
    t_remains = nullptr;
}

Ref ZYLObjcPromise::make(rt::Class* cls)
{
    if (cls && cls != staticClass())
        if (auto made = rt::dynamicCast<ZYLObjcPromise>(cls->alloc()))
            return made;
    return rt::make<ZYLObjcPromise>();
}

Ref ZYLObjcPromise::initPending()
{
    {
        std::lock_guard lock(m_lock);
        if (m_state == State::Pending && !m_inGroup && !m_handled) {
            m_inGroup = true;
            group().enter();
        }
    }
    return Ref(this);
}

Ref ZYLObjcPromise::initWithResolution(rt::Id value)
{
    std::lock_guard lock(m_lock);
    if (!m_inGroup && !m_handled) {
        m_state = State::Fulfilled;
        m_value = std::move(value);
        m_handled = true;
    }
    return Ref(this);
}

Ref ZYLObjcPromise::initWithRejectedReason(rt::Id reason)
{
    std::lock_guard lock(m_lock);
    if (!m_inGroup && !m_handled) {
        m_state = State::Rejected;
        m_error = std::move(reason);
        m_handled = true;
    }
    return Ref(this);
}

Ref ZYLObjcPromise::pendingPromise(rt::Class* cls)
{
    return make(cls)->initPending();
}

Ref ZYLObjcPromise::resolvedWith(rt::Id value, rt::Class* cls)
{
    return make(cls)->initWithResolution(std::move(value));
}

Ref ZYLObjcPromise::rejectedWith(rt::Id reason, rt::Class* cls)
{
    return make(cls)->initWithRejectedReason(std::move(reason));
}

dsp::Queue ZYLObjcPromise::defaultDispatchQueue()
{
    std::lock_guard lock(g_defaultQueueLock);
    return defaultQueueSlot();
}

void ZYLObjcPromise::setDefaultDispatchQueue(dsp::Queue queue)
{
    std::lock_guard lock(g_defaultQueueLock);
    defaultQueueSlot() = std::move(queue);
}

dsp::Group& ZYLObjcPromise::dispatchGroup()
{
    return group();
}

ZYLObjcPromise::State ZYLObjcPromise::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

rt::Id ZYLObjcPromise::value() const
{
    std::lock_guard lock(m_lock);
    return m_value;
}

rt::Id ZYLObjcPromise::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void ZYLObjcPromise::fulfill(rt::Id value)
{
    settle(State::Fulfilled, std::move(value));
}

void ZYLObjcPromise::reject(rt::Id reason)
{
    settle(State::Rejected, std::move(reason));
}

void ZYLObjcPromise::settle(State state, rt::Id outcome)
{
    // Released after the lock: dropping them may release the last reference to other promises.
    std::vector<Observer> observers;
    std::vector<rt::Id> pendingObjects;
    bool leaves = false;
    {
        std::lock_guard lock(m_lock);
        if (m_handled || m_state != State::Pending)
            return;
        m_state = state;
        if (state == State::Fulfilled)
            m_value = outcome;
        else
            m_error = outcome;
        pendingObjects.swap(m_pendingObjects);
        m_handled = true;
        // Queued under the lock, so handlers reach their queues in registration order; queuing
        // runs no caller code.
        observers.swap(m_observers);
        for (auto& observer : observers) {
            if (!observer.queue)
                continue;
            if (observer.link) {
                submit(*observer.queue,
                    [link = std::move(observer.link), state, outcome] { link->run(state, outcome, link); });
                continue;
            }
            auto& handler = state == State::Fulfilled ? observer.onFulfill : observer.onReject;
            submit(*observer.queue, [handler = std::move(handler), outcome] { handler(outcome); });
        }
        leaves = std::exchange(m_inGroup, false);
    }
    for (auto& observer : observers)
        if (!observer.queue)
            (state == State::Fulfilled ? observer.onFulfill : observer.onReject)(outcome);
    if (leaves)
        group().leave();
}

void ZYLObjcPromise::observe(Observer observer)
{
    State current;
    rt::Id outcome;
    {
        std::lock_guard lock(m_lock);
        current = m_state;
        if (current == State::Pending) {
            m_observers.push_back(std::move(observer));
            return;
        }
        outcome = current == State::Fulfilled ? m_value : m_error;
    }
    if (!observer.queue) {
        (current == State::Fulfilled ? observer.onFulfill : observer.onReject)(outcome);
        return;
    }
    // Settled already: still queued, never called from here.
    if (observer.link) {
        submit(*observer.queue,
            [link = std::move(observer.link), current, outcome] { link->run(current, outcome, link); });
        return;
    }
    auto& handler = current == State::Fulfilled ? observer.onFulfill : observer.onReject;
    submit(
        *observer.queue, [handler = std::move(handler), outcome = std::move(outcome)] { handler(outcome); });
}

void ZYLObjcPromise::observeOnQueue(const dsp::Queue& queue, Callback onFulfill, Callback onReject)
{
    observe({ queue, std::move(onFulfill), std::move(onReject), nullptr });
}

void ZYLObjcPromise::observeSettling(Callback onFulfill, Callback onReject)
{
    observe({ std::nullopt, std::move(onFulfill), std::move(onReject), nullptr });
}

Ref ZYLObjcPromise::chainOnQueue(const dsp::Queue& queue, Chained chainedFulfill, Chained chainedReject,
    bool observeredOnRejected, bool isFinally)
{
    auto link = std::make_shared<ChainLink>(ChainLink { queue, std::move(chainedFulfill),
        std::move(chainedReject), pendingPromise(isa()), observeredOnRejected, isFinally });
    Ref derived = link->derived;
    observe({ queue, nullptr, nullptr, std::move(link) });
    return derived;
}

void ZYLObjcPromise::addPendingObject(rt::Id object)
{
    if (!object)
        return;
    std::lock_guard lock(m_lock);
    if (m_state != State::Pending)
        return;
    for (auto& held : m_pendingObjects)
        if (held == object)
            return;
    m_pendingObjects.push_back(std::move(object));
}

Ref ZYLObjcPromise::then(Chained onFulfill, Chained onReject)
{
    return onQueueThen(defaultDispatchQueue(), std::move(onFulfill), std::move(onReject));
}

Ref ZYLObjcPromise::onQueueThen(const dsp::Queue& queue, Chained onFulfill, Chained onReject)
{
    bool recovers = static_cast<bool>(onReject);
    return chainOnQueue(queue, std::move(onFulfill), std::move(onReject), recovers, false);
}

Ref ZYLObjcPromise::catch_(Chained onReject)
{
    return onQueueCatch(defaultDispatchQueue(), std::move(onReject));
}

Ref ZYLObjcPromise::onQueueCatch(const dsp::Queue& queue, Chained onReject)
{
    return chainOnQueue(queue, nullptr, std::move(onReject), true, false);
}

Ref ZYLObjcPromise::always(Work work)
{
    return onQueueAlways(defaultDispatchQueue(), std::move(work));
}

Ref ZYLObjcPromise::onQueueAlways(const dsp::Queue& queue, Work work)
{
    // Both sides run the work; only a promise it returns is looked at, else the outcome passes.
    auto shared = std::make_shared<Work>(std::move(work));
    auto wrapper = [shared](const rt::Id& incoming) -> rt::Id {
        rt::Id result = (*shared)();
        return asPromise(result) ? result : incoming;
    };
    return chainOnQueue(queue, wrapper, wrapper, false, true);
}

Ref ZYLObjcPromise::async(AsyncWork work, rt::Class* cls)
{
    return onQueueAsync(defaultDispatchQueue(), std::move(work), cls);
}

Ref ZYLObjcPromise::onQueueAsync(const dsp::Queue& queue, AsyncWork work, rt::Class* cls)
{
    auto promise = pendingPromise(cls);
    submit(queue, [promise, queue, work = std::move(work)] {
        Callback fulfill = [promise, queue](const rt::Id& value) { fulfillFollowing(promise, queue, value); };
        Callback reject = [promise](const rt::Id& reason) { promise->reject(reason); };
        try {
            work(fulfill, reject);
        } catch (...) {
            promise->reject(objectOfCurrentException());
        }
    });
    return promise;
}

Ref ZYLObjcPromise::do_(Work work, rt::Class* cls)
{
    return onQueueDo(defaultDispatchQueue(), std::move(work), cls);
}

Ref ZYLObjcPromise::onQueueDo(const dsp::Queue& queue, Work work, rt::Class* cls)
{
    auto promise = pendingPromise(cls);
    submit(queue, [promise, queue, work = std::move(work)] {
        rt::Id result;
        try {
            result = work();
        } catch (...) {
            promise->reject(objectOfCurrentException());
            return;
        }
        DeferScope defer;
        fulfillFollowing(promise, queue, result);
    });
    return promise;
}

std::string ZYLObjcPromise::describe() const
{
    std::string head = "<" + isa()->name() + " " + rt::addressText(this) + ">";
    auto text = [](const rt::Id& o) { return o ? o->describe() : std::string("(null)"); };
    std::lock_guard lock(m_lock);
    switch (m_state) {
    case State::Fulfilled:
        return head + " Fulfilled: " + text(m_value);
    case State::Rejected:
        return head + " Rejected: " + text(m_error);
    case State::Pending:
        break;
    }
    return head + " Pending";
}

rt::Id ZYLObjcPromise::objectOfCurrentException()
{
    try {
        throw;
    } catch (const Thrown& thrown) {
        return toObject(thrown.error());
    } catch (const std::exception& e) {
        return ZYLError::make(fromUTF8(e.what()));
    } catch (...) {
        return ZYLError::fromError(Any());
    }
}

// ---- Awaiting ---------------------------------------------------------------------------------

rt::Id ZYLObjcPromiseAwait(const rt::Ref<ZYLObjcPromise>& promise, rt::Id* reason, bool* rejected)
{
    if (!promise) {
        if (reason)
            *reason = ZYLError::make(u"There is no promise to await");
        if (rejected)
            *rejected = true;
        return nullptr;
    }
    // Its own queue, used for nothing else, so awaits never wait behind busy promise handlers.
    static auto* awaitQueue = new dsp::Queue(dsp::Queue::concurrent("com.quorbit.ZYLObjcPromises.Await"));
    // Shared with the handlers, which still run after the waiter has been woken and returned.
    struct Slots final {
        dsp::Semaphore done { 0 };
        rt::Id value;
        rt::Id reason;
        bool rejected { false };
    };
    auto slots = std::make_shared<Slots>();
    promise->chainOnQueue(
        *awaitQueue,
        [slots](const rt::Id& value) {
            slots->value = value;
            slots->done.signal();
            return value;
        },
        [slots](const rt::Id& why) {
            slots->reason = why;
            slots->rejected = true;
            slots->done.signal();
            return why;
        },
        false, false);
    slots->done.wait();
    if (reason)
        *reason = slots->reason;
    if (rejected)
        *rejected = slots->rejected;
    return slots->value;
}

bool ZYLObjcWaitForPromisesWithTimeout(double seconds)
{
    using namespace std::chrono_literals;
    auto now = dsp::Clock::now();
    auto deadline = dsp::Clock::time_point::max();
    if (!(seconds > 0))
        deadline = now;
    else if (seconds < 1e9)
        deadline
            = now + std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(seconds));
    // Under the virtual clock the main thread is what moves time, so it must not block on it.
    if (dsp::isMainThread() && dsp::Clock::isVirtual())
        return dsp::runUntil(
            deadline, [] { return group().wait(dsp::Clock::duration::zero()) == dsp::WaitResult::Success; });
    auto firstSlice = now + 10ms;
    while (true) {
        // Once the first slice has passed, this only looks.
        if (group().waitUntil(firstSlice) == dsp::WaitResult::Success)
            return true;
        if (dsp::Clock::now() >= deadline)
            return false;
        // Lets work queued to this thread (main-queue handlers, on the main thread) progress.
        dsp::runFor(10ms);
    }
}

} // namespace zyl
