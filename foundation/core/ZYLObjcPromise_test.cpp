#include "foundation/core/ZYLObjcPromise.h"

#include "foundation/core/ZYLError.h"
#include "foundation/core/console.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using zyl::ZYLObjcPromise;
using Promise = rt::Ref<ZYLObjcPromise>;

namespace {

struct Outcome {
    bool rejected { false };
    rt::Id object; // the value or the reason
};

Outcome settled(const Promise& promise)
{
    rt::Id reason;
    bool rejected = false;
    rt::Id value = zyl::ZYLObjcPromiseAwait(promise, &reason, &rejected);
    return { rejected, rejected ? reason : value };
}

rt::Id number(long long v)
{
    return NSNumber::numberWithLongLong(v);
}

rt::Id text(const char* t)
{
    return NSString::string(t);
}

std::string describe(const rt::Id& object)
{
    return object ? object->describe() : "nil";
}

std::vector<std::string> describeList(const rt::Id& list)
{
    std::vector<std::string> out;
    if (auto* array = dynamic_cast<NSArray*>(list.get()))
        for (auto& item : array->items())
            out.push_back(describe(item));
    return out;
}

class ZYLObjcPromiseTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
};

} // namespace

TEST_F(ZYLObjcPromiseTest, SettlesOnceAndRunsEachHandlerOnce)
{
    auto promise = ZYLObjcPromise::pendingPromise();
    std::atomic<int> fulfilled { 0 };
    std::atomic<int> rejected { 0 };
    promise->observeOnQueue(
        dsp::Queue::main(), [&](const rt::Id&) { ++fulfilled; }, [&](const rt::Id&) { ++rejected; });
    auto first = number(1);
    promise->fulfill(first);
    promise->fulfill(number(2));
    promise->reject(text("late"));
    dsp::runUntilIdle();
    EXPECT_EQ(fulfilled, 1);
    EXPECT_EQ(rejected, 0);
    EXPECT_TRUE(promise->isFulfilled());
    EXPECT_EQ(promise->value(), first);
    EXPECT_FALSE(promise->error());
}

TEST_F(ZYLObjcPromiseTest, HandlersAreQueuedEvenForASettledPromise)
{
    auto promise = ZYLObjcPromise::resolvedWith(number(3));
    bool ran = false;
    promise->observeOnQueue(
        dsp::Queue::main(), [&](const rt::Id&) { ran = true; }, nullptr);
    EXPECT_FALSE(ran);
    dsp::runUntilIdle();
    EXPECT_TRUE(ran);

    // Settling does not run handlers on the settling thread either.
    auto pending = ZYLObjcPromise::pendingPromise();
    bool ranAfterSettling = false;
    pending->observeOnQueue(
        dsp::Queue::main(), [&](const rt::Id&) { ranAfterSettling = true; }, nullptr);
    pending->fulfill(nullptr);
    EXPECT_FALSE(ranAfterSettling);
    dsp::runUntilIdle();
    EXPECT_TRUE(ranAfterSettling);
}

TEST_F(ZYLObjcPromiseTest, ChainingFollowsTheFlags)
{
    auto e = text("e");
    auto f = text("f");
    auto x = text("x");
    struct Case {
        const char* name;
        std::function<Promise()> make;
        bool rejected;
        rt::Id object;
    };
    bool catchRan = false;
    std::vector<Case> cases {
        { "then without reject handler passes the reason",
            [&] { return ZYLObjcPromise::rejectedWith(e)->then([](const rt::Id& v) { return v; }); }, true,
            e },
        { "then's reject handler returning nothing recovers with nothing",
            [&] {
                return ZYLObjcPromise::rejectedWith(e)->then(nullptr, [](const rt::Id&) { return rt::Id(); });
            },
            false, nullptr },
        { "then's reject handler returning a rejected promise keeps the chain rejected",
            [&] {
                return ZYLObjcPromise::rejectedWith(e)->then(
                    nullptr, [&](const rt::Id&) -> rt::Id { return ZYLObjcPromise::rejectedWith(f); });
            },
            true, f },
        { "catch on a fulfilled promise passes the value and does not run",
            [&] {
                return ZYLObjcPromise::resolvedWith(x)->catch_([&](const rt::Id&) {
                    catchRan = true;
                    return rt::Id();
                });
            },
            false, x },
        { "always: a work promise that fulfils leaves a rejection",
            [&] {
                return ZYLObjcPromise::rejectedWith(e)->always(
                    [&]() -> rt::Id { return ZYLObjcPromise::resolvedWith(x); });
            },
            true, e },
        { "always: a work promise that rejects rejects a fulfilled chain",
            [&] {
                return ZYLObjcPromise::resolvedWith(x)->always(
                    [&]() -> rt::Id { return ZYLObjcPromise::rejectedWith(f); });
            },
            true, f },
        { "always: a plain work result leaves the value",
            [&] { return ZYLObjcPromise::resolvedWith(x)->always([&]() -> rt::Id { return f; }); }, false,
            x },
        { "a handler that returns a promise is followed",
            [&] {
                return ZYLObjcPromise::resolvedWith(e)->then(
                    [&](const rt::Id&) -> rt::Id { return ZYLObjcPromise::resolvedWith(f); });
            },
            false, f },
        { "a handler that throws rejects with the thrown error",
            [&] {
                return ZYLObjcPromise::resolvedWith(e)->then(
                    [&](const rt::Id&) -> rt::Id { zyl::throwError(zyl::Any(f)); });
            },
            true, f },
    };
    for (auto& c : cases) {
        auto outcome = settled(c.make());
        EXPECT_EQ(outcome.rejected, c.rejected) << c.name;
        EXPECT_EQ(outcome.object, c.object) << c.name << ": " << describe(outcome.object);
    }
    EXPECT_FALSE(catchRan);
}

TEST_F(ZYLObjcPromiseTest, AThrowingObserverIsReportedAndTheQueueGoesOn)
{
    zyl::ConsoleCapture console;
    auto promise = ZYLObjcPromise::resolvedWith(nullptr);
    promise->observeOnQueue(
        dsp::Queue::main(), [](const rt::Id&) { throw std::runtime_error("observer failed"); }, nullptr);
    bool later = false;
    promise->observeOnQueue(
        dsp::Queue::main(), [&](const rt::Id&) { later = true; }, nullptr);
    dsp::runUntilIdle();
    EXPECT_TRUE(later);
    ASSERT_EQ(console.entries().size(), 1u);
    EXPECT_EQ(console.entries()[0].level, "ERROR");
    EXPECT_TRUE(zyl::ZYLObjcWaitForPromisesWithTimeout(1));
}

TEST_F(ZYLObjcPromiseTest, FulfillingWithAPromiseStoresThatPromise)
{
    auto inner = ZYLObjcPromise::pendingPromise();
    auto outer = ZYLObjcPromise::pendingPromise();
    outer->fulfill(inner);
    EXPECT_TRUE(outer->isFulfilled());
    EXPECT_EQ(outer->value(), rt::Id(inner));
    inner->fulfill(nullptr);
}

TEST_F(ZYLObjcPromiseTest, AsyncKeepsTheFirstSettlementAndDoFollowsPromises)
{
    auto first = text("first");
    auto async = ZYLObjcPromise::async(
        [&](const ZYLObjcPromise::Callback& fulfill, const ZYLObjcPromise::Callback& reject) {
            fulfill(first);
            fulfill(text("second"));
            reject(text("late"));
        });
    auto outcome = settled(async);
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(outcome.object, first);

    auto reason = text("inner");
    auto followed = ZYLObjcPromise::do_([&]() -> rt::Id { return ZYLObjcPromise::rejectedWith(reason); });
    outcome = settled(followed);
    EXPECT_TRUE(outcome.rejected);
    EXPECT_EQ(outcome.object, reason);

    // An error object returned by the work fulfils; it is a value like any other.
    auto error = NSError::error("d", 1);
    outcome = settled(ZYLObjcPromise::do_([&]() -> rt::Id { return error; }));
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(outcome.object, rt::Id(error));
}

TEST_F(ZYLObjcPromiseTest, AllGivesValuesInOrderOrTheFirstRejection)
{
    auto a = ZYLObjcPromise::pendingPromise();
    auto b = ZYLObjcPromise::pendingPromise();
    auto all = ZYLObjcPromise::all({ a, number(2), b, ZYLObjcPromise::resolvedWith(nullptr) });
    b->fulfill(number(3));
    a->fulfill(number(1));
    auto outcome = settled(all);
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(describeList(outcome.object), (std::vector<std::string> { "1", "2", "3", "<null>" }));

    auto c = ZYLObjcPromise::pendingPromise();
    auto d = ZYLObjcPromise::pendingPromise();
    auto firstReason = text("d failed");
    all = ZYLObjcPromise::all({ c, d });
    d->reject(firstReason);
    outcome = settled(all);
    c->reject(text("c failed later"));
    EXPECT_TRUE(outcome.rejected);
    EXPECT_EQ(outcome.object, firstReason);

    // An error object among the plain values rejects at once, pending promises or not.
    auto error = NSError::error("d", 7);
    auto never = ZYLObjcPromise::pendingPromise();
    outcome = settled(ZYLObjcPromise::all({ ZYLObjcPromise::resolvedWith(number(1)), error, never }));
    EXPECT_TRUE(outcome.rejected);
    EXPECT_EQ(outcome.object, rt::Id(error));
    never->fulfill(nullptr);
}

TEST_F(ZYLObjcPromiseTest, AllSettledRecordsEveryOutcomeAndNeverRejects)
{
    auto reason = text("no");
    auto outcome = settled(ZYLObjcPromise::allSettled({ number(4), ZYLObjcPromise::rejectedWith(reason) }));
    ASSERT_FALSE(outcome.rejected);
    auto* list = dynamic_cast<NSArray*>(outcome.object.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    auto* first = dynamic_cast<zyl::ZYLObjcPromiseAllResult*>(list->objectAtIndex(0).get());
    auto* second = dynamic_cast<zyl::ZYLObjcPromiseAllResult*>(list->objectAtIndex(1).get());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isFullfiled());
    EXPECT_EQ(describe(first->value()), "4");
    EXPECT_FALSE(second->isFullfiled());
    EXPECT_EQ(second->value(), reason);
}

TEST_F(ZYLObjcPromiseTest, AnyWithEveryPromiseRejectedListsTheReasonsInListOrder)
{
    auto p1 = ZYLObjcPromise::pendingPromise();
    auto p2 = ZYLObjcPromise::pendingPromise();
    auto p3 = ZYLObjcPromise::pendingPromise();
    auto any = ZYLObjcPromise::any({ p1, p2, p3 });
    auto r1 = text("r1");
    auto r2 = text("r2");
    auto r3 = text("r3");
    p3->reject(r3);
    p1->reject(r1);
    p2->reject(r2);
    auto outcome = settled(any);
    ASSERT_TRUE(outcome.rejected);
    auto* aggregate = dynamic_cast<zyl::ZYLPromiseAggregateError*>(outcome.object.get());
    ASSERT_TRUE(aggregate);
    EXPECT_EQ(aggregate->name(), u"AggregateError");
    EXPECT_EQ(aggregate->message(), u"All promises were rejected");
    EXPECT_EQ(aggregate->errors(), (std::vector<rt::Id> { r1, r2, r3 }));

    // One fulfilment is enough.
    auto q = ZYLObjcPromise::pendingPromise();
    any = ZYLObjcPromise::any({ ZYLObjcPromise::rejectedWith(r1), q });
    q->fulfill(number(8));
    outcome = settled(any);
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(describe(outcome.object), "8");
}

TEST_F(ZYLObjcPromiseTest, RaceWithSettledInputs)
{
    // A plain value wins before any promise is looked at, even an already settled one.
    auto outcome = settled(ZYLObjcPromise::race({ ZYLObjcPromise::resolvedWith(number(1)), number(7) }));
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(describe(outcome.object), "7");

    auto reason = text("first");
    auto never = ZYLObjcPromise::pendingPromise();
    outcome = settled(ZYLObjcPromise::race({ never, ZYLObjcPromise::rejectedWith(reason) }));
    EXPECT_TRUE(outcome.rejected);
    EXPECT_EQ(outcome.object, reason);
    never->fulfill(nullptr);
}

TEST_F(ZYLObjcPromiseTest, EmptyListsSettleAtOnceExceptRace)
{
    for (auto& made : { ZYLObjcPromise::all({}), ZYLObjcPromise::any({}), ZYLObjcPromise::allSettled({}) }) {
        EXPECT_TRUE(made->isFulfilled());
        EXPECT_EQ(describeList(made->value()), std::vector<std::string> {});
    }
    EXPECT_TRUE(ZYLObjcPromise::race({})->isPending());
}

TEST_F(ZYLObjcPromiseTest, OperationsMakePromisesOfTheReceiversClass)
{
    static rt::Class* subclass = rt::Class::create("ZYLTestPromise", ZYLObjcPromise::staticClass(), nullptr);
    ASSERT_TRUE(subclass);
    auto pending = ZYLObjcPromise::pendingPromise(subclass);
    EXPECT_EQ(pending->isa(), subclass);
    auto derived = pending->then([](const rt::Id& v) { return v; });
    EXPECT_EQ(derived->isa(), subclass);
    EXPECT_EQ(ZYLObjcPromise::all({ number(1) }, subclass)->isa(), subclass);
    pending->fulfill(nullptr);
    settled(derived);
}

TEST_F(ZYLObjcPromiseTest, RuntimeSelectors)
{
    rt::Class* cls = ZYLObjcPromise::staticClass();
    auto value = number(5);
    auto resolved = rt::send<rt::Id>(cls, rt::sel("resolvedWith:"), value);
    auto* promise = dynamic_cast<ZYLObjcPromise*>(resolved.get());
    ASSERT_TRUE(promise);
    EXPECT_TRUE(rt::send<bool>(resolved, rt::sel("isFulfilled")));
    auto doubled = rt::Block::make([](rt::Id v) -> rt::Id {
        return NSNumber::numberWithLongLong(2 * static_cast<NSNumber*>(v.get())->longLongValue());
    });
    auto chained = rt::send<rt::Id>(resolved, rt::sel("then:onRejected:"), doubled, rt::Ref<rt::Block>());
    auto outcome = settled(rt::Ref<ZYLObjcPromise>(dynamic_cast<ZYLObjcPromise*>(chained.get())));
    EXPECT_EQ(describe(outcome.object), "10");

    auto aggregate = rt::send<rt::Id>(rt::Class::named("ZYLPromiseAggregateError")->alloc(), rt::sel("init"));
    rt::send<void>(aggregate, rt::sel("setMessage:"), text("m"));
    EXPECT_EQ(describe(rt::send<rt::Id>(aggregate, rt::sel("message"))), "m");
    EXPECT_EQ(describe(rt::send<rt::Id>(aggregate, rt::sel("name"))), "AggregateError");
}

TEST_F(ZYLObjcPromiseTest, Descriptions)
{
    auto pending = ZYLObjcPromise::pendingPromise();
    std::string head = "<ZYLObjcPromise " + rt::addressText(pending.get()) + ">";
    EXPECT_EQ(pending->describe(), head + " Pending");
    pending->reject(text("bad"));
    EXPECT_EQ(pending->describe(), head + " Rejected: bad");
    auto fulfilled = ZYLObjcPromise::resolvedWith(nullptr);
    EXPECT_EQ(
        fulfilled->describe(), "<ZYLObjcPromise " + rt::addressText(fulfilled.get()) + "> Fulfilled: (null)");
}

TEST_F(ZYLObjcPromiseTest, AwaitReportsRejectionWithNothingAndAMissingPromise)
{
    auto outcome = settled(ZYLObjcPromise::resolvedWith(number(3)));
    EXPECT_FALSE(outcome.rejected);
    EXPECT_EQ(describe(outcome.object), "3");

    outcome = settled(ZYLObjcPromise::rejectedWith(nullptr));
    EXPECT_TRUE(outcome.rejected);
    EXPECT_FALSE(outcome.object);

    outcome = settled(nullptr);
    EXPECT_TRUE(outcome.rejected);
    EXPECT_TRUE(dynamic_cast<zyl::ZYLError*>(outcome.object.get()));
}

TEST_F(ZYLObjcPromiseTest, WaitForPromisesEndsWhenNothingIsPending)
{
    auto promise = ZYLObjcPromise::pendingPromise();
    auto chained = promise->then([](const rt::Id& v) { return v; });
    std::thread settler([promise] { promise->fulfill(nullptr); });
    // The wait sees the fulfilment, the queued handler and the derived promise through.
    EXPECT_TRUE(zyl::ZYLObjcWaitForPromisesWithTimeout(1));
    settler.join();
    EXPECT_TRUE(chained->isFulfilled());
}

TEST_F(ZYLObjcPromiseTest, WaitForPromisesGivesUpOnlyOnceTheLimitHasPassed)
{
    auto pending = ZYLObjcPromise::pendingPromise();
    auto start = dsp::Clock::now();
    std::atomic<bool> done { false };
    bool result = true;
    dsp::Clock::time_point returnedAt;
    std::thread waiter([&] {
        result = zyl::ZYLObjcWaitForPromisesWithTimeout(0.05);
        returnedAt = dsp::Clock::now();
        done = true;
    });
    while (dsp::Clock::now() < start + 40ms) {
        dsp::advance(1ms);
        std::this_thread::yield();
    }
    EXPECT_FALSE(done);
    while (!done) {
        dsp::advance(1ms);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_GE(returnedAt, start + 50ms);

    // A pending promise that dies leaves the group, so the wait can end.
    pending = nullptr;
    EXPECT_TRUE(zyl::ZYLObjcWaitForPromisesWithTimeout(1));
}

namespace {

// A pending promise, and what (if anything) settles it while the main thread waits under the
// virtual clock.
struct MainThreadWait {
    const char* name;
    std::function<void(const Promise&)> arrange;
    double timeout;
    bool settles;
    std::chrono::milliseconds returnsAt;
};

void PrintTo(const MainThreadWait& value, std::ostream* out)
{
    *out << value.name;
}

class MainThreadWaitTest : public ZYLObjcPromiseTest,
                           public ::testing::WithParamInterface<MainThreadWait> { };

} // namespace

TEST_P(MainThreadWaitTest, MovesVirtualTimeWhileItWaits)
{
    const auto& wait = GetParam();
    auto start = dsp::Clock::now();
    auto promise = ZYLObjcPromise::pendingPromise();
    auto chained = promise->then([](const rt::Id& v) { return v; });
    wait.arrange(promise);
    EXPECT_EQ(zyl::ZYLObjcWaitForPromisesWithTimeout(wait.timeout), wait.settles);
    EXPECT_EQ(chained->isFulfilled(), wait.settles);
    // Time moved as far as the wait needed: to the settling timer (well short of the limit), or to
    // the limit.
    EXPECT_GE(dsp::Clock::now(), start + wait.returnsAt);
    EXPECT_LT(dsp::Clock::now(), start + 1s);
    promise->fulfill(nullptr);
    EXPECT_TRUE(zyl::ZYLObjcWaitForPromisesWithTimeout(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, MainThreadWaitTest,
    ::testing::Values(MainThreadWait { "NothingSettles", [](const Promise&) {}, 0.05, false, 50ms },
        MainThreadWait { "AMainTimerSettles",
            [](const Promise& p) { dsp::performAfter(30ms, [p] { p->fulfill(number(1)); }); }, 5, true,
            30ms },
        MainThreadWait { "APoolTimerSettles",
            [](const Promise& p) { dsp::Queue::global().after(30ms, [p] { p->fulfill(number(1)); }); }, 5,
            true, 30ms }),
    [](const auto& info) { return std::string(info.param.name); });
