#include "shell/PendingReport.h"

#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/kivbase/QNDCoreInFlight.h"
#include "platform/photos/PhotosLimitedPicker.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitDriverText.h"
#include "platform/uikit/UIWindow.h"
#include "shell/PGNativeUIFixture_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class PendingReportTest : public PGNativeUIFixture {
protected:
    void run(const std::string& script)
    {
        m_frame->evaluateJavaScript(nsstr(script), nullptr);
        dsp::runUntilIdle();
    }
    std::string where() const { return ", frame " + m_frame->frameID()->utf8() + ")"; }
};

// Everything that keeps a run from going idle is named, in words a page author recognises: calls,
// native work, the page's timers, what waits on screen for a person, and the kept listeners.
TEST_F(PendingReportTest, NamesWhatARunStillWaitsFor)
{
    std::string frame = m_frame->frameID()->utf8();
    std::string page = m_frame->webEngine()->pageurl()->utf8();
    auto playing = QNDCoreInFlight::begin({ frame, "Video", "VideoPlayer_play p1", "", "a playing video player \"p1\"" });
    run("var b = vorn.bridge;"
        "b.exec('nativeUI', 'closeToast', []);" // a one-time callback the method never answers
        "setTimeout(function () {}, 5000);"
        "var cleared = setTimeout(function () {}, 10); clearTimeout(cleared);"
        "setInterval(function () {}, 250.7);"
        "b.send('nativeUI', 'closeToast', [b.callbackId(function () {}, null, true)]);"
        "b.callbackId(function () {}, null, true);");
    // A toast's text on one line, cut after 80 characters without splitting one.
    call("toast", R"([null, ["Saved\nto Albums", {}]])");
    call("toast", "[null, [\"" + std::string(79, 'x') + "\xC3\xA9\xC3\xA9\", {}]]");
    call("actionSheet", R"([null, [{"title": "Share", "buttons": [{"title": "Save"}]}, "s", "sheet"]])");
    settle();
    EXPECT_EQ(pendingReport(),
        (std::vector<std::string> {
            "a playing video player \"p1\" (frame " + frame + ")",
            "nativeUI.closeToast (callback vorn_cb_1" + where(),
            "setTimeout of 5000 ms (page " + page + where(),
            "setInterval every 250 ms (page " + page + where(),
            "a toast on screen: \"Saved to Albums\" (frame " + frame + ")",
            "a toast on screen: \"" + std::string(79, 'x') + "\xC3\xA9...\" (frame " + frame + ")",
            "an action sheet on screen: \"Share\"",
            "a kept listener of nativeUI.closeToast (callback vorn_cb_2" + where(),
            "a kept listener given to no call (callback vorn_cb_3" + where(),
        }));

    // What has gone is no longer named.
    playing.end();
    ASSERT_TRUE(uikitdriver::tapAlertAction("Save", std::nullopt));
    settle(std::chrono::milliseconds(6000));
    run("b.callbackFromNative('vorn_cb_1', {status: 1, message: null, keepCallback: false});");
    EXPECT_EQ(pendingReport(),
        (std::vector<std::string> {
            "setInterval every 250 ms (page " + page + where(),
            "a kept listener of nativeUI.closeToast (callback vorn_cb_2" + where(),
            "a kept listener given to no call (callback vorn_cb_3" + where(),
        }));
}

// The system's screens that wait for a person are named as the person sees them, not by class.
TEST_F(PendingReportTest, NamesTheSystemScreensByWhatTheyAre)
{
    struct Case {
        std::function<rt::Ref<UIViewController>()> make;
        std::string line;
    };
    const Case cases[] = {
        { [] { return rt::Ref<UIViewController>(rt::make<UIImagePickerController>()); },
            "the photo-library screen on screen" },
        { [] { return rt::Ref<UIViewController>(rt::make<PHLimitedPickerController>()); },
            "the limited-library picker on screen" },
    };
    auto root = UIApplication::sharedApplication()->keyWindow()->rootViewController();
    ASSERT_TRUE(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        root->presentViewController(c.make(), false);
        settle();
        auto lines = pendingReport();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end())
            << ::testing::PrintToString(lines);
        root->dismissViewController(false);
        settle();
    }
}

} // namespace
