#include "editor/unopened/stickers/KWURLSessionOperation.h"

#include "platform/base/KeyValueObserving.h"
#include "platform/runtime/Association.h"

namespace {
// The address is the key of the task's link to its operation ("KWURLSessionOperationKey").
const char kKWURLSessionOperationKey[] = "KWURLSessionOperationKey";
} // namespace

rt::Ref<KWURLSessionOperation> kw_operation(const NSURLSessionTask* task)
{
    if (!task)
        return nullptr;
    return rt::dynamicCast<KWURLSessionOperation>(rt::getAssociatedObject(task, kKWURLSessionOperationKey));
}

void setKw_operation(NSURLSessionTask* task, const rt::Ref<KWURLSessionOperation>& operation)
{
    if (task)
        rt::setAssociatedObject(task, kKWURLSessionOperationKey, operation, rt::AssociationPolicy::Assign);
}

rt::Ref<KWURLSessionOperation> KWURLSessionOperation::initWithDataSession(
    const rt::Ref<NSURLSession>& session, rt::Ref<NSURL> url, DataHandler handler)
{
    return initWithDataSessionRequest(
        session, NSURLRequest::requestWithURL(std::move(url)), std::move(handler));
}

rt::Ref<KWURLSessionOperation> KWURLSessionOperation::initWithDataSessionRequest(
    const rt::Ref<NSURLSession>& session, rt::Ref<NSURLRequest> request, DataHandler handler)
{
    auto operation = rt::make<KWURLSessionOperation>();
    rt::Weak<KWURLSessionOperation> weak(operation);
    operation->m_task = session->dataTaskWithRequest(std::move(request),
        [weak, handler = std::move(handler)](
            rt::Ref<NSData> data, rt::Ref<NSURLResponse> response, rt::Ref<NSError> error) {
            if (auto self = weak.lock())
                self->completeOperationWithBlock(handler, data, response, error);
        });
    return operation;
}

rt::Ref<KWURLSessionOperation> KWURLSessionOperation::initWithDownloadSession(
    const rt::Ref<NSURLSession>& session, rt::Ref<NSURL> url)
{
    auto operation = rt::make<KWURLSessionOperation>();
    operation->m_task = session->downloadTaskWithURL(std::move(url));
    setKw_operation(operation->m_task.get(), operation);
    return operation;
}

void KWURLSessionOperation::start()
{
    if (isCancelled()) {
        willChangeValueForKey(this, "isFinished");
        m_finishedFlag = true;
        didChangeValueForKey(this, "isFinished");
        return;
    }
    willChangeValueForKey(this, "isExecuting");
    m_task->resume();
    m_executingFlag = true;
    didChangeValueForKey(this, "isExecuting");
}

void KWURLSessionOperation::cancel()
{
    NSOperation::cancel();
    m_task->cancel();
}

void KWURLSessionOperation::completeOperationWithBlock(
    const DataHandler& block, rt::Ref<NSData> data, rt::Ref<NSURLResponse> response, rt::Ref<NSError> error)
{
    if (block)
        block(std::move(data), std::move(response), std::move(error));
    completeOperation();
}

void KWURLSessionOperation::completeOperationWithBlockURL(
    const URLHandler& block, rt::Ref<NSURL> url, rt::Ref<NSURLResponse> response, rt::Ref<NSError> error)
{
    if (block)
        block(std::move(url), std::move(response), std::move(error));
    completeOperation();
}

void KWURLSessionOperation::completeOperation()
{
    setKw_operation(m_task.get(), nullptr);
    willChangeValueForKey(this, "isFinished");
    willChangeValueForKey(this, "isExecuting");
    m_executingFlag = false;
    m_finishedFlag = true;
    didChangeValueForKey(this, "isExecuting");
    didChangeValueForKey(this, "isFinished");
}

RT_IMPLEMENT(KWURLSessionOperation)
{
    cls.method<&KWURLSessionOperation::task>("task");
    cls.method<&KWURLSessionOperation::completeOperation>("completeOperation");
    cls.method<&KWURLSessionOperation::isConcurrent>("isConcurrent");
}
