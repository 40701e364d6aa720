#include "platform/uikit/UIKitDriver.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class UIKitDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplication::resetForTests();
        m_window = rt::make<UIWindow>(CGRectMake(0, 0, 200, 100));
        m_window->makeKeyAndVisible();
        m_label = rt::make<UILabel>(CGRectMake(10, 10, 80, 20));
        m_label->setText("Hello \"you\"");
        m_label->setAccessibilityIdentifier("greeting");
        m_window->addSubview(m_label);
        dsp::runUntilIdle();
    }
    void TearDown() override { UIApplication::resetForTests(); }

    static UIKitDriverTarget byLabel(std::string label)
    {
        UIKitDriverTarget target;
        target.label = std::move(label);
        return target;
    }

    dsp::VirtualClockScope m_clock;
    rt::Ref<UIWindow> m_window;
    rt::Ref<UILabel> m_label;
};

TEST_F(UIKitDriverTest, FindsTheFrontmostMatchByEveryPartOfTheTarget)
{
    auto button = rt::make<UIButton>(CGRectMake(10, 10, 80, 20));
    button->setTitle("Hello \"you\"", 0);
    button->setTag(7);
    m_window->addSubview(button);

    // The button's title label lies in front of the button, which lies in front of the label.
    EXPECT_EQ(UIKitDriver::find(byLabel("Hello \"you\"")), button->titleLabel());
    UIKitDriverTarget byId;
    byId.identifier = "greeting";
    EXPECT_EQ(UIKitDriver::find(byId), m_label);
    UIKitDriverTarget byClass;
    byClass.className = "UILabel";
    EXPECT_EQ(UIKitDriver::find(byClass), button->titleLabel()); // kind of, frontmost
    UIKitDriverTarget mixed;
    mixed.className = "UIControl";
    mixed.tag = 7;
    EXPECT_EQ(UIKitDriver::find(mixed), button);
    mixed.tag = 8;
    EXPECT_FALSE(UIKitDriver::find(mixed));
    UIKitDriverTarget unknownClass;
    unknownClass.className = "NoSuchView";
    EXPECT_FALSE(UIKitDriver::find(unknownClass));
}

TEST_F(UIKitDriverTest, OnScreenMeansVisibleUnclippedAndInAVisibleWindow)
{
    struct Case {
        const char* name;
        std::function<void(UIView& container, UIView& child)> change;
        bool onScreen;
    };
    const Case cases[] = {
        { "plain", [](UIView&, UIView&) {}, true },
        { "hidden ancestor", [](UIView& c, UIView&) { c.setHidden(true); }, false },
        { "nearly transparent", [](UIView&, UIView& v) { v.setAlpha(0.005); }, false },
        { "clipped away",
            [](UIView& c, UIView& v) {
                c.setClipsToBounds(true);
                v.setFrame(CGRectMake(60, 0, 10, 10));
            },
            false },
        { "overflowing, not clipped", [](UIView&, UIView& v) { v.setFrame(CGRectMake(60, 0, 10, 10)); },
            true },
        { "outside the window", [](UIView&, UIView& v) { v.setFrame(CGRectMake(500, 0, 10, 10)); }, false },
        { "zero size", [](UIView&, UIView& v) { v.setFrame(CGRectMake(0, 0, 0, 10)); }, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = rt::make<UIView>(CGRectMake(100, 50, 50, 40));
        auto child = rt::make<UIView>(CGRectMake(5, 5, 10, 10));
        container->addSubview(child);
        m_window->addSubview(container);
        c.change(*container, *child);
        EXPECT_EQ(UIKitDriver::isOnScreen(*child), c.onScreen);
        container->removeFromSuperview();
    }
    // A clipped view shows only its part that survives.
    auto container = rt::make<UIView>(CGRectMake(100, 50, 50, 40));
    container->setClipsToBounds(true);
    auto child = rt::make<UIView>(CGRectMake(40, 30, 20, 20));
    container->addSubview(child);
    m_window->addSubview(container);
    EXPECT_EQ(UIKitDriver::visibleRect(*child), CGRectMake(140, 80, 10, 10));

    m_window->setWindowHidden(true);
    EXPECT_FALSE(UIKitDriver::isOnScreen(*m_label));
    auto loose = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    EXPECT_FALSE(UIKitDriver::isOnScreen(*loose)); // in no window
    EXPECT_TRUE(UIKitDriver::isOnScreen(*loose, loose.get())); // a test's own root
}

TEST_F(UIKitDriverTest, WaitForRunsTheClockUntilTheTargetShowsOrTheLimitPasses)
{
    auto later = rt::make<UILabel>(CGRectMake(0, 50, 50, 20));
    later->setText("Later");
    later->setHidden(true);
    m_window->addSubview(later);
    dsp::performAfter(1500ms, [later] { later->setHidden(false); });

    auto start = dsp::Clock::now();
    auto missing = UIKitDriver::waitFor(byLabel("Later"), 1s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, UIKitDriverErrorCode::NotFound);
    EXPECT_EQ(missing.error().message, "not on screen: label=\"Later\"");
    EXPECT_EQ(dsp::Clock::now() - start, 1s);

    auto found = UIKitDriver::waitFor(byLabel("Later"), 5s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value(), later);
    EXPECT_LE(dsp::Clock::now() - start, 1510ms); // as soon as it shows, not at the limit

    // Already there: no time passes.
    auto before = dsp::Clock::now();
    EXPECT_TRUE(UIKitDriver::waitFor(byLabel("Later"), 5s));
    EXPECT_EQ(dsp::Clock::now(), before);
}

TEST_F(UIKitDriverTest, WhenShownAnswersFromTheLoopWithoutBlocking)
{
    std::vector<std::string> heard;
    auto note = [&](ErrorOr<rt::Ref<UIView>, UIKitDriverError> found) {
        heard.push_back(found ? "found " + found.value()->accessibilityLabel() : "missing");
    };
    UIKitDriver::whenShown(byLabel("Soon"), 2s, note);
    UIKitDriver::whenShown(byLabel("Never"), 2s, note);
    EXPECT_TRUE(heard.empty());
    auto soon = rt::make<UILabel>(CGRectMake(0, 50, 50, 20));
    dsp::performAfter(500ms, [&] {
        soon->setText("Soon");
        m_window->addSubview(soon);
    });
    UIKitDriver::runFor(1s);
    EXPECT_EQ(heard, (std::vector<std::string> { "found Soon" }));
    UIKitDriver::runFor(1s);
    EXPECT_EQ(heard, (std::vector<std::string> { "found Soon", "missing" }));
}

TEST_F(UIKitDriverTest, DescribesWhatIsShownOneViewALine)
{
    auto panel = rt::make<UIView>(CGRectMake(100, 20, 80, 60));
    auto button = rt::make<UIButton>(CGRectMake(10, 10, 40, 20));
    button->setTitle("Go", 0);
    button->setAccessibilityValue("line\none");
    panel->addSubview(button);
    auto hidden = rt::make<UILabel>(CGRectMake(0, 0, 10, 10));
    hidden->setText("secret");
    hidden->setHidden(true);
    panel->addSubview(hidden);
    m_window->addSubview(panel);

    EXPECT_EQ(UIKitDriver::describe(),
        "UIWindow {0, 0, 200, 100}\n"
        "  UILabel {10, 10, 80, 20} label=\"Hello \\\"you\\\"\" id=\"greeting\"\n"
        "  UIView {100, 20, 80, 60}\n"
        "    UIButton {110, 30, 40, 20} label=\"Go\" value=\"line\\none\"\n"
        "      UILabel {119.5, 31, 21, 18} label=\"Go\"\n");
    // Under a root of the test's own, frames are the root's.
    EXPECT_EQ(UIKitDriver::describe(panel.get()),
        "UIView {0, 0, 80, 60}\n"
        "  UIButton {10, 10, 40, 20} label=\"Go\" value=\"line\\none\"\n"
        "    UILabel {19.5, 11, 21, 18} label=\"Go\"\n");
}

// A label keeps its line whatever it holds: every control character, and the Unicode line and
// paragraph separators, come out escaped, in every part of a line and in the whole description.
TEST_F(UIKitDriverTest, DescriptionsEscapeEveryLineBreakAndControlCharacter)
{
    struct Case {
        std::string label;
        std::string shown;
    };
    const Case cases[] = {
        { "a\"b\\c\nd", R"("a\"b\\c\nd")" },
        { "\x1b[31mred\x1b[0m", R"("\u001B[31mred\u001B[0m")" },
        { std::string("nul\0end\x7f", 8), R"("nul\u0000end\u007F")" },
        { "next\xc2\x85line", R"("next\u0085line")" },
        { "line\xe2\x80\xa8para\xe2\x80\xa9"
          "end",
            R"("line\u2028para\u2029end")" },
        { "caf\xc3\xa9 \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xf0\x9f\x99\x82\"" },
    };
    auto view = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    m_window->addSubview(view);
    for (const auto& c : cases) {
        view->setAccessibilityLabel(c.label);
        view->setAccessibilityValue(c.label);
        view->setAccessibilityIdentifier(c.label);
        EXPECT_EQ(UIKitDriver::describeView(*view),
            "UIView {0, 0, 10, 10} label=" + c.shown + " value=" + c.shown + " id=" + c.shown)
            << c.shown;
        auto description = UIKitDriver::describe();
        EXPECT_TRUE(description.ends_with(
            "\n  UIView {0, 0, 10, 10} label=" + c.shown + " value=" + c.shown + " id=" + c.shown + "\n"))
            << description;
        UIKitDriverTarget target;
        target.label = c.label;
        EXPECT_EQ(target.describe(), "label=" + c.shown);
    }
}

TEST_F(UIKitDriverTest, SnapshotsTheKeyWindowOrAView)
{
    auto path = std::filesystem::temp_directory_path() / "uikit-driver-test.png";
    auto pixels = UIKitDriver::snapshot(path.string(), nullptr, 2);
    ASSERT_TRUE(pixels) << pixels.error().message;
    EXPECT_EQ(pixels.value(), CGSizeMake(400, 200));
    auto read = UIImage::imageWithContentsOfFile(path.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->CGImage()->width(), 400u);

    pixels = UIKitDriver::snapshot(path.string(), m_label.get(), 1);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels.value(), CGSizeMake(80, 20));
    std::filesystem::remove(path);

    auto unwritable = UIKitDriver::snapshot("/nonexistent-folder/x.png");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().code, UIKitDriverErrorCode::OperationFailed);
    UIApplication::resetForTests();
    auto noWindow = UIKitDriver::snapshot(path.string());
    ASSERT_FALSE(noWindow);
    EXPECT_EQ(noWindow.error().message, "there is no key window to picture");
}

// Runs an action as the packaged-app feature would and keeps its one answer.
struct ActionRun {
    std::vector<std::string> answers;
    std::string writtenTo;

    UIKitDriverCall call(rt::Ref<NSDictionary> arguments)
    {
        UIKitDriverCall call;
        call.arguments = std::move(arguments);
        call.writablePath = [this](std::string_view page) -> std::optional<std::string> {
            if (page.starts_with("_www/"))
                return std::nullopt;
            writtenTo = (std::filesystem::temp_directory_path() / "uikit-driver-action.png").string();
            return writtenTo;
        };
        call.reply = [this](UIKitDriverCall::Answer answer) {
            if (!answer)
                answers.push_back(
                    "error " + std::to_string(long(answer.error().code)) + " " + answer.error().message);
            else if (!answer.value())
                answers.push_back("nothing");
            else
                answers.push_back(answer.value()->describe());
        };
        return call;
    }
};

TEST_F(UIKitDriverTest, CoreActionsCheckTheirArgumentsAndAnswerOnce)
{
    auto target = [](const char* label) {
        return NSDictionary::dictionary({ { nsstr("label"), nsstr(label) } });
    };
    struct Case {
        const char* name;
        UIKitDriverAction action;
        rt::Ref<NSDictionary> arguments;
        std::string answer;
    };
    const Case cases[] = {
        { "wait for a shown view", &uikitdriver::waitForAction,
            NSDictionary::dictionary({ { nsstr("target"), target("Hello \"you\"") } }),
            "UILabel {10, 10, 80, 20} label=\"Hello \\\"you\\\"\" id=\"greeting\"" },
        { "wait without a target", &uikitdriver::waitForAction, nullptr,
            "error 2 the action needs a \"target\"" },
        { "wait for what never shows", &uikitdriver::waitForAction,
            NSDictionary::dictionary({ { nsstr("target"), target("nope") },
                { nsstr("timeout"), NSNumber::numberWithDouble(0.5) } }),
            "error 3 not on screen: label=\"nope\"" },
        { "a timeout too long", &uikitdriver::waitForAction,
            NSDictionary::dictionary(
                { { nsstr("target"), target("x") }, { nsstr("timeout"), NSNumber::numberWithInt(61) } }),
            "error 2 \"timeout\" lies within 0 and 60 seconds" },
        { "a target that is no object", &uikitdriver::describeAction,
            NSDictionary::dictionary({ { nsstr("target"), nsstr("Hello") } }),
            "error 2 \"target\" is an object" },
        { "a tag that is not whole", &uikitdriver::describeAction,
            NSDictionary::dictionary({ { nsstr("target"),
                NSDictionary::dictionary({ { nsstr("tag"), NSNumber::numberWithDouble(1.5) } }) } }),
            "error 2 a target's tag is a whole number" },
        { "describe a target's tree", &uikitdriver::describeAction,
            NSDictionary::dictionary({ { nsstr("target"), target("Hello \"you\"") } }),
            "UILabel {0, 0, 80, 20} label=\"Hello \\\"you\\\"\" id=\"greeting\"\n" },
        { "snapshot", &uikitdriver::snapshotAction,
            NSDictionary::dictionary(
                { { nsstr("path"), nsstr("_doc/a.png") }, { nsstr("scale"), NSNumber::numberWithInt(1) } }),
            "{\n    height = 100;\n    width = 200;\n}" },
        { "snapshot where the page may not write", &uikitdriver::snapshotAction,
            NSDictionary::dictionary({ { nsstr("path"), nsstr("_www/a.png") } }),
            "error 2 cannot write at _www/a.png" },
        { "snapshot without a path", &uikitdriver::snapshotAction, nullptr,
            "error 2 the snapshot needs a \"path\"" },
        { "snapshot at a silly scale", &uikitdriver::snapshotAction,
            NSDictionary::dictionary(
                { { nsstr("path"), nsstr("_doc/a.png") }, { nsstr("scale"), NSNumber::numberWithInt(-1) } }),
            "error 2 \"scale\" lies within 0 and 4" },
        { "pause with a negative time", &uikitdriver::pauseAction,
            NSDictionary::dictionary({ { nsstr("seconds"), NSNumber::numberWithInt(-1) } }),
            "error 2 \"seconds\" lies within 0 and 60" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run;
        c.action(run.call(c.arguments));
        UIKitDriver::runFor(1s);
        EXPECT_EQ(run.answers, (std::vector<std::string> { c.answer }));
        if (!run.writtenTo.empty())
            std::filesystem::remove(run.writtenTo);
    }

    ActionRun paused;
    uikitdriver::pauseAction(
        paused.call(NSDictionary::dictionary({ { nsstr("seconds"), NSNumber::numberWithDouble(2.5) } })));
    UIKitDriver::runFor(2499ms);
    EXPECT_TRUE(paused.answers.empty());
    UIKitDriver::runFor(1ms);
    EXPECT_EQ(paused.answers, (std::vector<std::string> { "nothing" }));
}

} // namespace
