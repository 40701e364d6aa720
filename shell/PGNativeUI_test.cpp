#include "platform/kivbase/H5CoreAlertViewController.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIPopoverPresentationController.h"
#include "shell/PGNativeUIFixture_test.h"
#include "shell/PGPopTraceInfo.h"

namespace {

using PGNativeUITest = PGNativeUIFixture;

std::vector<std::string> actionTitles(const UIAlertController& controller)
{
    std::vector<std::string> titles;
    for (auto& action : controller.actions())
        titles.push_back(action->title());
    return titles;
}

TEST_F(PGNativeUITest, AlertWithoutButtonTitleShowsOKAndAnswersItsIndex)
{
    call("alert", R"([null, ["Saved", "cb1", "Note"]])");
    EXPECT_FALSE(alert()) << "four parameters are read; three are refused";
    EXPECT_EQ(answers("cb1"),
        std::vector<std::string> {
            R"({"status":2,"message":{"code":2,"message":"Invalid parameter"},"keepCallback":false})" });

    call("alert", R"([null, ["Saved", "cb2", "Note", null]])");
    settle();
    auto shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title().value_or(""), "Note");
    EXPECT_EQ(shown->message().value_or(""), "Saved");
    EXPECT_EQ(actionTitles(*shown), std::vector<std::string> { "OK" });
    ASSERT_TRUE(uikitdriver::tapAlertAction("OK", std::nullopt));
    settle();
    EXPECT_EQ(answers("cb2"), std::vector<std::string> { ok(R"({"index":0})") });
    EXPECT_FALSE(alert());
}

TEST_F(PGNativeUITest, ConfirmThroughTheAlertManagerAnswersTheTappedIndex)
{
    struct Case {
        const char* arguments;
        std::vector<std::string> buttons;
        size_t tap;
    };
    const Case cases[] = {
        { R"(["Sure?", "c", "Title", []])", { "OK", "Cancel" }, 1 },
        { R"(["Sure?", "c", "Title", ["Yes", "No", "Later"]])", { "Yes", "No", "Later" }, 2 },
        { R"(["Sure?", "c", {"title": "T", "buttons": ["A", "B"], "verticalAlign": "CENTER"}])", { "A", "B" },
            0 },
        { R"(["Sure?", "c", 5])", { "OK", "Cancel" }, 0 },
        { R"(["Sure?", "c"])", { "OK", "Cancel" }, 1 },
    };
    for (auto& c : cases) {
        m_heard.clear();
        call("confirm", std::string("[null, ") + c.arguments + "]");
        settle();
        auto shown = alert();
        ASSERT_TRUE(shown) << c.arguments;
        EXPECT_EQ(actionTitles(*shown), c.buttons) << c.arguments;
        ASSERT_TRUE(uikitdriver::tapAlertAction("", c.tap));
        settle();
        EXPECT_EQ(answers("c"), std::vector<std::string> { ok(std::to_string(c.tap)) }) << c.arguments;
    }
}

TEST_F(PGNativeUITest, ConfirmAlignedToTheBottomShowsTheEnginesAlertAndTracesIt)
{
    call("confirm", R"([null, ["Sure?", "c", {"verticalAlign": "bottom"}]])");
    auto controller = rt::dynamicCast<H5CoreAlertViewController>(topController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->verticalPosition(), H5CoreAlertVerticalPosition::Bottom);
    EXPECT_EQ(controller->buttonTitles(), (std::vector<std::string> { "OK", "Cancel" }));
    EXPECT_EQ(controller->modalPresentationStyle(), UIModalPresentationStyle::OverFullScreen);
    ASSERT_TRUE(plugin()->popTrace());
    auto info = rt::dynamicCast<PGPopTraceInfo>(
        plugin()->popTrace()->objectForKey(PGPopTraceInfo::getObjectKey(controller.get()).get()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, PGPopTraceInfo::kCustomAlert);
    // The box sits at the bottom of the screen, above the home indicator.
    controller->view()->layoutIfNeeded();
    auto box = controller->view()->subviews().front();
    EXPECT_GT(box->frame().origin.y, 500);

    EXPECT_TRUE(controller->tapButtonAtIndex(1));
    settle();
    EXPECT_EQ(answers("c"), std::vector<std::string> { ok("1") });
    EXPECT_EQ(plugin()->popTrace()->count(), 0u);
    EXPECT_FALSE(rt::dynamicCast<H5CoreAlertViewController>(topController()));
    EXPECT_TRUE(controller->tapButtonAtIndex(0));
    EXPECT_EQ(answers("c").size(), 1u) << "answered once";
}

TEST_F(PGNativeUITest, PromptAnswersTheTypedTextAndTheIndex)
{
    struct Case {
        const char* arguments;
        std::u16string typed;
        const char* tap;
        std::string answer;
    };
    const Case cases[] = {
        { R"(["Name?", "p", "Who", "your name"])", u"Ann", "OK", R"({"message":"Ann","index":0})" },
        { R"(["Name?", "p", "Who", "your name"])", u"", "Cancel", R"({"message":"","index":1})" },
        { R"(["Name?", "p", "Who", null, ["A", "B", "C"]])", u"x", "C", R"({"message":"x","index":2})" },
        { R"(["Name?", "p", 3, 4, []])", u"", "Cancel", R"({"message":"","index":1})" },
    };
    for (auto& c : cases) {
        m_heard.clear();
        call("prompt", std::string("[null, ") + c.arguments + "]");
        settle();
        auto shown = alert();
        ASSERT_TRUE(shown) << c.arguments;
        ASSERT_EQ(shown->textFields().size(), 1u);
        if (!c.typed.empty()) {
            ASSERT_TRUE(uikitdriver::typeText(shown->textFields().front().get(), c.typed));
        }
        ASSERT_TRUE(uikitdriver::tapAlertAction(c.tap, std::nullopt)) << c.arguments;
        settle();
        EXPECT_EQ(answers("p"), std::vector<std::string> { ok(c.answer) }) << c.arguments;
    }
    call("prompt", R"([null, ["Name?", "p", "Who", "your name"]])");
    settle();
    EXPECT_EQ(alert()->textFields().front()->placeholder()->utf8(), "your name");
}

TEST_F(PGNativeUITest, ActionSheetAnswersCancelAndButtonsThenScriptCloseAnswersMinusOne)
{
    const char* sheet = R"([{"title": "Pick", "cancel": "", "buttons": [{"title": "Copy"},
        {"title": "Delete", "style": "DESTRUCTIVE"}, 7, {"style": "destructive"}]}, "s", "obj1"])";
    for (const char* tap : { "Cancel", "Copy", "Delete" }) {
        m_heard.clear();
        call("actionSheet", std::string("[null, ") + sheet + "]");
        settle();
        auto shown = alert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->preferredStyle(), UIAlertControllerStyleActionSheet);
        EXPECT_EQ(actionTitles(*shown), (std::vector<std::string> { "Cancel", "Copy", "Delete" }));
        EXPECT_EQ(shown->actions()[2]->style(), UIAlertActionStyleDestructive);
        EXPECT_EQ(plugin()->popTrace()->count(), 1u);
        ASSERT_TRUE(uikitdriver::tapAlertAction(tap, std::nullopt));
        settle();
        std::string expected = std::string(tap) == "Cancel" ? "0" : std::string(tap) == "Copy" ? "1" : "2";
        EXPECT_EQ(answers("s"), std::vector<std::string> { ok(expected) }) << tap;
        EXPECT_EQ(plugin()->popTrace()->count(), 0u);
        // Kept as the page library expects: a script close after the choice answers -1 as well.
        call("_NativeObj_close", R"(["obj1"])");
        EXPECT_EQ(answers("s"), (std::vector<std::string> { ok(expected), ok("-1") })) << tap;
        EXPECT_FALSE(plugin()->nativeObjects()) << "dropped once empty";
    }
    // Closed by script while shown: it goes away and answers -1 once.
    m_heard.clear();
    call("actionSheet", std::string("[null, ") + sheet + "]");
    settle();
    call("_NativeObj_close", R"(["obj1"])");
    settle();
    EXPECT_FALSE(alert());
    call("_NativeObj_close", R"(["obj1"])");
    EXPECT_EQ(answers("s"), std::vector<std::string> { ok("-1") });
}

TEST_F(PGNativeUITest, ActionSheetOnAPadPointsFromTheFrameOrTheGivenRectangle)
{
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    struct Case {
        const char* popover;
        bool middleOfBottom;
        CGRect given;
    };
    const Case cases[] = {
        { "null", true, {} },
        { R"({"left": 10, "top": 20, "width": 0, "height": 5})", true, {} },
        { R"({"left": 10, "top": 20, "width": 30, "height": 40})", false, { { 10, 20 }, { 30, 40 } } },
    };
    for (auto& c : cases) {
        call("actionSheet",
            std::string(R"([null, [{"title": "T", "buttons": [{"title": "A"}], "popover": )") + c.popover
                + R"(}, "s"]])");
        settle();
        auto sheet = alert();
        ASSERT_TRUE(sheet) << c.popover;
        auto popover = sheet->popoverPresentationController();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->sourceView(), rt::Ref<UIView>(m_frame)) << c.popover;
        CGRect b = m_frame->bounds();
        CGRect expected
            = c.middleOfBottom ? CGRect { { b.size.width / 2, b.size.height }, { 1, 1 } } : c.given;
        EXPECT_TRUE(CGRectEqualToRect(popover->sourceRect(), expected)) << c.popover;
        EXPECT_EQ(static_cast<unsigned long>(popover->permittedArrowDirections()), 15u);
        sheet->dismissViewController(false);
        settle();
    }
    UIDevice::resetForTests();
}

TEST_F(PGNativeUITest, ActionSheetWithNothingToShowShowsNothing)
{
    for (const char* arguments :
        { R"([null, ["x", "s"]])", R"([null, [{"buttons": [1, {"style": "x"}]}, "s"]])",
            R"([null, [{"cancel": 3}, "s", "id"]])", R"([null, [{}]])", R"([null, "nope"])", R"([])" }) {
        call("actionSheet", arguments);
        settle();
        EXPECT_FALSE(alert()) << arguments;
    }
    EXPECT_TRUE(m_heard.empty());
    EXPECT_FALSE(plugin()->nativeObjects());
}

TEST_F(PGNativeUITest, LegacyActionSheetMapsButtonIndicesToScriptPositions)
{
    PTDeviceOSInfo::setSystemVersion(2);
    struct Case {
        const char* buttons;
        const char* cancel;
        std::vector<std::string> shown; // in the sheet's numbering
        std::vector<std::string> answers; // per shown button
    };
    const Case cases[] = {
        { R"([{"title": "A"}, {"title": "B", "style": "destructive"}])", R"("")", { "B", "A", "Cancel" },
            { "2", "1", "0" } },
        { R"([{"title": "A"}, {"title": "B"}, {"title": "C"}])", R"("No")", { "A", "B", "C", "No" },
            { "1", "2", "3", "0" } },
        { R"([{"title": "D", "style": "destructive"}, {"title": "A"}, {"title": "E", "style": "destructive"}])",
            "null", { "D", "A", "E" }, { "1", "2", "3" } },
        { R"([{"title": "A"}, {"title": "B"}, {"title": "D", "style": "destructive"}, {"title": "C"}])",
            R"("X")", { "D", "A", "B", "C", "X" }, { "3", "1", "2", "4", "0" } },
    };
    for (auto& c : cases) {
        for (size_t i = 0; i < c.shown.size(); ++i) {
            m_heard.clear();
            call("actionSheet",
                std::string(R"([null, [{"title": "T", "cancel": )") + c.cancel + R"(, "buttons": )"
                    + c.buttons + R"(}, "s", "legacy"]])");
            settle();
            auto shown = alert();
            ASSERT_TRUE(shown) << c.buttons;
            ASSERT_EQ(shown->actions().size(), c.shown.size()) << c.buttons;
            auto trace = plugin()->popTrace();
            ASSERT_EQ(trace->count(), 1u);
            auto info = rt::dynamicCast<PGPopTraceInfo>(trace->entries().front().second);
            ASSERT_EQ(info->type, PGPopTraceInfo::kLegacyActionSheet);
            auto sheet = rt::dynamicCast<UIActionSheet>(info->actionSheet);
            EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<long>(i)).value_or(""), c.shown[i]) << c.buttons;
            ASSERT_TRUE(uikitdriver::tapAlertAction(c.shown[i], std::nullopt));
            settle();
            EXPECT_EQ(answers("s"), std::vector<std::string> { ok(c.answers[i]) })
                << c.buttons << " " << c.shown[i];
            EXPECT_EQ(trace->count(), 0u);
        }
    }
}

TEST_F(PGNativeUITest, LegacyPromptAnswersThroughItsDismissal)
{
    PTDeviceOSInfo::setSystemVersion(2);
    call("prompt", R"([null, ["Name?", "p", "Who", "hint"]])");
    settle();
    auto shown = alert();
    ASSERT_TRUE(shown);
    ASSERT_EQ(plugin()->popTrace()->count(), 1u);
    ASSERT_TRUE(uikitdriver::typeText(shown->textFields().front().get(), u"Bo"));
    ASSERT_TRUE(uikitdriver::tapAlertAction("Cancel", std::nullopt));
    settle();
    EXPECT_EQ(answers("p"), std::vector<std::string> { ok(R"({"message":"Bo","index":1})") });
    EXPECT_EQ(plugin()->popTrace()->count(), 0u);
}

TEST_F(PGNativeUITest, ShortOrMistypedArgumentsNeverStopTheProcess)
{
    const char* methods[] = { "alert", "confirm", "prompt", "actionSheet", "_NativeObj_close", "toast",
        "closeToast", "pickDate", "pickTime", "previewImage", "closePreviewImage", "showMenu", "hideMenu",
        "setTitlebarVisible", "setUiStyle", "WaitingView", "WaitingView_setTitle", "WaitingView_close",
        "closeWaiting", "showPicker", "updatePicker" };
    const char* arguments[] = { "[]", "[null]", "[1, 2, 3, 4, 5]", R"(["id", {}])", R"(["id", [null, "cb"]])",
        R"([{"range": 5}, 1, 2, 3])", R"(["id", ["cb"]])" };
    for (const char* method : methods) {
        for (const char* args : arguments) {
            EXPECT_TRUE(call(method, args)) << method << " " << args;
            settle(std::chrono::milliseconds(50));
        }
    }
    for (const char* method : { "isTitlebarVisible", "getTitlebarHeight" })
        EXPECT_NE(syncCall(method, "[]"), "(none)");
    // What was answered carried a callback id.
    for (auto& heard : m_heard)
        EXPECT_FALSE(heard.callbackId.empty());
}

} // namespace
