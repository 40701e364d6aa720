// The tips overlay: the arrow and the text on the side away from the cut-out (stored pictures of
// the four cases; refresh them with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them), the dimmed
// areas, stepping through the tips and dismissing, the tinted cut-out frame, untrusted rectangles,
// and the tip that a new text item asks for.
#include "editor/KWTipsGuideView.h"

#include "editor/EditorScreens_test.h"
#include "editor/KWStickerItem.h"
#include "editor/KWStickerView.h"
#include "editor/KWText.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/NSBundleKWME.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class KWTipsGuideViewTest : public KeyWindowTest {
protected:
    KWTipsGuideViewTest()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        NSBundleKWME::KW_forgetMediaEditingBundle();
        JZLocalizable::useBundleTables();
        // A backdrop of four colours, so that the dimming and the cut-out show.
        parent = rt::make<UIImageView>(CGRectMake(0, 0, 320, 480));
        parent->setImage(editor_test::quartersPhoto(320, 480, editor_test::kPhotoQuarters));
        window->addSubview(parent);
    }
    ~KWTipsGuideViewTest() override
    {
        parent->removeFromSuperview();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    rt::Ref<UIImageView> parent;
};

TEST_F(KWTipsGuideViewTest, TheArrowAndTheTextTakeTheSideAwayFromTheCutOut)
{
    auto first = KW_tipGuideViewBundleImageNamed("right_down");
    ASSERT_TRUE(first);
    CGSize arrow = first->size();
    struct Case {
        const char* name;
        CGRect cut;
        KWTipsGuideView::ArrowCase arrowCase;
        bool arrowRightOfCentre, below;
        const char* picture;
    };
    using A = KWTipsGuideView::ArrowCase;
    const Case cases[] = {
        { "upper left", { 20, 30, 60, 40 }, A::UpperLeft, true, true, "tips-guide-upper-left" },
        { "upper right", { 240, 30, 60, 40 }, A::UpperRight, false, true, "tips-guide-upper-right" },
        { "lower left", { 20, 400, 60, 40 }, A::LowerLeft, true, false, "tips-guide-lower-left" },
        { "lower right", { 240, 400, 60, 40 }, A::LowerRight, false, false, "tips-guide-lower-right" },
        // Every case holds; the last one applied wins.
        { "centred", { 140, 220, 40, 40 }, A::LowerRight, false, false, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto guide = rt::make<KWTipsGuideView>();
        guide->showInView(parent, { c.cut }, { "Pinch with two fingers to resize and turn the text" });
        dsp::advance(300ms);
        ASSERT_EQ(guide->superview().get(), parent.get());
        EXPECT_EQ(guide->frame(), parent->bounds());
        EXPECT_EQ(guide->arrowCase(), c.arrowCase);
        auto expectedArrow = KW_tipGuideViewBundleImageNamed(KWTipsGuideView::arrowImageName(c.arrowCase));
        auto shownBytes = guide->arrowView()->image()->CGImage()->bytes();
        auto expectedBytes = expectedArrow->CGImage()->bytes();
        EXPECT_TRUE(
            std::equal(shownBytes.begin(), shownBytes.end(), expectedBytes.begin(), expectedBytes.end()));

        CGRect a = guide->arrowView()->frame();
        CGRect label = guide->tipsLabel()->frame();
        double midX = CGRectGetMidX(c.cut);
        EXPECT_EQ(a.size, arrow);
        EXPECT_EQ(a.origin.x, c.arrowRightOfCentre ? midX : midX - arrow.width);
        EXPECT_EQ(a.origin.y, c.below ? CGRectGetMaxY(c.cut) + 8 : CGRectGetMinY(c.cut) - 8 - arrow.height);
        EXPECT_EQ(
            label.origin.y, c.below ? CGRectGetMaxY(a) + 10 : CGRectGetMinY(a) - 10 - label.size.height);
        // The text stays 6 points inside the overlay.
        EXPECT_GE(label.origin.x, 6);
        EXPECT_LE(CGRectGetMaxX(label), 320 - 6 + 1e-9);
        EXPECT_LE(label.size.width, std::max(c.cut.size.width, 0.75 * 320));

        // The dimmed areas frame the cut-out, which shows the tinted frame (a thin line that the
        // stored picture's tolerance alone would hardly miss).
        EXPECT_EQ(guide->btnMaskView()->frame(), c.cut);
        ASSERT_TRUE(guide->btnMaskView()->image());
        EXPECT_TRUE(guide->btnMaskView()->image()->CGImage());
        EXPECT_EQ(guide->topMaskView()->frame(), CGRectMake(0, 0, 320, c.cut.origin.y));
        EXPECT_EQ(guide->bottomMaskView()->frame(),
            CGRectMake(0, CGRectGetMaxY(c.cut), 320, 480 - CGRectGetMaxY(c.cut)));
        EXPECT_EQ(
            guide->leftMaskView()->frame(), CGRectMake(0, c.cut.origin.y, c.cut.origin.x, c.cut.size.height));
        EXPECT_EQ(guide->rightMaskView()->frame(),
            CGRectMake(CGRectGetMaxX(c.cut), c.cut.origin.y, 320 - CGRectGetMaxX(c.cut), c.cut.size.height));

        if (c.picture)
            editor_test::expectStoredPicture(*UIViewRenderImage(*parent, 1)->CGImage(), c.picture);
        guide->removeFromSuperview();
    }
}

TEST_F(KWTipsGuideViewTest, TouchesStepThroughTheTipsThenTheOverlayGoes)
{
    auto guide = rt::make<KWTipsGuideView>();
    std::vector<long> shown;
    int completions = 0;
    guide->setDidShowTips([&](long index) { shown.push_back(index); });
    guide->setCompletion([&] { ++completions; });
    // Two rectangles, three texts: two tips.
    guide->showInView(
        parent, { CGRectMake(10, 10, 20, 20), CGRectMake(200, 300, 50, 50) }, { "one", "two", "three" });
    EXPECT_EQ(guide->count(), 2);
    EXPECT_EQ(guide->tipsStr(), "one");
    guide->touchesEnded({}, nullptr);
    EXPECT_EQ(guide->tipsStr(), "two");
    EXPECT_EQ(guide->maskRect(), CGRectMake(200, 300, 50, 50));
    EXPECT_EQ(shown, (std::vector<long> { 0, 1 }));
    guide->touchesEnded({}, nullptr);
    // Fading out: still there until the fade ends.
    EXPECT_TRUE(guide->superview());
    guide->touchesEnded({}, nullptr);
    dsp::advance(300ms);
    EXPECT_FALSE(guide->superview());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(guide->didShowTips());
    guide->touchesEnded({}, nullptr);
    dsp::advance(300ms);
    EXPECT_EQ(completions, 1);
}

TEST_F(KWTipsGuideViewTest, NoTipsMeansNoOverlay)
{
    struct Case {
        const char* name;
        std::vector<CGRect> rects;
        std::vector<std::string> tips;
    };
    const Case cases[] = {
        { "no texts", { CGRectMake(1, 1, 1, 1) }, {} },
        { "no rectangles", {}, { "tip" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto guide = rt::make<KWTipsGuideView>();
        int completions = 0;
        guide->setCompletion([&] { ++completions; });
        guide->showInView(parent, c.rects, c.tips);
        EXPECT_FALSE(guide->superview());
        dsp::advance(300ms);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(KWTipsGuideViewTest, UntrustedRectanglesAreHeldToFiniteOnes)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const CGRect rects[] = { { kNaN, kNaN, kNaN, kNaN }, { -kInf, 0, kInf, 10 },
        { 1e300, -1e300, 1e300, 1e300 }, { 300, 400, -100, -50 } };
    for (CGRect rect : rects) {
        auto guide = rt::make<KWTipsGuideView>();
        guide->showInView(parent, { rect }, { "tip" });
        CGRect held = guide->maskRect();
        EXPECT_TRUE(std::isfinite(held.origin.x) && std::isfinite(held.origin.y)
            && std::isfinite(held.size.width) && std::isfinite(held.size.height));
        EXPECT_GE(held.size.width, 0);
        EXPECT_GE(held.size.height, 0);
        (void)UIViewRenderImage(*parent, 1);
        guide->removeFromSuperview();
    }
}

TEST_F(KWTipsGuideViewTest, TheCutOutFrameIsTheColourWhereThePictureIsOpaque)
{
    // Left pixel opaque white, right pixel clear.
    std::vector<uint8_t> bytes { 255, 255, 255, 255, 0, 0, 0, 0 };
    auto picture
        = UIImage::imageWithCGImage(CGImage::create(2, 1, std::move(bytes), ImageOpacity::Transparent));
    auto tinted = KW_tipGuideViewMaskImage(picture.get(), UIColor::redColor().get());
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->size(), picture->size());
    EXPECT_EQ(tinted->scale(), picture->scale());
    EXPECT_EQ(tinted->CGImage()->pixelAt(0, 0), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(tinted->CGImage()->pixelAt(1, 0).a, 0);
    EXPECT_FALSE(KW_tipGuideViewMaskImage(nullptr, UIColor::redColor().get()));
    EXPECT_FALSE(KW_tipGuideViewMaskImage(picture.get(), nullptr));
    EXPECT_TRUE(KW_tipsGuideViewBundle());
}

TEST_F(KWTipsGuideViewTest, ANewTextItemAsksOnceForThePinchTip)
{
    auto quiet = KWTipsGuideManager::manager();
    auto folder
        = std::filesystem::temp_directory_path() / ("kw-tips-guide-pinch-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    KWTipsGuideManager::setManagerForTests(rt::make<KWTipsGuideManager>(folder.string()));

    auto layer = rt::make<KWStickerView>(CGRectMake(0, 20, 320, 400));
    auto textItem = [] {
        auto attributes = NSDictionary::dictionary({
            { NSString::string(NSFontAttributeName), UIFont::systemFontOfSize(35) },
            { NSString::string(NSForegroundColorAttributeName), UIColor::whiteColor() },
        });
        auto item = rt::make<KWStickerItem>();
        item->setText(
            rt::make<KWText>(NSAttributedString::attributedString("Hi", attributes), nullptr, CGRectNull));
        return item;
    };
    auto guides = [&] {
        std::vector<rt::Ref<KWTipsGuideView>> found;
        for (auto& view : window->subviews())
            if (auto guide = rt::dynamicCast<KWTipsGuideView>(view))
                found.push_back(guide);
        return found;
    };
    // With no window to show it in, the tip is not asked for, so its one showing is not used up.
    UIApplication::sharedApplication()->setKeyWindow(nullptr);
    layer->createStickerItem(textItem());
    EXPECT_FALSE(KWTipsGuideManager::manager()->countForClass("KWStickerView",
        { NSBundleKWME::KWME_localizedStringForKey("_KWME_UserGuide_StickerView_MovingView_Pinch")
                ->utf8() }));
    KWStickerView::KWStickerViewDeactivated();
    window->makeKeyAndVisible();
    window->addSubview(layer);

    layer->createStickerItem(textItem());
    auto shown = guides();
    ASSERT_EQ(shown.size(), 1u);
    auto item = layer->selectMovingView();
    ASSERT_TRUE(item);
    EXPECT_EQ(shown[0]->maskRect(), layer->convertRectToView(item->frame(), window.get()));
    EXPECT_EQ(shown[0]->tipsStr(),
        NSBundleKWME::KWME_localizedStringForKey("_KWME_UserGuide_StickerView_MovingView_Pinch")->utf8());
    shown[0]->removeFromSuperview();

    layer->createStickerItem(textItem());
    EXPECT_TRUE(guides().empty());

    KWStickerView::KWStickerViewDeactivated();
    layer->removeFromSuperview();
    KWTipsGuideManager::setManagerForTests(quiet);
    std::filesystem::remove_all(folder);
}

} // namespace
