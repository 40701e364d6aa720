// The editor's bottom tool bar: the row for its tool bits, the menus opened and closed by taps,
// the brush and stamp choices, the splash spinners, the rate menu's rounding, the snapping row and
// stored pictures of the bar with each menu (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at
// them).
#include "editor/KWEditToolbar.h"

#include "editor/KWEditCollectionView.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Writes down every message of the bar and answers the undo question with `canRevoke`.
class KWEditToolbarTestListener final : public rt::Object {
    RT_CLASS(KWEditToolbarTestListener, rt::Object)
public:
    void mainDid(const rt::Id&, unsigned long tool) { calls.push_back("main " + std::to_string(tool)); }
    void revoked(const rt::Id&, unsigned long tool) { calls.push_back("revoke " + std::to_string(tool)); }
    void subDid(const rt::Id&, const rt::Ref<NSIndexPath>& path)
    {
        calls.push_back("sub " + std::to_string(path->row()) + "/" + std::to_string(path->section()));
    }
    bool canRevoke(const rt::Id&, unsigned long tool)
    {
        calls.push_back("can " + std::to_string(tool));
        return answer;
    }
    void colorDid(const rt::Id&, const rt::Ref<UIColor>& color)
    {
        calls.emplace_back("color");
        colors.push_back(color);
    }
    void brushDid(const rt::Id&, const rt::Ref<KWBrush>& brush)
    {
        calls.push_back(std::string("brush ") + std::string(brush->isa()->name()));
        brushes.push_back(brush);
    }
    void rateDid(const rt::Id&, float rate)
    {
        calls.emplace_back("rate");
        rates.push_back(rate);
    }

    bool answer { true };
    std::vector<std::string> calls;
    std::vector<rt::Ref<UIColor>> colors;
    std::vector<rt::Ref<KWBrush>> brushes;
    std::vector<float> rates;
};

RT_IMPLEMENT(KWEditToolbarTestListener)
{
    cls.protocol("KWEditToolbarDelegate");
    cls.method<&KWEditToolbarTestListener::mainDid>("kw_editToolbar:mainDidSelectAtIndex:");
    cls.method<&KWEditToolbarTestListener::revoked>("kw_editToolbar:subDidRevokeAtIndex:");
    cls.method<&KWEditToolbarTestListener::subDid>("kw_editToolbar:subDidSelectAtIndex:");
    cls.method<&KWEditToolbarTestListener::canRevoke>("kw_editToolbar:canRevokeAtIndex:");
    cls.method<&KWEditToolbarTestListener::colorDid>("kw_editToolbar:drawColorDidChange:");
    cls.method<&KWEditToolbarTestListener::brushDid>("kw_editToolbar:drawBrushDidChange:");
    cls.method<&KWEditToolbarTestListener::rateDid>("kw_editToolbar:rateDidChange:");
}

namespace {

constexpr double kEditToolbarTestWidth = 375;
constexpr double kEditToolbarTestHeight = 667;
constexpr unsigned long kEditToolbarTestFullTools = 29; // draw, text, splash, crop
constexpr unsigned long kEditToolbarTestAllTools = 511;

class KWEditToolbarTest : public ::testing::Test {
protected:
    // First, so that the bar's animations and delays run on virtual time from the start.
    dsp::VirtualClockScope kwEditToolbarClock;

    KWEditToolbarTest()
    {
        UIScreen::setMainScreen({ kEditToolbarTestWidth, kEditToolbarTestHeight }, 2, UIEdgeInsets {});
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        host = rt::make<UIView>(CGRect { { 0, 0 }, { kEditToolbarTestWidth, kEditToolbarTestHeight } });
        listener = rt::make<KWEditToolbarTestListener>();
    }
    ~KWEditToolbarTest() override
    {
        dsp::runUntilIdle();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        UIScreen::resetForTests();
    }

    // A bar as the controller makes it, in the host and laid out.
    rt::Ref<KWEditToolbar> makeBar(unsigned long type)
    {
        auto bar = rt::make<KWEditToolbar>(type);
        bar->setDelegate(rt::Id(listener));
        host->addSubview(bar);
        host->layoutIfNeeded();
        return bar;
    }

    // The row's button of a tool, after laying the row out.
    static rt::Ref<UIButton> toolButton(KWEditToolbar& bar, unsigned long bit)
    {
        auto row = bar.edit_scrollMenu();
        if (!row)
            return nullptr;
        row->layoutIfNeeded();
        if (auto inner = row->collectionView())
            inner->layoutIfNeeded();
        for (const auto& cell : row->visibleCells()) {
            auto toolCell = rt::dynamicCast<KWToolCollectionViewCell>(rt::Id(cell));
            if (toolCell && toolCell->item() && static_cast<unsigned long>(toolCell->item()->tag()) == bit)
                return toolCell->kw_button();
        }
        return nullptr;
    }

    // Taps a view's middle through the host, as a finger does.
    rt::Ref<UIView> tapView(const rt::Ref<UIView>& view)
    {
        CGRect bounds = view->bounds();
        CGPoint middle = view->convertPointToView(
            { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 },
            host.get());
        auto hit = ui::tap(*host, middle);
        dsp::advance(std::chrono::milliseconds(300));
        return hit;
    }

    rt::Ref<UIView> host;
    rt::Ref<KWEditToolbarTestListener> listener;
};

} // namespace

TEST_F(KWEditToolbarTest, TheRowHoldsTheToolsOfItsBitsInTheTablesOrder)
{
    struct Case {
        const char* name;
        unsigned long type;
        std::vector<unsigned long> tools;
        double itemWidth;
    };
    const Case cases[] = {
        { "no tool", 0, {}, 0 },
        { "the full editor's four", kEditToolbarTestFullTools, { 1, 4, 8, 16 }, kEditToolbarTestWidth / 4 },
        { "seven, one sixth each", 1 | 2 | 4 | 8 | 16 | 128 | 256, { 1, 2, 4, 8, 128, 16, 256 },
            kEditToolbarTestWidth / 6 },
        { "all nine, filter before crop and rate before clip", kEditToolbarTestAllTools,
            { 1, 2, 4, 8, 128, 16, 32, 256, 64 }, kEditToolbarTestWidth / 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = makeBar(c.type);
        EXPECT_EQ(bar->items(), c.tools.size());
        std::vector<unsigned long> bits;
        for (const auto& tool : KWEditToolbar::toolsForType(c.type))
            bits.push_back(tool.bit);
        EXPECT_EQ(bits, c.tools);
        ASSERT_TRUE(bar->edit_menu());
        // The main bar with its top line always; the row only with tools.
        EXPECT_EQ(bar->edit_menu()->frame(), (CGRect { { 0, 55 }, { kEditToolbarTestWidth, 44 } }));
        auto row = bar->edit_scrollMenu();
        EXPECT_EQ(static_cast<bool>(row), !c.tools.empty());
        if (row) {
            EXPECT_DOUBLE_EQ(row->itemSize().width, c.itemWidth);
            EXPECT_DOUBLE_EQ(row->itemSize().height, 44);
            for (unsigned long bit : c.tools) {
                if (auto button = toolButton(*bar, bit))
                    EXPECT_EQ(static_cast<unsigned long>(button->tag()), bit);
            }
            ASSERT_TRUE(toolButton(*bar, c.tools.front())) << "the first tool is on screen";
            EXPECT_EQ(row->contentSize().width, c.itemWidth * static_cast<double>(c.tools.size()));
        }
        bar->removeFromSuperview();
    }
}

TEST_F(KWEditToolbarTest, TheBarsFrameFollowsItsSuperviewAndItsBackgroundLetsTouchesThrough)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    EXPECT_EQ(bar->frame(), (CGRect { { 0, kEditToolbarTestHeight - 99 }, { kEditToolbarTestWidth, 99 } }));
    host->setFrame({ { 0, 0 }, { 500, 800 } });
    bar->setNeedsLayout();
    host->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), (CGRect { { 0, 800 - 99 }, { 500, 99 } }));
    // Above the main bar, with no menu shown, the bar itself is all there is: the touch passes.
    EXPECT_FALSE(bar->hitTest({ 200, 20 }, rt::Id()));
    EXPECT_TRUE(bar->hitTest({ 10, 70 }, rt::Id()));
}

TEST_F(KWEditToolbarTest, MenusOpenCloseAndMoveTheSelectionByTaps)
{
    auto bar = makeBar(kEditToolbarTestFullTools | KWEditToolbarTypeRate);
    EXPECT_EQ(bar->mainSelectAtIndex(), KWEditToolbar::kNoSelection);

    struct Step {
        unsigned long tap;
        const char* menu; // "draw", "splash", "rate" or "" for none
        unsigned long selected;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        { 1, "draw", 1, { "can 1", "main 1" } },
        { 1, "", KWEditToolbar::kNoSelection, { "main 1" } },
        { 1, "draw", 1, { "can 1", "main 1" } },
        { 8, "splash", 8, { "can 8", "main 8" } },
        // Text and crop leave the menu and the selection alone and only report.
        { 4, "splash", 8, { "main 4" } },
        { 16, "splash", 8, { "main 16" } },
        { 256, "rate", 256, { "main 256" } },
        { 256, "", KWEditToolbar::kNoSelection, { "main 256" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("tap " + std::to_string(step.tap));
        listener->calls.clear();
        // Five tools fit one width (six do), so every tool is tapped by its button.
        auto button = toolButton(*bar, step.tap);
        ASSERT_TRUE(button);
        EXPECT_EQ(tapView(button), button);
        rt::Ref<UIView> expected = std::string(step.menu) == "draw" ? bar->edit_drawMenu()
            : std::string(step.menu) == "splash"                    ? bar->edit_splashMenu()
            : std::string(step.menu) == "rate"                      ? bar->edit_rateMenu()
                                                                    : nullptr;
        EXPECT_EQ(bar->selectMenu(), expected);
        if (expected) {
            EXPECT_EQ(expected->frame().origin.y, 0);
            EXPECT_EQ(expected->alpha(), 1);
        }
        EXPECT_EQ(bar->mainSelectAtIndex(), step.selected);
        EXPECT_EQ(listener->calls, step.calls);
        if (auto selected = bar->selectButton())
            EXPECT_TRUE(selected->isSelected());
    }
    // The closed menus lie hidden behind the main bar.
    for (const auto& menu : { bar->edit_drawMenu(), bar->edit_splashMenu() }) {
        EXPECT_EQ(menu->frame().origin.y, 55);
        EXPECT_EQ(menu->alpha(), 0);
    }
    EXPECT_FALSE(toolButton(*bar, 1)->isSelected());
    EXPECT_FALSE(toolButton(*bar, 8)->isSelected());
}

TEST_F(KWEditToolbarTest, MenusExistOnlyForTheirBits)
{
    auto bar = makeBar(KWEditToolbarTypeText | KWEditToolbarTypeCrop);
    EXPECT_FALSE(bar->edit_drawMenu());
    EXPECT_FALSE(bar->edit_splashMenu());
    EXPECT_FALSE(bar->edit_rateMenu());
    auto full = makeBar(kEditToolbarTestFullTools);
    auto draw = full->edit_drawMenu();
    ASSERT_TRUE(draw);
    EXPECT_EQ(full->edit_drawMenu(), draw);
    EXPECT_FALSE(full->edit_rateMenu());
}

TEST_F(KWEditToolbarTest, UndoButtonsFollowTheDelegatesAnswerAndIgnoreOtherTools)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    listener->answer = false;
    tapView(toolButton(*bar, 1));
    auto drawUndo = bar->edit_drawMenu_revoke();
    ASSERT_TRUE(drawUndo);
    EXPECT_FALSE(drawUndo->isEnabled());
    EXPECT_EQ(drawUndo->frame(), (CGRect { { kEditToolbarTestWidth - 49, 0 }, { 44, 55 } }));

    bar->setRevokeAtIndex(2);
    EXPECT_FALSE(drawUndo->isEnabled());
    bar->setRevokeAtIndex(1);
    EXPECT_TRUE(drawUndo->isEnabled());

    // An undo asks again afterwards: the last stroke gone, nothing left.
    listener->calls.clear();
    tapView(drawUndo);
    EXPECT_EQ(listener->calls, (std::vector<std::string> { "revoke 1", "can 1" }));
    EXPECT_FALSE(drawUndo->isEnabled());
}

TEST_F(KWEditToolbarTest, BrushAndStampChoices)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    auto selector = bar->draw_colorSlider();
    auto stamps = bar->draw_stampView();
    ASSERT_TRUE(selector);
    ASSERT_TRUE(stamps);
    EXPECT_EQ(selector->colors().size(), 14U);
    EXPECT_EQ(selector->frame(), stamps->frame());

    struct Case {
        const char* name;
        unsigned long brush;
        unsigned long kind;
        const char* brushClass; // nothing: no report
        unsigned long brushType;
        unsigned long stampKind;
        double stampScale;
    };
    const Case cases[] = {
        { "paint", 0, 0, "KWPaintBrush", 0, 0, 0 },
        { "chalk", 2, 0, "KWChalkBrush", 2, 0, 0 },
        { "heart stamps", 4, 2, "KWStampBrush", 4, 2, 4 },
        { "fruit stamps", 4, 1, "KWStampBrush", 4, 1, 8 },
        { "a seventh brush changes nothing", 6, 0, nullptr, 4, 1, 0 },
        { "highlight keeps the fruit kind", 1, 1, "KWHighlightBrush", 1, 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener->calls.clear();
        listener->brushes.clear();
        bar->setDrawBrushAtIndex(c.brush, c.kind);
        EXPECT_EQ(bar->edit_drawMenu_brushType(), c.brushType);
        EXPECT_EQ(bar->edit_drawMenu_stampBrushType(), c.stampKind);
        if (!c.brushClass) {
            EXPECT_TRUE(listener->calls.empty());
            continue;
        }
        ASSERT_EQ(listener->brushes.size(), 1U);
        EXPECT_EQ(listener->brushes[0]->isa()->name(), c.brushClass);
        EXPECT_EQ(listener->brushes[0]->bundle(), NSBundleKWME::KW_mediaEditingBundle());
        const bool stamp = c.brushType == 4;
        EXPECT_EQ(selector->isHidden(), stamp);
        EXPECT_EQ(stamps->isHidden(), !stamp);
        if (auto stampBrush = rt::dynamicCast<KWStampBrush>(rt::Id(listener->brushes[0]))) {
            EXPECT_EQ(stampBrush->scale(), c.stampScale);
            ASSERT_TRUE(stampBrush->patterns());
            EXPECT_EQ(stampBrush->patterns()->count(), c.stampKind == 1 ? 6U : 5U);
            auto chosen = bar->edit_drawMenu_action_button();
            ASSERT_TRUE(chosen);
            EXPECT_EQ(static_cast<unsigned long>(chosen->tag()), c.stampKind + 1);
            EXPECT_TRUE(chosen->isSelected());
        }
    }
}

TEST_F(KWEditToolbarTest, ColoursGoToTheDelegateByIndex)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    struct Case {
        unsigned long index;
        unsigned long shown;
    };
    for (const Case& c : { Case { 2, 2 }, Case { 13, 13 }, Case { 14, 0 } }) {
        SCOPED_TRACE(c.index);
        listener->colors.clear();
        bar->setDrawSliderColorAtIndex(c.index);
        EXPECT_EQ(bar->draw_colorSlider()->index(), c.shown);
        ASSERT_EQ(listener->colors.size(), 1U);
        EXPECT_TRUE(jr_isEqualToColor(listener->colors[0].get(), KWEditToolbar::drawColors()[c.shown].get()));
    }
}

TEST_F(KWEditToolbarTest, SplashKindsAndTheirSpinners)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    auto menu = bar->edit_splashMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(bar->edit_splashMenu_action_button()->tag(), 1);

    listener->calls.clear();
    bar->setSplashIndex(2);
    bar->setSplashIndex(2);
    bar->setSplashIndex(0);
    bar->setSplashIndex(3);
    EXPECT_EQ(listener->calls, (std::vector<std::string> { "sub 2/8", "sub 0/8" }));

    auto blur = rt::dynamicCast<UIButton>(rt::Id(menu->viewWithTag(2)));
    ASSERT_TRUE(blur);
    auto spinners = [&menu] {
        size_t count = 0;
        for (const auto& view : menu->subviews())
            count += rt::dynamicCast<UIActivityIndicatorView>(rt::Id(view)) ? 1 : 0;
        return count;
    };
    bar->setSplashWait(true, 1);
    bar->setSplashWait(true, 1);
    EXPECT_EQ(spinners(), 1U);
    EXPECT_TRUE(blur->isHidden());
    auto spinner = menu->viewWithTag(102);
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->frame(), blur->frame());
    bar->setSplashWait(false, 1);
    EXPECT_EQ(spinners(), 0U);
    EXPECT_FALSE(blur->isHidden());
}

TEST_F(KWEditToolbarTest, TheRateIsReportedAsTheLabelShowsIt)
{
    struct Case {
        float moved;
        float reported;
        const char* label;
    };
    const Case cases[] = {
        { 1.26F, 1.3F, "x 1.3" },
        { 0.54F, 0.5F, "x 0.5" },
        { 1.94F, 1.9F, "x 1.9" },
        { 2.0F, 2.0F, "x 2.0" },
    };
    auto bar = makeBar(KWEditToolbarTypeRate);
    bar->selectMainMenuIndex(KWEditToolbarTypeRate);
    dsp::advance(std::chrono::milliseconds(300));
    EXPECT_EQ(bar->selectMenu(), bar->edit_rateMenu());
    auto slider = bar->edit_rateMenu_slider();
    auto tips = bar->edit_rateMenu_tipsButton();
    ASSERT_TRUE(slider);
    ASSERT_TRUE(tips);
    EXPECT_EQ(tips->titleForState(UIControlStateNormal)->utf8(), "x 1.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        listener->rates.clear();
        // The toolkit's slider doesn't follow a finger: move it as a drag does, then release it.
        slider->setValueFromUser(c.moved);
        EXPECT_EQ(tips->titleForState(UIControlStateNormal)->utf8(), c.label);
        slider->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ASSERT_EQ(listener->rates.size(), 1U);
        EXPECT_FLOAT_EQ(listener->rates[0], c.reported);
        EXPECT_FLOAT_EQ(slider->value(), c.reported);
        EXPECT_FLOAT_EQ(bar->rate(), c.reported);
    }
    listener->rates.clear();
    tapView(tips);
    EXPECT_EQ(listener->rates, std::vector<float> { 1.0F });
    EXPECT_EQ(tips->titleForState(UIControlStateNormal)->utf8(), "x 1.0");
    bar->setRate(0.7F);
    EXPECT_EQ(tips->titleForState(UIControlStateNormal)->utf8(), "x 0.7");
}

TEST_F(KWEditToolbarTest, TheRowSnapsToWholeButtons)
{
    auto bar = makeBar(kEditToolbarTestAllTools);
    auto row = bar->edit_scrollMenu();
    ASSERT_TRUE(row);
    auto inner = row->collectionView();
    ASSERT_TRUE(inner);
    const double item = kEditToolbarTestWidth / 6;
    struct Case {
        double from;
        double to;
    };
    for (const Case& c :
        { Case { 0.4 * item, 0 }, Case { 0.6 * item, item }, Case { 2.49 * item, 2 * item } }) {
        SCOPED_TRACE(c.from);
        inner->setContentOffset({ c.from, 0 });
        bar->scrollViewDidEndDragging(inner, false);
        dsp::advance(std::chrono::milliseconds(300));
        EXPECT_NEAR(inner->contentOffset().x, c.to, 1e-6);
    }
    // A scroll view that is not the row is left alone.
    auto other = rt::make<UIScrollView>(CGRect { { 0, 0 }, { 100, 100 } });
    other->setContentSize({ 1000, 100 });
    other->setContentOffset({ 30, 0 });
    bar->scrollViewDidEndDecelerating(other);
    EXPECT_EQ(other->contentOffset().x, 30);
}

namespace {

void editToolbarExpectPicture(const CGImage& picture, const std::string& name)
{
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
    // Tight enough that one missing button or stamp fails.
    auto result = cg::compareWithExpectedPNG(picture, path, { 8, 0.0005 });
    EXPECT_TRUE(result.matched) << name << ": " << result.message;
}

} // namespace

TEST_F(KWEditToolbarTest, StoredPicturesOfTheBarWithEachMenu)
{
    auto bar = makeBar(kEditToolbarTestFullTools);
    tapView(toolButton(*bar, 1));
    bar->setDrawSliderColorAtIndex(2);
    dsp::advance(std::chrono::milliseconds(300));
    auto colours = UIViewRenderImage(*bar, 2);
    ASSERT_TRUE(colours);
    editToolbarExpectPicture(*colours->CGImage(), "edit-toolbar-draw-colours");

    bar->setDrawBrushAtIndex(4, 1);
    auto stamps = UIViewRenderImage(*bar, 2);
    ASSERT_TRUE(stamps);
    editToolbarExpectPicture(*stamps->CGImage(), "edit-toolbar-draw-stamps");

    tapView(toolButton(*bar, 8));
    bar->setSplashWait(true, 1);
    auto splash = UIViewRenderImage(*bar, 2);
    ASSERT_TRUE(splash);
    editToolbarExpectPicture(*splash->CGImage(), "edit-toolbar-splash-spinner");
}
