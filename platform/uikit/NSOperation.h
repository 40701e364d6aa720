// Operations and operation queues under the platform's names, over dispatch queues.
//
// An operation runs once: start() runs main() unless it was cancelled, then the operation is
// finished. An asynchronous operation overrides start(), returns from it while its work goes on,
// and ends with its "isFinished" change (setExecuting / setFinished announce "isExecuting" and
// "isFinished" to key-value observers; a subclass that answers isFinished itself announces with
// willChangeValueForKey / didChangeValueForKey). The queue and the completion block hear that
// change, so a finished operation is one whose "isFinished" was announced, however it got there.
//
// A queue starts its operations in the order they were added, no more at a time than its width
// (maxConcurrentOperationCount; the default allows 64), each as a task of a dispatch queue: the
// main queue's on the main thread, one at a time; any other queue's on the shared pool. An
// operation holds its place from start until it is finished, so an asynchronous one counts while
// its work goes on. A cancelled operation that has not started is started at once, outside the
// width, and finishes without running main(). The completion block runs once, on the thread that
// finished the operation, before the queue lets the operation go and before waiters return.
#pragma once

#include "platform/base/KeyValueObserving.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/runtime/Declare.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class NSOperationQueue;

class NSOperation : public rt::Object {
    RT_CLASS(NSOperation, rt::Object)
public:
    NSOperation() = default;
    ~NSOperation() override;

    virtual void start();
    // The work; the base does nothing.
    virtual void main() { }
    virtual void cancel();
    virtual bool isAsynchronous() const { return false; }
    virtual bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    virtual bool isExecuting() const { return m_executing.load(std::memory_order_acquire); }
    virtual bool isFinished() const { return m_finished.load(std::memory_order_acquire); }
    bool isReady() const { return true; }

    std::function<void()> completionBlock() const;
    void setCompletionBlock(std::function<void()> block);
    rt::Ref<NSString> name() const;
    void setName(const rt::Ref<NSString>& name);

    // Blocks until the operation is finished. Not on the thread that must finish it.
    void waitUntilFinished();

protected:
    // For subclasses that run asynchronously: each announces its key when the state changes.
    void setExecuting(bool executing);
    void setFinished(bool finished);

private:
    friend class NSOperationQueue;
    // Starts listening for the "isFinished" change (once), then checks whether it already came.
    void watchForFinish();
    // The "isFinished" change was announced, or a start returned: acts once it reads finished.
    void finishHeard();
    // Joins `queue`; false when the operation already belongs to a queue or has started.
    bool enqueue(const rt::Ref<NSOperationQueue>& queue);

    mutable std::mutex m_lock;
    std::condition_variable m_finishedChanged;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_executing { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_finishHandled { false };
    bool m_started { false };
    bool m_done { false };
    rt::Ref<NSKeyValueObservation> m_finishObservation;
    rt::Ref<NSOperationQueue> m_queue;
    std::function<void()> m_completion;
    rt::Ref<NSString> m_name;
};

class NSBlockOperation final : public NSOperation {
    RT_CLASS(NSBlockOperation, NSOperation)
public:
    NSBlockOperation() = default;
    static rt::Ref<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    // Adds a block main() runs; ignored once the operation has started.
    void addExecutionBlock(std::function<void()> block);
    size_t executionBlockCount() const;
    void main() override;

private:
    mutable std::mutex m_blocksLock;
    std::vector<std::function<void()>> m_blocks;
    bool m_running { false };
};

class NSOperationQueue final : public rt::Object {
    RT_CLASS(NSOperationQueue, rt::Object)
public:
    static constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;
    // How many a queue of the default width runs at once.
    static constexpr long kDefaultWidth = 64;

    NSOperationQueue();
    ~NSOperationQueue() override;
    // Runs its operations on the main thread, one at a time, as the main loop is pumped.
    static rt::Ref<NSOperationQueue> mainQueue();
    // The queue whose operation the calling thread is starting, or nothing.
    static rt::Ref<NSOperationQueue> currentQueue();

    // Adding an operation that already belongs to a queue, or has started, raises
    // NSInvalidArgumentException, as the platform does.
    void addOperation(const rt::Ref<NSOperation>& operation);
    void addOperationWithBlock(std::function<void()> block);
    void addOperations(const std::vector<rt::Ref<NSOperation>>& operations, bool waitUntilFinished);

    // The operations added and not yet finished, in the order they were added.
    rt::Ref<NSArray> operations() const;
    size_t operationCount() const;
    long maxConcurrentOperationCount() const;
    // A count below 1 other than the default counts as 1.
    void setMaxConcurrentOperationCount(long count);
    bool isSuspended() const;
    // A suspended queue starts nothing new; operations already started go on.
    void setSuspended(bool suspended);
    rt::Ref<NSString> name() const;
    void setName(const rt::Ref<NSString>& name);

    void cancelAllOperations();
    // Blocks until every operation added so far is finished. Not on the main thread for the main
    // queue (pump the main loop instead).
    void waitUntilAllOperationsAreFinished();

private:
    explicit NSOperationQueue(dsp::Queue queue, long width);
    friend class NSOperation;
    long widthLocked() const;
    // Starts what the width allows; called after every change that may free or need a place.
    void startWhatFits(bool lookForCancelled = false);
    void operationFinished(NSOperation* operation);

    dsp::Queue m_dispatch;
    mutable std::mutex m_lock;
    std::condition_variable m_allFinished;
    std::vector<rt::Ref<NSOperation>> m_operations;
    std::deque<NSOperation*> m_waiting;
    std::unordered_set<NSOperation*> m_holdingPlace;
    long m_maxCount { NSOperationQueueDefaultMaxConcurrentOperationCount };
    bool m_suspended { false };
    bool m_isMain { false };
    rt::Ref<NSString> m_name;
};
