#include "platform/coregraphics/UIColor.h"

#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

TEST(UIColor, NamedColoursKeepThePlatformsModels)
{
    struct Case {
        rt::Ref<UIColor> (*make)();
        size_t components;
        double r, g, b, a;
    };
    const Case cases[] = {
        { &UIColor::clearColor, 2, 0, 0, 0, 0 },
        { &UIColor::blackColor, 2, 0, 0, 0, 1 },
        { &UIColor::whiteColor, 2, 1, 1, 1, 1 },
        { &UIColor::grayColor, 2, 0.5, 0.5, 0.5, 1 },
        { &UIColor::darkGrayColor, 2, 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 },
        { &UIColor::lightGrayColor, 2, 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 },
        { &UIColor::redColor, 4, 1, 0, 0, 1 },
        { &UIColor::greenColor, 4, 0, 1, 0, 1 },
        { &UIColor::blueColor, 4, 0, 0, 1, 1 },
        { &UIColor::cyanColor, 4, 0, 1, 1, 1 },
        { &UIColor::yellowColor, 4, 1, 1, 0, 1 },
        { &UIColor::magentaColor, 4, 1, 0, 1, 1 },
        { &UIColor::orangeColor, 4, 1, 0.5, 0, 1 },
        { &UIColor::purpleColor, 4, 0.5, 0, 0.5, 1 },
        { &UIColor::brownColor, 4, 0.6, 0.4, 0.2, 1 },
    };
    for (const Case& c : cases) {
        auto color = c.make();
        SCOPED_TRACE(color->describe());
        EXPECT_EQ(CGColorGetNumberOfComponents(color->CGColor()), c.components);
        double r = -1, g = -1, b = -1, a = -1;
        EXPECT_TRUE(color->getRed(&r, &g, &b, &a));
        EXPECT_DOUBLE_EQ(r, c.r);
        EXPECT_DOUBLE_EQ(g, c.g);
        EXPECT_DOUBLE_EQ(b, c.b);
        EXPECT_DOUBLE_EQ(a, c.a);
    }
}

TEST(UIColor, EqualityComparesModelAndComponents)
{
    struct Case {
        rt::Ref<UIColor> a;
        rt::Ref<UIColor> b;
        bool equal;
    };
    const Case cases[] = {
        { UIColor::colorWithRed(1, 0, 0, 1), UIColor::redColor(), true },
        { UIColor::colorWithWhite(1, 1), UIColor::whiteColor(), true },
        // White as grey is not white as RGB, as on the platform.
        { UIColor::colorWithRed(1, 1, 1, 1), UIColor::whiteColor(), false },
        { UIColor::colorWithRed(1, 0, 0, 0.5), UIColor::redColor(), false },
        { UIColor::redColor()->colorWithAlphaComponent(0.5), UIColor::colorWithRed(1, 0, 0, 0.5), true },
        { UIColor::colorWithWhite(0, 0), UIColor::clearColor(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a->describe() + " vs " + c.b->describe());
        EXPECT_EQ(c.a->isEqual(c.b.get()), c.equal);
        EXPECT_EQ(CGColorEqualToColor(c.a->CGColor(), c.b->CGColor()), c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
}

TEST(UIColor, WhiteComponentsOnlyForGrey)
{
    double white = -1, alpha = -1;
    EXPECT_TRUE(UIColor::grayColor()->getWhite(&white, &alpha));
    EXPECT_EQ(white, 0.5);
    EXPECT_EQ(alpha, 1);
    EXPECT_FALSE(UIColor::redColor()->getWhite(&white, &alpha));
}

TEST(UIColor, AlphaComponentKeepsTheModel)
{
    auto faded = UIColor::blackColor()->colorWithAlphaComponent(0.25);
    EXPECT_EQ(faded->CGColor().model, kCGColorSpaceModelMonochrome);
    EXPECT_EQ(faded->alpha(), 0.25);
    auto red = UIColor::redColor()->colorWithAlphaComponent(0);
    EXPECT_EQ(CGColorGetAlpha(red->CGColor()), 0);
    EXPECT_EQ(red->CGColor().model, kCGColorSpaceModelRGB);
}

TEST(UIColor, Descriptions)
{
    EXPECT_EQ(UIColor::redColor()->describe(), "UIExtendedSRGBColorSpace 1 0 0 1");
    EXPECT_EQ(UIColor::colorWithWhite(0.5, 0.25)->describe(), "UIExtendedGrayColorSpace 0.5 0.25");
}

TEST(UIColor, ReachableByName)
{
    rt::Class* cls = rt::classFromString("UIColor");
    ASSERT_NE(cls, nullptr);
    auto made
        = rt::send<rt::Ref<UIColor>>(cls, rt::sel("colorWithRed:green:blue:alpha:"), 0.0, 0.0, 1.0, 1.0);
    EXPECT_TRUE(made->isEqual(UIColor::blueColor().get()));
    auto clear = rt::send<rt::Ref<UIColor>>(cls, rt::sel("clearColor"));
    EXPECT_EQ(clear->alpha(), 0);
    auto faded = rt::send<rt::Ref<UIColor>>(made, rt::sel("colorWithAlphaComponent:"), 0.5);
    EXPECT_EQ(faded->alpha(), 0.5);
}

TEST(CGColorSpace, NamedSpaces)
{
    EXPECT_EQ(CGColorSpaceGetModel(CGColorSpaceCreateDeviceRGB()), kCGColorSpaceModelRGB);
    EXPECT_EQ(CGColorSpaceGetModel(CGColorSpaceCreateDeviceGray()), kCGColorSpaceModelMonochrome);
    EXPECT_EQ(CGColorSpaceCreateWithName(kCGColorSpaceSRGB), CGColorSpaceCreateDeviceRGB());
    EXPECT_EQ(CGColorSpaceCreateWithName("kCGColorSpaceDisplayP3"), nullptr);
}

} // namespace
