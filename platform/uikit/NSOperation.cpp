#include "platform/uikit/NSOperation.h"

#include "platform/dispatch/Thread.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>

namespace {

// The queue whose operation this thread is starting.
thread_local NSOperationQueue* t_startingQueue = nullptr;

class StartingQueueScope final {
public:
    explicit StartingQueueScope(NSOperationQueue* queue)
        : m_outer { std::exchange(t_startingQueue, queue) }
    {
    }
    ~StartingQueueScope() { t_startingQueue = m_outer; }
    StartingQueueScope(const StartingQueueScope&) = delete;
    StartingQueueScope& operator=(const StartingQueueScope&) = delete;

private:
    NSOperationQueue* m_outer;
};

// Through the runtime, so that a subclass made at run time is asked, not only a C++ one.
bool operationReadsFinished(NSOperation* operation)
{
    static const rt::SEL selector = rt::sel("isFinished");
    return rt::send<bool>(operation, selector);
}

} // namespace

// ---- NSOperation ----

NSOperation::~NSOperation() = default;

void NSOperation::start()
{
    {
        std::lock_guard guard(m_lock);
        if (m_started)
            return;
        m_started = true;
    }
    if (!isCancelled()) {
        setExecuting(true);
        static const rt::SEL mainSelector = rt::sel("main");
        rt::send<void>(this, mainSelector);
        setExecuting(false);
    }
    setFinished(true);
}

void NSOperation::cancel()
{
    if (isCancelled())
        return;
    {
        KeyValueChangeScope scope(this, "isCancelled");
        m_cancelled.store(true, std::memory_order_release);
    }
    rt::Ref<NSOperationQueue> queue;
    {
        std::lock_guard guard(m_lock);
        queue = m_queue;
    }
    // A cancelled operation waiting for a place starts now, so that it finishes promptly.
    if (queue)
        queue->startWhatFits(true);
}

void NSOperation::setExecuting(bool executing)
{
    if (m_executing.load(std::memory_order_acquire) == executing)
        return;
    KeyValueChangeScope scope(this, "isExecuting");
    m_executing.store(executing, std::memory_order_release);
}

void NSOperation::setFinished(bool finished)
{
    if (m_finished.load(std::memory_order_acquire) == finished)
        return;
    {
        KeyValueChangeScope scope(this, "isFinished");
        m_finished.store(finished, std::memory_order_release);
    }
    // Heard here too: nothing may have observed the operation when the change began.
    if (finished)
        finishHeard();
}

std::function<void()> NSOperation::completionBlock() const
{
    std::lock_guard guard(m_lock);
    return m_completion;
}

void NSOperation::setCompletionBlock(std::function<void()> block)
{
    {
        std::lock_guard guard(m_lock);
        if (m_finishHandled.load(std::memory_order_acquire))
            return;
        m_completion = std::move(block);
        if (!m_completion)
            return;
    }
    watchForFinish();
}

rt::Ref<NSString> NSOperation::name() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void NSOperation::setName(const rt::Ref<NSString>& name)
{
    auto copy = name ? name->copy() : nullptr;
    std::lock_guard guard(m_lock);
    m_name = std::move(copy);
}

void NSOperation::waitUntilFinished()
{
    watchForFinish();
    // An operation waiting for another must not keep that one from a pool thread.
    dsp::detail::BlockingScope blocking;
    std::unique_lock guard(m_lock);
    m_finishedChanged.wait(guard, [this] { return m_done; });
}

void NSOperation::watchForFinish()
{
    {
        std::lock_guard guard(m_lock);
        if (m_finishObservation || m_finishHandled.load(std::memory_order_acquire))
            return;
    }
    auto observation = NSKeyValueObservation::observe(this, "isFinished", 0,
        [](rt::Object* observed, NSDictionary*) { static_cast<NSOperation*>(observed)->finishHeard(); });
    bool kept = false;
    {
        std::lock_guard guard(m_lock);
        if (!m_finishObservation && !m_finishHandled.load(std::memory_order_acquire)) {
            m_finishObservation = observation;
            kept = true;
        }
    }
    if (!kept) {
        observation->invalidate();
        return;
    }
    // The change may have been announced before the observation was in place.
    finishHeard();
}

void NSOperation::finishHeard()
{
    if (!operationReadsFinished(this) || m_finishHandled.exchange(true, std::memory_order_acq_rel))
        return;
    // The queue and the observation may hold the last references.
    rt::Ref<NSOperation> keep(this);
    std::function<void()> completion;
    rt::Ref<NSKeyValueObservation> observation;
    rt::Ref<NSOperationQueue> queue;
    {
        std::lock_guard guard(m_lock);
        // Taken, not copied: a block that refers to its operation would otherwise keep it forever.
        completion = std::exchange(m_completion, nullptr);
        observation = std::exchange(m_finishObservation, nullptr);
        queue = std::exchange(m_queue, nullptr);
    }
    if (observation)
        observation->invalidate();
    if (completion)
        completion();
    // The queue lets go first: a waiter that wakes finds the operation gone from its queue.
    if (queue)
        queue->operationFinished(this);
    {
        std::lock_guard guard(m_lock);
        m_done = true;
    }
    m_finishedChanged.notify_all();
}

bool NSOperation::enqueue(const rt::Ref<NSOperationQueue>& queue)
{
    std::lock_guard guard(m_lock);
    if (m_queue || m_started || m_finishHandled.load(std::memory_order_acquire))
        return false;
    m_queue = queue;
    return true;
}

// ---- NSBlockOperation ----

rt::Ref<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block)
{
    auto operation = rt::make<NSBlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block)
{
    if (!block)
        return;
    std::lock_guard guard(m_blocksLock);
    if (m_running || isFinished())
        return;
    m_blocks.push_back(std::move(block));
}

size_t NSBlockOperation::executionBlockCount() const
{
    std::lock_guard guard(m_blocksLock);
    return m_blocks.size();
}

void NSBlockOperation::main()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard guard(m_blocksLock);
        m_running = true;
        blocks.swap(m_blocks);
    }
    for (auto& block : blocks)
        block();
}

// ---- NSOperationQueue ----

NSOperationQueue::NSOperationQueue()
    : m_dispatch { dsp::Queue::concurrent("NSOperationQueue") }
{
}

NSOperationQueue::NSOperationQueue(dsp::Queue queue, long width)
    : m_dispatch { std::move(queue) }
    , m_maxCount { width }
    , m_isMain { true }
{
}

NSOperationQueue::~NSOperationQueue() = default;

rt::Ref<NSOperationQueue> NSOperationQueue::mainQueue()
{
    static NSOperationQueue* const queue = [] {
        auto* made = new NSOperationQueue(dsp::Queue::main(), 1);
        made->m_name = nsstr("NSOperationQueue Main Queue");
        made->makePermanent();
        return made;
    }();
    return rt::Ref<NSOperationQueue>(queue);
}

rt::Ref<NSOperationQueue> NSOperationQueue::currentQueue()
{
    if (t_startingQueue)
        return rt::Ref<NSOperationQueue>(t_startingQueue);
    if (dsp::isMainThread())
        return mainQueue();
    return nullptr;
}

void NSOperationQueue::addOperation(const rt::Ref<NSOperation>& operation)
{
    if (!operation)
        return;
    if (!operation->enqueue(rt::Ref<NSOperationQueue>(this)))
        throw rt::Exception("NSInvalidArgumentException",
            "*** -[NSOperationQueue addOperation:]: operation is finished, is executing or is already in a "
            "queue, "
            "and cannot be enqueued");
    {
        std::lock_guard guard(m_lock);
        m_operations.push_back(operation);
        m_waiting.push_back(operation.get());
    }
    operation->watchForFinish();
    startWhatFits(operation->isCancelled());
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::addOperations(
    const std::vector<rt::Ref<NSOperation>>& operations, bool waitUntilFinished)
{
    for (const auto& operation : operations)
        addOperation(operation);
    if (waitUntilFinished)
        for (const auto& operation : operations)
            if (operation)
                operation->waitUntilFinished();
}

rt::Ref<NSArray> NSOperationQueue::operations() const
{
    auto array = NSMutableArray::array();
    std::lock_guard guard(m_lock);
    for (const auto& operation : m_operations)
        array->addObject(operation);
    return array;
}

size_t NSOperationQueue::operationCount() const
{
    std::lock_guard guard(m_lock);
    return m_operations.size();
}

long NSOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(m_lock);
    return m_maxCount;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count)
{
    // The main queue runs one operation at a time whatever it is told.
    if (m_isMain)
        return;
    {
        std::lock_guard guard(m_lock);
        m_maxCount = count == NSOperationQueueDefaultMaxConcurrentOperationCount || count >= 1 ? count : 1;
    }
    startWhatFits();
}

long NSOperationQueue::widthLocked() const
{
    return m_maxCount == NSOperationQueueDefaultMaxConcurrentOperationCount ? kDefaultWidth : m_maxCount;
}

bool NSOperationQueue::isSuspended() const
{
    std::lock_guard guard(m_lock);
    return m_suspended;
}

void NSOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard guard(m_lock);
        m_suspended = suspended;
    }
    startWhatFits(true);
}

rt::Ref<NSString> NSOperationQueue::name() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void NSOperationQueue::setName(const rt::Ref<NSString>& name)
{
    auto copy = name ? name->copy() : nullptr;
    std::lock_guard guard(m_lock);
    m_name = std::move(copy);
}

void NSOperationQueue::cancelAllOperations()
{
    std::vector<rt::Ref<NSOperation>> operations;
    {
        std::lock_guard guard(m_lock);
        operations = m_operations;
    }
    for (const auto& operation : operations) {
        static const rt::SEL cancelSelector = rt::sel("cancel");
        rt::send<void>(operation, cancelSelector);
    }
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    dsp::detail::BlockingScope blocking;
    std::unique_lock guard(m_lock);
    m_allFinished.wait(guard, [this] { return m_operations.empty(); });
}

void NSOperationQueue::startWhatFits(bool lookForCancelled)
{
    std::vector<rt::Ref<NSOperation>> starting;
    {
        std::lock_guard guard(m_lock);
        if (m_suspended)
            return;
        const size_t width = size_t(widthLocked());
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            const bool hasPlace = m_holdingPlace.size() < width;
            // With every place taken only a cancelled operation may start; look for one only when
            // a cancel may have made one, so that adding to a full queue stays cheap.
            if (!hasPlace && !lookForCancelled)
                break;
            NSOperation* operation = *it;
            const bool cancelled = operation->isCancelled();
            if (!hasPlace && !cancelled) {
                ++it;
                continue;
            }
            if (!cancelled)
                m_holdingPlace.insert(operation);
            starting.emplace_back(operation);
            it = m_waiting.erase(it);
        }
    }
    for (auto& operation : starting) {
        m_dispatch.async([queue = rt::Ref<NSOperationQueue>(this), operation = std::move(operation)] {
            StartingQueueScope scope(queue.get());
            static const rt::SEL startSelector = rt::sel("start");
            rt::send<void>(operation, startSelector);
            // A subclass that finished without announcing it is finished all the same.
            operation->finishHeard();
        });
    }
}

void NSOperationQueue::operationFinished(NSOperation* operation)
{
    rt::Ref<NSOperation> leaving;
    bool empty = false;
    {
        std::lock_guard guard(m_lock);
        m_holdingPlace.erase(operation);
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), operation), m_waiting.end());
        auto found = std::find_if(m_operations.begin(), m_operations.end(),
            [operation](const rt::Ref<NSOperation>& held) { return held.get() == operation; });
        if (found != m_operations.end()) {
            leaving = std::move(*found);
            m_operations.erase(found);
        }
        empty = m_operations.empty();
    }
    if (empty)
        m_allFinished.notify_all();
    startWhatFits();
}

// ---- Runtime bindings ----

namespace {

std::function<void()> operationBlockOf(rt::Ref<rt::Block> block)
{
    if (!block)
        return nullptr;
    return [block] { block->call<void>(); };
}

void setCompletionBlockFromRuntime(NSOperation* self, rt::Ref<rt::Block> block)
{
    self->setCompletionBlock(operationBlockOf(std::move(block)));
}

rt::Ref<NSBlockOperation> blockOperationFromRuntime(rt::Ref<rt::Block> block)
{
    return NSBlockOperation::blockOperationWithBlock(operationBlockOf(std::move(block)));
}

void addExecutionBlockFromRuntime(NSBlockOperation* self, rt::Ref<rt::Block> block)
{
    self->addExecutionBlock(operationBlockOf(std::move(block)));
}

void addOperationWithBlockFromRuntime(NSOperationQueue* self, rt::Ref<rt::Block> block)
{
    self->addOperationWithBlock(operationBlockOf(std::move(block)));
}

void addOperationsFromRuntime(NSOperationQueue* self, rt::Ref<NSArray> operations, bool wait)
{
    std::vector<rt::Ref<NSOperation>> list;
    if (operations)
        for (size_t i = 0; i < operations->count(); ++i)
            if (auto operation = rt::dynamicCast<NSOperation>(operations->objectAtIndex(i)))
                list.push_back(std::move(operation));
    self->addOperations(list, wait);
}

long operationCountFromRuntime(NSOperationQueue* self)
{
    return long(self->operationCount());
}

} // namespace

RT_IMPLEMENT(NSOperation)
{
    cls.method<&NSOperation::start>("start");
    cls.method<&NSOperation::main>("main");
    cls.method<&NSOperation::cancel>("cancel");
    cls.method<&NSOperation::waitUntilFinished>("waitUntilFinished");
    cls.method<&setCompletionBlockFromRuntime>("setCompletionBlock:");
    cls.property<&NSOperation::isCancelled>("cancelled", rt::Ownership::Assign, "isCancelled");
    cls.property<&NSOperation::isExecuting>("executing", rt::Ownership::Assign, "isExecuting");
    cls.property<&NSOperation::isFinished>("finished", rt::Ownership::Assign, "isFinished");
    cls.property<&NSOperation::isReady>("ready", rt::Ownership::Assign, "isReady");
    cls.property<&NSOperation::isAsynchronous>("asynchronous", rt::Ownership::Assign, "isAsynchronous");
    cls.property<&NSOperation::name, &NSOperation::setName>("name", rt::Ownership::Copy);
}

RT_IMPLEMENT(NSBlockOperation)
{
    cls.classMethod<&blockOperationFromRuntime>("blockOperationWithBlock:");
    cls.method<&addExecutionBlockFromRuntime>("addExecutionBlock:");
}

RT_IMPLEMENT(NSOperationQueue)
{
    cls.classMethod<&NSOperationQueue::mainQueue>("mainQueue");
    cls.classMethod<&NSOperationQueue::currentQueue>("currentQueue");
    cls.method<&NSOperationQueue::addOperation>("addOperation:");
    cls.method<&addOperationWithBlockFromRuntime>("addOperationWithBlock:");
    cls.method<&addOperationsFromRuntime>("addOperations:waitUntilFinished:");
    cls.method<&NSOperationQueue::cancelAllOperations>("cancelAllOperations");
    cls.method<&NSOperationQueue::waitUntilAllOperationsAreFinished>("waitUntilAllOperationsAreFinished");
    cls.property<&NSOperationQueue::operations>("operations", rt::Ownership::Copy);
    cls.property<&operationCountFromRuntime>("operationCount");
    cls.property<&NSOperationQueue::maxConcurrentOperationCount,
        &NSOperationQueue::setMaxConcurrentOperationCount>("maxConcurrentOperationCount");
    cls.property<&NSOperationQueue::isSuspended, &NSOperationQueue::setSuspended>(
        "suspended", rt::Ownership::Assign, "isSuspended");
    cls.property<&NSOperationQueue::name, &NSOperationQueue::setName>("name", rt::Ownership::Copy);
}
