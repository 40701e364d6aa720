// The storage, XMLHttpRequest, cache and log plug-ins from real pages: the built shellapp runs
// packaged applications that these tests write, against servers they start on 127.0.0.1, and the
// tests look at what the pages printed and what stayed on disk.
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSUserDefaults.h"
#include "platform/base/PropertyList.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/kivbase/QNDLOG.h"
#include "platform/uikit/LocalServer_test.h"
#include "plugins/services/ShellappProcess_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool hasLine(const std::vector<std::string>& lines, std::string_view line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (auto& line : lines)
        out += line + "\n";
    return out;
}

class ServicePagesTest : public ::testing::Test {
protected:
    std::string app() const { return m_folder / "app"; }
    std::string data() const { return m_folder / "data"; }

    TemporaryFolder m_folder;
};

TEST_F(ServicePagesTest, StoredPairsSurviveARestartOfTheProgram)
{
    writePackagedApp(app(), "restart", R"({"Storage":"PGNStorage"})", R"(
        var b = vorn.bridge;
        var before = b.execSync('Storage', 'getItem', ['runs']);
        console.log('runs before: ' + before);
        console.log('astral before: ' + JSON.stringify(b.execSync('Storage', 'getItem', ['\u4e2d'])));
        b.execSync('Storage', 'setItem', ['runs', String(Number(before || 0) + 1)]);
        b.exec('Storage', 'setItemAsync', ['\u4e2d', '\ud83d\ude00'], function () { console.log('stored'); });
    )");
    auto first = runToIdle(app(), data());
    EXPECT_TRUE(hasLine(first, "runs before: null")) << joined(first);
    EXPECT_TRUE(hasLine(first, "stored")) << joined(first);
    auto second = runToIdle(app(), data());
    EXPECT_TRUE(hasLine(second, "runs before: 1")) << joined(second);
    EXPECT_TRUE(hasLine(second, "astral before: \"\xF0\x9F\x98\x80\"")) << joined(second);
}

TEST_F(ServicePagesTest, AWriteAnsweredTrueSurvivesAKilledProgram)
{
    writePackagedApp(app(), "killed", R"({"Storage":"PGNStorage"})", R"(
        var b = vorn.bridge;
        var before = b.execSync('Storage', 'getItem', ['k']);
        console.log('before: ' + before);
        if (before === null) {
          console.log('written: ' + b.execSync('Storage', 'setItem', ['k', 'kept']));
          setInterval(function () {}, 1000); // never idle: only the kill ends this run
        }
    )");
    {
        ShellappProcess running(app(), data(), ShellappEnd::WhenKilled);
        ASSERT_TRUE(running.waitForLine("written: true")) << running.output();
        running.kill();
    }
    auto after = runToIdle(app(), data());
    EXPECT_TRUE(hasLine(after, "before: kept")) << joined(after);
}

TEST_F(ServicePagesTest, ALegacyListIsImportedBeforeThePageFirstReads)
{
    auto list = NSDictionary::dictionary({ { nsstr("old"), nsstr("from the list") } });
    std::string listPath = data() + "/apps/legacy/data/storage.plist";
    std::filesystem::create_directories(std::filesystem::path(listPath).parent_path());
    ASSERT_TRUE(NSPropertyListSerialization::dataWithPropertyList(list.get(), NSPropertyListBinaryFormat_v1_0)
                    ->writeToFile(listPath, WriteMode::Atomically));
    writePackagedApp(app(), "legacy", R"({"Storage":"PGNStorage"})", R"(
        console.log('old: ' + vorn.bridge.execSync('Storage', 'getItem', ['old']));
    )");
    auto lines = runToIdle(app(), data());
    EXPECT_TRUE(hasLine(lines, "old: from the list")) << joined(lines);
    EXPECT_FALSE(std::filesystem::exists(listPath));
}

class XHRPagesTest : public ServicePagesTest {
protected:
    XHRPagesTest()
    {
        auto& server = m_server.server();
        server.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello \xE4\xB8\xAD", "text/plain; charset=utf-8");
        });
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(
                request.method + " [" + request.body + "] " + request.get_header_value("X-Page"),
                "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nothing here", "text/plain");
        });
        server.Get("/moved",
            [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/text"); });
        server.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            m_silent.wait();
            response.set_content("too late", "text/plain");
        });
        server.Get("/stream", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset == 0)
                        return sink.write("first", 5);
                    m_streamGate.wait();
                    if (offset < 200000)
                        return sink.write(std::string(50000, 'r').data(), 50000);
                    sink.done();
                    return true;
                });
        });
        server.Get("/big-go", [this](const httplib::Request&, httplib::Response& response) {
            m_bigGate.open();
            response.set_content("go", "text/plain");
        });
        server.Get("/release", [this](const httplib::Request&, httplib::Response& response) {
            m_streamGate.open();
            response.set_content("released", "text/plain");
        });
        // Text cut inside its characters at every chunk's end, then a large tail of two-byte ones.
        server.Get("/steps", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain; charset=utf-8", [this](size_t offset, httplib::DataSink& sink) {
                    static const std::string chunks[]
                        = { "caf\xC3", "\xA9 \xE4\xB8\xAD", "\xE6\x96", "\x87 \xF0\x9F\x98\x80 ok", [] {
                               std::string tail;
                               for (int i = 0; i < 786432; ++i)
                                   tail += "\xC3\xA9";
                               return tail;
                           }() };
                    size_t index = 0, at = 0;
                    while (index < std::size(chunks) && at < offset)
                        at += chunks[index++].size();
                    if (index == std::size(chunks)) {
                        sink.done();
                        return true;
                    }
                    if (index > 0)
                        m_stepGates[index - 1].wait();
                    return sink.write(chunks[index].data(), chunks[index].size());
                });
        });
        server.Get("/more", [this](const httplib::Request& request, httplib::Response& response) {
            size_t step = std::stoul(request.get_param_value("step"));
            if (step >= 1 && step <= std::size(m_stepGates))
                m_stepGates[step - 1].open();
            response.set_content("ok", "text/plain");
        });
        // A large chunked body whose second half waits until the page saw the first progress answer.
        server.Get("/big", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [this](size_t offset, httplib::DataSink& sink) {
                    constexpr size_t kTotal = 4 * 1024 * 1024, kChunk = 64 * 1024;
                    if (offset >= kTotal) {
                        sink.done();
                        return true;
                    }
                    if (offset == kTotal / 2)
                        m_bigGate.wait();
                    std::string chunk(kChunk, static_cast<char>('a' + (offset / kChunk) % 26));
                    return sink.write(chunk.data(), chunk.size());
                });
        });
    }
    ~XHRPagesTest() override
    {
        m_silent.open();
        m_streamGate.open();
        m_bigGate.open();
        for (auto& gate : m_stepGates)
            gate.open();
    }

    Gate m_silent;
    // Chunk i + 1 of /steps waits for gate i, which the page opens through /more?step=i + 1.
    Gate m_stepGates[4];
    Gate m_streamGate;
    Gate m_bigGate;
    LocalServer m_server;
};

TEST_F(XHRPagesTest, RequestsFromAPageGetTheirProgressInOrder)
{
    std::string base = "http://127.0.0.1:" + std::to_string(m_server.port());
    writePackagedApp(app(), "xhr", R"({"XMLHttpRequest":"PGXHR"})", "var base = '" + base + R"(';
        var b = vorn.bridge;
        function request(id, openArgs, sendArgs, done, progress) {
          var records = [];
          var cb = b.callbackId(function (m, keep) { records.push(m); if (progress) { progress(m); } if (!keep) { done(records); } }, null, false);
          b.send('XMLHttpRequest', 'open', [id].concat(openArgs));
          b.send('XMLHttpRequest', 'send', [id, cb].concat(sendArgs));
          return cb;
        }
        function states(records) { return records.map(function (r) { return r.readyState; }).join(','); }
        function last(records) { return records[records.length - 1]; }
        function lastText(records) { var t; records.forEach(function (r) { if (r.responseText !== undefined) { t = r.responseText; } }); return t; }
        var steps = [
          function () { request('get', ['GET', base + '/text'], [], function (r) {
            console.log('get: ' + states(r) + ' ' + r[0].status + ' ' + r[0].statusText + ' ' + r[0].totalSize + ' ' + JSON.stringify(lastText(r)) + ' ' + last(r).revSize);
            next(); }); },
          function () { request('post', ['POST', base + '/echo'], ['body \u4e2d', { 'X-Page': 'yes' }], function (r) {
            console.log('post: ' + lastText(r)); next(); }); },
          function () { request('404', ['GET', base + '/missing'], [], function (r) {
            console.log('404: ' + states(r) + ' ' + r[0].status + ' ' + r[0].statusText + ' ' + lastText(r) + ' error ' + !!last(r).error); next(); }); },
          function () { request('redirect', ['GET', base + '/moved'], [], function (r) {
            console.log('redirect: ' + r[0].status + ' ' + lastText(r)); next(); }); },
          function () { request('timeout', ['GET', base + '/silent', null, null, 300], [], function (r) {
            console.log('timeout: ' + JSON.stringify(r)); next(); }); },
          function () {
            var aborted = false, after = 0;
            var cb = b.callbackId(function (m) {
              if (aborted) { after += 1; return; }
              if (m.readyState === 3 && m.revSize) {
                aborted = true;
                b.send('XMLHttpRequest', 'abort', ['stream']);
                console.log('abort after: ' + m.responseText);
                request('release', ['GET', base + '/release'], [], function () {
                  request('later', ['GET', base + '/text'], [], function () {
                    console.log('answers after abort: ' + after);
                    // The page settles its own callback: an aborted request answers no more.
                    b.callbackFromNative(cb, { status: 2, message: null, keepCallback: false });
                    next();
                  });
                });
              }
            }, null, false);
            b.send('XMLHttpRequest', 'open', ['stream', 'GET', base + '/stream']);
            b.send('XMLHttpRequest', 'send', ['stream', cb]);
          },
          function () { request('big', ['GET', base + '/big'], [], function (r) {
            var sizes = [], whole = true, grows = true;
            r.forEach(function (x) {
              if (x.readyState !== 3 || x.responseText === undefined) { return; }
              whole = whole && x.responseText.length === x.revSize && x.responseText.charAt(65536 * 3) === (x.revSize > 65536 * 3 ? 'd' : '');
              grows = grows && (sizes.length === 0 || x.revSize > sizes[sizes.length - 1]);
              sizes.push(x.revSize);
            });
            console.log('big: ' + r[0].lengthComputable + ' ' + r[0].totalSize + ' in order ' + grows + ' whole ' + whole + ' chunks ' + (sizes.length > 1) + ' end ' + last(r).readyState + ' ' + last(r).revSize);
            next(); }, function (m) {
              // The first progress with text lets the server send the second half.
              if (m.readyState === 3 && m.revSize && !window.released) { window.released = true; request('go', ['GET', base + '/big-go'], [], function () {}); }
            }); },
        ];
        function next() { var step = steps.shift(); if (step) { step(); } else { console.log('xhr pages done'); } }
        next();
    )");
    auto lines = runToIdle(app(), data());
    for (auto* expected : {
             "get: 3,3,4 200 no error 9 \"hello \xE4\xB8\xAD\" 9",
             "post: POST [body \xE4\xB8\xAD] yes",
             "404: 3,3,4 404 not found nothing here error false",
             "redirect: 200 hello \xE4\xB8\xAD",
             "timeout: [{\"readyState\":4,\"status\":0,\"error\":true}]",
             "abort after: first",
             "answers after abort: 0",
             "big: false 0 in order true whole true chunks true end 4 4194304",
             "xhr pages done",
         })
        EXPECT_TRUE(hasLine(lines, expected)) << expected << "\n" << joined(lines);
}

TEST_F(XHRPagesTest, EveryProgressAnswerShowsTheWholeTextSoFarAcrossCutCharacters)
{
    std::string base = "http://127.0.0.1:" + std::to_string(m_server.port());
    writePackagedApp(app(), "xhrtext", R"({"XMLHttpRequest":"PGXHR"})", "var base = '" + base + R"(';
        var b = vorn.bridge;
        var seen = 0, last, ordered = true;
        function more(step) {
          b.send('XMLHttpRequest', 'open', ['more' + step, 'GET', base + '/more?step=' + step]);
          b.send('XMLHttpRequest', 'send', ['more' + step, b.callbackId(function () {}, null, false)]);
        }
        var cb = b.callbackId(function (m, keep) {
          if (m.readyState === 3 && m.revSize !== undefined) {
            seen += 1;
            if (m.responseText !== undefined) {
              ordered = ordered && (last === undefined || m.responseText.indexOf(last) === 0);
              last = m.responseText;
            }
            if (seen <= 4) {
              console.log('step ' + seen + ': ' + (m.responseText === undefined ? 'none' : JSON.stringify(m.responseText)));
              more(seen);
            }
          }
          if (!keep) {
            console.log('whole: ' + last.length + ' ' + /^caf\u00e9 \u4e2d\u6587 \ud83d\ude00 ok\u00e9+$/.test(last) + ' in order ' + ordered);
            console.log('end: ' + m.readyState + ' ' + m.revSize);
          }
        }, null, false);
        b.send('XMLHttpRequest', 'open', ['steps', 'GET', base + '/steps']);
        b.send('XMLHttpRequest', 'send', ['steps', cb]);
    )");
    auto lines = runToIdle(app(), data());
    for (auto* expected : {
             "step 1: none",
             "step 2: \"caf\xC3\xA9 \xE4\xB8\xAD\"",
             "step 3: none",
             "step 4: \"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 ok\"",
             "whole: 786445 true in order true",
             "end: 4 1572884",
         })
        EXPECT_TRUE(hasLine(lines, expected)) << expected << "\n" << joined(lines);
}

TEST_F(ServicePagesTest, LogLinesRollOverIntoByteExactChainFiles)
{
    writePackagedApp(app(), "logs", R"({"Log":"PGLog"})", R"(
        for (var i = 0; i < 25; i++) {
          var fill = String.fromCharCode(97 + i);
          vorn.bridge.send('Log', 'logLevel', ['log', new Array(990).join(fill)]);
        }
        vorn.bridge.send('Log', 'logLevel', ['ERROR', 'Error: [JS Framework] Using invalid instance id 3']);
        vorn.bridge.send('Log', 'logLevel', ['warn', '\u4e2d']);
    )");
    auto lines = runToIdle(app(), data());
    std::string logs = data() + "/apps/logs/log";
    // Each line: "[log] : " (8 bytes), 989 letters, CR LF: 999 bytes. Eleven lines make 10989 bytes,
    // past 10239, so every file holds eleven lines before it links to the next.
    std::vector<std::string> written;
    for (int i = 0; i < 25; ++i)
        written.push_back("[log] : " + std::string(989, static_cast<char>('a' + i)) + "\r\n");
    written.push_back("[warn] : \xE4\xB8\xAD\r\n");
    const std::string marker = "\xFF\xFF\xFF\xFF";
    auto range = [&](int from, int to) {
        std::string out;
        for (int i = from; i < to; ++i)
            out += written[static_cast<size_t>(i)];
        return out;
    };
    EXPECT_EQ(TemporaryFolder::read(logs + "/lc.log"), range(0, 11) + marker + "lc0.log" + marker);
    EXPECT_EQ(TemporaryFolder::read(logs + "/lc0.log"), range(11, 22) + marker + "lc1.log" + marker);
    EXPECT_EQ(TemporaryFolder::read(logs + "/lc1.log"), range(22, 26));
    NSUserDefaults defaults(data() + "/Library/Preferences/shellapp.plist");
    EXPECT_EQ(defaults.stringForKey("kLCLogCurrentFileNameKey")->utf8(), "lc1.log");
    // The dated file has every line, the stale-instance warning included.
    std::string dated = TemporaryFolder::read(logs + "/" + QNDLOG::fileNameWithDate());
    EXPECT_EQ(dated,
        range(0, 25) + "[ERROR] : Error: [JS Framework] Using invalid instance id 3\r\n" + written[25]);
    EXPECT_NE(joined(lines).find("[warn] : \xE4\xB8\xAD\r\n"), std::string::npos) << joined(lines);
}

TEST_F(ServicePagesTest, APageMeasuresAndClearsTheCaches)
{
    std::filesystem::create_directories(data() + "/Library/Caches/images");
    std::ofstream(data() + "/Library/Caches/images/a.png") << std::string(3000, 'x');
    std::ofstream(data() + "/Library/Caches/b.json") << "{}";
    writePackagedApp(app(), "cache", R"({"Cache":"PGCache"})", R"(
        var b = vorn.bridge;
        b.exec('Cache', 'calculate', [], function (size) {
          console.log('size before: ' + size);
          b.exec('Cache', 'clear', [], function (text) {
            console.log('clear: ' + text);
            b.exec('Cache', 'calculate', [], function (size) { console.log('size after: ' + size); });
          });
        });
    )");
    auto lines = runToIdle(app(), data());
    EXPECT_TRUE(hasLine(lines, "size before: 3002")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "clear: sucess")) << joined(lines);
    EXPECT_TRUE(hasLine(lines, "size after: 0")) << joined(lines);
    EXPECT_TRUE(std::filesystem::is_empty(data() + "/Library/Caches"));
}

} // namespace
