#include "platform/uikit/NSURLSession.h"

#include "platform/base/NSFileManager.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records the delegate messages of download tasks, and what the finished file held while the
// delegate had it.
class RecordingSessionDelegate final : public rt::Object {
    RT_CLASS(RecordingSessionDelegate, rt::Object)
public:
    void didWrite(NSURLSession*, NSURLSessionDownloadTask*, int64_t written, int64_t total, int64_t expected)
    {
        events.push_back("progress " + std::to_string(written) + " " + std::to_string(total) + " "
            + std::to_string(expected));
    }
    void didFinish(NSURLSession*, NSURLSessionDownloadTask* task, NSURL* location)
    {
        finishedPath = location->path();
        auto data = NSData::dataWithContentsOfFile(finishedPath);
        finishedBody = data ? std::string(data->view()) : "<unreadable>";
        auto http = rt::dynamicCast<NSHTTPURLResponse>(task->response());
        events.push_back("finished " + std::to_string(http ? http->statusCode() : 0));
    }
    void didComplete(NSURLSession*, NSURLSessionTask* task, NSError* error)
    {
        events.push_back(error ? "error " + std::to_string(error->code()) : "complete");
        stateAtCompletion = task->state();
        completed = true;
    }

    std::vector<std::string> events;
    std::string finishedPath;
    std::string finishedBody;
    NSURLSessionTaskState stateAtCompletion { NSURLSessionTaskStateRunning };
    bool completed { false };
};

bool sessionWaitFor(const std::function<bool()>& done)
{
    return dsp::runUntil(dsp::Clock::now() + 30s, done);
}

class NSURLSessionTest : public ::testing::Test {
protected:
    NSURLSessionTest()
    {
        m_server.server().Get("/sticker", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(100000, 'x'), "image/png");
        });
        m_server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            // Not a text type, which the server would compress.
            response.set_content("gone", "application/octet-stream");
        });
        m_server.server().Get("/unsized", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [](size_t, httplib::DataSink& sink) {
                    sink.write("abc", 3);
                    sink.done();
                    return true;
                });
        });
        m_server.server().Get("/stream", [](const httplib::Request&, httplib::Response& response) {
            // 100 000 bytes without a stated length.
            response.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                    if (offset >= 100000) {
                        sink.done();
                        return true;
                    }
                    const std::string chunk(10000, 's');
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        m_server.server().Get("/text", [](const httplib::Request&, httplib::Response& response) {
            // A text type: the server compresses it for a client that accepts that.
            response.set_content(std::string(100000, 't'), "text/plain");
        });
        m_server.server().Get("/held", [this](const httplib::Request&, httplib::Response& response) {
            m_gate.wait();
            response.set_content("late", "text/plain");
        });
    }
    ~NSURLSessionTest() override
    {
        m_gate.open();
        m_server.stop();
    }

    rt::Ref<NSURL> url(const std::string& path) const { return NSURL::URLWithString(m_server.url(path)); }

    rt::Ref<RecordingSessionDelegate> m_delegate { rt::make<RecordingSessionDelegate>() };
    rt::Ref<NSURLSession> m_session { NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), m_delegate, nullptr) };
    LocalServer m_server;
    Gate m_gate;
};

TEST_F(NSURLSessionTest, DownloadReportsProgressThenTheFileWhichGoesAfterTheCall)
{
    auto task = m_session->downloadTaskWithURL(url("/sticker"));
    EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
    task->resume();
    ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));

    auto& events = m_delegate->events;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "finished 200");
    EXPECT_EQ(events.back(), "complete");
    EXPECT_NE(events[events.size() - 3].find(" 100000 100000"), std::string::npos)
        << events[events.size() - 3];
    EXPECT_EQ(m_delegate->finishedBody, std::string(100000, 'x'));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(m_delegate->finishedPath));
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    EXPECT_EQ(task->originalRequest()->URL()->absoluteString(), m_server.url("/sticker"));
}

TEST_F(NSURLSessionTest, AnEncodedBodyIsWrittenDecodedAndItsSizeIsUnknown)
{
    // The stated length counts the few encoded bytes, not the 100 000 written.
    auto download = m_session->downloadTaskWithURL(url("/text"));
    download->resume();
    ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
    auto& events = m_delegate->events;
    ASSERT_GE(events.size(), 3u);
    for (size_t i = 0; i + 2 < events.size(); ++i)
        EXPECT_TRUE(events[i].starts_with("progress ") && events[i].ends_with(" -1")) << events[i];
    EXPECT_NE(events[events.size() - 3].find(" 100000 -1"), std::string::npos) << events[events.size() - 3];
    EXPECT_EQ(events[events.size() - 2], "finished 200");
    EXPECT_EQ(m_delegate->finishedBody, std::string(100000, 't'));
    EXPECT_EQ(download->countOfBytesExpectedToReceive(), NSURLSessionTransferSizeUnknown);
    EXPECT_EQ(download->countOfBytesReceived(), 100000);
    ASSERT_TRUE(download->response());
    EXPECT_EQ(download->response()->expectedContentLength(), NSURLSessionTransferSizeUnknown);

    // A data task the same.
    rt::Ref<NSData> body;
    bool answered = false;
    auto data = m_session->dataTaskWithURL(
        url("/text"), [&](rt::Ref<NSData> bytes, rt::Ref<NSURLResponse>, rt::Ref<NSError>) {
            body = bytes;
            answered = true;
        });
    data->resume();
    ASSERT_TRUE(sessionWaitFor([&] { return answered; }));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->length(), 100000u);
    EXPECT_EQ(data->countOfBytesExpectedToReceive(), NSURLSessionTransferSizeUnknown);
}

TEST_F(NSURLSessionTest, ServerAnswersAndFailuresAsTheSessionReportsThem)
{
    struct Case {
        const char* path;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        // A status is no error to the session: the caller reads it from the response.
        { "/missing", { "progress 4 4 4", "finished 404", "complete" } },
        { "/unsized", { "progress 3 3 -1", "finished 200", "complete" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_delegate->events.clear();
        m_delegate->completed = false;
        m_session->downloadTaskWithURL(url(c.path))->resume();
        ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
        EXPECT_EQ(m_delegate->events, c.events);
    }
}

TEST_F(NSURLSessionTest, UnreachableAndForeignURLsCompleteWithTheirErrors)
{
    // A port nobody listens on: the server's own, once it is gone.
    int closedPort = 0;
    {
        LocalServer gone;
        closedPort = gone.port();
    }
    struct Case {
        std::string url;
        long code;
    };
    const Case cases[] = {
        { "http://127.0.0.1:" + std::to_string(closedPort) + "/x", NSURLErrorCannotConnectToHost },
        { "file:///etc/passwd", NSURLErrorUnsupportedURL },
        { "ftp://127.0.0.1/x", NSURLErrorUnsupportedURL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        m_delegate->events.clear();
        m_delegate->completed = false;
        m_session->downloadTaskWithURL(NSURL::URLWithString(c.url))->resume();
        ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
        EXPECT_EQ(m_delegate->events, std::vector<std::string> { "error " + std::to_string(c.code) });
    }
}

TEST_F(NSURLSessionTest, CancelledTaskCompletesOnceWithCancelledWhileCanceling)
{
    for (bool started : { false, true }) {
        SCOPED_TRACE(started);
        m_delegate->events.clear();
        m_delegate->completed = false;
        auto task = m_session->downloadTaskWithURL(url("/held"));
        if (started)
            task->resume();
        task->cancel();
        EXPECT_EQ(task->state(), NSURLSessionTaskStateCanceling);
        task->cancel();
        ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
        dsp::runUntilIdle();
        EXPECT_EQ(m_delegate->events, std::vector<std::string> { "error -999" });
        EXPECT_EQ(m_delegate->stateAtCompletion, NSURLSessionTaskStateCanceling);
        EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
    }
}

TEST_F(NSURLSessionTest, DataTaskAnswersThroughItsHandlerOnly)
{
    rt::Ref<NSData> body;
    long status = 0;
    bool answered = false;
    auto task = m_session->dataTaskWithURL(
        url("/missing"), [&](rt::Ref<NSData> data, rt::Ref<NSURLResponse> response, rt::Ref<NSError> error) {
            EXPECT_FALSE(error);
            body = data;
            auto http = rt::dynamicCast<NSHTTPURLResponse>(response);
            status = http ? http->statusCode() : 0;
            answered = true;
        });
    task->resume();
    ASSERT_TRUE(sessionWaitFor([&] { return answered; }));
    dsp::runUntilIdle();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->view(), "gone");
    EXPECT_EQ(status, 404);
    EXPECT_TRUE(m_delegate->events.empty());
}

TEST_F(NSURLSessionTest, BodyOverTheLimitFailsTheTask)
{
    auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
    EXPECT_EQ(configuration->maximumBodyBytes(), int64_t(256) << 20);
    configuration->setMaximumBodyBytes(1000);
    auto session = NSURLSession::sessionWithConfiguration(configuration, m_delegate, nullptr);
    const auto tooLarge = "error " + std::to_string(NSURLErrorDataLengthExceedsMaximum);
    struct Case {
        bool download;
        const char* path;
        std::string last;
    };
    const Case cases[] = {
        // A stated length over the limit, and a body that only turns out too long.
        { true, "/sticker", tooLarge },
        { true, "/stream", tooLarge },
        { true, "/unsized", "complete" },
        { false, "/sticker", tooLarge },
        { false, "/stream", tooLarge },
        { false, "/unsized", "complete" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.download ? "download " : "data ") + c.path);
        m_delegate->events.clear();
        m_delegate->completed = false;
        rt::Ref<NSURLSessionTask> task;
        if (c.download)
            task = session->downloadTaskWithURL(url(c.path));
        else
            task = session->dataTaskWithURL(url(c.path));
        task->resume();
        ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
        ASSERT_FALSE(m_delegate->events.empty());
        EXPECT_EQ(m_delegate->events.back(), c.last);
        EXPECT_LE(task->countOfBytesReceived(), 1000);
        if (c.last == tooLarge)
            EXPECT_EQ(std::count(m_delegate->events.begin(), m_delegate->events.end(), "finished 200"), 0);
    }
}

// Files of this process may grow to `bytes` only while it lives; a write past that fails (EFBIG)
// instead of raising SIGXFSZ.
class FileSizeLimitScope final {
public:
    explicit FileSizeLimitScope(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimitScope()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) { SIG_DFL };
};

TEST_F(NSURLSessionTest, DownloadThatCannotBeWrittenFails)
{
    {
        FileSizeLimitScope limit(1000);
        m_session->downloadTaskWithURL(url("/sticker"))->resume();
        ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->completed; }));
    }
    ASSERT_FALSE(m_delegate->events.empty());
    EXPECT_EQ(m_delegate->events.back(), "error " + std::to_string(NSURLErrorCannotWriteToFile));
    EXPECT_EQ(std::count(m_delegate->events.begin(), m_delegate->events.end(), "finished 200"), 0);
}

TEST_F(NSURLSessionTest, CancelAfterTheTransferEndedStillAnswersCancelled)
{
    // The delegate queue holds the answer, so the cancel comes between the end and its delivery.
    auto held = rt::make<NSOperationQueue>();
    held->setSuspended(true);
    auto session = NSURLSession::sessionWithConfiguration(nullptr, m_delegate, held);
    std::atomic<bool> answered { false };
    rt::Ref<NSData> body;
    rt::Ref<NSError> failure;
    auto task = session->dataTaskWithURL(
        url("/sticker"), [&](rt::Ref<NSData> data, rt::Ref<NSURLResponse>, rt::Ref<NSError> error) {
            body = data;
            failure = error;
            answered = true;
        });
    task->resume();
    ASSERT_TRUE(sessionWaitFor([&] { return held->operationCount() == 1; }));
    EXPECT_EQ(session->transferCount(), 0u);
    task->cancel();
    held->setSuspended(false);
    ASSERT_TRUE(sessionWaitFor([&] { return answered.load(); }));
    held->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(body);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), NSURLErrorCancelled);
    EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
}

TEST_F(NSURLSessionTest, TaskCancelledWhileBeingResumedNeverRuns)
{
    // resume on another thread races the cancel; whichever wins, nothing may be left running on
    // a server that holds its answer.
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round) {
        auto task = m_session->downloadTaskWithURL(url("/held"));
        std::atomic<bool> go { false };
        std::thread resumer([&] {
            while (!go.load())
                std::this_thread::yield();
            task->resume();
        });
        go = true;
        task->cancel();
        resumer.join();
    }
    ASSERT_TRUE(sessionWaitFor([&] { return m_delegate->events.size() == size_t(kRounds); }));
    EXPECT_EQ(std::count(m_delegate->events.begin(), m_delegate->events.end(), "error -999"), kRounds);
    EXPECT_EQ(m_session->transferCount(), 0u);
}

} // namespace

RT_IMPLEMENT(RecordingSessionDelegate)
{
    cls.method<&RecordingSessionDelegate::didWrite>(
        "URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
    cls.method<&RecordingSessionDelegate::didFinish>("URLSession:downloadTask:didFinishDownloadingToURL:");
    cls.method<&RecordingSessionDelegate::didComplete>("URLSession:task:didCompleteWithError:");
}
