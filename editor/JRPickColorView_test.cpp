#include "editor/JRPickColorView.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWTextBar.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSAssertion.h"
#include "platform/base/NSBundle.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pickcolortest {

// Records the selector's reports.
class PickColorTestDelegate final : public rt::Object {
    RT_CLASS_NAMED(PickColorTestDelegate, "PickColorTestDelegate", rt::Object)
public:
    void didSelect(const rt::Ref<JRPickColorView>&, const rt::Ref<UIColor>& color)
    {
        m_colors.push_back(color);
    }
    std::vector<rt::Ref<UIColor>> m_colors;
};

// An application delegate that answers `window`, as the shell's does.
class PickColorTestAppDelegate final : public rt::Object {
    RT_CLASS_NAMED(PickColorTestAppDelegate, "PickColorTestAppDelegate", rt::Object)
public:
    rt::Ref<UIWindow> window() const { return m_window; }
    rt::Ref<UIWindow> m_window;
};

// Counts the pan recognizer's actions.
class PickColorTestPanLog final : public rt::Object {
    RT_CLASS_NAMED(PickColorTestPanLog, "PickColorTestPanLog", rt::Object)
public:
    void panned(UIPanGestureRecognizer*) { ++m_actions; }
    int m_actions { 0 };
};

} // namespace pickcolortest

RT_IMPLEMENT(pickcolortest::PickColorTestPanLog)
{
    cls.method<&pickcolortest::PickColorTestPanLog::panned>("panned:");
}
RT_IMPLEMENT(pickcolortest::PickColorTestDelegate)
{
    cls.method<&pickcolortest::PickColorTestDelegate::didSelect>("JRPickColorView:didSelectColor:");
}
RT_IMPLEMENT(pickcolortest::PickColorTestAppDelegate)
{
    cls.method<&pickcolortest::PickColorTestAppDelegate::window>("window");
}

namespace {

using pickcolortest::PickColorTestDelegate;

class PickColorViewTest : public ::testing::Test {
protected:
    PickColorViewTest()
    {
        UIApplication::resetForTests();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        window = rt::make<UIWindow>();
        window->setRootViewController(rt::make<UIViewController>());
        window->makeKeyAndVisible();
        appDelegate = rt::make<pickcolortest::PickColorTestAppDelegate>();
        appDelegate->m_window = window;
        UIApplication::sharedApplication()->setDelegate(rt::Id(appDelegate));
        dsp::runUntilIdle();
        delegate = rt::make<PickColorTestDelegate>();
    }
    ~PickColorViewTest() override
    {
        if (picker)
            picker->removeFromSuperview();
        picker = nullptr;
        dsp::runUntilIdle();
        window->setWindowHidden(true);
        UIApplication::resetForTests();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // 14 colours on a 350-point selector at (10, 300): 25 points a colour.
    void showPicker(double width = 350)
    {
        picker = rt::make<JRPickColorView>(CGRect { { 10, 300 }, { width, 34 } }, KWTextBar::paletteColors());
        picker->setDelegate(rt::Id(delegate));
        window->addSubview(picker);
    }

    dsp::VirtualClockScope clock;
    rt::Ref<UIWindow> window;
    rt::Ref<pickcolortest::PickColorTestAppDelegate> appDelegate;
    rt::Ref<JRPickColorView> picker;
    rt::Ref<PickColorTestDelegate> delegate;
};

} // namespace

TEST(JRPickColorEquality, SameModelAndComponentsOnly)
{
    struct Case {
        const char* name;
        rt::Ref<UIColor> a, b;
        bool equal;
    } cases[] {
        { "same rgb", UIColor::colorWithRed(0.2, 0.4, 0.6, 1), UIColor::colorWithRed(0.2, 0.4, 0.6, 1),
            true },
        { "grey and rgb white", UIColor::whiteColor(), UIColor::colorWithRed(1, 1, 1, 1), false },
        { "alpha differs", UIColor::colorWithRed(1, 0, 0, 1), UIColor::colorWithRed(1, 0, 0, 0.5), false },
        { "none", UIColor::whiteColor(), nullptr, false },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(jr_isEqualToColor(test.a.get(), test.b.get()), test.equal) << test.name;
        EXPECT_EQ(rt::send<bool>(rt::Id(test.a), rt::sel("jr_isEqualToColor:"), test.b), test.equal)
            << test.name;
    }
}

TEST_F(PickColorViewTest, TouchesSelectByPositionHeldHalfABubbleFromTheEnds)
{
    showPicker();
    EXPECT_DOUBLE_EQ(picker->colorWidth(), 25);
    ASSERT_TRUE(picker->showColorsContainer());
    EXPECT_DOUBLE_EQ(picker->showColorsContainer()->bounds().size.width, 12.5);
    EXPECT_EQ(picker->showColorWindow().get(), window.get());
    struct Case {
        double x;
        unsigned long index;
        double bubbleX;
    } cases[] {
        { 3, 0, 6.25 },
        { 24.9, 0, 24.9 },
        { 25, 1, 25 },
        { 200, 8, 200 },
        { 349, 13, 343.75 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.x);
        delegate->m_colors.clear();
        ui::touchTap(*window, { 10 + test.x, 317 });
        EXPECT_EQ(picker->index(), test.index);
        ASSERT_EQ(delegate->m_colors.size(), 1u);
        EXPECT_TRUE(delegate->m_colors.front()->isEqual(KWTextBar::paletteColors()[test.index].get()));
        EXPECT_DOUBLE_EQ(picker->heldX(test.x), test.bubbleX);
        // After the touch the bubble springs to the middle of its segment.
        dsp::advance(std::chrono::seconds(1));
        EXPECT_DOUBLE_EQ(picker->showColorsContainer()->center().x, test.index * 25 + 12.5);
        EXPECT_TRUE(picker->magnifierView()->isHidden());
    }
}

TEST_F(PickColorViewTest, PointsBeyondTheEndsAreHeldInside)
{
    showPicker();
    EXPECT_DOUBLE_EQ(picker->heldX(500), 343.75);
    EXPECT_DOUBLE_EQ(picker->heldX(-40), 6.25);
    EXPECT_DOUBLE_EQ(picker->heldX(std::numeric_limits<double>::quiet_NaN()), 6.25);
    EXPECT_EQ(picker->indexForX(343.75), 13u);
    EXPECT_EQ(picker->indexForX(1e300), 13u);
}

TEST_F(PickColorViewTest, EveryMoveReportsAndValueSelectionDoesNot)
{
    showPicker();
    std::vector<std::string> blockColours;
    picker->setPickColorEndBlock(
        [&](const rt::Ref<UIColor>& color) { blockColours.push_back(color->describe()); });
    ui::touchDrag(*window, { 15, 317 }, { 20, 317 }, 0.2, 4);
    // The down and every move report, all the first colour again and again.
    EXPECT_GE(delegate->m_colors.size(), 5u);
    EXPECT_EQ(blockColours.size(), delegate->m_colors.size());
    for (const auto& color : delegate->m_colors)
        EXPECT_TRUE(color->isEqual(UIColor::whiteColor().get()));

    delegate->m_colors.clear();
    picker->setIndex(14);
    EXPECT_EQ(picker->index(), 0u);
    picker->setIndex(5);
    EXPECT_EQ(picker->index(), 5u);
    EXPECT_DOUBLE_EQ(picker->showColorsContainer()->center().x, 5 * 25 + 12.5);
    picker->setColor(UIColor::colorWithRed(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(picker->index(), 0u);
    EXPECT_TRUE(picker->color()->isEqual(UIColor::whiteColor().get()));
    picker->setColor(KWTextBar::paletteColors()[9]);
    EXPECT_EQ(picker->index(), 9u);
    EXPECT_TRUE(delegate->m_colors.empty());
}

// A pan recognizer on a view holding the selector (a scrolling panel, a movable item) never starts
// from a drag on the selector, which keeps getting every move; from the rest of the panel it does.
TEST_F(PickColorViewTest, AnAncestorsPanNeverStartsOnTheSelector)
{
    auto panel = rt::make<UIView>(CGRect { { 0, 200 }, { 375, 200 } });
    window->addSubview(panel);
    picker = rt::make<JRPickColorView>(CGRect { { 10, 100 }, { 350, 34 } }, KWTextBar::paletteColors());
    picker->setDelegate(rt::Id(delegate));
    panel->addSubview(picker);
    auto log = rt::make<pickcolortest::PickColorTestPanLog>();
    auto pan = rt::make<UIPanGestureRecognizer>();
    pan->initWithTarget(log, rt::sel("panned:"));
    panel->addGestureRecognizer(pan);

    ui::touchDrag(*window, { 15, 317 }, { 340, 317 }, 0.3, 10);
    dsp::advance(std::chrono::seconds(1));
    EXPECT_EQ(log->m_actions, 0);
    EXPECT_EQ(picker->index(), 13u) << "the selector followed the drag to its end";
    EXPECT_GE(delegate->m_colors.size(), 11u);

    ui::touchDrag(*window, { 15, 240 }, { 340, 240 }, 0.3, 10);
    dsp::advance(std::chrono::seconds(1));
    EXPECT_GT(log->m_actions, 0);
}

TEST_F(PickColorViewTest, TheMagnifierRisesAboveTheBubbleInTheWindow)
{
    showPicker();
    auto finger = ui::TouchDriver(*window);
    size_t touch = finger.down({ 10 + 112, 317 });
    auto magnifier = picker->magnifierView();
    ASSERT_TRUE(magnifier);
    EXPECT_EQ(magnifier->superview().get(), window.get());
    EXPECT_FALSE(magnifier->isHidden());
    CGPoint bubble = picker->showColorsContainer()->center();
    CGPoint expected = picker->convertPointToView(bubble, window.get());
    expected.y -= 12.5 + 15 + 12.5;
    EXPECT_DOUBLE_EQ(magnifier->center().x, expected.x);
    EXPECT_DOUBLE_EQ(magnifier->center().y, expected.y);
    EXPECT_TRUE(magnifier->backgroundColor()->isEqual(KWTextBar::paletteColors()[4].get()));
    finger.up(touch);
    EXPECT_TRUE(magnifier->isHidden());
    EXPECT_EQ(magnifier->superview().get(), window.get());
}

TEST_F(PickColorViewTest, ANarrowSelectorIsAnAssertionAndStillSelects)
{
    // Without a handler the caller's error is raised.
    EXPECT_THROW(showPicker(140), rt::Exception);
    picker = nullptr;

    std::vector<std::string> failures, files;
    ScopedNSAssertionHandler handler([&](std::string_view message, std::string_view file) {
        failures.emplace_back(message);
        files.emplace_back(file);
    });
    showPicker(140); // 10 points a colour
    EXPECT_EQ(failures, std::vector<std::string> { "Please give enough width to show the selector！" });
    EXPECT_EQ(files, std::vector<std::string> { "JRPickColorView" });
    EXPECT_FALSE(picker->showColorsContainer());
    ui::touchTap(*window, { 10 + 135, 317 });
    EXPECT_EQ(picker->index(), 13u);
    EXPECT_EQ(delegate->m_colors.size(), 1u);
    // No colours at all: nothing selects, nothing breaks.
    picker->setColors({});
    ui::touchTap(*window, { 20, 317 });
    picker->setIndex(3);
    EXPECT_FALSE(picker->color());
    // Nor is it an error: only the narrow selector was.
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(PickColorViewTest, StoredPictureOfTheBubbleAndMagnifier)
{
    showPicker();
    picker->setMagnifierMaskImage(NSBundleKWME::KWME_imageNamed("EditImageWaterDrop.png"));
    window->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    auto finger = ui::TouchDriver(*window);
    finger.down({ 10 + 190, 317 });
    editor_test::expectStoredScreen(window.get(), "JRPickColorView_magnifier");
    finger.upAll();
}
