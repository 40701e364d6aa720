#include "platform/uikit/NSOperation.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the operations of a test did, and a gate that holds them until the test opens it.
struct OperationLog {
    std::mutex lock;
    std::condition_variable changed;
    bool open { false };
    int running { 0 };
    int mostRunning { 0 };
    std::vector<std::string> events;

    void note(std::string event)
    {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
        changed.notify_all();
    }
    // The body of a gated operation: counts itself running until the gate opens.
    void holdUntilOpen(const std::string& name)
    {
        std::unique_lock guard(lock);
        ++running;
        mostRunning = std::max(mostRunning, running);
        events.push_back("run " + name);
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        --running;
    }
    void waitForRunning(int count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return running == count; });
    }
    void waitForEvent(const std::string& event)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    void openGate()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    bool saw(const std::string& event)
    {
        std::lock_guard guard(lock);
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

rt::Ref<NSBlockOperation> gatedOperation(OperationLog& log, const std::string& name)
{
    auto operation = NSBlockOperation::blockOperationWithBlock([&log, name] { log.holdUntilOpen(name); });
    operation->setCompletionBlock([&log, name] { log.note("done " + name); });
    return operation;
}

// Works on after start() returns, and ends when the test says so, announcing "isFinished".
class LaterOperation final : public NSOperation {
    RT_CLASS(LaterOperation, NSOperation)
public:
    bool isAsynchronous() const override { return true; }
    void start() override
    {
        startedCount.fetch_add(1);
        setExecuting(true);
    }
    void end()
    {
        setExecuting(false);
        setFinished(true);
    }
    static inline std::atomic<int> startedCount { 0 };
};

// Answers isFinished itself and announces the change by hand, as older subclasses do.
class HandAnnouncedOperation final : public NSOperation {
    RT_CLASS(HandAnnouncedOperation, NSOperation)
public:
    HandAnnouncedOperation() { ++s_live; }
    ~HandAnnouncedOperation() override { --s_live; }
    bool isAsynchronous() const override { return true; }
    bool isFinished() const override { return m_over.load(); }
    void start() override { }
    void end()
    {
        willChangeValueForKey(this, "isFinished");
        m_over = true;
        didChangeValueForKey(this, "isFinished");
    }
    static inline std::atomic<int> s_live { 0 };

private:
    std::atomic<bool> m_over { false };
};

} // namespace

RT_IMPLEMENT(LaterOperation) { }
RT_IMPLEMENT(HandAnnouncedOperation) { }

TEST(OperationQueue, NeverRunsMoreThanItsWidth)
{
    for (long width : { 1L, 2L, 3L }) {
        SCOPED_TRACE(width);
        OperationLog log;
        auto queue = rt::make<NSOperationQueue>();
        queue->setMaxConcurrentOperationCount(width);
        for (int i = 0; i < 7; ++i)
            queue->addOperation(gatedOperation(log, std::to_string(i)));
        log.waitForRunning(int(width));
        // Every place is taken: the rest wait, and all of them are still the queue's.
        EXPECT_EQ(queue->operationCount(), 7u);
        EXPECT_EQ(queue->operations()->count(), 7u);
        log.openGate();
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_EQ(queue->operationCount(), 0u);
        EXPECT_EQ(log.mostRunning, width);
        // Completion blocks have run by the time the queue is empty.
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(log.saw("done " + std::to_string(i)));
    }
}

TEST(OperationQueue, CancelledOperationsFinishWithoutRunning)
{
    OperationLog log;
    auto queue = rt::make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    auto first = gatedOperation(log, "first");
    auto second = gatedOperation(log, "second");
    auto third = gatedOperation(log, "third");
    auto fourth = gatedOperation(log, "fourth");
    for (const auto& operation : { first, second, third, fourth })
        queue->addOperation(operation);
    log.waitForRunning(1);
    EXPECT_TRUE(first->isExecuting());

    // A waiting operation, once cancelled, leaves without waiting for the one place.
    second->cancel();
    second->waitUntilFinished();
    EXPECT_TRUE(log.saw("done second"));
    EXPECT_TRUE(second->isFinished());
    EXPECT_EQ(queue->operationCount(), 3u);
    auto listed = queue->operations();
    // No early return: the first operation waits on the log until the gate opens.
    EXPECT_EQ(listed->count(), 3u);
    if (listed->count() == 3) {
        EXPECT_EQ(listed->objectAtIndex(0), first);
        EXPECT_EQ(listed->objectAtIndex(1), third);
    }

    // Cancelling them all marks the running one, which ends on its own, and drops the rest.
    queue->cancelAllOperations();
    EXPECT_TRUE(first->isCancelled());
    log.waitForEvent("done fourth");
    log.openGate();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(log.saw("run first"));
    EXPECT_TRUE(log.saw("done first"));
    for (const char* name : { "second", "third", "fourth" })
        EXPECT_FALSE(log.saw(std::string("run ") + name)) << name;
}

TEST(OperationQueue, AsynchronousOperationsHoldTheirPlaceUntilFinishedIsAnnounced)
{
    auto queue = rt::make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    const int startedBefore = LaterOperation::startedCount;
    auto first = rt::make<LaterOperation>();
    auto second = rt::make<LaterOperation>();
    std::vector<std::string> heard;
    std::mutex heardLock;
    auto observation = NSKeyValueObservation::observe(
        first.get(), "isFinished", NSKeyValueObservingOptionNew, [&](rt::Object*, NSDictionary*) {
            std::lock_guard guard(heardLock);
            heard.push_back("isFinished");
        });
    queue->addOperation(first);
    queue->addOperation(second);
    while (!first->isExecuting())
        std::this_thread::yield();
    // start() returned long ago, yet the first still holds the only place.
    queue->addOperationWithBlock([] {});
    EXPECT_FALSE(second->isExecuting());
    EXPECT_EQ(queue->operationCount(), 3u);

    first->end();
    EXPECT_TRUE(first->isFinished());
    while (!second->isExecuting())
        std::this_thread::yield();
    EXPECT_EQ(LaterOperation::startedCount - startedBefore, 2);
    second->end();
    queue->waitUntilAllOperationsAreFinished();
    std::lock_guard guard(heardLock);
    EXPECT_EQ(heard, std::vector<std::string> { "isFinished" });
}

TEST(OperationQueue, HandAnnouncedFinishReleasesTheOperation)
{
    // On the main queue, so that every task holding the operation has run when the loop is idle.
    dsp::VirtualClockScope clock;
    for (bool queued : { false, true }) {
        SCOPED_TRACE(queued ? "queued" : "started by hand");
        const int liveBefore = HandAnnouncedOperation::s_live;
        bool completed = false;
        {
            auto operation = rt::make<HandAnnouncedOperation>();
            // A block that refers to its own operation must not keep it alive once it has run.
            operation->setCompletionBlock([&completed, operation] { completed = true; });
            if (queued)
                NSOperationQueue::mainQueue()->addOperation(operation);
            else
                operation->start();
            dsp::runUntilIdle();
            EXPECT_FALSE(completed);
            EXPECT_EQ(NSOperationQueue::mainQueue()->operationCount(), queued ? 1u : 0u);
            operation->end();
            dsp::runUntilIdle();
        }
        EXPECT_TRUE(completed);
        EXPECT_EQ(NSOperationQueue::mainQueue()->operationCount(), 0u);
        EXPECT_EQ(HandAnnouncedOperation::s_live, liveBefore);
    }
}

TEST(OperationQueue, MainQueueRunsOnTheMainThreadInOrder)
{
    dsp::VirtualClockScope clock;
    auto main = NSOperationQueue::mainQueue();
    EXPECT_EQ(NSOperationQueue::mainQueue(), main);
    EXPECT_EQ(NSOperationQueue::currentQueue(), main);
    main->setMaxConcurrentOperationCount(4);
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);

    std::vector<std::string> order;
    auto background = rt::make<NSOperationQueue>();
    background->addOperationWithBlock([&] {
        EXPECT_EQ(NSOperationQueue::currentQueue(), background);
        main->addOperationWithBlock([&] {
            EXPECT_TRUE(dsp::isMainThread());
            EXPECT_EQ(NSOperationQueue::currentQueue(), main);
            order.push_back("one");
        });
        main->addOperationWithBlock([&] { order.push_back("two"); });
    });
    background->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(order.empty());
    dsp::runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ(main->operationCount(), 0u);
}

TEST(OperationQueue, AnOperationJoinsOneQueueOnce)
{
    auto queue = rt::make<NSOperationQueue>();
    queue->setSuspended(true);
    auto operation = NSBlockOperation::blockOperationWithBlock([] {});
    queue->addOperation(operation);
    auto other = rt::make<NSOperationQueue>();
    EXPECT_THROW(other->addOperation(operation), rt::Exception);
    EXPECT_THROW(queue->addOperation(operation), rt::Exception);
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_THROW(other->addOperation(operation), rt::Exception);
    // An operation started by hand cannot join a queue either.
    auto started = NSBlockOperation::blockOperationWithBlock([] {});
    started->start();
    EXPECT_TRUE(started->isFinished());
    EXPECT_THROW(other->addOperation(started), rt::Exception);
}
