// URL sessions under the platform's names: data and download tasks over http(s), run by one worker
// thread over libcurl's multi interface, answered on the session's delegate queue.
//
// Every answer of a task (progress, the finished file, the completion, a data task's handler) is an
// operation of the delegate queue (the main operation queue unless the session names another), in
// the order the worker saw them. A download task's delegate hears, in order:
// URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite: per chunk
// (expected -1 when the server states no length), URLSession:downloadTask:didFinishDownloadingToURL:
// with a temporary file that is removed once that call returns, and URLSession:task:
// didCompleteWithError: (nil on success). A task given a completion handler answers only through it.
// As on the platform an HTTP status is not an error: a 404 finishes like a 200, and the response
// (NSHTTPURLResponse) carries the status for the caller to judge. A cancelled task is in the state
// canceling while its completion (error -999) is delivered, and completed afterwards.
//
// The session holds its delegate weakly: the delegate's owner keeps both, so a manager that owns a
// session is not kept alive by it.
#pragma once

#include "platform/base/NSData.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/NSOperation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

inline constexpr int64_t NSURLSessionTransferSizeUnknown = -1;
// The platform's code for a download that could not be written to its file.
inline constexpr long NSURLErrorCannotWriteToFile = -3003;

class NSURLResponse : public rt::Object {
    RT_CLASS(NSURLResponse, rt::Object)
public:
    NSURLResponse() = default;
    NSURLResponse(rt::Ref<NSURL> url, std::string mimeType, int64_t expectedContentLength);

    const rt::Ref<NSURL>& URL() const { return m_url; }
    // Lower case, without parameters; empty when the server named none.
    const std::string& MIMEType() const { return m_mimeType; }
    // -1 when unknown.
    int64_t expectedContentLength() const { return m_expectedContentLength; }

private:
    rt::Ref<NSURL> m_url;
    std::string m_mimeType;
    int64_t m_expectedContentLength { NSURLSessionTransferSizeUnknown };
};

class NSHTTPURLResponse final : public NSURLResponse {
    RT_CLASS(NSHTTPURLResponse, NSURLResponse)
public:
    NSHTTPURLResponse() = default;
    NSHTTPURLResponse(
        rt::Ref<NSURL> url, long statusCode, std::string mimeType, int64_t expectedContentLength);

    long statusCode() const { return m_statusCode; }

private:
    long m_statusCode { 0 };
};

class NSURLSessionConfiguration final : public rt::Object {
    RT_CLASS(NSURLSessionConfiguration, rt::Object)
public:
    // A fresh configuration with the platform's defaults (a request idle time of 60 s).
    static rt::Ref<NSURLSessionConfiguration> defaultSessionConfiguration();

    double timeoutIntervalForRequest() const { return m_timeoutIntervalForRequest; }
    void setTimeoutIntervalForRequest(double seconds) { m_timeoutIntervalForRequest = seconds; }
    // What maximumBodyBytes starts at; readers bound to the same size share it.
    static constexpr int64_t kDefaultMaximumBodyBytes = int64_t(256) << 20;

    // The most bytes one task takes from a server (256 MiB unless set), kept in memory by a data
    // task and on disk by a download task: a server that never stops sending fails the task with
    // NSURLErrorDataLengthExceedsMaximum instead of filling the disk or the memory.
    int64_t maximumBodyBytes() const { return m_maximumBodyBytes; }
    void setMaximumBodyBytes(int64_t bytes) { m_maximumBodyBytes = bytes; }

private:
    double m_timeoutIntervalForRequest { 60 };
    int64_t m_maximumBodyBytes { kDefaultMaximumBodyBytes };
};

enum NSURLSessionTaskState : long {
    NSURLSessionTaskStateRunning = 0,
    NSURLSessionTaskStateSuspended = 1,
    NSURLSessionTaskStateCanceling = 2,
    NSURLSessionTaskStateCompleted = 3,
};

class NSURLSession;

class NSURLSessionTask : public rt::Object {
    RT_CLASS(NSURLSessionTask, rt::Object)
public:
    NSURLSessionTask() = default;
    ~NSURLSessionTask() override;

    // A task starts suspended; resume hands it to the worker once (later calls do nothing).
    void resume();
    // Ends a task that has not completed: its completion comes with error -999.
    void cancel();
    NSURLSessionTaskState state() const { return m_state.load(std::memory_order_acquire); }
    uint64_t taskIdentifier() const { return m_identifier; }
    const rt::Ref<NSURLRequest>& originalRequest() const { return m_originalRequest; }
    const rt::Ref<NSURLRequest>& currentRequest() const { return m_originalRequest; }
    // Known once the server answered; read on the delegate queue.
    rt::Ref<NSURLResponse> response() const;
    rt::Ref<NSError> error() const;
    int64_t countOfBytesReceived() const { return m_received.load(std::memory_order_acquire); }
    int64_t countOfBytesExpectedToReceive() const { return m_expected.load(std::memory_order_acquire); }

private:
    friend class NSURLSession;
    friend struct URLSessionTransfer;
    friend class URLSessionWorker;
    enum class Kind { Data, Download };
    using DataHandler = std::function<void(rt::Ref<NSData>, rt::Ref<NSURLResponse>, rt::Ref<NSError>)>;

    // On the delegate queue: tells the delegate (or the handler) how the task ended, once.
    void deliverCompletion(rt::Ref<NSData> data, const std::string& file, rt::Ref<NSError> error);
    void setResponse(rt::Ref<NSURLResponse> response);

    Kind m_kind { Kind::Data };
    uint64_t m_identifier { 0 };
    rt::Ref<NSURLSession> m_session;
    rt::Ref<NSURLRequest> m_originalRequest;
    DataHandler m_handler;
    std::atomic<NSURLSessionTaskState> m_state { NSURLSessionTaskStateSuspended };
    std::atomic<int64_t> m_received { 0 };
    std::atomic<int64_t> m_expected { NSURLSessionTransferSizeUnknown };
    bool m_delivered { false };
    mutable std::mutex m_lock;
    rt::Ref<NSURLResponse> m_response;
    rt::Ref<NSError> m_error;
};

class NSURLSessionDataTask final : public NSURLSessionTask {
    RT_CLASS(NSURLSessionDataTask, NSURLSessionTask)
};

class NSURLSessionDownloadTask final : public NSURLSessionTask {
    RT_CLASS(NSURLSessionDownloadTask, NSURLSessionTask)
};

class NSURLSession final : public rt::Object {
    RT_CLASS(NSURLSession, rt::Object)
public:
    using DataHandler = std::function<void(rt::Ref<NSData>, rt::Ref<NSURLResponse>, rt::Ref<NSError>)>;

    NSURLSession() = default;
    // `delegateQueue` nothing: the main operation queue.
    static rt::Ref<NSURLSession> sessionWithConfiguration(rt::Ref<NSURLSessionConfiguration> configuration,
        const rt::Id& delegate, rt::Ref<NSOperationQueue> delegateQueue);

    const rt::Ref<NSURLSessionConfiguration>& configuration() const { return m_configuration; }
    rt::Id delegate() const { return m_delegate.lock(); }
    const rt::Ref<NSOperationQueue>& delegateQueue() const { return m_delegateQueue; }

    rt::Ref<NSURLSessionDataTask> dataTaskWithURL(rt::Ref<NSURL> url, DataHandler handler = {});
    rt::Ref<NSURLSessionDataTask> dataTaskWithRequest(
        rt::Ref<NSURLRequest> request, DataHandler handler = {});
    rt::Ref<NSURLSessionDownloadTask> downloadTaskWithURL(rt::Ref<NSURL> url);
    rt::Ref<NSURLSessionDownloadTask> downloadTaskWithRequest(rt::Ref<NSURLRequest> request);

    // Cancels every task not yet completed; the session makes no new tasks afterwards.
    void invalidateAndCancel();
    // How many of the session's tasks the worker holds: resumed and not yet ended there. A task
    // leaves before its completion is queued, so it is 0 once every completion was heard.
    size_t transferCount() const { return m_transfers.load(std::memory_order_acquire); }

private:
    friend class NSURLSessionTask;
    friend class URLSessionWorker;
    rt::Ref<NSURLSessionTask> makeTask(
        NSURLSessionTask::Kind kind, rt::Ref<NSURLRequest> request, DataHandler handler);
    void forget(NSURLSessionTask* task);

    rt::Ref<NSURLSessionConfiguration> m_configuration;
    rt::Weak<rt::Object> m_delegate;
    rt::Ref<NSOperationQueue> m_delegateQueue;
    std::mutex m_lock;
    std::vector<rt::Weak<NSURLSessionTask>> m_tasks;
    bool m_invalidated { false };
    std::atomic<size_t> m_transfers { 0 };
};
