// Stored pictures of the crop grid and the safe-area mask over a striped stand-in for the image
// at two pixels a point (refresh with ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/KWGridView.h"
#include "editor/KWSafeAreaMaskView.h"

#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIViewRendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Coloured bands, so the dimming and the clear hole show against something.
rt::Ref<UIView> stripedBackground(CGSize size)
{
    auto host = rt::make<UIView>(CGRect { {}, size });
    host->setBackgroundColor(UIColor::colorWithRed(0.2, 0.6, 0.8, 1));
    const rt::Ref<UIColor> colours[] = { UIColor::colorWithRed(0.95, 0.75, 0.2, 1),
        UIColor::colorWithRed(0.85, 0.3, 0.35, 1), UIColor::colorWithRed(0.35, 0.75, 0.4, 1) };
    double band = size.height / 7;
    for (int i = 0; i < 3; ++i) {
        auto stripe = rt::make<UIView>(CGRect { { 0, band * (1 + 2 * i) }, { size.width, band } });
        stripe->setBackgroundColor(colours[i]);
        host->addSubview(stripe);
    }
    return host;
}

void expectPicture(UIView& view, const std::string& name)
{
    view.layoutIfNeeded();
    auto image = UIViewRenderImage(view, 2);
    ASSERT_TRUE(image) << name;
    auto path = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), path);
    EXPECT_TRUE(result.matched) << name << ": " << result.message;
}

class KWGridPictureTest : public ::testing::Test {
protected:
    dsp::VirtualClockScope clock;
};

} // namespace

TEST_F(KWGridPictureTest, TheGridWithItsMaskAndBracketsAtThreeRatios)
{
    struct Case {
        const char* name;
        uint64_t aspectRatio;
    };
    const Case cases[] = { { "kw-grid-free", 0 }, { "kw-grid-1x1", 2 }, { "kw-grid-16x9", 7 } };
    for (const auto& c : cases) {
        auto host = stripedBackground({ 300, 400 });
        auto grid = rt::make<KWGridView>(host->bounds());
        host->addSubview(grid);
        grid->setAspectRatioHorizontally(true);
        grid->setAspectRatio(c.aspectRatio);
        // As the editing view answers a new ratio: the rectangle again, with the mask.
        grid->setGridRect({ { 40, 60 }, { 220, 260 } });
        expectPicture(*host, c.name);
    }
}

TEST_F(KWGridPictureTest, TheSafeAreaMaskDimsAroundTheCanvas)
{
    auto host = stripedBackground({ 250, 500 });
    auto mask = rt::make<KWSafeAreaMaskView>(host->bounds());
    host->addSubview(mask);
    mask->setMaskRect({ { 0, 60 }, { 250, 380 } });
    mask->setShowMaskLayer(true);
    expectPicture(*host, "kw-safe-area-mask");
}
