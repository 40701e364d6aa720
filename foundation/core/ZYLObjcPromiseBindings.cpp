// The runtime's forms of promises: selectors over blocks and arrays.
#include "foundation/core/ZYLObjcPromise.h"

#include "platform/base/NSArray.h"

#include <utility>

namespace zyl {

namespace {

using Ref = rt::Ref<ZYLObjcPromise>;

std::vector<rt::Id> itemsOf(const rt::Ref<NSArray>& array)
{
    return array ? array->items() : std::vector<rt::Id> {};
}

ZYLObjcPromise::Chained chainedOf(const rt::Ref<rt::Block>& block)
{
    if (!block)
        return nullptr;
    return [block](const rt::Id& value) -> rt::Id { return block->call<rt::Id>(value); };
}

ZYLObjcPromise::Work workOf(const rt::Ref<rt::Block>& block)
{
    if (!block)
        return [] { return rt::Id(); };
    return [block]() -> rt::Id { return block->call<rt::Id>(); };
}

} // namespace

RT_IMPLEMENT(ZYLObjcPromise)
{
    cls.method<&ZYLObjcPromise::initPending>("initPending");
    cls.method<&ZYLObjcPromise::initWithResolution>("initWithResolution:");
    cls.method<&ZYLObjcPromise::initWithRejectedReason>("initWithRejectedReason:");
    cls.classMethod<&ZYLObjcPromise::classPending>("pendingPromise");
    cls.classMethod<&ZYLObjcPromise::classResolvedWith>("resolvedWith:");
    cls.classMethod<&ZYLObjcPromise::classRejectedWith>("rejectedWith:");
    cls.method<&ZYLObjcPromise::fulfill>("fulfill:");
    cls.method<&ZYLObjcPromise::reject>("reject:");
    cls.method<&ZYLObjcPromise::isPending>("isPending");
    cls.method<&ZYLObjcPromise::isFulfilled>("isFulfilled");
    cls.method<&ZYLObjcPromise::isRejected>("isRejected");
    cls.method<&ZYLObjcPromise::value>("value");
    cls.method<&ZYLObjcPromise::error>("error");
    cls.method<&ZYLObjcPromise::addPendingObject>("addPendingObject:");
    cls.method<&ZYLObjcPromise::thenBlock>("then:onRejected:");
    cls.method<&ZYLObjcPromise::catchBlock>("catch:");
    cls.method<&ZYLObjcPromise::alwaysBlock>("always:");
    cls.classMethod<&ZYLObjcPromise::classAsync>("async:");
    cls.classMethod<&ZYLObjcPromise::classDo>("do:");
    cls.classMethod<&ZYLObjcPromise::classAll>("all:");
    cls.classMethod<&ZYLObjcPromise::classAllSettled>("allSettled:");
    cls.classMethod<&ZYLObjcPromise::classAny>("any:");
    cls.classMethod<&ZYLObjcPromise::classRace>("race:");
}

// ---- The runtime's forms ----------------------------------------------------------------------

Ref ZYLObjcPromise::classPending(rt::Class* cls)
{
    return pendingPromise(cls);
}

Ref ZYLObjcPromise::classResolvedWith(rt::Class* cls, rt::Id value)
{
    return resolvedWith(std::move(value), cls);
}

Ref ZYLObjcPromise::classRejectedWith(rt::Class* cls, rt::Id reason)
{
    return rejectedWith(std::move(reason), cls);
}

Ref ZYLObjcPromise::classAll(rt::Class* cls, rt::Ref<NSArray> items)
{
    return all(itemsOf(items), cls);
}

Ref ZYLObjcPromise::classAllSettled(rt::Class* cls, rt::Ref<NSArray> items)
{
    return allSettled(itemsOf(items), cls);
}

Ref ZYLObjcPromise::classAny(rt::Class* cls, rt::Ref<NSArray> items)
{
    return any(itemsOf(items), cls);
}

Ref ZYLObjcPromise::classRace(rt::Class* cls, rt::Ref<NSArray> items)
{
    return race(itemsOf(items), cls);
}

Ref ZYLObjcPromise::classAsync(rt::Class* cls, rt::Ref<rt::Block> work)
{
    return async(
        [work](const Callback& fulfill, const Callback& reject) {
            if (!work)
                return;
            auto fulfillBlock = rt::Block::make([fulfill](rt::Id value) { fulfill(value); });
            auto rejectBlock = rt::Block::make([reject](rt::Id reason) { reject(reason); });
            work->call<void>(fulfillBlock, rejectBlock);
        },
        cls);
}

Ref ZYLObjcPromise::classDo(rt::Class* cls, rt::Ref<rt::Block> work)
{
    return do_(workOf(work), cls);
}

Ref ZYLObjcPromise::thenBlock(rt::Ref<rt::Block> onFulfill, rt::Ref<rt::Block> onReject)
{
    return then(chainedOf(onFulfill), chainedOf(onReject));
}

Ref ZYLObjcPromise::catchBlock(rt::Ref<rt::Block> onReject)
{
    return catch_(chainedOf(onReject));
}

Ref ZYLObjcPromise::alwaysBlock(rt::Ref<rt::Block> work)
{
    return always(workOf(work));
}

} // namespace zyl
