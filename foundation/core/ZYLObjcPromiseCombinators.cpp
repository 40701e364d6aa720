// all, allSettled, any and race, and the result objects they answer.
#include "foundation/core/ZYLObjcPromise.h"
#include "foundation/core/ZYLObjcPromiseEngine.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <atomic>
#include <memory>
#include <utility>

namespace zyl {

namespace {

using Ref = rt::Ref<ZYLObjcPromise>;
using Callback = ZYLObjcPromise::Callback;
using detail::asPromise;

// The shared state of a list combinator's observers.
struct ListState final {
    std::vector<Ref> promises;
    std::atomic<size_t> remaining { 0 };
    ZYLObjcPromise::Callback fulfill;
    ZYLObjcPromise::Callback reject;
};

std::shared_ptr<ListState> listState(std::vector<Ref> promises, const ZYLObjcPromise::Callback& fulfill,
    const ZYLObjcPromise::Callback& reject)
{
    auto state = std::make_shared<ListState>();
    state->remaining = promises.size();
    state->promises = std::move(promises);
    state->fulfill = fulfill;
    state->reject = reject;
    return state;
}

// Plain values become promises already fulfilled with them.
std::vector<Ref> promisesOf(const std::vector<rt::Id>& items, rt::Class* cls)
{
    std::vector<Ref> out;
    out.reserve(items.size());
    for (auto& item : items) {
        if (auto* p = asPromise(item))
            out.emplace_back(p);
        else
            out.push_back(ZYLObjcPromise::resolvedWith(item, cls));
    }
    return out;
}

rt::Id orNull(rt::Id object)
{
    return object ? object : rt::Id(NSNull::null());
}

// Whether an error object among the plain values of a list fails the whole at once.
enum class ErrorValues { RejectAtOnce, AreValues };

// The observers a list combinator puts on every promise of its list.
using ListObservers = std::function<std::pair<ZYLObjcPromise::Callback, ZYLObjcPromise::Callback>(
    const std::shared_ptr<ListState>&)>;

// all, allSettled and any: an empty list is fulfilled at once with an empty list; otherwise, as
// async work on the queue, plain values become fulfilled promises and every promise is observed.
// The per-promise bookkeeping is the engine's own: it runs where each promise settles instead of
// costing a trip through the queue per promise, and it counts outcomes instead of scanning the
// whole list on every settlement (n squared for n promises). Only the result's handlers are
// queued, as any handlers are; the outcome is the same.
Ref listCombinator(const dsp::Queue& queue, std::vector<rt::Id> items, rt::Class* cls, ErrorValues errors,
    ListObservers observers)
{
    if (items.empty())
        return ZYLObjcPromise::resolvedWith(rt::make<NSArray>(std::vector<rt::Id> {}), cls);
    return ZYLObjcPromise::onQueueAsync(
        queue,
        [items = std::move(items), cls, errors, observers = std::move(observers)](
            const ZYLObjcPromise::Callback& fulfill, const ZYLObjcPromise::Callback& reject) {
            if (errors == ErrorValues::RejectAtOnce) {
                for (auto& item : items) {
                    if (!asPromise(item) && dynamic_cast<NSError*>(item.get())) {
                        reject(item);
                        return;
                    }
                }
            }
            auto state = listState(promisesOf(items, cls), fulfill, reject);
            auto [onFulfill, onReject] = observers(state);
            for (auto& promise : state->promises)
                promise->observeSettling(onFulfill, onReject);
        },
        cls);
}

} // namespace

Ref ZYLObjcPromise::all(std::vector<rt::Id> items, rt::Class* cls)
{
    return onQueueAll(defaultDispatchQueue(), std::move(items), cls);
}

Ref ZYLObjcPromise::onQueueAll(const dsp::Queue& queue, std::vector<rt::Id> items, rt::Class* cls)
{
    return listCombinator(
        queue, std::move(items), cls, ErrorValues::RejectAtOnce, [](const std::shared_ptr<ListState>& state) {
            auto fulfilled = [state](const rt::Id&) {
                if (state->remaining.fetch_sub(1) != 1)
                    return;
                std::vector<rt::Id> values;
                values.reserve(state->promises.size());
                for (auto& p : state->promises)
                    values.push_back(orNull(p->value()));
                state->fulfill(rt::make<NSArray>(std::move(values)));
            };
            auto rejected = [state](const rt::Id& reason) { state->reject(reason); };
            return std::make_pair(Callback(fulfilled), Callback(rejected));
        });
}

Ref ZYLObjcPromise::allSettled(std::vector<rt::Id> items, rt::Class* cls)
{
    return onQueueAllSettled(defaultDispatchQueue(), std::move(items), cls);
}

Ref ZYLObjcPromise::onQueueAllSettled(const dsp::Queue& queue, std::vector<rt::Id> items, rt::Class* cls)
{
    return listCombinator(
        queue, std::move(items), cls, ErrorValues::AreValues, [](const std::shared_ptr<ListState>& state) {
            Callback settled = [state](const rt::Id&) {
                if (state->remaining.fetch_sub(1) != 1)
                    return;
                std::vector<rt::Id> results;
                results.reserve(state->promises.size());
                for (auto& p : state->promises) {
                    bool fulfilled = p->isFulfilled();
                    results.push_back(
                        rt::make<ZYLObjcPromiseAllResult>(fulfilled, fulfilled ? p->value() : p->error()));
                }
                state->fulfill(rt::make<NSArray>(std::move(results)));
            };
            return std::make_pair(settled, settled);
        });
}

Ref ZYLObjcPromise::any(std::vector<rt::Id> items, rt::Class* cls)
{
    return onQueueAny(defaultDispatchQueue(), std::move(items), cls);
}

Ref ZYLObjcPromise::onQueueAny(const dsp::Queue& queue, std::vector<rt::Id> items, rt::Class* cls)
{
    return listCombinator(
        queue, std::move(items), cls, ErrorValues::AreValues, [](const std::shared_ptr<ListState>& state) {
            auto fulfilled = [state](const rt::Id& value) { state->fulfill(value); };
            auto rejected = [state](const rt::Id&) {
                if (state->remaining.fetch_sub(1) != 1)
                    return;
                // Every promise rejected: the reasons in list order, not in rejection order.
                auto aggregate = rt::make<ZYLPromiseAggregateError>();
                aggregate->setMessage(u"All promises were rejected");
                for (auto& p : state->promises)
                    aggregate->addError(p->error());
                state->reject(aggregate);
            };
            return std::make_pair(Callback(fulfilled), Callback(rejected));
        });
}

Ref ZYLObjcPromise::race(std::vector<rt::Id> items, rt::Class* cls)
{
    return onQueueRace(defaultDispatchQueue(), std::move(items), cls);
}

Ref ZYLObjcPromise::onQueueRace(const dsp::Queue& queue, std::vector<rt::Id> items, rt::Class* cls)
{
    return onQueueAsync(
        queue,
        [items = std::move(items)](const Callback& fulfill, const Callback& reject) {
            // A plain value anywhere in the list wins before any promise is looked at.
            for (auto& item : items) {
                if (!asPromise(item)) {
                    fulfill(item);
                    return;
                }
            }
            for (auto& item : items)
                asPromise(item)->observeSettling(fulfill, reject);
        },
        cls);
}

// ---- ZYLObjcPromiseAllResult, ZYLPromiseAggregateError ----------------------------------------

RT_IMPLEMENT(ZYLObjcPromiseAllResult)
{
    cls.property<&ZYLObjcPromiseAllResult::isFullfiled, &ZYLObjcPromiseAllResult::setIsFullfiled>(
        ZYLObjcPromiseISFullfiled);
    cls.property<&ZYLObjcPromiseAllResult::value, &ZYLObjcPromiseAllResult::setValue>(
        ZYLObjcPromiseValue, rt::Ownership::Strong);
}

RT_IMPLEMENT(ZYLPromiseAggregateError)
{
    cls.method<&ZYLPromiseAggregateError::init>("init");
    cls.method<&ZYLPromiseAggregateError::addError>("addError:");
    cls.property<&ZYLPromiseAggregateError::name, &ZYLPromiseAggregateError::setName>(
        "name", rt::Ownership::Copy);
    cls.property<&ZYLPromiseAggregateError::message, &ZYLPromiseAggregateError::setMessage>(
        "message", rt::Ownership::Copy);
}

rt::Ref<ZYLPromiseAggregateError> ZYLPromiseAggregateError::init()
{
    m_name = u"AggregateError";
    m_message.clear();
    m_errors.clear();
    return rt::Ref<ZYLPromiseAggregateError>(this);
}

} // namespace zyl
