#include "editor/unopened/stickers/KWDownloadManager.h"

#include "platform/base/NSFileManager.h"
#include "platform/base/NSLog.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

bool downloadWaitFor(const std::function<bool()>& done)
{
    return dsp::runUntil(dsp::Clock::now() + 30s, done);
}

// A sticker server on 127.0.0.1 that counts hits per path and answers as each path says:
// "/img/NAME" the bytes "image NAME", "/held/NAME" the same once the gate opens, "/fail" 500,
// "/flaky" 500 once then the image, "/unsized" three bytes without a length, "/text" 20 000
// bytes of text, which go compressed.
class StickerServer final {
public:
    StickerServer()
    {
        auto& server = m_server.server();
        server.Get(R"(/img/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            hit(request.path);
            response.set_content("image " + std::string(request.matches[1]), "image/png");
        });
        server.Get(R"(/held/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            hit(request.path);
            {
                std::lock_guard guard(m_lock);
                ++m_inFlight;
                m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
            }
            m_gate.wait();
            {
                std::lock_guard guard(m_lock);
                --m_inFlight;
            }
            response.set_content(std::string(20000, 'h'), "image/png");
        });
        server.Get("/fail", [this](const httplib::Request& request, httplib::Response& response) {
            hit(request.path);
            response.status = 500;
            response.set_content("broken", "text/plain");
        });
        server.Get("/flaky", [this](const httplib::Request& request, httplib::Response& response) {
            if (hit(request.path) == 1) {
                response.status = 503;
                response.set_content("busy", "text/plain");
                return;
            }
            response.set_content("image flaky", "image/png");
        });
        server.Get("/text", [this](const httplib::Request& request, httplib::Response& response) {
            hit(request.path);
            // A text type: compressed for a client that accepts that, its length the encoded one.
            response.set_content(std::string(20000, 't'), "text/plain");
        });
        server.Get("/unsized", [this](const httplib::Request& request, httplib::Response& response) {
            hit(request.path);
            response.set_chunked_content_provider("image/png", [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
        });
    }
    ~StickerServer()
    {
        m_gate.open();
        m_server.stop();
    }

    rt::Ref<NSURL> url(const std::string& path) const { return NSURL::URLWithString(m_server.url(path)); }
    int hits(const std::string& path)
    {
        std::lock_guard guard(m_lock);
        return m_hits[path];
    }
    int totalHits()
    {
        std::lock_guard guard(m_lock);
        int total = 0;
        for (auto& [path, count] : m_hits)
            total += count;
        return total;
    }
    int mostInFlight()
    {
        std::lock_guard guard(m_lock);
        return m_mostInFlight;
    }
    void open() { m_gate.open(); }

private:
    int hit(const std::string& path)
    {
        std::lock_guard guard(m_lock);
        return ++m_hits[path];
    }

    LocalServer m_server;
    Gate m_gate;
    std::mutex m_lock;
    std::map<std::string, int> m_hits;
    int m_inFlight { 0 };
    int m_mostInFlight { 0 };
};

// What one requester heard, in order.
struct DownloadHeard {
    std::vector<std::string> events;
    int completions { 0 };
    rt::Ref<NSData> data;
    rt::Ref<NSError> error;

    KWDownloadProgressBlock progress(const std::string& who)
    {
        return [this, who](int64_t written, int64_t expected, rt::Ref<NSURL>) {
            events.push_back(who + " " + std::to_string(written) + "/" + std::to_string(expected));
        };
    }
    KWDownloadCompleteBlock complete(const std::string& who)
    {
        return [this, who](rt::Ref<NSData> bytes, rt::Ref<NSError> failure, rt::Ref<NSURL>) {
            events.push_back(who + (failure ? " error " + std::to_string(failure->code()) : " done"));
            data = bytes;
            error = failure;
            ++completions;
        };
    }
};

class KWDownloadManagerTest : public ::testing::Test {
protected:
    KWDownloadManagerTest()
    {
        paths::setHomeDirectory(m_home.path());
        m_manager = rt::make<KWDownloadManager>();
    }
    ~KWDownloadManagerTest() override
    {
        m_server.open();
        m_manager = nullptr;
        dsp::runUntilIdle();
        paths::setHomeDirectory("");
    }

    std::string cachePath(const NSURL* url) const
    {
        return paths::join(m_manager->cacheFolder(), m_manager->sandboxNameWithURL(url));
    }
    bool isCached(const NSURL* url) const
    {
        return NSFileManager::defaultManager()->fileExistsAtPath(cachePath(url));
    }

    TemporaryFolder m_home;
    StickerServer m_server;
    rt::Ref<KWDownloadManager> m_manager;
};

TEST_F(KWDownloadManagerTest, DefaultsAndTheCacheFolderBelowCaches)
{
    EXPECT_TRUE(m_manager->cacheData());
    EXPECT_EQ(m_manager->repeatCountWhenDownloadFailed(), 2u);
    EXPECT_EQ(m_manager->maxConcurrentOperationCount(), 5);
    EXPECT_EQ(m_manager->cacheFolder(), paths::join(paths::cachesDirectory(), "KWDownloadManager"));
    bool isDirectory = false;
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(m_manager->cacheFolder(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    auto info = KWDownloadInfo::kw_downloadInfoWithURL(m_server.url("/img/a"));
    EXPECT_EQ(info->downloadTimes(), 1);
    EXPECT_FALSE(info->reDownload());
}

TEST_F(KWDownloadManagerTest, TwoRequestersShareOneTransferAndHearEveryCallInOrder)
{
    auto url = m_server.url("/held/shared");
    DownloadHeard heard;
    m_manager->kw_downloadURL(url, heard.progress("A"), heard.complete("A"));
    m_manager->kw_downloadURL(url, heard.progress("B"), heard.complete("B"));
    EXPECT_EQ(m_manager->requestersOfURL(url.get()).size(), 2u);
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 2; }));

    EXPECT_EQ(m_server.hits("/held/shared"), 1);
    ASSERT_GE(heard.events.size(), 4u);
    EXPECT_EQ(heard.events[heard.events.size() - 2], "A done");
    EXPECT_EQ(heard.events.back(), "B done");
    // Every progress call reaches A, then B, with the same figures.
    for (size_t k = 0; k + 2 < heard.events.size(); k += 2) {
        EXPECT_EQ(heard.events[k].substr(0, 2), "A ");
        EXPECT_EQ(heard.events[k + 1], "B " + heard.events[k].substr(2));
    }
    EXPECT_EQ(heard.events[heard.events.size() - 3], "B 20000/20000");
    EXPECT_EQ(heard.data->length(), 20000u);
    EXPECT_TRUE(isCached(url.get()));
    EXPECT_EQ(m_manager->downloadCount(), 0u);
}

TEST_F(KWDownloadManagerTest, CachedURLIsAnsweredInsideTheCall)
{
    auto url = m_server.url("/img/cat");
    DownloadHeard first;
    m_manager->kw_downloadURL(url, nullptr, first.complete("first"));
    ASSERT_TRUE(downloadWaitFor([&] { return first.completions == 1; }));

    DownloadHeard second;
    m_manager->kw_downloadURL(url, second.progress("again"), second.complete("again"));
    EXPECT_EQ(second.events, (std::vector<std::string> { "again 9/9", "again done" }));
    ASSERT_TRUE(second.data);
    EXPECT_EQ(second.data->view(), "image cat");
    EXPECT_EQ(m_server.hits("/img/cat"), 1);
    EXPECT_EQ(m_manager->downloadCount(), 0u);
}

TEST_F(KWDownloadManagerTest, EmptyCacheFileIsDeletedAndTheURLFetchedAgain)
{
    auto url = m_server.url("/img/empty");
    NSFileManager::defaultManager()->createFileAtPath(cachePath(url.get()), NSData::data().get());
    EXPECT_FALSE(m_manager->dataFromSandboxWithURL(url.get()));
    EXPECT_FALSE(isCached(url.get()));

    NSFileManager::defaultManager()->createFileAtPath(cachePath(url.get()), NSData::data().get());
    DownloadHeard heard;
    m_manager->kw_downloadURL(url, nullptr, heard.complete("A"));
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 1; }));
    EXPECT_EQ(m_server.hits("/img/empty"), 1);
    EXPECT_EQ(heard.data->view(), "image empty");
}

TEST_F(KWDownloadManagerTest, FailingStatusesAreTriedTwiceReportedAndNeverCached)
{
    struct Case {
        const char* path;
        int hits;
        std::string outcome;
    };
    const Case cases[] = {
        { "/fail", 2, "A error " + std::to_string(NSURLErrorBadServerResponse) },
        { "/flaky", 2, "A done" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto url = m_server.url(c.path);
        DownloadHeard heard;
        m_manager->kw_downloadURL(url, nullptr, heard.complete("A"));
        ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 1; }));
        dsp::runUntilIdle();
        EXPECT_EQ(m_server.hits(c.path), c.hits);
        EXPECT_EQ(heard.events, std::vector<std::string> { c.outcome });
        EXPECT_EQ(isCached(url.get()), !heard.error);
        if (!heard.error) {
            EXPECT_EQ(heard.data->view(), "image flaky");
        }
        EXPECT_EQ(m_manager->downloadCount(), 0u);
    }
}

TEST_F(KWDownloadManagerTest, UnreachableServerIsTriedTwiceThenEveryRequesterHearsTheError)
{
    int closedPort = 0;
    {
        LocalServer gone;
        closedPort = gone.port();
    }
    auto url = NSURL::URLWithString("http://127.0.0.1:" + std::to_string(closedPort) + "/sticker.png");
    DownloadHeard heard;
    m_manager->kw_downloadURL(url, nullptr, heard.complete("A"));
    m_manager->kw_downloadURL(url, nullptr, heard.complete("B"));
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 2; }));
    std::string error = " error " + std::to_string(NSURLErrorCannotConnectToHost);
    EXPECT_EQ(heard.events, (std::vector<std::string> { "A" + error, "B" + error }));
}

TEST_F(KWDownloadManagerTest, CancelsCallNobody)
{
    auto url = m_server.url("/held/cancelled");
    DownloadHeard heard;
    m_manager->kw_downloadURL(url, heard.progress("A"), heard.complete("A"));
    m_manager->kw_downloadURL(url, heard.progress("B"), heard.complete("B"));
    ASSERT_TRUE(downloadWaitFor([&] { return m_server.hits("/held/cancelled") == 1; }));
    m_manager->kw_cancelWithURL(url);
    m_manager->kw_cancelWithURL(m_server.url("/img/nobody-asked"));
    EXPECT_EQ(m_manager->downloadCount(), 0u);
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] { return m_manager->queue()->operationCount() == 0; }));
    dsp::runUntilIdle();
    EXPECT_TRUE(heard.events.empty());
    EXPECT_FALSE(isCached(url.get()));

    // kw_cancel: every operation goes, and its requesters are silenced.
    DownloadHeard later;
    m_manager->kw_downloadURL(m_server.url("/held/later"), later.progress("C"), later.complete("C"));
    m_manager->kw_cancel();
    ASSERT_TRUE(downloadWaitFor([&] { return m_manager->downloadCount() == 0; }));
    dsp::runUntilIdle();
    EXPECT_TRUE(later.events.empty());
}

TEST_F(KWDownloadManagerTest, RequestMadeAgainRightAfterACancelIsAnswered)
{
    struct Case {
        const char* name;
        std::function<void(KWDownloadManager&, const rt::Ref<NSURL>&)> cancel;
    };
    const Case cases[] = {
        { "by-url",
            [](KWDownloadManager& manager, const rt::Ref<NSURL>& url) { manager.kw_cancelWithURL(url); } },
        { "all", [](KWDownloadManager& manager, const rt::Ref<NSURL>&) { manager.kw_cancel(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server per case: each needs its own closed gate.
        StickerServer server;
        const std::string path = std::string("/held/") + c.name;
        auto url = server.url(path);
        DownloadHeard first;
        DownloadHeard again;
        m_manager->kw_downloadURL(url, first.progress("A"), first.complete("A"));
        ASSERT_TRUE(downloadWaitFor([&] { return server.hits(path) == 1; }));
        c.cancel(*m_manager, url);
        // Asked again before the cancelled transfer has answered: a fresh transfer that the
        // cancelled one's late answer must not silence.
        m_manager->kw_downloadURL(url, nullptr, again.complete("B"));
        server.open();
        ASSERT_TRUE(downloadWaitFor([&] { return again.completions == 1; }));
        EXPECT_EQ(again.events, std::vector<std::string> { "B done" });
        ASSERT_TRUE(again.data);
        EXPECT_EQ(again.data->length(), 20000u);
        ASSERT_TRUE(downloadWaitFor([&] { return m_manager->queue()->operationCount() == 0; }));
        dsp::runUntilIdle();
        EXPECT_TRUE(first.events.empty());
        EXPECT_EQ(m_manager->downloadCount(), 0u);
        EXPECT_EQ(server.hits(path), 2);
    }
}

TEST_F(KWDownloadManagerTest, DestroyedManagerFinishesTheOperationsItLeftRunning)
{
    m_manager->kw_downloadURL(m_server.url("/held/left"), nullptr, nullptr);
    ASSERT_TRUE(downloadWaitFor([&] { return m_server.hits("/held/left") == 1; }));
    auto operations = m_manager->queue()->operations();
    ASSERT_EQ(operations->count(), 1u);
    auto operation = rt::dynamicCast<NSOperation>(operations->objectAtIndex(0));
    operations = nullptr;
    rt::Weak<NSOperationQueue> queue(m_manager->queue());
    m_manager = nullptr;
    dsp::runUntilIdle();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(queue.lock());
}

TEST_F(KWDownloadManagerTest, WithdrawnStarterLeavesTheTransferRunningForTheCache)
{
    auto url = m_server.url("/held/withdrawn");
    auto starter = KWDownloadInfo::kw_downloadInfoWithURL(url);
    DownloadHeard heard;
    m_manager->kw_downloadInfo(starter, heard.progress("A"), heard.complete("A"));
    m_manager->kw_downloadURL(url, heard.progress("B"), heard.complete("B"));
    m_manager->kw_downloadCancelInfo(starter);
    EXPECT_FALSE(starter->complete());
    m_manager->kw_downloadCancelInfo(nullptr);
    // The remaining requester started nothing: the cancel silences it and the transfer runs on.
    m_manager->kw_cancelWithURL(url);
    EXPECT_EQ(m_manager->downloadCount(), 0u);
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] { return isCached(url.get()); }));
    dsp::runUntilIdle();
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(KWDownloadManagerTest, AtMostFiveTransfersAtATime)
{
    DownloadHeard heard;
    for (int k = 0; k < 8; ++k) {
        auto url = m_server.url("/held/" + std::to_string(k));
        m_manager->kw_downloadURL(url, nullptr, heard.complete(std::to_string(k)));
    }
    ASSERT_TRUE(downloadWaitFor([&] { return m_server.totalHits() == 5; }));
    // The other three wait for a place however long the five take.
    dsp::runFor(100ms);
    EXPECT_EQ(m_server.totalHits(), 5);
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 8; }));
    EXPECT_EQ(m_server.mostInFlight(), 5);
    EXPECT_EQ(m_server.totalHits(), 8);
}

TEST_F(KWDownloadManagerTest, CacheNamesAreOneFileInsideTheFolder)
{
    struct Case {
        std::string url;
        std::string name;
    };
    const Case cases[] = {
        // Base64 of the absolute string where that is a file name.
        { "http://a.b/c", "aHR0cDovL2EuYi9j" },
        // "??" encodes with a "/", which would point below a folder nobody makes.
        { "http://a.b/??", "aHR0cDovL2EuYi8_Pw==" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(m_manager->sandboxNameWithURL(NSURL::URLWithString(c.url).get()), c.name);
    }
    auto longURL = NSURL::URLWithString("http://a.b/" + std::string(400, 'x'));
    std::string hashed = m_manager->sandboxNameWithURL(longURL.get());
    EXPECT_EQ(hashed.size(), 7u + 64u);
    EXPECT_EQ(hashed.substr(0, 7), "sha256-");
    EXPECT_NE(hashed,
        m_manager->sandboxNameWithURL(NSURL::URLWithString("http://a.b/" + std::string(401, 'x')).get()));
}

TEST_F(KWDownloadManagerTest, URLWhoseBase64HasASlashIsCachedAndAnsweredFromTheCache)
{
    // Three "?" in a row: one of them is the last byte of a Base64 triplet, whose low six bits
    // (all set in "?") are written "/".
    auto url = m_server.url("/img/q???");
    ASSERT_NE(
        NSData::dataWithText(url->absoluteString())->base64EncodedString().find('/'), std::string::npos);
    DownloadHeard heard;
    m_manager->kw_downloadURL(url, nullptr, heard.complete("A"));
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 1; }));
    EXPECT_TRUE(isCached(url.get()));
    m_manager->kw_downloadURL(url, nullptr, heard.complete("B"));
    EXPECT_EQ(heard.completions, 2);
    EXPECT_EQ(m_server.hits("/img/q"), 1);
}

TEST_F(KWDownloadManagerTest, ClearCachedEmptiesTheFolderAndKeepsIt)
{
    DownloadHeard heard;
    m_manager->kw_downloadURL(m_server.url("/img/one"), nullptr, heard.complete("A"));
    m_manager->kw_downloadURL(m_server.url("/img/two"), nullptr, heard.complete("B"));
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 2; }));
    ASSERT_EQ(
        NSFileManager::defaultManager()->contentsOfDirectoryAtPath(m_manager->cacheFolder())->count(), 2u);
    KWDownloadManager::kw_clearCached();
    auto left = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(m_manager->cacheFolder());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->count(), 0u);
}

TEST_F(KWDownloadManagerTest, PlainGetIsNotCached)
{
    auto url = m_server.url("/img/plain");
    DownloadHeard heard;
    m_manager->kw_requestGetURL(url, heard.complete("GET"));
    ASSERT_TRUE(downloadWaitFor([&] { return heard.completions == 1; }));
    EXPECT_EQ(heard.data->view(), "image plain");
    EXPECT_FALSE(isCached(url.get()));
}

// The view category goes through the shared manager.
class KWDownloadViewTest : public KWDownloadManagerTest { };

TEST_F(KWDownloadViewTest, ViewHearsOnlyTheURLItAskedForLast)
{
    auto view = rt::make<UIView>(CGRect { { 0, 0 }, { 80, 80 } });
    auto first = m_server.url("/held/first");
    auto second = m_server.url("/img/second");
    std::vector<std::string> heard;
    auto progress = [&](double fraction, rt::Ref<NSURL> url) {
        heard.push_back("progress " + url->path() + " " + std::to_string(fraction));
    };
    auto completed = [&](rt::Ref<NSData>, rt::Ref<NSError>, rt::Ref<NSURL> url) {
        heard.push_back("done " + url->path());
    };
    kw_downloadImageWithURL(view.get(), first, progress, completed);
    ASSERT_TRUE(downloadWaitFor([&] { return m_server.hits("/held/first") == 1; }));
    kw_downloadImageWithURL(view.get(), second, progress, completed);
    ASSERT_TRUE(downloadWaitFor([&] { return !heard.empty() && heard.back() == "done /img/second"; }));
    EXPECT_FALSE(kw_downloadInfo(view.get()));

    auto manager = KWDownloadManager::shareKWDownloadManager();
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] {
        return NSFileManager::defaultManager()->fileExistsAtPath(
            paths::join(manager->cacheFolder(), manager->sandboxNameWithURL(first.get())));
    }));
    dsp::runUntilIdle();
    for (const auto& line : heard)
        EXPECT_EQ(line.find("/held/first"), std::string::npos) << line;

    // Cached now: the fraction 1 and the bytes, inside the call.
    heard.clear();
    kw_downloadImageWithURL(view.get(), first, progress, completed);
    EXPECT_EQ(heard, (std::vector<std::string> { "progress /held/first 1.000000", "done /held/first" }));
    EXPECT_EQ(dataFromCacheWithURL(view.get(), first.get())->length(), 20000u);
}

TEST_F(KWDownloadViewTest, UnknownSizeGivesTheFractionZeroAndANilBlockKeepsTheRequester)
{
    // No stated length, and a compressed answer whose stated length is not what is written.
    for (const char* path : { "/unsized", "/text" }) {
        SCOPED_TRACE(path);
        auto view = rt::make<UIView>();
        std::vector<double> fractions;
        kw_downloadImageWithURL(
            view.get(), m_server.url(path),
            [&](double fraction, rt::Ref<NSURL>) { fractions.push_back(fraction); }, nullptr);
        auto info = kw_downloadInfo(view.get());
        ASSERT_TRUE(info);
        ASSERT_TRUE(downloadWaitFor(
            [&] { return KWDownloadManager::shareKWDownloadManager()->downloadCount() == 0; }));
        ASSERT_FALSE(fractions.empty());
        for (double fraction : fractions)
            EXPECT_EQ(fraction, 0.0);
        EXPECT_EQ(kw_downloadInfo(view.get()), info);
        kw_downloadCancel(view.get());
        EXPECT_FALSE(kw_downloadInfo(view.get()));
    }
}

TEST_F(KWDownloadViewTest, FractionsStayBetweenNothingAndTheWhole)
{
    auto view = rt::make<UIView>();
    auto url = m_server.url("/held/fractions");
    std::vector<double> fractions;
    kw_downloadImageWithURL(
        view.get(), url, [&](double fraction, rt::Ref<NSURL>) { fractions.push_back(fraction); }, nullptr);
    ASSERT_TRUE(downloadWaitFor([&] { return m_server.hits("/held/fractions") == 1; }));
    // Progress of the URL as a session reports it: within, past and without the stated size.
    auto manager = KWDownloadManager::shareKWDownloadManager();
    auto task = manager->session()->downloadTaskWithURL(url);
    manager->URLSessionDownloadTaskDidWriteData(manager->session().get(), task.get(), 50, 50, 100);
    manager->URLSessionDownloadTaskDidWriteData(manager->session().get(), task.get(), 250, 300, 100);
    manager->URLSessionDownloadTaskDidWriteData(
        manager->session().get(), task.get(), 10, 310, NSURLSessionTransferSizeUnknown);
    EXPECT_EQ(fractions, (std::vector<double> { 0.5, 1.0, 0.0 }));
    // The shared manager ends its transfer before the next test uses it.
    m_server.open();
    ASSERT_TRUE(downloadWaitFor([&] { return manager->downloadCount() == 0; }));
    kw_downloadCancel(view.get());
}

} // namespace
