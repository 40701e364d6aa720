// The typed promise of compiled typed-script code: a ZYLObjcPromise under a value type T, with the
// conversions between T and the engine's objects, the handler methods, the combinators, the
// settled-result records of allSettled, and the blocking awaits.
//
// Handlers are any C++ callables; what they take and return picks the overload, as the script's
// overload set does:
//
//     p->then([](zyl::Int v) { return v + 1; })                  // ZYLPromise<Int>
//     p->then([](zyl::Int v) { return other; })                  // follows Ref<ZYLPromise<U>>
//     p->then([](zyl::Int) { log(); })                           // ZYLPromise<T>, value passes
//     p->then(queue, []() { ... }, [](const zyl::Any& reason) { ... })
//     p->catch_([](const zyl::Any& reason) { return fallback; })
//     p->finally([] { cleanUp(); })
//
// A handler that throws (zyl::Thrown, or any C++ exception) rejects the derived promise with the
// thrown error. A value that does not convert to T where a `then` handler is due is reported on
// the console at "WARN" and rejects the chain with a ZYLError; the handler does not run.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/core/BoxedValue.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLObjcPromise.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zyl {

template <class T> class ZYLPromise;
template <class T> class ZYLPromiseSettledResult;

// What every typed promise answers whatever its value type; the awaits take any of them.
class ZYLPromiseProtocol {
public:
    virtual ~ZYLPromiseProtocol() = default;
    virtual rt::Ref<ZYLObjcPromise> objCPromise() const = 0;
};

// The part of every typed promise that does not depend on T; the runtime knows it as "ZYLPromise".
class ZYLPromiseCore : public rt::Object, public ZYLPromiseProtocol {
    RT_CLASS_NAMED(ZYLPromiseCore, "ZYLPromise", rt::Object)
public:
    rt::Ref<ZYLObjcPromise> objCPromise() const final { return m_objCPromise; }
    // The rejection reason as a value of any type; nothing while pending or fulfilled.
    Any error() const;
    // "fulfilled", "rejected" or "pending".
    std::string status() const;
    // Whether the promise is no longer pending.
    bool handled() const;
    // The value read-out as a value of any type (what reflection shows).
    virtual Any reflectedValue() const = 0;

    // The default queue of promise handlers (the engine's), readable and writable.
    static dsp::Queue promises() { return ZYLObjcPromise::defaultDispatchQueue(); }
    static void setPromises(dsp::Queue queue) { ZYLObjcPromise::setDefaultDispatchQueue(std::move(queue)); }

protected:
    ZYLPromiseCore() = default;
    explicit ZYLPromiseCore(rt::Ref<ZYLObjcPromise> promise)
        : m_objCPromise { std::move(promise) }
    {
    }

private:
    rt::Ref<ZYLObjcPromise> m_objCPromise;
};

namespace promise_detail {

// The null object of the platform.
rt::Id nullObject();
// A promise rejected with what is being thrown.
rt::Id rejectedWithCurrentException();
// Reports on the console, at "WARN", a value that is not a T where a `then` handler is due, and
// answers a promise rejected with a ZYLError saying so.
rt::Id castFailureInChain(const std::string& typeName);
// Reports `text` on the console at "ERROR".
void reportObjectCastFailure(const std::string& text);
rt::Ref<ZYLError> errorWithMessage(const std::string& message);
// The ZYLError an await throws for a rejection's reason.
rt::Ref<ZYLError> errorOfRejection(const rt::Id& reason);
// The text of string interpolation, "nil" for nothing.
std::string describeOutcome(const Any& value);
// A platform list of the objects, and the objects of a platform list (none for anything else).
rt::Id listObject(std::vector<rt::Id> items);
std::vector<rt::Id> itemsOfList(const rt::Id& list);
// An engine object as a value of any type: a box gives back what it holds.
Any anyOfObject(const rt::Id& object);

template <class T> Any anyOf(const T& value)
{
    if constexpr (std::is_constructible_v<Any, const T&>)
        return Any(value);
    else
        return Any::opaque(value);
}

template <class X> struct IsPromiseRef : std::false_type {
};
template <class U> struct IsPromiseRef<rt::Ref<ZYLPromise<U>>> : std::true_type {
    using Value = U;
};

// The value of a derived promise: the handler's result type, a followed promise's value type, or
// the source's type for a handler that returns nothing.
template <class T, class R> struct DerivedValue {
    using type = R;
};
template <class T> struct DerivedValue<T, void> {
    using type = T;
};
template <class T, class U> struct DerivedValue<T, rt::Ref<ZYLPromise<U>>> {
    using type = U;
};

// A value as an engine object (asAnyObject): nothing stays nothing, objects stay themselves,
// scalars, texts and containers bridge, anything else is boxed.
template <class T> rt::Id asAnyObject(const T& value)
{
    return toObject(anyOf(value));
}

// The conditional cast of an engine object to T.
template <class T> std::optional<T> castObject(const rt::Id& object)
{
    return cast<T>(anyOfObject(object));
}

// asValue: the cast, else the null object where T can hold it.
template <class T> std::optional<T> asValue(const rt::Id& object)
{
    if (auto value = castObject<T>(object))
        return value;
    return castObject<T>(nullObject());
}

// The argument a handler is called with: the value when it takes one.
template <class F, class T> decltype(auto) callWithValue(F& handler, const T& value)
{
    if constexpr (std::is_invocable_v<F&, const T&>)
        return handler(value);
    else
        return handler();
}

template <class F, class T>
using ValueHandlerResult = decltype(callWithValue(std::declval<F&>(), std::declval<const T&>()));

template <class F> decltype(auto) callWithReason(F& handler, const Any& reason)
{
    if constexpr (std::is_invocable_v<F&, const Any&>)
        return handler(reason);
    else
        return handler();
}

template <class F>
using ReasonHandlerResult = decltype(callWithReason(std::declval<F&>(), std::declval<const Any&>()));

// What a handler's result gives the chain: a promise's engine promise (followed), else the object.
template <class R> rt::Id chainResult(const R& result)
{
    if constexpr (IsPromiseRef<R>::value)
        return result ? rt::Id(result->objCPromise()) : rt::Id();
    else
        return asAnyObject(result);
}

} // namespace promise_detail

template <class T> class ZYLPromise final : public ZYLPromiseCore {
public:
    using Value = T;
    using Ref = rt::Ref<ZYLPromise<T>>;

    explicit ZYLPromise(rt::Ref<ZYLObjcPromise> promise)
        : ZYLPromiseCore(std::move(promise))
    {
    }

    // ---- Construction ----

    // Wraps an engine promise.
    static Ref wrap(rt::Ref<ZYLObjcPromise> promise) { return rt::make<ZYLPromise<T>>(std::move(promise)); }
    // Wraps an object that should be an engine promise; anything else is reported on the console and
    // gives a promise rejected with a ZYLError of the same text.
    static Ref withObject(const rt::Id& object)
    {
        if (auto* promise = dynamic_cast<ZYLObjcPromise*>(object.get()))
            return wrap(rt::Ref<ZYLObjcPromise>(promise));
        std::string text = "Cannot cast " + typeNameOf<T>() + " to AnyObject, please check your code";
        promise_detail::reportObjectCastFailure(text);
        return wrap(ZYLObjcPromise::rejectedWith(promise_detail::errorWithMessage(text)));
    }
    // Already rejected with the reason (nothing stays nothing).
    static Ref withReason(const Any& reason) { return wrap(ZYLObjcPromise::rejectedWith(toObject(reason))); }
    // Pending until its engine promise is settled.
    static Ref pending() { return wrap(ZYLObjcPromise::pendingPromise()); }

    // Runs `work` now on the caller's thread: already fulfilled with its result (an engine promise
    // result is wrapped itself), or already rejected with what it threw.
    template <class F> static Ref run(F work)
    {
        try {
            auto result = work();
            rt::Id object = promise_detail::asAnyObject(result);
            if (auto* engine = dynamic_cast<ZYLObjcPromise*>(object.get()))
                return wrap(rt::Ref<ZYLObjcPromise>(engine));
            return wrap(ZYLObjcPromise::resolvedWith(object));
        } catch (...) {
            return wrap(ZYLObjcPromise::rejectedWith(ZYLObjcPromise::objectOfCurrentException()));
        }
    }

    // A promise settled from `work`, run on `queue` after this returns. `work` is one of:
    //   () -> U                    fulfilled with the result (an error object too), rejected by a throw;
    //   () -> void                 fulfilled with the empty value "()", as a U of that type would be;
    //   () -> Ref<ZYLPromise<U>>   follows the returned promise;
    //   () -> Any                  fulfilled when the result converts to T (a promise is followed),
    //                              else rejected with "Cannot cast Optional<Any> to T, please check your
    //                              code";
    //   (resolve, reject)          an executor: resolve(T) and reject(Any); the first call wins;
    //   (resolve)                  an executor without reject.
    template <class F> static Ref create(const dsp::Queue& queue, F work)
    {
        using Resolve = std::function<void(const T&)>;
        using Reject = std::function<void(const Any&)>;
        if constexpr (std::is_invocable_v<F&, const Resolve&,
                          const Reject&> || std::is_invocable_v<F&, const Resolve&>) {
            auto engine = ZYLObjcPromise::onQueueAsync(queue,
                [work = std::move(work)](
                    const ZYLObjcPromise::Callback& fulfill, const ZYLObjcPromise::Callback& reject) mutable {
                    Resolve resolve
                        = [fulfill](const T& value) { fulfill(promise_detail::asAnyObject(value)); };
                    Reject rejectAny = [reject](const Any& reason) { reject(toObject(reason)); };
                    try {
                        if constexpr (std::is_invocable_v<F&, const Resolve&, const Reject&>)
                            work(resolve, rejectAny);
                        else
                            work(resolve);
                    } catch (...) {
                        reject(ZYLObjcPromise::objectOfCurrentException());
                    }
                });
            return registered(std::move(engine));
        } else {
            using R = std::invoke_result_t<F&>;
            auto engine = ZYLObjcPromise::onQueueDo(queue, [work = std::move(work)]() mutable -> rt::Id {
                try {
                    if constexpr (std::is_same_v<R, Any>) {
                        Any result = work();
                        if (auto* typed = dynamic_cast<ZYLPromiseCore*>(result.objectPointer()))
                            return typed->objCPromise();
                        if (auto converted = cast<T>(result))
                            return promise_detail::asAnyObject(*converted);
                        return ZYLObjcPromise::rejectedWith(promise_detail::errorWithMessage(
                            "Cannot cast Optional<Any> to " + typeNameOf<T>() + ", please check your code"));
                    } else if constexpr (std::is_void_v<R>) {
                        work();
                        return promise_detail::asAnyObject(Unit {});
                    } else {
                        return promise_detail::chainResult(work());
                    }
                } catch (...) {
                    return promise_detail::rejectedWithCurrentException();
                }
            });
            return registered(std::move(engine));
        }
    }
    // create() on the default queue.
    template <class F> static Ref create(F work)
    {
        return create(ZYLObjcPromise::defaultDispatchQueue(), std::move(work));
    }

    // ---- Read-outs ----

    // Nothing while pending, when rejected, or when the value is nothing; a value that is not a T
    // is reported on the console and reads as nothing.
    std::optional<T> value() const
    {
        rt::Id object = objCPromise()->value();
        if (!object)
            return std::nullopt;
        auto converted = promise_detail::castObject<T>(object);
        if (!converted)
            promise_detail::reportObjectCastFailure(
                "Cannot cast Optional<AnyObject> to " + typeNameOf<T>() + ", please check your code");
        return converted;
    }

    // "Fulfilled: 5", "Rejected: nil", "Pending: Int".
    std::string description() const
    {
        auto engine = objCPromise();
        if (engine->isFulfilled()) {
            auto v = value();
            return "Fulfilled: "
                + (v ? promise_detail::describeOutcome(promise_detail::anyOf(*v)) : std::string("nil"));
        }
        if (engine->isRejected())
            return "Rejected: " + promise_detail::describeOutcome(error());
        return "Pending: " + typeNameOf<T>();
    }
    std::string describe() const override { return description(); }

    Any reflectedValue() const override
    {
        auto v = value();
        if (!v)
            return Any::none(typeNameOf<std::optional<T>>());
        return promise_detail::anyOf(*v);
    }

    // ---- Handlers ----

    // `onFulfill` takes a T or nothing and returns nothing, a value or a promise; `onReject` (may be
    // nullptr) takes the reason and returns nothing: when given, a rejection it returns from
    // normally fulfils the derived promise with nothing.
    template <class F, class G = std::nullptr_t>
    auto then(const dsp::Queue& queue, F onFulfill, G onReject = nullptr)
    {
        using R = promise_detail::ValueHandlerResult<F, T>;
        using U = typename promise_detail::DerivedValue<T, std::remove_cvref_t<R>>::type;
        ZYLObjcPromise::Chained fulfill
            = [handler = std::move(onFulfill)](const rt::Id& incoming) mutable -> rt::Id {
            auto value = promise_detail::asValue<T>(incoming);
            if (!value)
                return promise_detail::castFailureInChain(typeNameOf<T>());
            try {
                if constexpr (std::is_void_v<R>) {
                    promise_detail::callWithValue(handler, *value);
                    return promise_detail::asAnyObject(*value);
                } else {
                    return promise_detail::chainResult(promise_detail::callWithValue(handler, *value));
                }
            } catch (...) {
                return promise_detail::rejectedWithCurrentException();
            }
        };
        ZYLObjcPromise::Chained reject;
        if constexpr (!std::is_null_pointer_v<G>) {
            reject = [handler = std::move(onReject)](const rt::Id& reason) mutable -> rt::Id {
                try {
                    promise_detail::callWithReason(handler, promise_detail::anyOfObject(reason));
                    return nullptr;
                } catch (...) {
                    return promise_detail::rejectedWithCurrentException();
                }
            };
        }
        return derive<U>(objCPromise()->onQueueThen(queue, std::move(fulfill), std::move(reject)));
    }
    template <class F, class G = std::nullptr_t>
    requires(!std::is_same_v<std::remove_cvref_t<F>, dsp::Queue>) auto then(F onFulfill, G onReject = nullptr)
    {
        return then(ZYLObjcPromise::defaultDispatchQueue(), std::move(onFulfill), std::move(onReject));
    }
    // The same outcome, one queue hop later.
    Ref then()
    {
        return then(ZYLObjcPromise::defaultDispatchQueue(), [](const T&) {});
    }

    // Named after the script's catch, a C++ keyword. `onReject` takes the reason or nothing and
    // returns nothing (the derived promise is fulfilled with "()"), a value or a promise. A
    // fulfilled source passes its value on unchanged and the handler does not run.
    template <class F> auto catch_(const dsp::Queue& queue, F onReject)
    {
        using R = promise_detail::ReasonHandlerResult<F>;
        using U = typename promise_detail::DerivedValue<T, std::remove_cvref_t<R>>::type;
        ZYLObjcPromise::Chained reject
            = [handler = std::move(onReject)](const rt::Id& reason) mutable -> rt::Id {
            try {
                if constexpr (std::is_void_v<R>) {
                    promise_detail::callWithReason(handler, promise_detail::anyOfObject(reason));
                    return promise_detail::asAnyObject(Unit {});
                } else {
                    return promise_detail::chainResult(
                        promise_detail::callWithReason(handler, promise_detail::anyOfObject(reason)));
                }
            } catch (...) {
                return promise_detail::rejectedWithCurrentException();
            }
        };
        return derive<U>(objCPromise()->onQueueCatch(queue, std::move(reject)));
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, dsp::Queue>) auto catch_(F onReject)
    {
        return catch_(ZYLObjcPromise::defaultDispatchQueue(), std::move(onReject));
    }
    // The rejection passes on unchanged.
    Ref catch_()
    {
        return derive<T>(objCPromise()->onQueueCatch(ZYLObjcPromise::defaultDispatchQueue(),
            [](const rt::Id& reason) -> rt::Id { return ZYLObjcPromise::rejectedWith(reason); }));
    }

    // `work` takes nothing and returns nothing, a value or a promise. The outcome passes unchanged,
    // unless the work throws or returns a promise that rejects: then the derived promise rejects.
    template <class F> Ref always(const dsp::Queue& queue, F work)
    {
        using R = std::invoke_result_t<F&>;
        return derive<T>(objCPromise()->onQueueAlways(queue, [work = std::move(work)]() mutable -> rt::Id {
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                    return nullptr;
                } else if constexpr (promise_detail::IsPromiseRef<std::remove_cvref_t<R>>::value) {
                    return promise_detail::chainResult(work());
                } else {
                    // Only a promise decides the outcome; a value never does.
                    rt::Id object = promise_detail::asAnyObject(work());
                    return dynamic_cast<ZYLObjcPromise*>(object.get()) ? rt::Id() : object;
                }
            } catch (...) {
                return promise_detail::rejectedWithCurrentException();
            }
        }));
    }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, dsp::Queue>) Ref always(F work)
    {
        return always(ZYLObjcPromise::defaultDispatchQueue(), std::move(work));
    }
    template <class F> Ref finally(const dsp::Queue& queue, F work) { return always(queue, std::move(work)); }
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, dsp::Queue>) Ref finally(F work)
    {
        return always(ZYLObjcPromise::defaultDispatchQueue(), std::move(work));
    }

    // ---- Ready-made promises and combinators ----

    // Pending on return; fulfilled with nothing once the default queue has run.
    static rt::Ref<ZYLPromise<Any>> resolve()
    {
        auto engine = ZYLObjcPromise::do_([] { return rt::Id(); });
        return ZYLPromise<Any>::registered(std::move(engine));
    }
    // Pending on return; fulfilled with the value (an error object too) from the default queue.
    static Ref resolve(T value)
    {
        return create([value = std::move(value)] { return value; });
    }
    // The promise itself.
    static Ref resolve(Ref promise) { return promise; }
    // Already rejected.
    static Ref reject(const Any& reason = Any()) { return withReason(reason); }

    // The values in list order, or the first rejection; an empty list is fulfilled at once.
    static rt::Ref<ZYLPromise<std::vector<T>>> all(const dsp::Queue& queue, const std::vector<Ref>& promises)
    {
        return combined<std::vector<T>>(
            promises, ZYLObjcPromise::onQueueAll(queue, enginePromises(promises)));
    }
    static rt::Ref<ZYLPromise<std::vector<T>>> all(const std::vector<Ref>& promises)
    {
        return all(ZYLObjcPromise::defaultDispatchQueue(), promises);
    }
    // One record per promise in list order, once every promise has settled; never rejects.
    static rt::Ref<ZYLPromise<std::vector<rt::Ref<ZYLPromiseSettledResult<T>>>>> allSettled(
        const dsp::Queue& queue, const std::vector<Ref>& promises);
    static auto allSettled(const std::vector<Ref>& promises)
    {
        return allSettled(ZYLObjcPromise::defaultDispatchQueue(), promises);
    }
    // The first value; when every promise rejects, a ZYLPromiseAggregateError with the reasons in
    // list order. An empty list is fulfilled at once with an empty list.
    static Ref any(const dsp::Queue& queue, const std::vector<Ref>& promises)
    {
        return combined<T>(promises, ZYLObjcPromise::onQueueAny(queue, enginePromises(promises)));
    }
    static Ref any(const std::vector<Ref>& promises)
    {
        return any(ZYLObjcPromise::defaultDispatchQueue(), promises);
    }
    // The first settlement; an empty list never settles.
    static Ref race(const dsp::Queue& queue, const std::vector<Ref>& promises)
    {
        return combined<T>(promises, ZYLObjcPromise::onQueueRace(queue, enginePromises(promises)));
    }
    static Ref race(const std::vector<Ref>& promises)
    {
        return race(ZYLObjcPromise::defaultDispatchQueue(), promises);
    }

private:
    template <class U> friend class ZYLPromise;

    // A wrapper of a promise built from work, kept alive by its own engine promise until it settles.
    static Ref registered(rt::Ref<ZYLObjcPromise> engine)
    {
        auto wrapper = wrap(engine);
        engine->addPendingObject(wrapper);
        return wrapper;
    }
    // A derived wrapper, kept alive by this promise's engine promise while that is pending.
    template <class U> rt::Ref<ZYLPromise<U>> derive(rt::Ref<ZYLObjcPromise> engine)
    {
        auto wrapper = ZYLPromise<U>::wrap(std::move(engine));
        objCPromise()->addPendingObject(wrapper);
        return wrapper;
    }
    static std::vector<rt::Id> enginePromises(const std::vector<Ref>& promises)
    {
        std::vector<rt::Id> out;
        out.reserve(promises.size());
        for (auto& p : promises)
            out.push_back(p ? rt::Id(p->objCPromise()) : rt::Id());
        return out;
    }
    // The result of a combinator, kept alive by every input while that is pending.
    template <class U>
    static rt::Ref<ZYLPromise<U>> combined(const std::vector<Ref>& inputs, rt::Ref<ZYLObjcPromise> engine)
    {
        auto wrapper = ZYLPromise<U>::wrap(std::move(engine));
        for (auto& input : inputs)
            if (input)
                input->objCPromise()->addPendingObject(wrapper);
        return wrapper;
    }
};

// ---- Settled results --------------------------------------------------------------------------

// The part of every settled record that does not depend on T. The runtime knows the records as
// "ZYLPromiseFulfilledResult" and "ZYLPromiseRejectedResult" whatever T is, and reflection (so the
// console) shows their status and their value or reason.
class ZYLPromiseSettledResultCore : public rt::Object {
    RT_CLASS_NAMED(ZYLPromiseSettledResultCore, "ZYLPromiseSettledResult", rt::Object)
public:
    virtual std::string status() const { return m_status; }
    void setStatus(std::string status) { m_status = std::move(status); }
    // The fulfilment value or the rejection reason as a value of any type.
    virtual Any reflectedOutcome() const { return {}; }

private:
    std::string m_status;
};

namespace promise_detail {
rt::Class* fulfilledResultClass();
rt::Class* rejectedResultClass();
} // namespace promise_detail

// One outcome of allSettled. `status` reads "fulfilled" or "rejected" whatever is written to it.
template <class T> class ZYLPromiseSettledResult : public ZYLPromiseSettledResultCore {
public:
    static constexpr std::string_view kRuntimeName = "ZYLPromiseSettledResult";

    // The record of one engine outcome: fulfilled when it is a fulfilment whose value is a T,
    // else rejected with the reason (or with the value that is not a T).
    static rt::Ref<ZYLPromiseSettledResult<T>> createSettledResult(const rt::Id& item);
};

template <class T> class ZYLPromiseFulfilledResult final : public ZYLPromiseSettledResult<T> {
public:
    static constexpr std::string_view kRuntimeName = "ZYLPromiseFulfilledResult";
    explicit ZYLPromiseFulfilledResult(T value)
        : m_value { std::move(value) }
    {
    }
    std::string status() const override { return "fulfilled"; }
    const T& value() const { return m_value; }
    void setValue(T value) { m_value = std::move(value); }
    Any reflectedOutcome() const override { return promise_detail::anyOf(m_value); }
    rt::Class* rtClass() const override { return promise_detail::fulfilledResultClass(); }

private:
    T m_value;
};

template <class T> class ZYLPromiseRejectedResult final : public ZYLPromiseSettledResult<T> {
public:
    static constexpr std::string_view kRuntimeName = "ZYLPromiseRejectedResult";
    explicit ZYLPromiseRejectedResult(Any reason)
        : m_reason { std::move(reason) }
    {
    }
    std::string status() const override { return "rejected"; }
    const Any& reason() const { return m_reason; }
    void setReason(Any reason) { m_reason = std::move(reason); }
    Any reflectedOutcome() const override { return m_reason; }
    rt::Class* rtClass() const override { return promise_detail::rejectedResultClass(); }

private:
    Any m_reason;
};

template <class T>
rt::Ref<ZYLPromiseSettledResult<T>> ZYLPromiseSettledResult<T>::createSettledResult(const rt::Id& item)
{
    auto* record = dynamic_cast<ZYLObjcPromiseAllResult*>(item.get());
    if (!record)
        return rt::make<ZYLPromiseRejectedResult<T>>(Any());
    if (record->isFullfiled())
        if (auto value = promise_detail::castObject<T>(record->value()))
            return rt::make<ZYLPromiseFulfilledResult<T>>(std::move(*value));
    return rt::make<ZYLPromiseRejectedResult<T>>(promise_detail::anyOfObject(record->value()));
}

template <class T>
rt::Ref<ZYLPromise<std::vector<rt::Ref<ZYLPromiseSettledResult<T>>>>> ZYLPromise<T>::allSettled(
    const dsp::Queue& queue, const std::vector<Ref>& promises)
{
    using Records = std::vector<rt::Ref<ZYLPromiseSettledResult<T>>>;
    auto settled = ZYLObjcPromise::onQueueAllSettled(queue, enginePromises(promises));
    auto converted = settled->onQueueThen(queue, [](const rt::Id& list) -> rt::Id {
        std::vector<rt::Id> records;
        for (auto& item : promise_detail::itemsOfList(list))
            records.push_back(ZYLPromiseSettledResult<T>::createSettledResult(item));
        return promise_detail::listObject(std::move(records));
    });
    return combined<Records>(promises, std::move(converted));
}

// ---- Awaiting ---------------------------------------------------------------------------------

namespace promise_detail {

// The value of a settled engine promise as T, or the ZYLError of its rejection (thrown).
template <class T> T awaitEngine(const rt::Ref<ZYLObjcPromise>& engine)
{
    rt::Id reason;
    bool rejected = false;
    rt::Id value = ZYLObjcPromiseAwait(engine, &reason, &rejected);
    // A promise rejected with nothing is a rejection too, not a fulfilment with nothing.
    if (rejected)
        throw Thrown(Any(errorOfRejection(reason)));
    auto converted = asValue<T>(value);
    if (!converted)
        throw Thrown(Any(errorWithMessage("Cannot cast Optional<AnyObject> to " + typeNameOf<T>() + ")")));
    return std::move(*converted);
}

} // namespace promise_detail

// Blocks until the promise settles: its value, or a thrown ZYLError for a rejection (a ZYLError
// reason itself, one made from a platform error, or one carrying the reason's description).
template <class T> T awaitPromise(const rt::Ref<ZYLPromise<T>>& promise)
{
    return promise_detail::awaitEngine<T>(promise ? promise->objCPromise() : nullptr);
}

// The same for any promise, with the value type named by the caller.
template <class T> T awaitZYLPromise(const ZYLPromiseProtocol& promise)
{
    return promise_detail::awaitEngine<T>(promise.objCPromise());
}

// A plain value after a trip through a promise.
template <class T>
requires(!promise_detail::IsPromiseRef<T>::value) T awaitPromise(const T& value)
{
    return awaitPromise(ZYLPromise<T>::resolve(value));
}

} // namespace zyl
