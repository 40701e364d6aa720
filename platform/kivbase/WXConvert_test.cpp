#include "platform/kivbase/WXConvert.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(WXConvert, ReadsScriptValuesAsNativeTypes)
{
    struct Case {
        rt::Id value;
        const char* text; // nullptr: nothing
        bool flag;
        double real;
        long integer;
    };
    const Case cases[] = {
        { nsstr("1.5"), "1.5", true, 1.5, 1 },
        { nsstr("12"), "12", true, 12, 12 },
        { nsstr(" 12px "), " 12px ", true, 12, 12 },
        { nsstr("true"), "true", true, 0, 0 },
        { nsstr("YES"), "YES", true, 0, 0 },
        { nsstr("0"), "0", false, 0, 0 },
        { nsstr("0x10"), "0x10", false, 0, 0 },
        { nsstr("nan"), "nan", false, 0, 0 },
        { NSNumber::numberWithDouble(-2.75), "-2.75", true, -2.75, -2 },
        { NSNumber::numberWithBool(true), "1", true, 1, 1 },
        { NSNumber::numberWithDouble(1e300), "1e+300", true, 1e300, std::numeric_limits<long>::max() },
        { NSDictionary::dictionary({}), nullptr, false, 0, 0 },
        { nullptr, nullptr, false, 0, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value->describe() : "nothing");
        auto text = WXConvert::convertNSString(c.value);
        EXPECT_EQ(text ? std::optional<std::string>(text->utf8()) : std::nullopt,
            c.text ? std::optional<std::string>(c.text) : std::nullopt);
        EXPECT_EQ(WXConvert::convertBOOL(c.value), c.flag);
        EXPECT_EQ(WXConvert::convertCGFloat(c.value), c.real);
        EXPECT_EQ(WXConvert::convertNSInteger(c.value), c.integer);
    }
    // A number object that is not a number reads 0, as the text "nan" does.
    EXPECT_EQ(WXConvert::convertCGFloat(NSNumber::numberWithDouble(NAN)), 0);
    EXPECT_EQ(WXConvert::convertNSInteger(NSNumber::numberWithDouble(NAN)), 0);
    // The engine's converter class answers the same selectors through the runtime.
    rt::Id converter(rt::classFromString("JZKivConvert"));
    EXPECT_EQ(rt::send<double>(converter, rt::sel("CGFloat:"), rt::Id(nsstr("1.5"))), 1.5);
    EXPECT_EQ(rt::send<long>(converter, rt::sel("NSInteger:"), rt::Id(nsstr("12"))), 12);
}

TEST(WXConvert, ColoursFromCssTexts)
{
    struct Case {
        const char* text;
        double red, green, blue, alpha; // red < 0: no colour
    };
    const Case cases[] = {
        { "#ff0000", 1, 0, 0, 1 },
        { "#0F0", 0, 1, 0, 1 },
        { "#0000ff80", 0, 0, 1, 128 / 255.0 },
        { "rgb(255, 0, 51)", 1, 0, 0.2, 1 },
        { "rgba(0,0,0,0.5)", 0, 0, 0, 0.5 },
        { "White", 1, 1, 1, 1 },
        { "transparent", 0, 0, 0, 0 },
        { "#12", -1, 0, 0, 0 },
        { "rgb(1,2)", -1, 0, 0, 0 },
        { "bluish", -1, 0, 0, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto color = WXConvert::convertUIColor(nsstr(c.text));
        if (c.red < 0) {
            EXPECT_FALSE(color);
            continue;
        }
        ASSERT_TRUE(color);
        double r = 0, g = 0, b = 0, a = 0;
        ASSERT_TRUE(color->getRed(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.red, 1e-9);
        EXPECT_NEAR(g, c.green, 1e-9);
        EXPECT_NEAR(b, c.blue, 1e-9);
        EXPECT_NEAR(a, c.alpha, 1e-9);
    }
}

TEST(WXConvert, NumbersFromValues)
{
    EXPECT_STREQ(numberFromValue(nsstr("42"))->objCType(), "q");
    EXPECT_EQ(numberFromValue(nsstr("4.5"))->doubleValue(), 4.5);
    EXPECT_FALSE(numberFromValue(nsstr("4.5px")));
    EXPECT_FALSE(numberFromValue(nsstr("")));
    auto n = NSNumber::numberWithInt(3);
    EXPECT_EQ(numberFromValue(n).get(), n.get());
    auto viaRuntime = rt::send<rt::Ref<NSNumber>>(
        rt::Id(NSNumber::staticClass()), rt::sel("numberFromValue:"), rt::Id(nsstr("7")));
    EXPECT_EQ(viaRuntime->longLongValue(), 7);
}
