#include "platform/kivbase/JZAFHTTPRequestOperationManager.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/LocalServer_test.h"

#include <gtest/gtest.h>

TEST(JZAFHTTPRequestOperationManager, PostsTheFormAndReadsTheReplyAsJSON)
{
    LocalServer server;
    server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("{\"got\":\"" + request.body + "\"}", "application/json");
    });
    server.server().Post("/plain", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("not json", "text/plain");
    });
    server.server().Post("/refused", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("{}", "application/json");
    });
    struct Case {
        const char* path;
        const char* reply; // the reply's text; nothing for a failure
        long errorCode;
    };
    const Case cases[] = {
        { "/echo", "b=x%20y", 0 },
        { "/plain", "(nothing)", 0 },
        { "/refused", nullptr, -1011 },
    };
    for (const auto& c : cases) {
        bool done = false;
        std::string reply;
        long code = 0;
        JZAFHTTPRequestOperationManager::manager()->POST(
            server.url(c.path), NSDictionary::dictionary({ { nsstr("b"), nsstr("x y") } }),
            [&](rt::Id parsed) {
                auto object = rt::dynamicCast<NSDictionary>(parsed);
                auto got = object ? rt::dynamicCast<NSString>(object->objectForKey("got")) : nullptr;
                reply = got ? got->utf8() : parsed ? "(no text)" : "(nothing)";
                done = true;
            },
            [&](NSError* error) {
                code = error->code();
                done = true;
            });
        dsp::runUntil(dsp::Clock::now() + std::chrono::seconds(10), [&] { return done; });
        ASSERT_TRUE(done) << c.path;
        EXPECT_EQ(code, c.errorCode) << c.path;
        if (c.reply) {
            EXPECT_EQ(reply, c.reply) << c.path;
        }
    }
}
