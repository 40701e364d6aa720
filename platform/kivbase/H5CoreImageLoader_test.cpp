#include "platform/kivbase/H5CoreImageLoader.h"

#include "platform/base/NSError.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// What a delegate heard, by message.
class ImageLoaderTypedListener final : public rt::Object {
    RT_CLASS(ImageLoaderTypedListener, rt::Object)
public:
    void loadedWithType(rt::Id image, rt::Id type, rt::Id context)
    {
        this->image = image;
        this->type = type;
        this->context = context;
        ++calls;
    }
    void failed(rt::Id error, rt::Id context)
    {
        this->error = error;
        this->context = context;
        ++calls;
    }
    rt::Id image, type, context, error;
    int calls { 0 };
};
RT_IMPLEMENT(ImageLoaderTypedListener)
{
    cls.method<&ImageLoaderTypedListener::loadedWithType>("imageLoaded:type:userInfo:");
    cls.method<&ImageLoaderTypedListener::failed>("imageloadError:userInfo:");
}

class ImageLoaderPlainListener final : public rt::Object {
    RT_CLASS(ImageLoaderPlainListener, rt::Object)
public:
    void loaded(rt::Id image, rt::Id context)
    {
        this->image = image;
        this->context = context;
        ++calls;
    }
    rt::Id image, context;
    int calls { 0 };
};
RT_IMPLEMENT(ImageLoaderPlainListener)
{
    cls.method<&ImageLoaderPlainListener::loaded>("imageLoaded:userInfo:");
}

namespace {

class H5CoreImageLoaderTest : public ::testing::Test {
protected:
    H5CoreImageLoaderTest()
    {
        std::ifstream in(
            std::filesystem::path(ZYL_SOURCE_DIR) / "tests/e2e/file_media/small.png", std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), {});
        m_server.server().Get("/small.png", [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
        m_server.server().Get("/missing.png",
            [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        m_server.server().Get("/notes", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("no picture", "text/plain");
        });
    }
    // Runs the main loop until the loader has nothing left to answer, and a little longer.
    static void settle()
    {
        auto loader = H5CoreImageLoader::sharedLoader();
        dsp::runUntil(
            dsp::Clock::now() + std::chrono::seconds(10), [&] { return loader->pendingCount() == 0; });
        dsp::runFor(std::chrono::milliseconds(20));
    }
    rt::Id load(const std::string& path, const rt::Id& delegate, const rt::Id& context)
    {
        rt::send(H5CoreImageLoader::sharedLoader(), rt::sel("loadImage:withDelegate:withContext:"),
            nsstr(m_server.url(path)), delegate, context);
        return delegate;
    }
    LocalServer m_server;
};

} // namespace

TEST_F(H5CoreImageLoaderTest, DeliversTheImageAndTheContextThroughTheMessageTheDelegateAnswers)
{
    auto typed = rt::make<ImageLoaderTypedListener>();
    auto plain = rt::make<ImageLoaderPlainListener>();
    auto context = nsstr("poster");
    load("/small.png", rt::Id(typed), rt::Id(context));
    load("/small.png", rt::Id(plain), rt::Id {});
    settle();

    EXPECT_EQ(typed->calls, 1);
    EXPECT_TRUE(dynamic_cast<UIImage*>(typed->image.get()));
    auto* type = dynamic_cast<NSString*>(typed->type.get());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->utf8(), "png");
    EXPECT_EQ(typed->context.get(), context.get());
    EXPECT_FALSE(typed->error);

    EXPECT_EQ(plain->calls, 1);
    EXPECT_TRUE(dynamic_cast<UIImage*>(plain->image.get()));
    EXPECT_FALSE(plain->context);
}

TEST_F(H5CoreImageLoaderTest, AFailureReachesOnlyADelegateThatAnswersTheErrorMessage)
{
    for (const char* path : { "/missing.png", "/notes" }) {
        auto typed = rt::make<ImageLoaderTypedListener>();
        auto plain = rt::make<ImageLoaderPlainListener>();
        auto context = nsstr(path);
        load(path, rt::Id(typed), rt::Id(context));
        load(path, rt::Id(plain), rt::Id {});
        settle();
        EXPECT_EQ(typed->calls, 1) << path;
        EXPECT_FALSE(typed->image) << path;
        EXPECT_TRUE(dynamic_cast<NSError*>(typed->error.get())) << path;
        EXPECT_EQ(typed->context.get(), context.get()) << path;
        EXPECT_EQ(plain->calls, 0) << path;
    }
}

TEST_F(H5CoreImageLoaderTest, CancelledRequestsAndDelegatesThatWentAwayHearNothing)
{
    auto cancelled = rt::make<ImageLoaderPlainListener>();
    auto kept = rt::make<ImageLoaderPlainListener>();
    load("/small.png", rt::Id(cancelled), rt::Id {});
    load("/small.png", rt::Id(kept), rt::Id {});
    H5CoreImageLoader::sharedLoader()->cancelLoadsForDelegate(cancelled.get());
    {
        auto gone = rt::make<ImageLoaderPlainListener>();
        load("/small.png", rt::Id(gone), rt::Id {});
    }
    settle();
    EXPECT_EQ(cancelled->calls, 0);
    EXPECT_EQ(kept->calls, 1);

    // A request made after the cancellation is answered.
    load("/small.png", rt::Id(cancelled), rt::Id {});
    settle();
    EXPECT_EQ(cancelled->calls, 1);
}

TEST_F(H5CoreImageLoaderTest, NothingToLoadOrNobodyToTellIsNoRequest)
{
    auto loader = H5CoreImageLoader::sharedLoader();
    auto listener = rt::make<ImageLoaderPlainListener>();
    loader->loadImage(nullptr, rt::Id(listener), rt::Id {});
    loader->loadImage(nsstr(m_server.url("/small.png")), rt::Id {}, rt::Id {});
    EXPECT_EQ(loader->pendingCount(), 0u);
    settle();
    EXPECT_EQ(listener->calls, 0);
}
