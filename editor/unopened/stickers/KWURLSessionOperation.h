// An asynchronous operation that runs one session task: start resumes the task, and the operation
// is finished once its owner calls completeOperation (a data task's handler does that itself). So
// an operation queue's width bounds how many transfers run at once.
#pragma once

#include "platform/uikit/NSOperation.h"
#include "platform/uikit/NSURLSession.h"

#include <atomic>
#include <functional>

class KWURLSessionOperation final : public NSOperation {
    RT_CLASS(KWURLSessionOperation, NSOperation)
public:
    using DataHandler = std::function<void(rt::Ref<NSData>, rt::Ref<NSURLResponse>, rt::Ref<NSError>)>;
    using URLHandler = std::function<void(rt::Ref<NSURL>, rt::Ref<NSURLResponse>, rt::Ref<NSError>)>;

    KWURLSessionOperation() = default;
    // A data task whose completion runs `handler`, then finishes the operation (held weakly).
    static rt::Ref<KWURLSessionOperation> initWithDataSession(
        const rt::Ref<NSURLSession>& session, rt::Ref<NSURL> url, DataHandler handler);
    static rt::Ref<KWURLSessionOperation> initWithDataSessionRequest(
        const rt::Ref<NSURLSession>& session, rt::Ref<NSURLRequest> request, DataHandler handler);
    // A download task whose kw_operation is the new operation; the session's delegate finishes it.
    static rt::Ref<KWURLSessionOperation> initWithDownloadSession(
        const rt::Ref<NSURLSession>& session, rt::Ref<NSURL> url);

    void start() override;
    void cancel() override;
    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const { return true; }
    bool isExecuting() const override { return m_executingFlag.load(); }
    bool isFinished() const override { return m_finishedFlag.load(); }

    void completeOperationWithBlock(const DataHandler& block, rt::Ref<NSData> data,
        rt::Ref<NSURLResponse> response, rt::Ref<NSError> error);
    void completeOperationWithBlockURL(
        const URLHandler& block, rt::Ref<NSURL> url, rt::Ref<NSURLResponse> response, rt::Ref<NSError> error);
    // Clears the task's link to this operation and announces the operation finished.
    void completeOperation();
    const rt::Ref<NSURLSessionTask>& task() const { return m_task; }

private:
    std::atomic<bool> m_finishedFlag { false };
    std::atomic<bool> m_executingFlag { false };
    rt::Ref<NSURLSessionTask> m_task;
};

// The operation that runs a task, held weakly by the task (nothing once the operation is gone).
rt::Ref<KWURLSessionOperation> kw_operation(const NSURLSessionTask* task);
void setKw_operation(NSURLSessionTask* task, const rt::Ref<KWURLSessionOperation>& operation);
