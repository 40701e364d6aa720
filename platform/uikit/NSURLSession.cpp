#include "platform/uikit/NSURLSession.h"

#include "platform/base/ASCII.h"
#include "platform/base/Paths.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/web/WebResource.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

std::atomic<uint64_t> s_sessionNextIdentifier { 1 };

rt::Ref<NSError> sessionCancelledError(const NSURLRequest* request)
{
    return webpage::urlError(NSURLErrorCancelled, request ? request->URL().get() : nullptr);
}

std::string sessionMimeType(const char* contentType)
{
    std::string type = contentType ? contentType : "";
    type = type.substr(0, type.find(';'));
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    std::transform(
        type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

} // namespace

// One transfer on the worker thread; everything here is touched by the worker only.
struct URLSessionTransfer final {
    rt::Ref<NSURLSessionTask> task;
    CURL* easy { nullptr };
    std::FILE* file { nullptr };
    std::string path;
    std::string body;
    int64_t limit { 0 };
    bool tooLarge { false };
    bool writeFailed { false };
    bool responseKnown { false };
    int64_t written { 0 };

    ~URLSessionTransfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        if (file)
            std::fclose(file);
    }
};

// The one thread that runs every session's transfers over one libcurl multi handle. It lives as
// long as the process: tasks come and go, and a thread per session would be idle most of its life.
class URLSessionWorker final {
public:
    static URLSessionWorker& shared()
    {
        // Never destroyed: the thread may still be polling when the process exits.
        static URLSessionWorker* worker = new URLSessionWorker;
        return *worker;
    }

    void add(std::unique_ptr<URLSessionTransfer> transfer)
    {
        {
            std::lock_guard guard(m_lock);
            m_adds.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }
    void cancel(uint64_t identifier)
    {
        {
            std::lock_guard guard(m_lock);
            m_cancels.push_back(identifier);
        }
        curl_multi_wakeup(m_multi);
    }

private:
    URLSessionWorker()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        std::thread([this] { run(); }).detach();
    }

    static void post(const rt::Ref<NSURLSessionTask>& task, std::function<void()> block)
    {
        auto queue = task->m_session->delegateQueue();
        queue->addOperationWithBlock(std::move(block));
    }

    // Whether the last response's body comes in a coding other than identity.
    static bool hasContentEncoding(CURL* easy)
    {
        curl_header* header = nullptr;
        if (curl_easy_header(easy, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header
            || !header->value)
            return false;
        // libcurl hands the value without the whitespace around it.
        std::string_view value = header->value;
        return !value.empty() && !ascii::equalsIgnoringCase(value, "identity");
    }

    // Sets the response from what libcurl knows once headers are in.
    static void noteResponse(URLSessionTransfer& transfer)
    {
        if (transfer.responseKnown)
            return;
        transfer.responseKnown = true;
        long status = 0;
        char* effective = nullptr;
        char* contentType = nullptr;
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &contentType);
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        auto url = effective ? NSURL::URLWithString(effective) : nullptr;
        if (!url)
            url = transfer.task->originalRequest()->URL();
        // An encoded body is written decoded, while its stated length counts the encoded bytes:
        // the size to be written is not known.
        int64_t expected = length >= 0 && !hasContentEncoding(transfer.easy)
            ? int64_t(length)
            : NSURLSessionTransferSizeUnknown;
        transfer.task->m_expected.store(expected, std::memory_order_release);
        transfer.task->setResponse(
            rt::make<NSHTTPURLResponse>(url, status, sessionMimeType(contentType), expected));
    }

    static size_t receive(char* data, size_t size, size_t count, void* user)
    {
        auto& transfer = *static_cast<URLSessionTransfer*>(user);
        size_t bytes = size * count;
        noteResponse(transfer);
        // A server that states no length (or lies about it) is stopped here.
        if (int64_t(bytes) > transfer.limit - transfer.written) {
            transfer.tooLarge = true;
            return 0;
        }
        if (transfer.task->m_kind == NSURLSessionTask::Kind::Data) {
            transfer.body.append(data, bytes);
        } else if (std::fwrite(data, 1, bytes, transfer.file) != bytes) {
            transfer.writeFailed = true;
            return 0;
        }
        transfer.written += int64_t(bytes);
        transfer.task->m_received.store(transfer.written, std::memory_order_release);
        if (transfer.task->m_kind == NSURLSessionTask::Kind::Download) {
            auto task = transfer.task;
            int64_t total = transfer.written;
            int64_t expected = task->countOfBytesExpectedToReceive();
            post(task, [task, bytes, total, expected] {
                if (task->state() != NSURLSessionTaskStateRunning)
                    return;
                static const rt::SEL didWrite = rt::sel(
                    "URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
                rt::Id delegate = task->m_session->delegate();
                if (delegate && rt::respondsTo(delegate, didWrite))
                    rt::send<void>(delegate, didWrite, task->m_session,
                        rt::Ref<NSURLSessionDownloadTask>(static_cast<NSURLSessionDownloadTask*>(task.get())),
                        int64_t(bytes), total, expected);
            });
        }
        return bytes;
    }

    bool start(URLSessionTransfer& transfer)
    {
        auto& task = *transfer.task;
        const NSURLRequest& request = *task.originalRequest();
        transfer.easy = curl_easy_init();
        if (!transfer.easy)
            return false;
        if (task.m_kind == NSURLSessionTask::Kind::Download) {
            std::string pattern = paths::join(paths::temporaryDirectory(), "URLSessionDownload-XXXXXX");
            int descriptor = mkstemp(pattern.data());
            if (descriptor < 0)
                return false;
            transfer.path = pattern;
            transfer.file = fdopen(descriptor, "wb");
            if (!transfer.file) {
                ::close(descriptor);
                return false;
            }
        }
        CURL* curl = transfer.easy;
        const auto& configuration = *task.m_session->configuration();
        webpage::setLoaderOptions(curl, *request.URL(), configuration.timeoutIntervalForRequest());
        transfer.limit = std::max<int64_t>(configuration.maximumBodyBytes(), 0);
        // A stated length over the limit fails before any byte is taken.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.limit));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_PRIVATE, &transfer);
        if (request.method() == "HEAD")
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        else if (request.method() != "GET")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method().c_str());
        return curl_multi_add_handle(m_multi, curl) == CURLM_OK;
    }

    // Ends a transfer: the delegate queue hears how it went, the file (if any) goes with the answer.
    void finish(std::unique_ptr<URLSessionTransfer> transfer, rt::Ref<NSError> error)
    {
        if (transfer->easy)
            curl_multi_remove_handle(m_multi, transfer->easy);
        if (transfer->file) {
            if (std::fclose(transfer->file) != 0 && !error)
                error = webpage::urlError(
                    NSURLErrorCannotWriteToFile, transfer->task->originalRequest()->URL().get());
            transfer->file = nullptr;
        }
        auto task = transfer->task;
        task->m_session->m_transfers.fetch_sub(1, std::memory_order_acq_rel);
        rt::Ref<NSData> data;
        if (!error && task->m_kind == NSURLSessionTask::Kind::Data)
            data = rt::make<NSData>(std::vector<uint8_t>(transfer->body.begin(), transfer->body.end()));
        std::string path = std::move(transfer->path);
        transfer.reset();
        post(task, [task, data, path, error] { task->deliverCompletion(data, path, error); });
    }

    void takeCommands()
    {
        std::vector<std::unique_ptr<URLSessionTransfer>> adds;
        std::vector<uint64_t> cancels;
        {
            std::lock_guard guard(m_lock);
            adds.swap(m_adds);
            cancels.swap(m_cancels);
        }
        for (auto& transfer : adds) {
            uint64_t identifier = transfer->task->taskIdentifier();
            // Cancelled while it was being handed over: its cancel may have come (and found
            // nothing to end) before it did, so it must not start.
            if (transfer->task->state() == NSURLSessionTaskStateCanceling) {
                auto request = transfer->task->originalRequest();
                finish(std::move(transfer), sessionCancelledError(request.get()));
                continue;
            }
            if (!start(*transfer)) {
                finish(std::move(transfer), webpage::urlError(NSURLErrorUnknown, nullptr));
                continue;
            }
            m_running.emplace(identifier, std::move(transfer));
        }
        for (uint64_t identifier : cancels) {
            auto found = m_running.find(identifier);
            if (found == m_running.end())
                continue;
            auto transfer = std::move(found->second);
            m_running.erase(found);
            auto request = transfer->task->originalRequest();
            finish(std::move(transfer), sessionCancelledError(request.get()));
        }
    }

    void run()
    {
        for (;;) {
            takeCommands();
            int active = 0;
            curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                char* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                CURLcode code = message->data.result;
                auto found
                    = m_running.find(reinterpret_cast<URLSessionTransfer*>(raw)->task->taskIdentifier());
                auto transfer = std::move(found->second);
                m_running.erase(found);
                const NSURL* url = transfer->task->originalRequest()->URL().get();
                rt::Ref<NSError> error;
                if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                    error = webpage::urlError(NSURLErrorDataLengthExceedsMaximum, url);
                else if (transfer->writeFailed)
                    error = webpage::urlError(NSURLErrorCannotWriteToFile, url);
                else if (code != CURLE_OK)
                    error = webpage::urlError(webpage::urlErrorCodeForCurl(code), url);
                else
                    noteResponse(*transfer);
                finish(std::move(transfer), error);
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* m_multi { nullptr };
    std::mutex m_lock;
    std::vector<std::unique_ptr<URLSessionTransfer>> m_adds;
    std::vector<uint64_t> m_cancels;
    std::unordered_map<uint64_t, std::unique_ptr<URLSessionTransfer>> m_running;
};

NSURLResponse::NSURLResponse(rt::Ref<NSURL> url, std::string mimeType, int64_t expectedContentLength)
    : m_url(std::move(url))
    , m_mimeType(std::move(mimeType))
    , m_expectedContentLength(expectedContentLength)
{
}

NSHTTPURLResponse::NSHTTPURLResponse(
    rt::Ref<NSURL> url, long statusCode, std::string mimeType, int64_t expectedContentLength)
    : NSURLResponse(std::move(url), std::move(mimeType), expectedContentLength)
    , m_statusCode(statusCode)
{
}

rt::Ref<NSURLSessionConfiguration> NSURLSessionConfiguration::defaultSessionConfiguration()
{
    return rt::make<NSURLSessionConfiguration>();
}

NSURLSessionTask::~NSURLSessionTask() = default;

void NSURLSessionTask::resume()
{
    auto expected = NSURLSessionTaskStateSuspended;
    if (!m_state.compare_exchange_strong(expected, NSURLSessionTaskStateRunning))
        return;
    const auto& url = m_originalRequest ? m_originalRequest->URL() : nullptr;
    rt::Ref<NSURLSessionTask> self(this);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        // Answered like any transfer, on the delegate queue in a later turn.
        auto error = webpage::urlError(url ? NSURLErrorUnsupportedURL : NSURLErrorBadURL, url.get());
        m_session->delegateQueue()->addOperationWithBlock(
            [self, error] { self->deliverCompletion(nullptr, {}, error); });
        return;
    }
    auto transfer = std::make_unique<URLSessionTransfer>();
    transfer->task = self;
    m_session->m_transfers.fetch_add(1, std::memory_order_acq_rel);
    URLSessionWorker::shared().add(std::move(transfer));
}

void NSURLSessionTask::cancel()
{
    auto state = m_state.load();
    while (state == NSURLSessionTaskStateRunning || state == NSURLSessionTaskStateSuspended) {
        if (m_state.compare_exchange_weak(state, NSURLSessionTaskStateCanceling))
            break;
    }
    if (state == NSURLSessionTaskStateRunning) {
        URLSessionWorker::shared().cancel(m_identifier);
    } else if (state == NSURLSessionTaskStateSuspended) {
        rt::Ref<NSURLSessionTask> self(this);
        m_session->delegateQueue()->addOperationWithBlock([self] {
            self->deliverCompletion(nullptr, {}, sessionCancelledError(self->originalRequest().get()));
        });
    }
}

rt::Ref<NSURLResponse> NSURLSessionTask::response() const
{
    std::lock_guard guard(m_lock);
    return m_response;
}

rt::Ref<NSError> NSURLSessionTask::error() const
{
    std::lock_guard guard(m_lock);
    return m_error;
}

void NSURLSessionTask::setResponse(rt::Ref<NSURLResponse> response)
{
    std::lock_guard guard(m_lock);
    m_response = std::move(response);
}

void NSURLSessionTask::deliverCompletion(
    rt::Ref<NSData> data, const std::string& file, rt::Ref<NSError> error)
{
    if (m_delivered)
        return;
    m_delivered = true;
    rt::Ref<NSURLSessionTask> self(this);
    // A cancel that came after the worker had finished still wins: the caller asked not to hear more.
    if (state() == NSURLSessionTaskStateCanceling) {
        error = sessionCancelledError(m_originalRequest.get());
        data = nullptr;
    }
    {
        std::lock_guard guard(m_lock);
        m_error = error;
    }
    rt::Id delegate = m_session->delegate();
    if (m_kind == Kind::Download && !error && !m_handler) {
        static const rt::SEL didFinish = rt::sel("URLSession:downloadTask:didFinishDownloadingToURL:");
        if (delegate && rt::respondsTo(delegate, didFinish))
            rt::send<void>(delegate, didFinish, m_session,
                rt::Ref<NSURLSessionDownloadTask>(static_cast<NSURLSessionDownloadTask*>(this)),
                NSURL::fileURLWithPath(file));
    }
    // The file is the session's: whatever the delegate did not move away goes now.
    if (!file.empty())
        ::unlink(file.c_str());
    if (m_handler) {
        auto handler = std::move(m_handler);
        m_handler = nullptr;
        handler(data, response(), error);
    } else {
        static const rt::SEL didComplete = rt::sel("URLSession:task:didCompleteWithError:");
        if (delegate && rt::respondsTo(delegate, didComplete))
            rt::send<void>(delegate, didComplete, m_session, self, error);
    }
    m_state.store(NSURLSessionTaskStateCompleted, std::memory_order_release);
    m_session->forget(this);
}

rt::Ref<NSURLSession> NSURLSession::sessionWithConfiguration(rt::Ref<NSURLSessionConfiguration> configuration,
    const rt::Id& delegate, rt::Ref<NSOperationQueue> delegateQueue)
{
    auto session = rt::make<NSURLSession>();
    session->m_configuration
        = configuration ? configuration : NSURLSessionConfiguration::defaultSessionConfiguration();
    session->m_delegate = delegate;
    session->m_delegateQueue = delegateQueue ? delegateQueue : NSOperationQueue::mainQueue();
    return session;
}

rt::Ref<NSURLSessionTask> NSURLSession::makeTask(
    NSURLSessionTask::Kind kind, rt::Ref<NSURLRequest> request, DataHandler handler)
{
    rt::Ref<NSURLSessionTask> task;
    if (kind == NSURLSessionTask::Kind::Download)
        task = rt::make<NSURLSessionDownloadTask>();
    else
        task = rt::make<NSURLSessionDataTask>();
    task->m_kind = kind;
    task->m_identifier = s_sessionNextIdentifier.fetch_add(1);
    task->m_session = rt::Ref<NSURLSession>(this);
    task->m_originalRequest = request ? request : rt::make<NSURLRequest>();
    task->m_handler = std::move(handler);
    std::lock_guard guard(m_lock);
    if (m_invalidated)
        task->m_state.store(NSURLSessionTaskStateCanceling);
    m_tasks.emplace_back(task);
    return task;
}

void NSURLSession::forget(NSURLSessionTask* task)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_tasks, [task](const rt::Weak<NSURLSessionTask>& weak) {
        auto held = weak.lock();
        return !held || held.get() == task;
    });
}

rt::Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(rt::Ref<NSURL> url, DataHandler handler)
{
    return dataTaskWithRequest(NSURLRequest::requestWithURL(std::move(url)), std::move(handler));
}

rt::Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(
    rt::Ref<NSURLRequest> request, DataHandler handler)
{
    auto task = makeTask(NSURLSessionTask::Kind::Data, std::move(request), std::move(handler));
    return rt::Ref<NSURLSessionDataTask>(static_cast<NSURLSessionDataTask*>(task.get()));
}

rt::Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithURL(rt::Ref<NSURL> url)
{
    return downloadTaskWithRequest(NSURLRequest::requestWithURL(std::move(url)));
}

rt::Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(rt::Ref<NSURLRequest> request)
{
    auto task = makeTask(NSURLSessionTask::Kind::Download, std::move(request), {});
    return rt::Ref<NSURLSessionDownloadTask>(static_cast<NSURLSessionDownloadTask*>(task.get()));
}

void NSURLSession::invalidateAndCancel()
{
    std::vector<rt::Ref<NSURLSessionTask>> tasks;
    {
        std::lock_guard guard(m_lock);
        m_invalidated = true;
        for (auto& weak : m_tasks) {
            if (auto task = weak.lock())
                tasks.push_back(task);
        }
    }
    for (auto& task : tasks)
        task->cancel();
}

RT_IMPLEMENT(NSURLResponse)
{
    cls.method<&NSURLResponse::URL>("URL");
    cls.method<&NSURLResponse::expectedContentLength>("expectedContentLength");
}

RT_IMPLEMENT(NSHTTPURLResponse)
{
    cls.method<&NSHTTPURLResponse::statusCode>("statusCode");
}

RT_IMPLEMENT(NSURLSessionConfiguration) { }

RT_IMPLEMENT(NSURLSessionTask)
{
    cls.method<&NSURLSessionTask::resume>("resume");
    cls.method<&NSURLSessionTask::cancel>("cancel");
    cls.method<&NSURLSessionTask::taskIdentifier>("taskIdentifier");
    cls.method<&NSURLSessionTask::originalRequest>("originalRequest");
    cls.method<&NSURLSessionTask::response>("response");
}

RT_IMPLEMENT(NSURLSessionDataTask) { }

RT_IMPLEMENT(NSURLSessionDownloadTask) { }

RT_IMPLEMENT(NSURLSession)
{
    cls.method<&NSURLSession::invalidateAndCancel>("invalidateAndCancel");
}
