#include "platform/base/NSLog.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "platform/uikit/LocalServer_test.h"
#include "plugins/services/PGXHR.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The answers of one send, parsed, with the text of each.
struct Progress {
    std::vector<std::string> json;
    std::vector<rt::Ref<NSDictionary>> records;

    std::string text(size_t i) const
    {
        auto value = rt::dynamicCast<NSString>(records[i]->objectForKey("responseText"));
        return value ? value->utf8() : "(none)";
    }
    long long number(size_t i, std::string_view key) const
    {
        auto value = rt::dynamicCast<NSNumber>(records[i]->objectForKey(key));
        return value ? value->longLongValue() : -1;
    }
    // The kind of each answer: "headers", "data", "finished" or "failed".
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (auto& record : records) {
            if (record->objectForKey("error"))
                out.push_back("failed");
            else if (record->objectForKey("header"))
                out.push_back("headers");
            else if (rt::dynamicCast<NSNumber>(record->objectForKey("readyState"))->longLongValue() == 3)
                out.push_back("data");
            else
                out.push_back("finished");
        }
        // Runs of data answers depend on how the body arrived; one stands for a run.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

// The records as the page sees them: the page library joins a run of text answers, each of which
// carries only its new text.
Progress parse(const std::vector<std::string>& answers)
{
    Progress progress;
    std::string textSoFar;
    for (auto& json : answers) {
        progress.json.push_back(json);
        auto parsed = NSJSONSerialization::JSONObjectWithData(json);
        auto result = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        auto record = result ? rt::dynamicCast<NSDictionary>(result->objectForKey("message")) : nullptr;
        auto field = result ? rt::dynamicCast<NSString>(result->objectForKey("textField")) : nullptr;
        auto text = result ? rt::dynamicCast<NSString>(result->objectForKey("text")) : nullptr;
        if (!field || !record) {
            textSoFar.clear();
            progress.records.push_back(record ? record : NSDictionary::dictionary({}));
            continue;
        }
        textSoFar += text ? text->utf8() : std::string();
        if (result->objectForKey("textIncomplete")) {
            progress.records.push_back(record);
            continue;
        }
        auto seen = record->mutableCopy();
        seen->setObject(nsstr(textSoFar), field->utf8());
        progress.records.push_back(seen);
    }
    return progress;
}

std::string quoted(const std::string& text)
{
    return NSJSONSerialization::dataWithJSONObject(nsstr(text).get(),
        NSJSONWritingOptions::FragmentsAllowed | NSJSONWritingOptions::WithoutEscapingSlashes)
        .value();
}

class PGXHRTest : public ::testing::Test {
protected:
    PGXHRTest()
    {
        auto& server = m_server.server();
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("h\xC3\xA9llo \"world\"", "text/plain; charset=utf-8");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("gone", "text/plain");
        });
        server.Get("/moved",
            [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/text"); });
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            std::string hex;
            for (unsigned char c : request.body) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", c);
                hex += pair;
            }
            response.set_content(request.method + " " + hex + " " + request.get_header_value("X-Test") + " "
                    + request.get_header_value("Authorization"),
                "text/plain");
        });
        server.Get("/gbk", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("\xD6\xD0\xCE\xC4", "text/plain; charset=GBK");
        });
        server.Get("/gbk-unlabelled", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("\xD6\xD0\xCE\xC4", "text/plain; charset=utf-8");
        });
        // Chunks the test releases one by one, so each arrives as an answer of its own.
        server.Get("/chunks", [this](const httplib::Request& request, httplib::Response& response) {
            std::string kind = request.get_param_value("kind");
            response.set_chunked_content_provider(
                "text/plain", [this, kind](size_t offset, httplib::DataSink& sink) {
                    std::vector<std::string> chunks = kind == "cut"
                        ? std::vector<std::string> { "a\xE4", "\xB8" }
                        : kind == "split" ? std::vector<std::string> { "a\xE4", "\xB8\xAD!" }
                                          : std::vector<std::string> { "one ", "two ", "three" };
                    size_t index = 0, at = 0;
                    while (index < chunks.size() && at < offset)
                        at += chunks[index++].size();
                    if (index == chunks.size()) {
                        sink.done();
                        return true;
                    }
                    if (index > 0)
                        m_release.wait(index);
                    return sink.write(chunks[index].data(), chunks[index].size());
                });
        });
    }

    // Releases a handler's chunks one at a time.
    class Release final {
    public:
        void reset()
        {
            std::lock_guard guard(m_lock);
            m_allowed = 0;
        }
        void allow(size_t count)
        {
            std::lock_guard guard(m_lock);
            m_allowed = std::max(m_allowed, count);
            m_changed.notify_all();
        }
        void wait(size_t index)
        {
            std::unique_lock guard(m_lock);
            m_changed.wait(guard, [&] { return m_allowed >= index; });
        }

    private:
        std::mutex m_lock;
        std::condition_variable m_changed;
        size_t m_allowed { 0 };
    };

    void open(const std::string& id, const std::string& method, const std::string& path,
        const std::string& extra = "")
    {
        ServicePluginHarness::asyncCall(*m_xhr, "open",
            "[" + quoted(id) + "," + quoted(method) + "," + quoted(m_server.url(path)) + extra + "]");
    }
    void send(const std::string& id, const std::string& callbackId, const std::string& rest = "")
    {
        ServicePluginHarness::asyncCall(
            *m_xhr, "send", "[" + quoted(id) + "," + quoted(callbackId) + rest + "]");
    }
    Progress run(const std::string& path, const std::string& method = "GET", const std::string& sendRest = "")
    {
        std::string id = "r" + std::to_string(++m_requests);
        open(id, method, path);
        send(id, id + "-cb", sendRest);
        return parse(m_answers.waitForLast(id + "-cb"));
    }

    Release m_release;
    Gate m_gate;
    LocalServer m_server;
    ServicePluginHarness m_harness;
    AnswerRecorder m_answers;
    rt::Ref<PGXHR> m_xhr { m_harness.make<PGXHR>() };
    int m_requests { 0 };
};

TEST_F(PGXHRTest, AResponseIsAnsweredAsHeadersDataAndTheEnd)
{
    auto progress = run("/text");
    ASSERT_EQ(progress.kinds(), (std::vector<std::string> { "headers", "data", "finished" }));
    EXPECT_EQ(progress.number(0, "status"), 200);
    EXPECT_EQ(rt::dynamicCast<NSString>(progress.records[0]->objectForKey("statusText"))->utf8(), "no error");
    EXPECT_TRUE(progress.json[0].find(R"("lengthComputable":true,"totalSize":14)") != std::string::npos)
        << progress.json[0];
    EXPECT_TRUE(progress.json[0].find(R"("keepCallback":true)") != std::string::npos);
    EXPECT_EQ(progress.text(progress.records.size() - 2), "h\xC3\xA9llo \"world\"");
    EXPECT_EQ(
        progress.json.back(), R"({"status":1,"message":{"readyState":4,"revSize":14},"keepCallback":false})");
    // The request has ended: its id names no connection any more.
    EXPECT_FALSE(m_xhr->connectionForId(nsstr("r1").get()));
}

TEST_F(PGXHRTest, AnHTTPErrorIsAnAnswerWithItsStatus)
{
    auto progress = run("/missing");
    ASSERT_EQ(progress.kinds(), (std::vector<std::string> { "headers", "data", "finished" }));
    EXPECT_EQ(progress.number(0, "status"), 404);
    EXPECT_EQ(
        rt::dynamicCast<NSString>(progress.records[0]->objectForKey("statusText"))->utf8(), "not found");
    EXPECT_EQ(progress.text(1), "gone");
}

TEST_F(PGXHRTest, ARedirectEndsAtItsTarget)
{
    auto progress = run("/moved");
    ASSERT_EQ(progress.kinds(), (std::vector<std::string> { "headers", "data", "finished" }));
    EXPECT_EQ(progress.number(0, "status"), 200);
    EXPECT_EQ(progress.text(1), "h\xC3\xA9llo \"world\"");
}

TEST_F(PGXHRTest, BodiesTextOrBytesAndHeadersAreSent)
{
    struct Case {
        const char* rest;
        const char* body;
    } cases[] = {
        { R"(,"a\u4e2d",{"X-Test":"yes"})", "POST 61e4b8ad yes " }, { R"(,[0,255,7],{})", "POST 00ff07  " },
        { R"(,[0,256],null)", "POST   " }, // not bytes: no body
        { "", "POST   " }, // no body and no headers at all
    };
    for (auto& c : cases) {
        auto progress = run("/echo", "POST", c.rest);
        EXPECT_EQ(progress.text(1), c.body) << c.rest;
    }
}

TEST_F(PGXHRTest, OpenTakesCredentialsAndDefaultsForWhatIsMissing)
{
    ServicePluginHarness::asyncCall(*m_xhr, "open", R"(["a", 5, "http://127.0.0.1/", null, null, null])");
    auto connection = m_xhr->connectionForId(nsstr("a").get());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->method()->utf8(), "GET");
    EXPECT_FALSE(connection->user());
    EXPECT_EQ(connection->timeout(), 120);
    ServicePluginHarness::asyncCall(*m_xhr, "open", R"(["b"])"); // a short array is no crash
    EXPECT_FALSE(m_xhr->connectionForId(nsstr("b").get())->URL());
    ServicePluginHarness::asyncCall(*m_xhr, "open", R"([7, "GET", "http://127.0.0.1/"])");
    EXPECT_FALSE(m_xhr->connectionForId(nsstr("7").get()));

    open("c", "POST", "/echo", R"(,"user","pw",5000)");
    EXPECT_EQ(m_xhr->connectionForId(nsstr("c").get())->timeout(), 5);
    send("c", "c-cb");
    auto progress = parse(m_answers.waitForLast("c-cb"));
    EXPECT_EQ(progress.text(1), "POST   Basic dXNlcjpwdw==");
}

TEST_F(PGXHRTest, SendWithoutOpenDoesNothing)
{
    send("never", "never-cb");
    EXPECT_FALSE(m_xhr->connectionForId(nsstr("never").get()));
    EXPECT_TRUE(m_answers.to("never-cb").empty());
}

TEST_F(PGXHRTest, GBKBodiesDecodeByCharsetOrByOverride)
{
    auto labelled = run("/gbk");
    EXPECT_EQ(labelled.text(1), "\xE4\xB8\xAD\xE6\x96\x87");
    // Labelled UTF-8 but GBK inside: only the override makes it text.
    auto unlabelled = run("/gbk-unlabelled");
    EXPECT_EQ(unlabelled.kinds(), (std::vector<std::string> { "headers", "data", "failed" }));
    EXPECT_EQ(unlabelled.text(1), "(none)");
    EXPECT_EQ(unlabelled.number(2, "status"), 406);
    ServicePluginHarness::asyncCall(*m_xhr, "overrideMimeType", R"(["o","Text/Plain; Charset=GB2312"])");
    EXPECT_EQ(
        m_xhr->connectionForId(nsstr("o").get())->overrideMimeType()->utf8(), "text/plain; charset=gb2312");
    open("o", "GET", "/gbk-unlabelled");
    send("o", "o-cb");
    EXPECT_EQ(parse(m_answers.waitForLast("o-cb")).text(1), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(PGXHRTest, ProgressArrivesInOrderAsTheBodyGrows)
{
    open("p", "GET", "/chunks?kind=plain");
    send("p", "p-cb");
    for (size_t chunk = 1; chunk <= 3; ++chunk) {
        m_answers.waitForCount("p-cb", chunk + 1);
        m_release.allow(chunk);
    }
    auto progress = parse(m_answers.waitForLast("p-cb"));
    ASSERT_EQ(progress.records.size(), 5u);
    EXPECT_TRUE(progress.json[0].find(R"("lengthComputable":false,"totalSize":0)") != std::string::npos)
        << progress.json[0];
    EXPECT_EQ(progress.text(1), "one ");
    EXPECT_EQ(progress.text(2), "one two ");
    EXPECT_EQ(progress.text(3), "one two three");
    EXPECT_EQ(progress.number(1, "revSize"), 4);
    EXPECT_EQ(progress.number(3, "revSize"), 13);
    EXPECT_EQ(progress.kinds().back(), "finished");
}

TEST_F(PGXHRTest, ACharacterCutBetweenChunksHasNoTextUntilItIsWhole)
{
    struct Case {
        const char* kind;
        std::vector<std::string> texts;
        std::string last;
    } cases[] = {
        { "split", { "(none)", "a\xE4\xB8\xAD!" },
            R"({"status":1,"message":{"readyState":4,"revSize":5},"keepCallback":false})" },
        { "cut", { "(none)", "(none)" },
            R"({"status":1,"message":{"readyState":4,"status":406,"error":true},"keepCallback":false})" },
    };
    for (auto& c : cases) {
        m_release.reset();
        std::string id = c.kind;
        open(id, "GET", std::string("/chunks?kind=") + c.kind);
        send(id, id + "-cb");
        m_answers.waitForCount(id + "-cb", 2);
        m_release.allow(1);
        auto progress = parse(m_answers.waitForLast(id + "-cb"));
        ASSERT_EQ(progress.records.size(), 4u) << c.kind;
        EXPECT_EQ(progress.text(1), c.texts[0]) << c.kind;
        EXPECT_EQ(progress.text(2), c.texts[1]) << c.kind;
        EXPECT_EQ(progress.json.back(), c.last) << c.kind;
    }
}

TEST_F(PGXHRTest, ASilentServerHitsTheTimeout)
{
    m_server.server().Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
        m_gate.wait();
        response.set_content("late", "text/plain");
    });
    open("t", "GET", "/silent", R"(,null,null,200)");
    send("t", "t-cb");
    auto answers = m_answers.waitForLast("t-cb");
    m_gate.open();
    EXPECT_EQ(answers,
        std::vector<std::string> {
            R"({"status":1,"message":{"readyState":4,"status":0,"error":true},"keepCallback":false})" });
}

TEST_F(PGXHRTest, AnAbortStopsTheAnswersAndTheIdCanBeSentAgain)
{
    open("x", "GET", "/chunks?kind=plain");
    send("x", "x-cb");
    m_answers.waitForCount("x-cb", 2);
    ServicePluginHarness::asyncCall(*m_xhr, "abort", R"(["x"])");
    m_release.allow(3);
    auto connection = m_xhr->connectionForId(nsstr("x").get());
    ASSERT_TRUE(connection); // an aborted request keeps its id
    EXPECT_FALSE(connection->isRunning());
    // A later request's end shows that the network thread has nothing left of the aborted one.
    open("x", "GET", "/text");
    send("x", "x-again");
    m_answers.waitForLast("x-again");
    EXPECT_EQ(m_answers.to("x-cb").size(), 2u);
}

TEST_F(PGXHRTest, ARequestIsInFlightFromItsSendUntilItsLastAnswerOrAnAbort)
{
    m_server.server().Get("/held", [this](const httplib::Request&, httplib::Response& response) {
        m_gate.wait();
        response.set_content("late", "text/plain");
    });
    ASSERT_TRUE(QNDCoreInFlight::isEmpty());
    open("h", "GET", "/held");
    EXPECT_TRUE(QNDCoreInFlight::isEmpty()); // opened, not sent
    send("h", "h-cb");
    EXPECT_EQ(
        QNDCoreInFlight::pending(), (std::vector<QNDPendingCall> { { "frame", "Test", "send", "h-cb" } }));
    ServicePluginHarness::asyncCall(*m_xhr, "abort", R"(["h"])");
    EXPECT_TRUE(QNDCoreInFlight::isEmpty());
    m_gate.open();

    // Every answer, the last one too, is given while the request still counts: a check for idleness
    // never finds neither the request nor its queued answer.
    std::mutex lock;
    std::vector<bool> heldAtAnswer;
    dsp::Semaphore ended;
    setAnswerObserver([&](const std::string&, const std::string&, const std::string& json) {
        std::lock_guard guard(lock);
        heldAtAnswer.push_back(!QNDCoreInFlight::isEmpty());
        if (json.find(R"("readyState":4)") != std::string::npos)
            ended.signal();
    });
    open("h", "GET", "/text");
    send("h", "h-again");
    ended.wait();
    // The ticket ends on the network thread right after the last answer is queued.
    while (!QNDCoreInFlight::isEmpty())
        std::this_thread::yield();
    setAnswerObserver(nullptr);
    std::lock_guard guard(lock);
    EXPECT_GE(heldAtAnswer.size(), 3u); // headers, data, the end
    EXPECT_TRUE(std::all_of(heldAtAnswer.begin(), heldAtAnswer.end(), [](bool held) { return held; }));
}

TEST_F(PGXHRTest, ATransportFailureAnswersStatusZero)
{
    ServicePluginHarness::asyncCall(*m_xhr, "open", R"(["f","GET","http://127.0.0.1:1/"])");
    send("f", "f-cb");
    EXPECT_EQ(m_answers.waitForLast("f-cb"),
        std::vector<std::string> {
            R"({"status":1,"message":{"readyState":4,"status":0,"error":true},"keepCallback":false})" });
}

} // namespace
