// The crop bar: where its buttons go for what the data source offers, Reset in crop-only mode, the
// taps reaching the delegate, and stored pictures of the bar and of its drawn icons (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/KWClipToolbar.h"

#include "editor/NSBundleKWME.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// Answers both questions of the data source and writes down every message of the delegate.
class KWClipToolbarTestListener final : public rt::Object {
    RT_CLASS(KWClipToolbarTestListener, rt::Object)
public:
    bool canRotate(KWClipToolbar*) { return rotate; }
    bool canAspectRatio(KWClipToolbar*) { return ratio; }
    void didCancel(KWClipToolbar* bar) { record("cancel", bar); }
    void didFinish(KWClipToolbar* bar) { record("finish", bar); }
    void didReset(KWClipToolbar* bar) { record("reset", bar); }
    void didRotate(KWClipToolbar* bar) { record("rotate", bar); }
    void didAspectRatio(KWClipToolbar* bar) { record("ratio", bar); }

    bool rotate { true };
    bool ratio { true };
    std::vector<std::string> calls;
    std::vector<KWClipToolbar*> bars;

private:
    void record(const char* name, KWClipToolbar* bar)
    {
        calls.emplace_back(name);
        bars.push_back(bar);
    }
};

RT_IMPLEMENT(KWClipToolbarTestListener)
{
    cls.protocol("KWClipToolbarDelegate");
    cls.protocol("KWEditToolbarDataSource");
    cls.method<&KWClipToolbarTestListener::canRotate>("kw_clipToolbarCanRotate:");
    cls.method<&KWClipToolbarTestListener::canAspectRatio>("kw_clipToolbarCanAspectRatio:");
    cls.method<&KWClipToolbarTestListener::didCancel>("kw_clipToolbarDidCancel:");
    cls.method<&KWClipToolbarTestListener::didFinish>("kw_clipToolbarDidFinish:");
    cls.method<&KWClipToolbarTestListener::didReset>("kw_clipToolbarDidReset:");
    cls.method<&KWClipToolbarTestListener::didRotate>("kw_clipToolbarDidRotate:");
    cls.method<&KWClipToolbarTestListener::didAspectRatio>("kw_clipToolbarDidAspectRatio:");
}

// Answers only whether Rotate is offered, and hears only Reset.
class KWClipToolbarTestPartial final : public rt::Object {
    RT_CLASS(KWClipToolbarTestPartial, rt::Object)
public:
    bool canRotate(KWClipToolbar*) { return false; }
    void didReset(KWClipToolbar*) { ++resets; }
    int resets { 0 };
};

RT_IMPLEMENT(KWClipToolbarTestPartial)
{
    cls.method<&KWClipToolbarTestPartial::canRotate>("kw_clipToolbarCanRotate:");
    cls.method<&KWClipToolbarTestPartial::didReset>("kw_clipToolbarDidReset:");
}

// Answers nothing at all.
class KWClipToolbarTestSilent final : public rt::Object {
    RT_CLASS(KWClipToolbarTestSilent, rt::Object)
};

RT_IMPLEMENT(KWClipToolbarTestSilent) { }

namespace {

constexpr double kWidth = 375;

rt::Ref<PGBaseOption> optionWithCrop(int32_t width, int32_t height)
{
    auto option = rt::make<PGBaseOption>();
    option->setCrop(rt::make<NSDictionary>());
    option->setCropWidth(width);
    option->setCropHeight(height);
    return option;
}

class KWClipToolbarTest : public ::testing::Test {
protected:
    KWClipToolbarTest()
    {
        UIScreen::setMainScreen(UIScreen::kPhoneSize, 2, UIScreen::kPhoneSafeArea);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~KWClipToolbarTest() override
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
        UIScreen::resetForTests();
    }

    // A bar as the controller makes it, not yet in a view.
    rt::Ref<KWClipToolbar> makeBar(const rt::Id& delegate = {}, const rt::Id& dataSource = {})
    {
        auto bar = rt::make<KWClipToolbar>(CGRect { { 0, 0 }, { kWidth, 44 } });
        bar->setDelegate(delegate);
        bar->setDataSource(dataSource);
        return bar;
    }

    // Builds the bar by adding it to the host.
    void build(const rt::Ref<KWClipToolbar>& bar) { host->addSubview(bar); }

    // The bar's buttons as "action@x,y,wxh", in the order they were added.
    static std::vector<std::string> layout(KWClipToolbar& bar)
    {
        std::vector<std::string> placed;
        for (const auto& view : bar.subviews()) {
            auto button = rt::dynamicCast<UIButton>(view);
            if (!button)
                continue;
            auto actions
                = button->actionsForTarget(rt::Id(rt::Ref<KWClipToolbar>(&bar)), UIControlEventTouchUpInside);
            std::string name = actions.size() == 1 ? std::string(actions[0]->name) : "?";
            CGRect f = button->frame();
            char where[64];
            std::snprintf(
                where, sizeof where, "@%g,%g,%gx%g", f.origin.x, f.origin.y, f.size.width, f.size.height);
            placed.push_back(name + where);
        }
        return placed;
    }

    static rt::Ref<UIButton> buttonFor(KWClipToolbar& bar, const char* action)
    {
        for (const auto& view : bar.subviews()) {
            auto button = rt::dynamicCast<UIButton>(view);
            if (!button)
                continue;
            auto actions
                = button->actionsForTarget(rt::Id(rt::Ref<KWClipToolbar>(&bar)), UIControlEventTouchUpInside);
            if (actions.size() == 1 && actions[0] == rt::sel(action))
                return button;
        }
        return nullptr;
    }

    static CGPoint middleOf(CGRect rect) { return { CGRectGetMidX(rect), CGRectGetMidY(rect) }; }

    rt::Ref<UIView> host = rt::make<UIView>(CGRect { { 0, 0 }, { kWidth, 100 } });
};

} // namespace

TEST_F(KWClipToolbarTest, ButtonsAreSpreadEvenlyForWhatTheDataSourceOffers)
{
    // (375 − 64) ÷ n: 77.75 with four steps, 103.67 with three, 155.5 with two.
    struct Case {
        const char* name;
        std::optional<bool> rotate; // nothing: no data source at all
        bool ratio;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "no data source", std::nullopt, true,
            { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44", "clippingReset:@87.75,0,44x44",
                "clippingRotate:@165.5,0,44x44", "clippingClamp:@243.25,0,44x44" } },
        { "both allowed", true, true,
            { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44", "clippingReset:@87.75,0,44x44",
                "clippingRotate:@165.5,0,44x44", "clippingClamp:@243.25,0,44x44" } },
        { "ratio not allowed (crop-only)", true, false,
            { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44", "clippingReset:@113.667,0,44x44",
                "clippingRotate:@217.333,0,44x44" } },
        { "rotate not allowed", false, true,
            { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44", "clippingReset:@113.667,0,44x44",
                "clippingClamp:@217.333,0,44x44" } },
        { "neither allowed", false, false,
            { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44", "clippingReset:@165.5,0,44x44" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listener = rt::make<KWClipToolbarTestListener>();
        listener->rotate = c.rotate.value_or(true);
        listener->ratio = c.ratio;
        auto bar = makeBar(listener, c.rotate ? rt::Id(listener) : rt::Id {});
        build(bar);
        EXPECT_EQ(layout(*bar), c.expected);
        ASSERT_TRUE(bar->resetButton());
        EXPECT_EQ(bar->resetButton(), buttonFor(*bar, "clippingReset:"));
        EXPECT_EQ(bar->clampButton(), buttonFor(*bar, "clippingClamp:"));
        EXPECT_EQ(bar->clampButton() != nullptr, c.ratio);
        bar->removeFromSuperview();
    }

    // A data source that answers only one question: the other counts as allowed.
    auto partial = rt::make<KWClipToolbarTestPartial>();
    auto bar = makeBar({}, partial);
    build(bar);
    EXPECT_EQ(layout(*bar),
        (std::vector<std::string> { "clippingCancel:@10,0,44x44", "clippingOk:@321,0,44x44",
            "clippingReset:@113.667,0,44x44", "clippingClamp:@217.333,0,44x44" }));
}

// The buttons show icons only; each is named by its label, so the test driver (and a screen
// reader) finds it by what it does.
TEST_F(KWClipToolbarTest, EachButtonIsLabelledWithWhatItDoes)
{
    auto bar = makeBar();
    build(bar);
    const std::pair<const char*, const char*> names[]
        = { { "Cancel", "clippingCancel:" }, { "Reset", "clippingReset:" }, { "Rotate", "clippingRotate:" },
              { "Aspect ratio", "clippingClamp:" }, { "Done", "clippingOk:" } };
    for (auto [label, action] : names) {
        UIKitDriverTarget target;
        target.label = label;
        auto button = buttonFor(*bar, action);
        ASSERT_TRUE(button) << action;
        EXPECT_EQ(UIKitDriver::find(target, host.get()), button) << label;
        EXPECT_EQ(UIKitDriver::describeView(*button, host.get()).substr(0, 9), "UIButton ") << label;
        EXPECT_NE(UIKitDriver::describeView(*button, host.get()).find(std::string("label=\"") + label + "\""),
            std::string::npos)
            << label;
    }
}

TEST_F(KWClipToolbarTest, AWidthThatIsNoNumberPlacesTheButtonsAsForNoWidth)
{
    auto bar = makeBar();
    bar->setFrame({ { 0, 0 }, { std::numeric_limits<double>::quiet_NaN(), 44 } });
    build(bar);
    EXPECT_EQ(layout(*bar),
        (std::vector<std::string> { "clippingCancel:@10,0,44x44", "clippingOk:@-54,0,44x44",
            "clippingReset:@-6,0,44x44", "clippingRotate:@-22,0,44x44", "clippingClamp:@-38,0,44x44" }));
}

TEST_F(KWClipToolbarTest, TheButtonsAreMadeOnceWhenTheBarFirstMovesIntoAView)
{
    auto listener = rt::make<KWClipToolbarTestListener>();
    auto bar = makeBar(listener, listener);
    EXPECT_TRUE(bar->needInit());
    EXPECT_FALSE(bar->enableReset());
    EXPECT_FALSE(bar->selectAspectRatio());
    EXPECT_TRUE(bar->subviews().empty());
    EXPECT_FALSE(bar->resetButton());
    EXPECT_FALSE(bar->oKButtonTitleColorNormal());

    // The data source is asked when the bar is built, not before.
    listener->ratio = false;
    build(bar);
    EXPECT_FALSE(bar->needInit());
    EXPECT_EQ(bar->subviews().size(), 4u);
    EXPECT_FALSE(bar->clampButton());
    using Getter = rt::Ref<UIImage> (KWClipToolbar::*)() const;
    for (Getter image : { &KWClipToolbar::resetImage, &KWClipToolbar::resetImage_HL,
             &KWClipToolbar::rotateCCWImage, &KWClipToolbar::rotateCCWImage_HL, &KWClipToolbar::clampCCWImage,
             &KWClipToolbar::clampCCWImage_HL })
        EXPECT_TRUE(((*bar).*image)());
    ASSERT_TRUE(buttonFor(*bar, "clippingCancel:"));
    EXPECT_TRUE(buttonFor(*bar, "clippingCancel:")->imageForState(UIControlStateNormal));
    EXPECT_TRUE(buttonFor(*bar, "clippingOk:")->imageForState(UIControlStateSelected));

    // Moved elsewhere, and wider: nothing is made again and nothing moves.
    listener->ratio = true;
    bar->removeFromSuperview();
    bar->setFrame({ { 0, 0 }, { 600, 44 } });
    auto before = layout(*bar);
    build(bar);
    EXPECT_EQ(bar->subviews().size(), 4u);
    EXPECT_EQ(layout(*bar), before);
}

TEST_F(KWClipToolbarTest, ResetStaysEnabledWhileTheBarsOptionAsksForAFixedCrop)
{
    struct Case {
        const char* name;
        rt::Ref<PGBaseOption> option;
        bool cropOnly;
    };
    auto noCrop = rt::make<PGBaseOption>();
    noCrop->setCropWidth(300); // sizes without the page's crop object
    noCrop->setCropHeight(200);
    const Case cases[] = {
        { "no option (full editor)", nullptr, false },
        { "option without a crop", noCrop, false },
        { "crop with no height", optionWithCrop(300, 0), false },
        { "fixed crop", optionWithCrop(300, 200), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = makeBar();
        bar->setOption(c.option);
        build(bar);
        auto reset = bar->resetButton();
        ASSERT_TRUE(reset);
        // Built with enableReset NO.
        EXPECT_EQ(reset->isEnabled(), c.cropOnly);
        EXPECT_FALSE(bar->enableReset());

        bar->setEnableReset(true);
        EXPECT_TRUE(bar->enableReset());
        EXPECT_TRUE(reset->isEnabled());
        bar->setEnableReset(false);
        EXPECT_EQ(bar->enableReset(), c.cropOnly);
        EXPECT_EQ(reset->isEnabled(), c.cropOnly);
        bar->removeFromSuperview();
    }

    // Set before the bar is built: the value is kept for the button.
    auto bar = makeBar();
    bar->setEnableReset(true);
    build(bar);
    EXPECT_TRUE(bar->resetButton()->isEnabled());
}

TEST_F(KWClipToolbarTest, AspectRatioSelectionIsKeptUntilTheButtonIsMade)
{
    auto bar = makeBar();
    bar->setSelectAspectRatio(true);
    EXPECT_TRUE(bar->selectAspectRatio());
    build(bar);
    auto clamp = bar->clampButton();
    ASSERT_TRUE(clamp);
    EXPECT_TRUE(clamp->isSelected());
    EXPECT_EQ(clamp->currentImage(), bar->clampCCWImage_HL());
    bar->setSelectAspectRatio(false);
    EXPECT_FALSE(clamp->isSelected());
    EXPECT_EQ(clamp->currentImage(), bar->clampCCWImage());

    // Without the button (ratio not offered) the value is still stored.
    auto listener = rt::make<KWClipToolbarTestListener>();
    listener->ratio = false;
    auto cropOnly = makeBar({}, listener);
    build(cropOnly);
    cropOnly->setSelectAspectRatio(true);
    EXPECT_TRUE(cropOnly->selectAspectRatio());
    EXPECT_FALSE(cropOnly->clampButton());
}

TEST_F(KWClipToolbarTest, TapsReachOnlyTheMessagesTheDelegateAnswers)
{
    const char* actions[]
        = { "clippingCancel:", "clippingOk:", "clippingReset:", "clippingRotate:", "clippingClamp:" };

    // A delegate answering all five hears each tap with the bar, after the rectangle is noted.
    auto listener = rt::make<KWClipToolbarTestListener>();
    auto bar = makeBar(listener, listener);
    bar->setEnableReset(true);
    build(bar);
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        auto button = buttonFor(*bar, action);
        ASSERT_TRUE(button);
        ASSERT_EQ(ui::tap(*host, middleOf(button->frame())), button);
        EXPECT_EQ(bar->clickViewRect(), button->frame());
    }
    EXPECT_EQ(listener->calls, (std::vector<std::string> { "cancel", "finish", "reset", "rotate", "ratio" }));
    for (auto* heard : listener->bars)
        EXPECT_EQ(heard, bar.get());

    // A disabled Reset takes no tap.
    bar->setEnableReset(false);
    auto done = buttonFor(*bar, "clippingOk:");
    ui::tap(*host, middleOf(done->frame()));
    ui::tap(*host, middleOf(bar->resetButton()->frame()));
    EXPECT_EQ(bar->clickViewRect(), done->frame());
    EXPECT_EQ(listener->calls.back(), "finish");

    // Delegates answering none or some: the rectangle follows every tap, messages only where answered.
    struct Case {
        const char* name;
        rt::Id delegate;
        int resets;
    };
    auto partial = rt::make<KWClipToolbarTestPartial>();
    const Case cases[] = {
        { "answers none", rt::make<KWClipToolbarTestSilent>(), 0 },
        { "answers Reset only", partial, 1 },
        { "no delegate", rt::Id {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->removeFromSuperview();
        auto other = makeBar(c.delegate);
        other->setEnableReset(true);
        build(other);
        for (const char* action : actions) {
            auto button = buttonFor(*other, action);
            ASSERT_TRUE(button) << action;
            ui::tap(*host, middleOf(button->frame()));
            EXPECT_EQ(other->clickViewRect(), button->frame()) << action;
        }
        other->removeFromSuperview();
    }
    EXPECT_EQ(partial->resets, 1);
}

namespace {

void expectPicture(const CGImage& picture, const std::string& name, cg::ImageTolerance tolerance)
{
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
    auto result = cg::compareWithExpectedPNG(picture, path, tolerance);
    EXPECT_TRUE(result.matched) << name << ": " << result.message;
}

// Tight enough that one missing icon (a few hundred pixels) fails; anti-aliasing may still move a
// handful of edge pixels between library versions.
constexpr cg::ImageTolerance kBarTolerance { 8, 0.0005 };

} // namespace

TEST_F(KWClipToolbarTest, TheBarWithItsIconsNormalAndHighlighted)
{
    auto bar = makeBar();
    bar->setEnableReset(true);
    build(bar);

    auto normal = UIViewRenderImage(*bar, 2);
    ASSERT_TRUE(normal);
    expectPicture(*normal->CGImage(), "clip-toolbar-normal", kBarTolerance);

    // Every button showing its highlighted image: pressed, or (Aspect ratio) selected.
    for (const char* action : { "clippingCancel:", "clippingOk:", "clippingReset:", "clippingRotate:" })
        buttonFor(*bar, action)->setHighlighted(true);
    bar->setSelectAspectRatio(true);
    auto highlighted = UIViewRenderImage(*bar, 2);
    ASSERT_TRUE(highlighted);
    expectPicture(*highlighted->CGImage(), "clip-toolbar-highlighted", kBarTolerance);
}

TEST_F(KWClipToolbarTest, EachIconFormEnlarged)
{
    // Made at eight pixels a point, so the curves show in detail.
    UIScreen::setMainScreen(UIScreen::kPhoneSize, 8, UIScreen::kPhoneSafeArea);
    auto bar = makeBar();
    using Maker = rt::Ref<UIImage> (KWClipToolbar::*)(bool);
    const Maker makers[] = { &KWClipToolbar::createRotateCCWImageWithHighlighted,
        &KWClipToolbar::createRotateCWImageWithHighlighted, &KWClipToolbar::createResetImageWithHighlighted,
        &KWClipToolbar::createClampImageWithHighlighted };
    const CGSize sizes[] = { { 18, 21 }, { 18, 21 }, { 22, 18 }, { 22, 16 } };

    // One column per icon, the normal form above the highlighted one, on the bar's grey.
    constexpr double kCell = 26;
    ASSERT_TRUE(UIGraphicsBeginImageContextWithOptions({ 4 * kCell, 2 * kCell }, ImageOpacity::Opaque, 8));
    CGContextRef sheet = UIGraphicsGetCurrentContext();
    sheet->setFillColor(UIColor::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 1)->CGColor());
    sheet->fillRect({ {}, { 4 * kCell, 2 * kCell } });
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 2; ++row) {
            auto icon = ((*bar).*makers[column])(row == 1);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->size(), sizes[column]);
            EXPECT_EQ(icon->scale(), 8);
            icon->drawInRect({ { column * kCell + 2, row * kCell + 2 }, icon->size() });
        }
    }
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(picture);
    expectPicture(*picture->CGImage(), "clip-toolbar-icons", kBarTolerance);
}
