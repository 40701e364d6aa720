#include "platform/base/NSLog.h"
#include "platform/uikit/UIViewAnimationRecorder.h"
#include "shell/PGNativeObjFixture_test.h"

#include <cmath>

namespace {

class PGNativeObjAnimationsTest : public PGNativeObjFixture {
protected:
    void SetUp() override
    {
        PGNativeObjFixture::SetUp();
        UIViewAnimationRecorder::clear();
        call("View", R"(["one", "v1", {"top": 0, "left": 0, "width": 100, "height": 100}])");
        call("View", R"(["two", "v2", {"top": 0, "left": 0, "width": 100, "height": 100}])");
        call("show", R"([null, "v1"])");
    }
    static double lastDuration()
    {
        auto records = UIViewAnimationRecorder::records();
        return records.empty() ? -1 : records.back().duration;
    }
};

TEST_F(PGNativeObjAnimationsTest, DurationsAndKinds)
{
    struct Case {
        const char* options;
        const char* second;
        double duration;
        int type;
    };
    const Case cases[] = {
        { "null", R"({"viewId": "v2"})", 0.3, 0 },
        { R"({"duration": 500})", R"({"viewId": "v2"})", 0.5, 0 },
        { R"({"type": "slide-in-right", "duration": 500})", "null", 0.42, 2 },
        { R"({"type": "slide-in-right", "duration": 50})", "null", 0, 2 },
        { R"({"type": "POP-OUT"})", R"({"texts": {"value": ""}})", 0.3, 3 },
        { R"({"type": "pop-out"})", R"({"viewId": "two"})", 0.3, 1 },
    };
    for (auto& c : cases) {
        UIViewAnimationRecorder::clear();
        call("clearAnimation", "[]");
        m_heard.clear();
        call("startAnimation",
            std::string("[") + c.options + R"(, {"viewId": "v1"}, )" + c.second + R"(, "cb"])");
        ASSERT_EQ(plugin()->animations().size(), 1u) << c.options;
        auto& animation = plugin()->animations().front();
        EXPECT_EQ(animation->options()->type, c.type) << c.options;
        EXPECT_NEAR(lastDuration(), c.duration, 1e-9) << c.options;
        EXPECT_EQ(UIViewAnimationRecorder::records().back().options & UIViewAnimationOptionCurveEaseOut,
            UIViewAnimationOptionCurveEaseOut);
        dsp::advance(std::chrono::milliseconds(600));
        dsp::runUntilIdle();
        EXPECT_EQ(lastAnswer("cb"), ok("0")) << c.options;
    }
}

TEST_F(PGNativeObjAnimationsTest, ClearingPutsViewsBack)
{
    auto top = view("v2");
    top->setHidden(true);
    call("Bitmap", R"(["bmp", null, "img/red.png"])");
    // A pop-in from a view made of a bitmap over the shown v1.
    call("startAnimation", R"([{}, {"viewId": "v1"}, {"uuid": "bmp", "texts": {"value": "Hi"}}, "cb"])");
    auto& animation = plugin()->animations().front();
    auto made = rt::dynamicCast<PGNativeView>(animation->topView());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->identity()->utf8().rfind("N__nativeView", 0), 0u);
    EXPECT_EQ(made->drawCount(), 2u);
    auto bottom = animation->bottomView();
    CGRect startBottom = animation->finallyBVRect();
    ASSERT_TRUE(animation->dimmingView());
    dsp::advance(std::chrono::milliseconds(400));
    dsp::runUntilIdle();
    EXPECT_EQ(lastAnswer("cb"), ok("0"));
    EXPECT_NE(bottom->frame().origin.x, startBottom.origin.x);
    call("clearAnimation", "[]");
    EXPECT_TRUE(plugin()->animations().empty());
    EXPECT_EQ(bottom->frame(), startBottom);
    // The view made from a description had no superview before: it leaves again.
    EXPECT_FALSE(made->superview());

    // A hidden view shown by a transition is hidden again.
    call("startAnimation", R"([{}, {"viewId": "v1"}, {"viewId": "v2"}, "cb2"])");
    EXPECT_FALSE(top->isHidden());
    call("clearAnimation", "[]");
    EXPECT_TRUE(top->isHidden());
}

// A call that cannot name its view, or left out an argument before its callback id, hears why at
// the page's callback id; one without any callback id is named on standard error.
TEST_F(PGNativeObjAnimationsTest, CallsWithoutTheirViewAnswerTheirCallback)
{
    auto failure = [](const std::string& message) {
        return R"({"status":2,"message":{"code":-1,"message":")" + message + R"("},"keepCallback":false})";
    };
    const std::string leftOut = "an argument is missing: the callback id goes at index 3";
    const std::string noId = "the native id is missing or not a text";
    struct Case {
        const char* method;
        const char* arguments;
        std::string answer; // to vorn_cb_1
    } cases[] = {
        { "view_animate", R"([null, 42, {}, "vorn_cb_1"])", failure(noId) },
        { "view_animate", R"([null, "vorn_cb_1"])", failure(leftOut) },
        { "addEventListener", R"([null, 42, "click", "vorn_cb_1"])", failure(noId) },
        { "addEventListener", R"([null, "v1", "vorn_cb_1"])", failure(leftOut) },
        { "setEventListener", R"([null, "v1", 42, "vorn_cb_1"])",
            failure("the event is missing or not a text") },
        { "startAnimation", R"([{}, 42, null, "vorn_cb_1"])",
            failure("the first view is missing or not an object") },
        { "startAnimation", R"(["vorn_cb_1"])", failure(leftOut) },
    };
    for (const auto& c : cases) {
        size_t before = answers("vorn_cb_1").size();
        call(c.method, c.arguments);
        auto heard = answers("vorn_cb_1");
        EXPECT_EQ(std::vector<std::string>(heard.begin() + before, heard.end()),
            std::vector<std::string> { c.answer })
            << c.method << " " << c.arguments;
    }
    devlog::Capture log;
    call("addEventListener", R"([null, 42, "click"])");
    EXPECT_TRUE(log.contains("NativeObj.addEventListener (frame "));
    EXPECT_TRUE(log.contains("the callback id is missing or not a text, and no callback id among the call's "
                             "arguments hears it; nothing was done"));
}

TEST_F(PGNativeObjAnimationsTest, ViewAnimateAnswersWhenTheViewEnds)
{
    call("view_animate", R"([null, "v1", {"type": "fade-in", "duration": 200}, "a"])");
    EXPECT_NEAR(lastDuration(), 0.2, 1e-9);
    EXPECT_TRUE(answers("a").empty());
    dsp::advance(std::chrono::milliseconds(250));
    dsp::runUntilIdle();
    EXPECT_EQ(lastAnswer("a"), ok("0"));
    call("view_animate", R"([null, "nobody", {}, "b"])");
    dsp::advance(std::chrono::milliseconds(500));
    dsp::runUntilIdle();
    EXPECT_TRUE(answers("b").empty());
}

} // namespace
