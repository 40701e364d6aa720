// Calls whose arguments are missing or of the wrong kind: each is answered at the page's callback
// id, wherever the call left it, or named on standard error when it holds none.
#include "plugins/services/ServicePluginHarness_test.h"

#include "platform/base/NSLog.h"
#include "platform/dispatch/MainLoop.h"

#include <gtest/gtest.h>

namespace {

rt::Ref<PGPlugin> pluginOfClass(const ServicePluginHarness& harness, const char* className)
{
    rt::Class* cls = rt::classFromString(className);
    EXPECT_TRUE(cls) << className;
    if (!cls)
        return nullptr;
    return rt::dynamicCast<PGPlugin>(rt::send<rt::Id>(cls->alloc(), rt::sel("initWithWebView:withAppContxt:"),
        static_cast<QNDCoreAppFrame*>(nullptr), harness.app().get()));
}

std::string failure(long long code, const std::string& message)
{
    return R"({"status":2,"message":{"code":)" + std::to_string(code) + R"(,"message":")" + message
        + R"("},"keepCallback":false})";
}

} // namespace

TEST(BadArguments, EachCallIsAnsweredAtThePagesCallbackOrNamed)
{
    ServicePluginHarness harness;
    const std::string missing1 = "an argument is missing: the callback id goes at index 1";
    struct Case {
        const char* plugin;
        const char* method;
        const char* arguments;
        std::string answer; // to vorn_cb_1; "" for none
        const char* note; // a line on standard error holding this; nullptr for no line
    } cases[] = {
        { "PGZip", "compressImage", R"([42, "vorn_cb_1"])",
            failure(-1, "the options are missing or not an object"), nullptr },
        { "PGZip", "compressImage", R"(["vorn_cb_1"])", failure(-1, missing1), nullptr },
        { "PGZip", "compress", "[]", "",
            "Zip.compress (frame ): every argument is missing, and no callback id among the call's arguments "
            "hears it; nothing was done" },
        { "PGAudio", "RecorderExecMethod", R"(["record", [42, "vorn_cb_1"]])",
            failure(1, "the recorder id is missing or not a text"), nullptr },
        { "PGAudio", "RecorderExecMethod", R"(["record", ["vorn_cb_1"]])", failure(1, missing1), nullptr },
        { "PGAudio", "RecorderExecMethod", R"([42, ["r1", "vorn_cb_1"]])",
            failure(1, "the method name is missing or not one of the recorder's (record, pause, stop)"),
            nullptr },
        { "PGAudio", "RecorderExecMethod", R"(["record", 42])", "",
            "Audio.RecorderExecMethod record (frame ): the parameters are missing or not an array" },
        { "PGAudio", "AudioExecMethod", R"(["play", ["vorn_cb_1"]])", failure(-99, missing1), nullptr },
        { "PGAudio", "AudioExecMethod", R"(["addEventListener", [42, "play", "vorn_cb_1"]])",
            failure(-99, "the player id is missing or not a text"), nullptr },
        { "PGAudio", "AudioExecMethod", R"(["addEventListener", ["p1", 42, "vorn_cb_1"]])",
            failure(-99, "the event is missing or not a text"), nullptr },
        { "PGAudio", "AudioExecMethod", R"(["addEventListener", ["p1", "vorn_cb_1"]])",
            failure(-99, "an argument is missing: the callback id goes at index 2"), nullptr },
        { "PGInvocation", "implements", R"([42, "P", [], "vorn_cb_1"])",
            failure(-1, "the object id is missing or not a text"), nullptr },
        { "PGInvocation", "implements", R"(["vorn_cb_1"])",
            failure(-1, "an argument is missing: the callback id goes at index 3"), nullptr },
        { "PGXHR", "send", R"([42, "vorn_cb_1"])",
            R"({"status":1,"message":{"readyState":4,"status":0,"error":true},"keepCallback":false})",
            "the request id is no text, so nothing is sent and callback vorn_cb_1 hears it failed" },
        { "PGXHR", "send", R"(["vorn_cb_1"])",
            R"({"status":1,"message":{"readyState":4,"status":0,"error":true},"keepCallback":false})",
            "no request \"vorn_cb_1\" is open, so nothing is sent and callback vorn_cb_1 hears it failed" },
        { "PGPush", "addEventListener", R"([42, "vorn_cb_1", "receive"])",
            failure(-1, "the frame id is missing or not a text"), nullptr },
        { "PGPush", "addEventListener", R"(["vorn_cb_1"])", failure(-1, missing1), nullptr },
        { "PGShareManager", "create", R"([42, "vorn_cb_1"])",
            failure(-1, "the control id is missing or not a text"), nullptr },
        { "PGShareManager", "create", R"(["vorn_cb_1"])", failure(-1, missing1), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + "." + c.method + " " + c.arguments);
        AnswerRecorder answers;
        devlog::Capture log;
        auto plugin = pluginOfClass(harness, c.plugin);
        ASSERT_TRUE(plugin);
        plugin->execMethod(ServicePluginHarness::call(c.method, c.arguments));
        // Whatever the call answers, it answers before it returns: later work would find no id.
        std::vector<std::string> expected;
        if (!c.answer.empty())
            expected.push_back(c.answer);
        EXPECT_EQ(answers.to("vorn_cb_1"), expected);
        if (c.note)
            EXPECT_TRUE(log.contains(c.note)) << (log.lines().empty() ? "(no line)" : log.lines().back());
        dsp::runUntilIdle();
    }
}
