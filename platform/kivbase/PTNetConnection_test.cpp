#include "platform/base/NSHTTPCookieStorage.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSURLRequest.h"
#include "platform/kivbase/PTNetConnection.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Records every delegate message; a test waits for the request to end. It may be told to reset
// its connection from inside the first data message.
class RecordingNetDelegate final : public rt::Object {
    RT_CLASS(RecordingNetDelegate, rt::Object)
public:
    void response(PTNetConnection*, PTNetResponse* response)
    {
        std::lock_guard guard(m_lock);
        m_response = rt::Ref<PTNetResponse>(response);
        m_events.push_back("response " + std::to_string(response->statusCode()));
        m_changed.notify_all();
    }
    void data(PTNetConnection* connection, NSData* data)
    {
        {
            std::lock_guard guard(m_lock);
            m_body.append(data->view());
            m_events.push_back("data");
            m_changed.notify_all();
        }
        if (m_resetOnData)
            connection->reset();
    }
    void finished(PTNetConnection*)
    {
        std::lock_guard guard(m_lock);
        m_events.push_back("finished");
        m_ended = true;
        m_changed.notify_all();
    }
    void failed(PTNetConnection*, NSError* error)
    {
        std::lock_guard guard(m_lock);
        m_events.push_back("failed " + std::to_string(error->code()));
        m_ended = true;
        m_changed.notify_all();
    }

    void waitForEnd()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_ended; });
    }
    void waitForData()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return !m_body.empty(); });
    }
    std::vector<std::string> events()
    {
        std::lock_guard guard(m_lock);
        // Data chunks depend on timing; one entry stands for a run of them.
        std::vector<std::string> out;
        for (auto& event : m_events) {
            if (event != "data" || out.empty() || out.back() != "data")
                out.push_back(event);
        }
        return out;
    }
    std::string body()
    {
        std::lock_guard guard(m_lock);
        return m_body;
    }
    rt::Ref<PTNetResponse> lastResponse()
    {
        std::lock_guard guard(m_lock);
        return m_response;
    }

    bool m_resetOnData { false };

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::string m_body;
    rt::Ref<PTNetResponse> m_response;
    bool m_ended { false };
};

RT_IMPLEMENT(RecordingNetDelegate)
{
    cls.method<&RecordingNetDelegate::response>("netConnection:didReceiveResponse:");
    cls.method<&RecordingNetDelegate::data>("netConnection:didReceiveData:");
    cls.method<&RecordingNetDelegate::finished>("netConnectionFinished:");
    cls.method<&RecordingNetDelegate::failed>("netConnection:didFailWithError:");
}

std::string headerValue(PTNetResponse& response, std::string_view name)
{
    auto value = rt::dynamicCast<NSString>(response.allHeaderFields()->objectForKey(name));
    return value ? value->utf8() : std::string("(none)");
}

// A port of 127.0.0.1 that nothing listens on.
int closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Fetches `url` on a connection of its own, set up by `configure` before it starts; the recorder
// of what arrived, once the request has ended.
rt::Ref<RecordingNetDelegate> fetch(
    const std::string& url, const std::function<void(PTNetConnection&)>& configure = nullptr)
{
    auto connection = rt::make<PTNetConnection>();
    auto delegate = rt::make<RecordingNetDelegate>();
    connection->setDelegate(delegate.get());
    connection->setURL(nsstr(url));
    if (configure)
        configure(*connection);
    connection->start();
    delegate->waitForEnd();
    return delegate;
}

class PTNetConnectionTest : public ::testing::Test {
protected:
    PTNetConnectionTest()
    {
        m_connection->setDelegate(m_delegate.get());
        auto& server = m_server.server();
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Thing", "one");
            response.set_content("h\xC3\xA9llo", "text/plain; charset=\"UTF-8\"");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such page", "text/plain");
        });
        server.Get("/moved",
            [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/text"); });
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.body + "|"
                    + request.get_header_value("Content-Type") + "|" + request.get_header_value("X-Mine")
                    + "|" + request.get_header_value("X-Evil") + "|"
                    + request.get_header_value("Authorization"),
                "text/plain");
        });
        server.Put("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.body, "text/plain");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 300000) {
                    sink.done();
                    return true;
                }
                std::string chunk(100000, static_cast<char>('a' + offset / 100000));
                return sink.write(chunk.data(), chunk.size());
            });
        });
    }

    // Starts the fixture's connection on `path` of the server and waits until the request ended.
    void fetchToEnd(const std::string& path)
    {
        m_connection->setURL(nsstr(m_server.url(path)));
        m_connection->start();
        m_delegate->waitForEnd();
    }

    // Handlers wait at the gate; it outlives the server, which joins them.
    Gate m_gate;
    LocalServer m_server;
    rt::Ref<PTNetConnection> m_connection { rt::make<PTNetConnection>() };
    rt::Ref<RecordingNetDelegate> m_delegate { rt::make<RecordingNetDelegate>() };
};

TEST_F(PTNetConnectionTest, AResponseItsBodyAndTheEndArriveInOrder)
{
    fetchToEnd("/text");
    EXPECT_EQ(m_delegate->events(), (std::vector<std::string> { "response 200", "data", "finished" }));
    EXPECT_EQ(m_delegate->body(), "h\xC3\xA9llo");
    auto response = m_delegate->lastResponse();
    EXPECT_EQ(response->expectedContentLength(), 6);
    EXPECT_EQ(response->textEncodingName()->utf8(), "utf-8");
    EXPECT_EQ(response->MIMEType()->utf8(), "text/plain");
    EXPECT_EQ(headerValue(*response, "X-Thing"), "one");
    EXPECT_FALSE(m_connection->isRunning());
}

TEST_F(PTNetConnectionTest, AnHTTPErrorStatusIsAResponseNotAFailure)
{
    fetchToEnd("/missing");
    EXPECT_EQ(m_delegate->events(), (std::vector<std::string> { "response 404", "data", "finished" }));
    EXPECT_EQ(m_delegate->body(), "no such page");
    EXPECT_FALSE(m_delegate->lastResponse()->textEncodingName());
}

TEST_F(PTNetConnectionTest, RedirectsAreFollowedAndOnlyTheFinalResponseIsReported)
{
    fetchToEnd("/moved");
    EXPECT_EQ(m_delegate->events(), (std::vector<std::string> { "response 200", "data", "finished" }));
    EXPECT_EQ(m_delegate->body(), "h\xC3\xA9llo");
    EXPECT_EQ(m_delegate->lastResponse()->URL()->utf8(), m_server.url("/text"));
}

TEST_F(PTNetConnectionTest, BodiesHeadersAndCredentialsAreSentAsGiven)
{
    struct Case {
        const char* method;
        std::string body;
        std::vector<std::pair<const char*, const char*>> headers;
        const char* user;
        std::string expected;
    } cases[] = {
        { "post", "a=1&b=\xE4\xB8\xAD", {}, nullptr, "POST|a=1&b=\xE4\xB8\xAD||||" },
        { "POST", std::string("bin\0ary", 7),
            { { "Content-Type", "application/octet-stream" }, { "X-Mine", "m" } }, nullptr,
            std::string("POST|bin\0ary|application/octet-stream|m||", 41) },
        // A value that would smuggle a header in is dropped, not sent.
        { "POST", "", { { "X-Mine", "ok\r\nX-Evil: 1" } }, nullptr, "POST|||||" },
        { "POST", "", {}, "user", "POST|||||Basic dXNlcjpwdw==" },
        { "PUT", "put body", {}, nullptr, "PUT|put body" },
    };
    for (auto& c : cases) {
        auto delegate = fetch(m_server.url("/echo"), [&](PTNetConnection& connection) {
            connection.setMethod(nsstr(c.method));
            connection.setBody(NSData::dataWithText(c.body));
            auto headers = NSMutableDictionary::dictionary();
            for (auto& [name, value] : c.headers)
                headers->setObject(nsstr(value), nsstr(name));
            connection.setHeaderFields(headers);
            if (c.user) {
                connection.setUser(nsstr(c.user));
                connection.setPassword(nsstr("pw"));
            }
        });
        EXPECT_EQ(delegate->body(), c.expected) << c.method << " " << c.body;
    }
}

TEST_F(PTNetConnectionTest, AChunkedBodyHasNoExpectedLengthAndArrivesWhole)
{
    fetchToEnd("/chunked");
    EXPECT_EQ(m_delegate->lastResponse()->expectedContentLength(), -1);
    EXPECT_EQ(
        m_delegate->body(), std::string(100000, 'a') + std::string(100000, 'b') + std::string(100000, 'c'));
}

TEST_F(PTNetConnectionTest, TransportFailuresCarryTheURLErrorCodes)
{
    struct Case {
        std::string url;
        long code;
    } cases[] = {
        { "http://127.0.0.1:" + std::to_string(closedPort()) + "/", NSURLErrorCannotConnectToHost },
        { "file:///etc/passwd", NSURLErrorUnsupportedURL },
        { "not a url", NSURLErrorBadURL },
        { "127.0.0.1/relative", NSURLErrorBadURL },
    };
    for (auto& c : cases) {
        auto delegate = fetch(c.url);
        EXPECT_EQ(delegate->events(), (std::vector<std::string> { "failed " + std::to_string(c.code) }))
            << c.url;
    }
}

TEST_F(PTNetConnectionTest, ASilentServerRunsIntoTheIdleTimeout)
{
    m_server.server().Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
        m_gate.wait();
        response.set_content("late", "text/plain");
    });
    m_connection->setTimeout(0.2);
    fetchToEnd("/silent");
    m_gate.open();
    EXPECT_EQ(
        m_delegate->events(), (std::vector<std::string> { "failed " + std::to_string(NSURLErrorTimedOut) }));
}

TEST_F(PTNetConnectionTest, NothingArrivesAfterAReset)
{
    m_server.server().Get("/stream", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write("first", 5);
            m_gate.wait();
            if (offset < 1000000)
                return sink.write(std::string(100000, 'x').data(), 100000);
            sink.done();
            return true;
        });
    });
    m_connection->setURL(nsstr(m_server.url("/stream")));
    m_connection->start();
    m_delegate->waitForData();
    m_connection->reset();
    EXPECT_FALSE(m_connection->isRunning());
    m_gate.open();
    // The network thread serves requests in order: once a later one ended, the reset one would
    // have shown anything it still had.
    fetch(m_server.url("/text"));
    EXPECT_EQ(m_delegate->events(), (std::vector<std::string> { "response 200", "data" }));
    EXPECT_EQ(m_delegate->body(), "first");
}

TEST_F(PTNetConnectionTest, AResetFromInsideADelegateMessageEndsTheRequestThere)
{
    m_delegate->m_resetOnData = true;
    m_connection->setURL(nsstr(m_server.url("/chunked")));
    m_connection->start();
    m_delegate->waitForData();
    fetch(m_server.url("/text"));
    EXPECT_EQ(m_delegate->events(), (std::vector<std::string> { "response 200", "data" }));
}

TEST_F(PTNetConnectionTest, CookiesTravelThroughTheSharedStore)
{
    auto& server = m_server.server();
    server.Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=abc; Path=/");
        response.set_content("", "text/plain");
    });
    server.Get("/get", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_header_value("Cookie"), "text/plain");
    });
    auto run = [&](const std::string& path) { return fetch(m_server.url(path))->body(); };
    auto* store = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    run("/set");
    EXPECT_EQ(run("/get"), "session=abc");
    auto cookies = store->cookies();
    for (auto& cookie : cookies->items())
        store->deleteCookie(rt::dynamicCast<NSHTTPCookie>(cookie).get());
    EXPECT_EQ(run("/get"), "");
}

TEST(PTNetResponse, StatusTextsAreThePlatformsShortTexts)
{
    struct Case {
        long code;
        const char* text;
    } cases[] = {
        { 200, "no error" },
        { 404, "not found" },
        { 500, "internal server error" },
        { 299, "success" },
        { 451, "client error" },
        { 0, "server error" },
    };
    for (auto& c : cases)
        EXPECT_EQ(PTNetResponse::localizedStringForStatusCode(c.code)->utf8(), c.text) << c.code;
}

} // namespace
