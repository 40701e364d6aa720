#include "foundation/core/ZYLPromise.h"

#include "foundation/core/console.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zyl;

namespace {

using IntPromise = ZYLPromise<Int>;

class ZYLPromiseTest : public ::testing::Test {
protected:
    // Handlers may run on any pool thread; the log keeps their order.
    void log(std::string entry)
    {
        std::lock_guard guard(m_lock);
        m_log.push_back(std::move(entry));
    }
    std::vector<std::string> logged()
    {
        std::lock_guard guard(m_lock);
        return m_log;
    }

    dsp::VirtualClockScope m_clock;
    std::mutex m_lock;
    std::vector<std::string> m_log;
};

// The message of the ZYLError an await throws, or "no throw: <value>".
template <class T> std::string awaitFailure(const rt::Ref<ZYLPromise<T>>& promise)
{
    try {
        awaitPromise(promise);
        return "no throw";
    } catch (const Thrown& thrown) {
        auto* error = dynamic_cast<ZYLError*>(thrown.error().objectPointer());
        return error ? toUTF8(error->message()) : "not a ZYLError";
    }
}

rt::Ref<ZYLObjcPromise> engineRejectedWith(rt::Id reason)
{
    return ZYLObjcPromise::rejectedWith(std::move(reason));
}

} // namespace

TEST_F(ZYLPromiseTest, HandlersOfAChainMixingFulfilmentAndRejectionRunInOrder)
{
    // On the main queue every handler runs only when the loop turns, so the order is exact.
    auto main = dsp::Queue::main();
    auto source = IntPromise::pending();
    auto end = source
                   ->then(main,
                       [&](Int v) {
                           log("then " + std::to_string(v));
                           return v + 1;
                       })
                   ->then(main,
                       [&](Int v) -> Int {
                           log("throw at " + std::to_string(v));
                           throwError(Any(ZYLError::make(u"broken")));
                       })
                   ->then(main, [&](Int) { log("skipped"); })
                   ->catch_(main,
                       [&](const Any& reason) {
                           auto* error = dynamic_cast<ZYLError*>(reason.objectPointer());
                           log("catch " + (error ? toUTF8(error->message()) : std::string("?")));
                           return Int { 10 };
                       })
                   ->then(main, [&](Int v) { log("recovered " + std::to_string(v)); })
                   ->finally(main, [&] { log("finally"); });
    dsp::runUntilIdle();
    EXPECT_TRUE(logged().empty());
    source->objCPromise()->fulfill(NSNumber::numberWithLongLong(1));
    dsp::runUntilIdle();
    EXPECT_EQ(logged(),
        (std::vector<std::string> { "then 1", "throw at 2", "catch broken", "recovered 10", "finally" }));
    EXPECT_EQ(end->value(), Int { 10 });
}

TEST_F(ZYLPromiseTest, FinallyPassesTheOutcomeThrough)
{
    auto value = IntPromise::resolve(Int { 4 })->finally([&] { log("ran"); });
    EXPECT_EQ(awaitPromise(value), 4);
    EXPECT_EQ(logged(), (std::vector<std::string> { "ran" }));

    auto e = ZYLError::make(u"e");
    auto kept = IntPromise::reject(Any(e))->finally([] { return IntPromise::resolve(Int { 9 }); });
    EXPECT_EQ(awaitFailure(kept), "e");

    auto thrown = IntPromise::resolve(Int { 4 })->always(
        []() -> Int { throwError(Any(ZYLError::make(u"in work"))); });
    EXPECT_EQ(awaitFailure(thrown), "in work");
}

TEST_F(ZYLPromiseTest, AValueThatIsNotATWarnsAndRejectsTheChain)
{
    ConsoleCapture console;
    auto promise = IntPromise::wrap(ZYLObjcPromise::resolvedWith(NSString::string("text")));
    bool called = false;
    auto derived = promise->then([&] { called = true; });
    EXPECT_EQ(awaitFailure(derived), "Cannot cast Optional<AnyObject> to Int");
    EXPECT_FALSE(called);
    auto entries = console.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, "WARN");
}

TEST_F(ZYLPromiseTest, HandlerResults)
{
    // then with a rejection handler that returns normally recovers with nothing.
    auto recovered = IntPromise::reject(Any("e"))->then([](Int v) { return v; }, [](const Any&) {});
    awaitZYLPromise<std::optional<Int>>(*recovered);
    EXPECT_TRUE(recovered->objCPromise()->isFulfilled());
    EXPECT_EQ(recovered->value(), std::nullopt);

    // catch with a handler that returns nothing fulfils with "()".
    auto caught = ZYLPromise<Any>::reject(Any("e"))->catch_([](const Any&) {});
    auto unit = awaitPromise(caught);
    EXPECT_TRUE(cast<Unit>(unit).has_value());

    // catch() passes the rejection; a catch handler on a fulfilled source does not run.
    EXPECT_EQ(awaitFailure(IntPromise::reject(Any(ZYLError::make(u"same")))->catch_()), "same");
    bool ran = false;
    auto passed = IntPromise::resolve(Int { 5 })->catch_([&](const Any&) {
        ran = true;
        return Int { 0 };
    });
    EXPECT_EQ(awaitPromise(passed), 5);
    EXPECT_FALSE(ran);

    // A handler returning an error object fulfils with it.
    auto error = NSError::error("d", 3);
    auto fulfilledWithError = IntPromise::resolve(Int { 1 })->then([&](Int) { return error; });
    EXPECT_EQ(awaitPromise(fulfilledWithError), error);

    // A handler returning a promise is followed; its value type is the derived type.
    auto followed = IntPromise::resolve(Int { 2 })->then(
        [](Int v) { return ZYLPromise<String>::resolve(String(v, u'x')); });
    EXPECT_TRUE(awaitPromise(followed) == u"xx");

    // A C++ exception rejects like a script error.
    auto failed
        = IntPromise::resolve(Int { 1 })->then([](Int) -> Int { throw std::runtime_error("bad state"); });
    EXPECT_EQ(awaitFailure(failed), "bad state");
}

TEST_F(ZYLPromiseTest, Construction)
{
    auto twice = IntPromise::create(
        [](const std::function<void(const Int&)>& resolve, const std::function<void(const Any&)>& reject) {
            resolve(1);
            resolve(2);
            reject(Any("late"));
        });
    EXPECT_EQ(awaitPromise(twice), 1);

    auto thrownFirst = IntPromise::create([](const std::function<void(const Int&)>& resolve) {
        throwError(Any(ZYLError::make(u"before")));
        resolve(1);
    });
    EXPECT_EQ(awaitFailure(thrownFirst), "before");

    auto now = IntPromise::run([]() -> Int { throwError(Any(ZYLError::make(u"now"))); });
    EXPECT_TRUE(now->objCPromise()->isRejected());

    // Work answering a value of any type must fit the promise's type.
    auto wrongType = IntPromise::create([] { return Any("text"); });
    EXPECT_EQ(awaitFailure(wrongType), "Cannot cast Optional<Any> to Int, please check your code");
    auto rightType = IntPromise::create(dsp::Queue::global(), [] { return Any(Int { 6 }); });
    EXPECT_EQ(awaitPromise(rightType), 6);

    // Work that returns nothing is work whose value is the empty value.
    std::atomic<int> runs { 0 };
    auto done = ZYLPromise<Any>::create(dsp::Queue::global(), [&] { ++runs; });
    EXPECT_TRUE(cast<Unit>(awaitPromise(done)).has_value());
    EXPECT_EQ(runs, 1);
}

TEST_F(ZYLPromiseTest, ReadOuts)
{
    auto pending = IntPromise::pending();
    EXPECT_EQ(pending->value(), std::nullopt);
    EXPECT_TRUE(pending->error().isAbsent());
    EXPECT_EQ(pending->description(), "Pending: Int");
    EXPECT_EQ(pending->status(), "pending");
    pending->objCPromise()->fulfill(NSNumber::numberWithLongLong(5));
    EXPECT_EQ(pending->description(), "Fulfilled: 5");
    EXPECT_TRUE(pending->handled());
    EXPECT_EQ(IntPromise::reject()->description(), "Rejected: nil");

    // Reflection shows status, value, reason and handled.
    auto mirror = reflect(Any(rt::Id(pending)));
    std::vector<std::string> labels;
    for (auto& child : mirror.children)
        labels.push_back(child.label);
    EXPECT_EQ(labels, (std::vector<std::string> { "status", "value", "reason", "handled" }));

    // A value that is not a T reads as nothing and is reported.
    ConsoleCapture console;
    auto text = IntPromise::wrap(ZYLObjcPromise::resolvedWith(NSString::string("x")));
    EXPECT_EQ(text->value(), std::nullopt);
    ASSERT_EQ(console.entries().size(), 1u);
    EXPECT_EQ(console.entries()[0].level, "ERROR");
}

TEST_F(ZYLPromiseTest, DroppingALongUnsettledChainDoesNotRecursePerLink)
{
    auto head = IntPromise::pending();
    auto end = head;
    for (int i = 0; i < 200'000; ++i)
        end = end->then([](Int v) { return v; });
    head = nullptr;
    end = nullptr;
    // Every link died pending and left the group.
    EXPECT_TRUE(ZYLObjcWaitForPromisesWithTimeout(1));
}

TEST_F(ZYLPromiseTest, ResolveAndReject)
{
    auto five = IntPromise::resolve(Int { 5 });
    EXPECT_EQ(awaitPromise(five), 5);
    EXPECT_EQ(IntPromise::resolve(five), five);
    auto e = ZYLError::make(u"e");
    auto rejected = IntPromise::reject(Any(e));
    EXPECT_TRUE(rejected->objCPromise()->isRejected());
    EXPECT_EQ(rejected->error().objectPointer(), e.get());
    auto nothing = IntPromise::resolve();
    EXPECT_TRUE(awaitPromise(nothing).isNull());
}

TEST_F(ZYLPromiseTest, AllRejectsOnTheFirstRejectionAndAllSettledNeverRejects)
{
    auto a = IntPromise::pending();
    auto b = IntPromise::pending();
    auto all = IntPromise::all({ a, b });
    b->objCPromise()->reject(ZYLError::make(u"b first"));
    EXPECT_EQ(awaitFailure(all), "b first");
    a->objCPromise()->reject(ZYLError::make(u"a later"));

    auto values = IntPromise::all({ IntPromise::resolve(Int { 1 }), IntPromise::resolve(Int { 2 }) });
    EXPECT_EQ(awaitPromise(values), (std::vector<Int> { 1, 2 }));
    EXPECT_EQ(awaitPromise(IntPromise::all({})), std::vector<Int> {});

    auto reason = ZYLError::make(u"no");
    auto settled = awaitPromise(IntPromise::allSettled({ IntPromise::resolve(Int { 1 }),
        IntPromise::reject(Any(reason)), IntPromise::wrap(ZYLObjcPromise::resolvedWith(nullptr)) }));
    ASSERT_EQ(settled.size(), 3u);
    auto* fulfilled = dynamic_cast<ZYLPromiseFulfilledResult<Int>*>(settled[0].get());
    ASSERT_TRUE(fulfilled);
    EXPECT_EQ(fulfilled->value(), 1);
    EXPECT_EQ(fulfilled->status(), "fulfilled");
    fulfilled->setStatus("x");
    EXPECT_EQ(fulfilled->status(), "fulfilled");
    auto* rejected = dynamic_cast<ZYLPromiseRejectedResult<Int>*>(settled[1].get());
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status(), "rejected");
    EXPECT_EQ(rejected->reason().objectPointer(), reason.get());
    // A fulfilment with nothing is not an Int: a rejected record whose reason is nothing.
    auto* nothing = dynamic_cast<ZYLPromiseRejectedResult<Int>*>(settled[2].get());
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->reason().isAbsent());

    // Reflection (and so the console) shows each record's status and its value or reason.
    struct Shown {
        std::string className;
        std::vector<std::string> children;
    };
    auto shown = [](const rt::Ref<ZYLPromiseSettledResult<Int>>& record) {
        auto mirror = reflect(Any(rt::Id(record)));
        Shown out { mirror.typeName, {} };
        for (auto& child : mirror.children)
            out.children.push_back(child.label + "=" + describe(child.value));
        return out;
    };
    const std::pair<size_t, Shown> expected[] = {
        { 0, { "ZYLPromiseFulfilledResult", { "status=fulfilled", "value=1" } } },
        { 1, { "ZYLPromiseRejectedResult", { "status=rejected", "reason=" + reason->describe() } } },
        { 2, { "ZYLPromiseRejectedResult", { "status=rejected", "reason=nil" } } },
    };
    for (auto& [index, want] : expected) {
        SCOPED_TRACE(index);
        auto got = shown(settled[index]);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.children, want.children);
    }
}

TEST_F(ZYLPromiseTest, AnyWithEveryPromiseRejectedGivesTheAggregateError)
{
    auto p1 = IntPromise::pending();
    auto p2 = IntPromise::pending();
    auto p3 = IntPromise::pending();
    auto any = IntPromise::any({ p1, p2, p3 });
    p3->objCPromise()->reject(NSString::string("r3"));
    p1->objCPromise()->reject(NSString::string("r1"));
    p2->objCPromise()->reject(NSString::string("r2"));
    auto reasons = any->then([](Int) {},
        [&](const Any& reason) {
            auto* aggregate = dynamic_cast<ZYLPromiseAggregateError*>(reason.objectPointer());
            if (!aggregate)
                return log("not an aggregate error");
            log(toUTF8(aggregate->message()));
            for (auto& e : aggregate->errors())
                log(e->describe());
        });
    awaitZYLPromise<std::optional<Int>>(*reasons);
    EXPECT_EQ(logged(), (std::vector<std::string> { "All promises were rejected", "r1", "r2", "r3" }));
    // The aggregate error is no error type: awaiting throws a ZYLError carrying its description.
    auto message = awaitFailure(any);
    EXPECT_EQ(message, any->objCPromise()->error()->describe());
    EXPECT_NE(message.find("ZYLPromiseAggregateError"), std::string::npos);
}

TEST_F(ZYLPromiseTest, RaceWithAnAlreadySettledInput)
{
    auto never = IntPromise::pending();
    auto race = IntPromise::race({ never, IntPromise::resolve(Int { 3 }) });
    EXPECT_EQ(awaitPromise(race), 3);
    never->objCPromise()->fulfill(nullptr);
}

TEST_F(ZYLPromiseTest, AwaitOnABackgroundThreadLeavesTheMainThreadFree)
{
    // The executor runs on the main queue, so the await can only finish while main keeps turning.
    auto promise = IntPromise::create(dsp::Queue::main(), [](const std::function<void(const Int&)>& resolve) {
        EXPECT_TRUE(dsp::isMainThread());
        resolve(42);
    });
    std::atomic<Int> awaited { 0 };
    std::thread background([&] {
        awaited = awaitPromise(promise);
        dsp::Queue::main().async(dsp::stopMainLoop);
    });
    dsp::runMainLoop();
    background.join();
    EXPECT_EQ(awaited, 42);
}

TEST_F(ZYLPromiseTest, AHandlerMayAwaitWorkQueuedOnItsOwnQueue)
{
    // The handler settles a promise and then blocks until that promise's own handler, queued on
    // the same default queue, has run: nothing it queued may wait for it to return.
    auto outer = IntPromise::resolve(Int { 1 })->then([](Int v) {
        auto inner = IntPromise::pending();
        auto next = inner->then([](Int x) { return x * 10; });
        inner->objCPromise()->fulfill(NSNumber::numberWithLongLong(v + 1));
        return awaitPromise(next) + awaitPromise(IntPromise::resolve(Int { 3 }));
    });
    EXPECT_EQ(awaitPromise(outer), 23);
}

TEST_F(ZYLPromiseTest, AwaitThrowsAZYLErrorForEveryRejection)
{
    auto error = ZYLError::make(u"script error");
    try {
        awaitPromise(IntPromise::reject(Any(error)));
        FAIL() << "no throw";
    } catch (const Thrown& thrown) {
        EXPECT_EQ(thrown.error().objectPointer(), error.get());
    }

    auto platformError = NSError::error("Domain", 7);
    try {
        awaitPromise(IntPromise::wrap(engineRejectedWith(platformError)));
        FAIL() << "no throw";
    } catch (const Thrown& thrown) {
        auto* converted = dynamic_cast<ZYLError*>(thrown.error().objectPointer());
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->domain(), u"Domain");
        EXPECT_EQ(converted->errorCode(), 7);
    }

    struct Case {
        rt::Ref<ZYLObjcPromise> engine;
        std::string message;
    };
    for (auto& c : std::vector<Case> {
             { engineRejectedWith(NSString::string("boom")), "boom" },
             // Rejected with nothing is still a rejection, never a fulfilment with nothing.
             { engineRejectedWith(nullptr), "nil" },
             { ZYLObjcPromise::resolvedWith(NSString::string("text")),
                 "Cannot cast Optional<AnyObject> to Int)" },
         })
        EXPECT_EQ(awaitFailure(IntPromise::wrap(c.engine)), c.message);

    EXPECT_EQ(awaitFailure(ZYLPromise<std::optional<Int>>::wrap(engineRejectedWith(nullptr))), "nil");
    EXPECT_EQ(awaitPromise(Int { 5 }), 5);
}
