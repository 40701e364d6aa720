// The stand-alone progress screen: the overlay goes 15 s after the latest showing (an earlier
// showing's timer does not cut a later one short), a controller gone before its timer leaves the
// overlay to whoever holds it, the parts' frames, and a picture of the overlay on the key window.
// Also the crop ratio record and the edited-image record.
#include "editor/unopened/leftovers/JZQPEditedImageModel.h"
#include "editor/unopened/leftovers/JZUIViewControllerHUD.h"
#include "editor/unopened/leftovers/KWExtraAspectRatio.h"
#include "platform/base/TemporaryFolder_test.h"

#include "editor/KWGridView.h"
#include "platform/base/NSBundle.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;

namespace {

class JZUIViewControllerHUDTest : public KeyWindowTest {
protected:
    JZUIViewControllerHUDTest()
    {
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        JZLocalizable::useBundleTables();
    }
    ~JZUIViewControllerHUDTest() override { NSBundle::setMainBundlePath(""); }

    static bool shown(const JZUIViewControllerHUD& hud)
    {
        return hud.progressHUD() && hud.progressHUD()->superview() && hud.HUDIndicatorView()->isAnimating();
    }
};

} // namespace

TEST_F(JZUIViewControllerHUDTest, TheOverlayGoesFifteenSecondsAfterTheLatestShowing)
{
    struct Case {
        const char* name;
        // Seconds after the first showing at which it is shown again (none: shown once).
        std::vector<int> againAt;
        int goneAt;
    };
    const Case cases[] = {
        { "shown once", {}, 15 },
        { "shown again after 10 s", { 10 }, 25 },
        { "shown three times", { 5, 12 }, 27 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto hud = rt::make<JZUIViewControllerHUD>();
        EXPECT_FALSE(hud->progressHUD());
        hud->hideProgressHUD();
        hud->showProgressHUD();
        EXPECT_TRUE(shown(*hud));
        EXPECT_EQ(hud->progressHUD()->superview(), window);
        int now = 0;
        for (int at : each.againAt) {
            dsp::advance(std::chrono::seconds(at - now));
            now = at;
            EXPECT_TRUE(shown(*hud)) << "at " << now << " s";
            hud->showProgressHUD();
        }
        dsp::advance(std::chrono::seconds(each.goneAt - now) - 100ms);
        EXPECT_TRUE(shown(*hud)) << "just before " << each.goneAt << " s";
        dsp::advance(200ms);
        EXPECT_FALSE(shown(*hud)) << "at " << each.goneAt << " s";
        EXPECT_FALSE(hud->progressHUD()->superview());
        EXPECT_FALSE(hud->HUDIndicatorView()->isAnimating());
    }
}

TEST_F(JZUIViewControllerHUDTest, AControllerGoneBeforeItsTimerLeavesTheOverlayAlone)
{
    rt::Ref<UIButton> button;
    {
        auto hud = rt::make<JZUIViewControllerHUD>();
        hud->showProgressHUD();
        button = hud->progressHUD();
    }
    dsp::advance(20s);
    EXPECT_EQ(button->superview(), window);
    button->removeFromSuperview();
}

TEST_F(JZUIViewControllerHUDTest, ThePartsAreCentredInTheControllersViewAndDrawnOverTheWindow)
{
    auto hud = rt::make<JZUIViewControllerHUD>();
    hud->showProgressHUD();
    CGSize size = hud->view()->bounds().size;
    EXPECT_EQ(
        hud->HUDContainer()->frame(), CGRectMake((size.width - 120) / 2, (size.height - 90) / 2, 120, 90));
    EXPECT_EQ(hud->HUDIndicatorView()->frame(), CGRectMake(45, 15, 30, 30));
    EXPECT_EQ(hud->HUDLabel()->frame(), CGRectMake(0, 40, 120, 50));
    EXPECT_EQ(hud->HUDLabel()->text(), "Processing...");
    EXPECT_EQ(hud->progressHUD()->frame().size, CGSizeZero);
    EXPECT_EQ(hud->HUDContainer()->layer()->cornerRadius(), 8);
    // Built once: a second showing reuses the parts.
    auto container = hud->HUDContainer();
    hud->showProgressHUD();
    EXPECT_EQ(hud->HUDContainer(), container);

    window->setBackgroundColor(UIColor::colorWithRed(0.85, 0.88, 0.92, 1));
    // A folder of its own: the same test may run in another process at the same time.
    TemporaryFolder shots;
    auto path = shots / "progress-hud.snapshot.png";
    ASSERT_TRUE(UIKitDriver::snapshot(path, window.get(), 1));
    auto shot = UIImage::imageWithContentsOfFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(shot);
    auto expected = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "progress-hud.png";
    auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
    EXPECT_TRUE(result.matched) << result.message;
    hud->hideProgressHUD();
}

TEST(KWExtraAspectRatioTest, EveryMakerStoresItsValuesAndXWithoutADelimiter)
{
    auto colon = NSMutableString::string(":");
    struct Case {
        const char* name;
        rt::Ref<KWExtraAspectRatio> ratio;
        bool autoAspectRatio;
        std::string delimiter;
    };
    const Case cases[] = {
        { "width and height", KWExtraAspectRatio::extraAspectRatioWithWidth(16, 9), true, "x" },
        { "with the flag", KWExtraAspectRatio::extraAspectRatioWithWidth(16, 9, false), false, "x" },
        { "with a delimiter", KWExtraAspectRatio::extraAspectRatioWithWidth(16, 9, colon, true), true, ":" },
        { "initialiser, no delimiter", rt::make<KWExtraAspectRatio>()->initWithWidth(16, 9, nullptr, false),
            false, "x" },
    };
    // The caller's text changes later; the ratio keeps its copy.
    colon->appendUTF8("!");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.ratio->kw_aspectWidth(), 16);
        EXPECT_EQ(each.ratio->kw_aspectHeight(), 9);
        EXPECT_EQ(each.ratio->autoAspectRatio(), each.autoAspectRatio);
        EXPECT_EQ(each.ratio->kw_aspectDelimiter()->utf8(), each.delimiter);
        // The crop grid reads it through the protocol.
        rt::Id ratio(each.ratio);
        EXPECT_TRUE(each.ratio->rtClass()->conformsTo(KWExtraAspectRatioProtocol()));
        EXPECT_EQ(rt::send<int32_t>(ratio, rt::sel("kw_aspectWidth")), 16);
        EXPECT_EQ(rt::send<bool>(ratio, rt::sel("autoAspectRatio")), each.autoAspectRatio);
    }
    auto edited = rt::make<JZQPEditedImageModel>();
    edited->setIndex(3);
    EXPECT_EQ(rt::send<int32_t>(rt::Id(edited), rt::sel("index")), 3);
}
