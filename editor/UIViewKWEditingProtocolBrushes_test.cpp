// The drawing and splash rules of the editing protocol: each brush kind's width and colour from the
// canvas's choices, the splash kinds, and what carries over to a new brush.
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWDrawView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSAssertion.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

// A brush of no kind the rules know.
class KWEditingProtocolPlainBrush final : public KWBrush {
    RT_CLASS(KWEditingProtocolPlainBrush, KWBrush)
};
RT_IMPLEMENT(KWEditingProtocolPlainBrush) { }

namespace {

using EditOps = UIViewKWEditingProtocol;

// A leaf with a drawing and a splash layer, as the zooming view makes them; reached through an
// executor, as the controller reaches it. Any assertion of a brush (a colour given to a brush that
// paints with the picture) fails the test.
class KWEditingProtocolBrushesTest : public ::testing::Test {
protected:
    KWEditingProtocolBrushesTest()
    {
        leaf->addSubview(splash);
        leaf->addSubview(draw);
        splash->setBrush(rt::make<KWMosaicBrush>());
        draw->setBrush(rt::make<KWPaintBrush>());
        EditOps::setKw_drawView(leaf.get(), draw);
        EditOps::setKw_splashView(leaf.get(), splash);
        EditOps::setKw_protocolxecutor(top.get(), leaf);
    }
    ~KWEditingProtocolBrushesTest() override { KWBrushCache::free(); }

    ScopedNSAssertionHandler assertions { [](std::string_view message, std::string_view) {
        ADD_FAILURE() << "assertion: " << message;
    } };
    rt::Ref<UIView> top = rt::make<UIView>();
    rt::Ref<UIView> leaf = rt::make<UIView>();
    rt::Ref<KWDrawView> splash = rt::make<KWDrawView>();
    rt::Ref<KWDrawView> draw = rt::make<KWDrawView>();
};

struct KWEditingProtocolWidthCase {
    const char* name;
    std::function<rt::Ref<KWBrush>()> make;
    // The brush width for a drawing width w: w × factor + add.
    double factor;
    double add;
};

} // namespace

TEST_F(KWEditingProtocolBrushesTest, EachDrawingBrushKindTakesItsWidth)
{
    std::vector<KWEditingProtocolWidthCase> cases {
        { "smear", [] { return KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png"); }, 20,
            0 },
        { "chalk", [] { return KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png"); }, 2.5,
            0 },
        { "fluorescent", [] { return rt::make<KWFluorescentBrush>(); }, 4.5, 0 },
        { "blur", [] { return rt::make<KWBlurryBrush>(); }, 5, 0 },
        { "mosaic", [] { return rt::make<KWMosaicBrush>(); }, 5, 0 },
        { "eraser", [] { return rt::make<KWEraserBrush>(); }, 1, 4 },
        { "paint", [] { return rt::make<KWPaintBrush>(); }, 1, 0 },
        { "stamp", [] { return rt::make<KWStampBrush>(); }, 1, 0 },
        { "highlight", [] { return rt::make<KWHighlightBrush>(); }, 1, 0 },
        { "other", [] { return rt::make<KWEditingProtocolPlainBrush>(); }, 1, 0 },
    };
    for (const auto& c : cases) {
        // The width chosen first, then the brush: the brush takes it on arrival...
        EditOps::setDrawLineWidth(top.get(), 5);
        auto brush = c.make();
        ASSERT_TRUE(brush) << c.name;
        EditOps::setDrawBrush(top.get(), brush);
        EXPECT_EQ(draw->brush(), brush) << c.name;
        EXPECT_DOUBLE_EQ(brush->lineWidth(), 5 * c.factor + c.add) << c.name;
        if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush))
            EXPECT_DOUBLE_EQ(highlight->outerLineWidth(), 3.125);
        // ...and a later choice the same way.
        EditOps::setDrawLineWidth(top.get(), 2);
        EXPECT_DOUBLE_EQ(brush->lineWidth(), 2 * c.factor + c.add) << c.name;
        if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush))
            EXPECT_DOUBLE_EQ(highlight->outerLineWidth(), 1.25);
    }
    EditOps::setDrawLineWidth(top.get(), 5);
    EXPECT_DOUBLE_EQ(EditOps::kw_drawLineWidth(leaf.get()), 5);
    // The forwarding view keeps nothing.
    EXPECT_DOUBLE_EQ(EditOps::kw_drawLineWidth(top.get()), 0);
}

TEST_F(KWEditingProtocolBrushesTest, EachDrawingBrushKindTakesItsColour)
{
    auto red = UIColor::redColor();
    auto white = UIColor::whiteColor();
    auto black = UIColor::blackColor();

    auto paint = rt::make<KWPaintBrush>();
    EditOps::setDrawBrush(top.get(), paint);
    EditOps::setDrawColor(top.get(), UIColor::blueColor());
    EXPECT_TRUE(paint->lineColor()->isEqual(UIColor::blueColor().get()));

    auto chalk = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
    EditOps::setDrawBrush(top.get(), chalk);
    // The stored colour comes with the brush.
    EXPECT_TRUE(chalk->penColor()->isEqual(UIColor::blueColor().get()));

    auto fluorescent = rt::make<KWFluorescentBrush>();
    EditOps::setDrawBrush(top.get(), fluorescent);
    EditOps::setDrawColor(top.get(), red);
    EXPECT_TRUE(fluorescent->lineColor()->isEqual(red->colorWithAlphaComponent(0.5).get()));

    struct HighlightCase {
        const char* name;
        rt::Ref<UIColor> chosen;
        rt::Ref<UIColor> inner;
    };
    for (const auto& c : { HighlightCase { "white", white, black }, HighlightCase { "red", red, white },
             HighlightCase { "black", black, white } }) {
        auto highlight = rt::make<KWHighlightBrush>();
        EditOps::setDrawBrush(top.get(), highlight);
        EditOps::setDrawColor(top.get(), c.chosen);
        EXPECT_TRUE(highlight->outerLineColor()->isEqual(c.chosen.get())) << c.name;
        EXPECT_TRUE(highlight->lineColor()->isEqual(c.inner.get())) << c.name;
    }

    // The brushes that paint with the picture or with images keep what they have: no assertion.
    for (const auto& brush : std::vector<rt::Ref<KWBrush>> { rt::make<KWMosaicBrush>(),
             rt::make<KWBlurryBrush>(), rt::make<KWEraserBrush>(), rt::make<KWStampBrush>(),
             KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png") }) {
        EditOps::setDrawBrush(top.get(), brush);
        EditOps::setDrawColor(top.get(), UIColor::greenColor());
        EXPECT_EQ(draw->brush(), brush);
    }
    EXPECT_TRUE(EditOps::kw_drawLineColor(leaf.get())->isEqual(UIColor::greenColor().get()));
}

TEST_F(KWEditingProtocolBrushesTest, ABrushKeepsItsOwnWidthAndColourUntilTheCanvasChoosesOnes)
{
    auto paint = rt::make<KWPaintBrush>();
    auto redPen = paint->lineColor();
    EditOps::setDrawBrush(top.get(), paint);
    EXPECT_DOUBLE_EQ(paint->lineWidth(), 5);
    EXPECT_EQ(paint->lineColor(), redPen);

    // No colour is no choice: the pen keeps drawing in its own.
    EditOps::setDrawColor(top.get(), nullptr);
    EXPECT_EQ(paint->lineColor(), redPen);

    // Nothing, or an object that is no brush, leaves the brush in place.
    EditOps::setDrawBrush(top.get(), nullptr);
    EditOps::setDrawBrush(top.get(), UIColor::redColor());
    EXPECT_EQ(draw->brush(), paint);

    // Widths no brush can use are refused whole.
    EditOps::setDrawLineWidth(top.get(), 4);
    for (double bad : { std::nan(""), -1.0, std::numeric_limits<double>::infinity() }) {
        EditOps::setDrawLineWidth(top.get(), bad);
        EditOps::setSplashLineWidth(top.get(), bad);
    }
    EXPECT_DOUBLE_EQ(paint->lineWidth(), 4);
    EXPECT_DOUBLE_EQ(EditOps::kw_drawLineWidth(leaf.get()), 4);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 25);
}

TEST_F(KWEditingProtocolBrushesTest, SplashKindsMakeTheirBrushWithTheSplashWidth)
{
    NSBundleKWME::KW_forgetMediaEditingBundle();
    EXPECT_EQ(EditOps::splashStateType(top.get()), KWSplashStateTypeMosaic);
    EditOps::setSplashLineWidth(top.get(), 20);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 20);

    struct Case {
        unsigned long kind;
        const char* className;
        double width;
    };
    for (const auto& c : { Case { KWSplashStateTypeBlurry, "KWBlurryBrush", 20 },
             Case { KWSplashStateTypeSmear, "KWSmearBrush", 80 },
             Case { KWSplashStateTypeMosaic, "KWMosaicBrush", 20 } }) {
        EditOps::setSplashStateType(top.get(), c.kind);
        auto brush = splash->brush();
        ASSERT_TRUE(brush) << c.className;
        EXPECT_EQ(brush->isa()->name(), c.className);
        EXPECT_EQ(EditOps::splashStateType(top.get()), c.kind) << c.className;
        EXPECT_DOUBLE_EQ(brush->lineWidth(), c.width) << c.className;
        EXPECT_EQ(brush->bundle(), NSBundleKWME::KW_mediaEditingBundle()) << c.className;
        if (auto smear = rt::dynamicCast<KWSmearBrush>(brush))
            EXPECT_EQ(smear->name(), "brush/EditImageSmearBrush@2x.png");
    }

    // An unknown kind changes nothing; a splash brush of another class reads as mosaic.
    auto before = splash->brush();
    EditOps::setSplashStateType(top.get(), 3);
    EXPECT_EQ(splash->brush(), before);
    splash->setBrush(rt::make<KWPaintBrush>());
    EXPECT_EQ(EditOps::splashStateType(top.get()), KWSplashStateTypeMosaic);
    // The splash width reaches only the splash brushes.
    EditOps::setSplashLineWidth(top.get(), 30);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 5);
    // The drawing layer is untouched by all of it.
    EXPECT_TRUE(rt::dynamicCast<KWPaintBrush>(draw->brush()));
    EXPECT_DOUBLE_EQ(draw->brush()->lineWidth(), 5);
    NSBundleKWME::KW_forgetMediaEditingBundle();
}
