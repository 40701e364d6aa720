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

using P = UIViewKWEditingProtocol;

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
        P::setKw_drawView(leaf.get(), draw);
        P::setKw_splashView(leaf.get(), splash);
        P::setKw_protocolxecutor(top.get(), leaf);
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
        P::setDrawLineWidth(top.get(), 5);
        auto brush = c.make();
        ASSERT_TRUE(brush) << c.name;
        P::setDrawBrush(top.get(), brush);
        EXPECT_EQ(draw->brush(), brush) << c.name;
        EXPECT_DOUBLE_EQ(brush->lineWidth(), 5 * c.factor + c.add) << c.name;
        if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush))
            EXPECT_DOUBLE_EQ(highlight->outerLineWidth(), 3.125);
        // ...and a later choice the same way.
        P::setDrawLineWidth(top.get(), 2);
        EXPECT_DOUBLE_EQ(brush->lineWidth(), 2 * c.factor + c.add) << c.name;
        if (auto highlight = rt::dynamicCast<KWHighlightBrush>(brush))
            EXPECT_DOUBLE_EQ(highlight->outerLineWidth(), 1.25);
    }
    P::setDrawLineWidth(top.get(), 5);
    EXPECT_DOUBLE_EQ(P::kw_drawLineWidth(leaf.get()), 5);
    // The forwarding view keeps nothing.
    EXPECT_DOUBLE_EQ(P::kw_drawLineWidth(top.get()), 0);
}

TEST_F(KWEditingProtocolBrushesTest, EachDrawingBrushKindTakesItsColour)
{
    auto red = UIColor::redColor();
    auto white = UIColor::whiteColor();
    auto black = UIColor::blackColor();

    auto paint = rt::make<KWPaintBrush>();
    P::setDrawBrush(top.get(), paint);
    P::setDrawColor(top.get(), UIColor::blueColor());
    EXPECT_TRUE(paint->lineColor()->isEqual(UIColor::blueColor().get()));

    auto chalk = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
    P::setDrawBrush(top.get(), chalk);
    // The stored colour comes with the brush.
    EXPECT_TRUE(chalk->penColor()->isEqual(UIColor::blueColor().get()));

    auto fluorescent = rt::make<KWFluorescentBrush>();
    P::setDrawBrush(top.get(), fluorescent);
    P::setDrawColor(top.get(), red);
    EXPECT_TRUE(fluorescent->lineColor()->isEqual(red->colorWithAlphaComponent(0.5).get()));

    struct HighlightCase {
        const char* name;
        rt::Ref<UIColor> chosen;
        rt::Ref<UIColor> inner;
    };
    for (const auto& c : { HighlightCase { "white", white, black }, HighlightCase { "red", red, white },
             HighlightCase { "black", black, white } }) {
        auto highlight = rt::make<KWHighlightBrush>();
        P::setDrawBrush(top.get(), highlight);
        P::setDrawColor(top.get(), c.chosen);
        EXPECT_TRUE(highlight->outerLineColor()->isEqual(c.chosen.get())) << c.name;
        EXPECT_TRUE(highlight->lineColor()->isEqual(c.inner.get())) << c.name;
    }

    // The brushes that paint with the picture or with images keep what they have: no assertion.
    for (const auto& brush : std::vector<rt::Ref<KWBrush>> { rt::make<KWMosaicBrush>(),
             rt::make<KWBlurryBrush>(), rt::make<KWEraserBrush>(), rt::make<KWStampBrush>(),
             KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png") }) {
        P::setDrawBrush(top.get(), brush);
        P::setDrawColor(top.get(), UIColor::greenColor());
        EXPECT_EQ(draw->brush(), brush);
    }
    EXPECT_TRUE(P::kw_drawLineColor(leaf.get())->isEqual(UIColor::greenColor().get()));
}

TEST_F(KWEditingProtocolBrushesTest, ABrushKeepsItsOwnWidthAndColourUntilTheCanvasChoosesOnes)
{
    auto paint = rt::make<KWPaintBrush>();
    auto redPen = paint->lineColor();
    P::setDrawBrush(top.get(), paint);
    EXPECT_DOUBLE_EQ(paint->lineWidth(), 5);
    EXPECT_EQ(paint->lineColor(), redPen);

    // No colour is no choice: the pen keeps drawing in its own.
    P::setDrawColor(top.get(), nullptr);
    EXPECT_EQ(paint->lineColor(), redPen);

    // Nothing, or an object that is no brush, leaves the brush in place.
    P::setDrawBrush(top.get(), nullptr);
    P::setDrawBrush(top.get(), UIColor::redColor());
    EXPECT_EQ(draw->brush(), paint);

    // Widths no brush can use are refused whole.
    P::setDrawLineWidth(top.get(), 4);
    for (double bad : { std::nan(""), -1.0, std::numeric_limits<double>::infinity() }) {
        P::setDrawLineWidth(top.get(), bad);
        P::setSplashLineWidth(top.get(), bad);
    }
    EXPECT_DOUBLE_EQ(paint->lineWidth(), 4);
    EXPECT_DOUBLE_EQ(P::kw_drawLineWidth(leaf.get()), 4);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 25);
}

TEST_F(KWEditingProtocolBrushesTest, SplashKindsMakeTheirBrushWithTheSplashWidth)
{
    NSBundleKWME::KW_forgetMediaEditingBundle();
    EXPECT_EQ(P::splashStateType(top.get()), KWSplashStateTypeMosaic);
    P::setSplashLineWidth(top.get(), 20);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 20);

    struct Case {
        unsigned long kind;
        const char* className;
        double width;
    };
    for (const auto& c : { Case { KWSplashStateTypeBlurry, "KWBlurryBrush", 20 },
             Case { KWSplashStateTypeSmear, "KWSmearBrush", 80 },
             Case { KWSplashStateTypeMosaic, "KWMosaicBrush", 20 } }) {
        P::setSplashStateType(top.get(), c.kind);
        auto brush = splash->brush();
        ASSERT_TRUE(brush) << c.className;
        EXPECT_EQ(brush->isa()->name(), c.className);
        EXPECT_EQ(P::splashStateType(top.get()), c.kind) << c.className;
        EXPECT_DOUBLE_EQ(brush->lineWidth(), c.width) << c.className;
        EXPECT_EQ(brush->bundle(), NSBundleKWME::KW_mediaEditingBundle()) << c.className;
        if (auto smear = rt::dynamicCast<KWSmearBrush>(brush))
            EXPECT_EQ(smear->name(), "brush/EditImageSmearBrush@2x.png");
    }

    // An unknown kind changes nothing; a splash brush of another class reads as mosaic.
    auto before = splash->brush();
    P::setSplashStateType(top.get(), 3);
    EXPECT_EQ(splash->brush(), before);
    splash->setBrush(rt::make<KWPaintBrush>());
    EXPECT_EQ(P::splashStateType(top.get()), KWSplashStateTypeMosaic);
    // The splash width reaches only the splash brushes.
    P::setSplashLineWidth(top.get(), 30);
    EXPECT_DOUBLE_EQ(splash->brush()->lineWidth(), 5);
    // The drawing layer is untouched by all of it.
    EXPECT_TRUE(rt::dynamicCast<KWPaintBrush>(draw->brush()));
    EXPECT_DOUBLE_EQ(draw->brush()->lineWidth(), 5);
    NSBundleKWME::KW_forgetMediaEditingBundle();
}
