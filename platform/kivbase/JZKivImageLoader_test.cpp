#include "platform/kivbase/JZKivImageLoader.h"

#include "platform/base/NSString.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PTNetFetch.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string readImageFixture(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG picture, a text that is no picture, both as files and served, and a page that is missing.
class JZKivImageLoaderTest : public ::testing::Test {
protected:
    JZKivImageLoaderTest()
    {
        fs::create_directories(m_folder);
        fs::copy_file(m_source, m_folder / "small picture.png", fs::copy_options::overwrite_existing);
        std::ofstream(m_folder / "notes.txt") << "no picture";
        auto& server = m_server.server();
        std::string png = readImageFixture(m_source);
        server.Get("/small.png", [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
        server.Get("/notes", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("no picture", "text/plain");
        });
        server.Get("/missing.png", [png](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content(png, "image/png");
        });
    }
    ~JZKivImageLoaderTest() override { fs::remove_all(m_folder); }

    struct Answer {
        rt::Ref<UIImage> image;
        rt::Ref<NSData> data;
        std::thread::id thread;
        int calls { 0 };
    };

    // Loads `url` and runs the main loop until the answer came, and a little longer to catch a second.
    Answer load(const std::string& url)
    {
        Answer answer;
        JZKivImageLoader::load(url, [&answer](rt::Ref<UIImage> image, rt::Ref<NSData> data) {
            answer.image = std::move(image);
            answer.data = std::move(data);
            answer.thread = std::this_thread::get_id();
            ++answer.calls;
        });
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return answer.calls > 0; });
        dsp::runFor(std::chrono::milliseconds(20));
        return answer;
    }

    fs::path m_source = fs::path(ZYL_SOURCE_DIR) / "tests/e2e/file_media/small.png";
    fs::path m_folder = fs::temp_directory_path() / ("image-loader-" + std::to_string(::getpid()));
    LocalServer m_server;
};

} // namespace

TEST_F(JZKivImageLoaderTest, AnswersOnceOnTheMainThreadWithTheImageAndItsBytes)
{
    struct Case {
        std::string url;
        bool image;
        bool data;
    };
    std::string png = readImageFixture(m_source);
    const Case cases[] = {
        { (m_folder / "small picture.png").string(), true, true },
        { "file://" + (m_folder / "small%20picture.png").string(), true, true },
        { (m_folder / "absent.png").string(), false, false },
        { (m_folder / "notes.txt").string(), false, true },
        { m_server.url("/small.png"), true, true },
        { m_server.url("/notes"), false, true },
        { m_server.url("/missing.png"), false, false },
        { "ftp://example.com/small.png", false, false },
        { "small.png", false, false },
        { "", false, false },
    };
    for (const auto& c : cases) {
        auto answer = load(c.url);
        EXPECT_EQ(answer.calls, 1) << c.url;
        EXPECT_EQ(answer.thread, std::this_thread::get_id()) << c.url;
        EXPECT_EQ(bool(answer.image), c.image) << c.url;
        EXPECT_EQ(bool(answer.data), c.data) << c.url;
        if (answer.image) {
            EXPECT_GT(answer.image->size().width, 0) << c.url;
            EXPECT_EQ(answer.data->view(), png) << c.url;
        }
    }
}

TEST_F(JZKivImageLoaderTest, TheBridgeHandsTheBlockTheImageAndTheBytes)
{
    int calls = 0;
    rt::Ref<UIImage> image;
    rt::Ref<NSData> data;
    auto block = rt::Block::make([&](rt::Ref<UIImage> loaded, rt::Ref<NSData> bytes) {
        image = std::move(loaded);
        data = std::move(bytes);
        ++calls;
    });
    auto bridge = rt::make<JZKivBridge>();
    rt::send(bridge, rt::sel("loadImage:complete:"), nsstr(m_server.url("/small.png")), block);
    dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(image);
    EXPECT_TRUE(data);

    // Without a block nothing is called and nothing fails.
    rt::send(bridge, rt::sel("loadImage:complete:"), nsstr(m_server.url("/small.png")), rt::Ref<rt::Block>());
    dsp::runFor(std::chrono::milliseconds(50));
}

// A body past the limit is a failure, not a growing buffer; one within it arrives whole.
TEST_F(JZKivImageLoaderTest, AFetchedBodyPastItsLimitIsAnError)
{
    std::string png = readImageFixture(m_source);
    for (size_t limit : { png.size(), png.size() - 1 }) {
        auto connection = rt::make<PTNetConnection>();
        connection->setURL(nsstr(m_server.url("/small.png")));
        bool done = false;
        long status = -1;
        std::string body;
        rt::Ref<NSError> error;
        PTNetFetch(
            connection,
            [&](long s, std::string b, NSError* e) {
                status = s;
                body = std::move(b);
                error = e;
                done = true;
            },
            limit);
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return done; });
        ASSERT_TRUE(done) << limit;
        if (limit == png.size()) {
            EXPECT_FALSE(error);
            EXPECT_EQ(status, 200);
            EXPECT_EQ(body, png);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), -1103);
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(body.empty());
        }
    }
}
