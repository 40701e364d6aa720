#include "platform/base/NSNumber.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ParamHelper, MissingOrMistypedValuesGiveTheDefault)
{
    auto options = NSDictionary::dictionary({
        { nsstr("text"), nsstr("abc") },
        { nsstr("flag"), NSNumber::numberWithBool(true) },
        { nsstr("count"), NSNumber::numberWithDouble(7.9) },
        { nsstr("zero"), NSNumber::numberWithInt(0) },
        { nsstr("nan"), NSNumber::numberWithDouble(NAN) },
        { nsstr("null"), NSNull::null() },
        { nsstr("numericText"), nsstr("12") },
    });
    using H = PGPluginParamHelper;
    EXPECT_EQ(H::getStringValueInDict(options.get(), "text")->utf8(), "abc");
    EXPECT_FALSE(H::getStringValueInDict(options.get(), "count"));
    EXPECT_EQ(H::getStringValueInDict(options.get(), "missing", nsstr("d"))->utf8(), "d");
    EXPECT_TRUE(H::getBoolValueInDict(options.get(), "flag", false));
    EXPECT_FALSE(H::getBoolValueInDict(options.get(), "zero", true));
    EXPECT_TRUE(H::getBoolValueInDict(options.get(), "text", true));
    EXPECT_EQ(H::getIntValueInDict(options.get(), "count", -1), 7);
    EXPECT_EQ(H::getIntValueInDict(options.get(), "flag", -1), -1);
    EXPECT_EQ(H::getIntValueInDict(options.get(), "nan", -1), -1);
    EXPECT_EQ(H::getIntValueInDict(options.get(), "numericText", -1), -1);
    EXPECT_EQ(H::getIntValueInDict(options.get(), "null", -1), -1);
    EXPECT_EQ(H::getFloatValueInDict(options.get(), "count", 0), 7.9);
    EXPECT_EQ(H::getFloatValueInDict(nullptr, "count", 2.5), 2.5);
    EXPECT_TRUE(H::isEmptyString(nsstr("").get()));
    EXPECT_TRUE(H::isEmptyString(NSNull::null()));
    EXPECT_FALSE(H::isEmptyString(nsstr("x").get()));
}

TEST(ParamHelper, EnumValuesIgnoreCase)
{
    auto map = NSDictionary::dictionary(
        { { nsstr("cover"), NSNumber::numberWithInt(1) }, { nsstr("contain"), NSNumber::numberWithInt(2) } });
    EXPECT_EQ(PGPluginParamHelper::getEnumValue(nsstr("CONTAIN").get(), map.get(), 0), 2);
    EXPECT_EQ(PGPluginParamHelper::getEnumValue(nsstr("fill").get(), map.get(), 9), 9);
    EXPECT_EQ(PGPluginParamHelper::getEnumValue(NSNumber::numberWithInt(1).get(), map.get(), 9), 9);
}

TEST(ParamHelper, ArraysJSONObjectsAndColours)
{
    using H = PGPluginParamHelper;
    auto list = NSArray::array({ nsstr("a") });
    auto fallback = NSArray::array({});
    auto header = NSDictionary::dictionary({ { nsstr("Referer"), nsstr("r") } });
    auto options = NSDictionary::dictionary({
        { nsstr("list"), list },
        { nsstr("text"), nsstr("[1]") },
        { nsstr("header"), header },
        { nsstr("headerText"), nsstr(R"({"Referer": "t"})") },
        { nsstr("arrayText"), nsstr("[1, 2]") },
        { nsstr("broken"), nsstr("{\"Referer\":") },
        { nsstr("number"), NSNumber::numberWithInt(3) },
    });
    // Arrays: only an array, never a text that looks like one.
    EXPECT_EQ(H::getArrayValueInDict(options.get(), "list"), list);
    EXPECT_EQ(H::getArrayValueInDict(options.get(), "text", fallback), fallback);
    EXPECT_FALSE(H::getArrayValueInDict(options.get(), "missing"));
    EXPECT_EQ(H::getArrayValueInDict(nullptr, "list", fallback), fallback);

    // JSON objects: a dictionary, or a text holding one.
    struct JSONCase {
        const char* key;
        const char* referer; // nullptr: no object
    };
    const JSONCase objects[] = {
        { "header", "r" },
        { "headerText", "t" },
        { "arrayText", nullptr },
        { "broken", nullptr },
        { "number", nullptr },
        { "missing", nullptr },
    };
    for (auto& c : objects) {
        auto read = H::getJSONValueInDict(options.get(), c.key);
        if (!c.referer) {
            EXPECT_FALSE(read) << c.key;
            continue;
        }
        ASSERT_TRUE(read) << c.key;
        EXPECT_EQ(H::getUTF8ValueInDict(read.get(), "Referer"), c.referer) << c.key;
    }
    EXPECT_FALSE(H::getJSONValueInDict(nullptr, "header"));

    // Colours: CSS texts; anything else is the default, which may be nothing.
    auto white = UIColor::whiteColor();
    struct ColourCase {
        rt::Id value;
        const char* css; // nullptr: the default
    };
    const ColourCase colours[] = {
        { nsstr("#ff0000"), "#ff0000" },
        { nsstr(" RGBA(0, 0, 255, 0.5) "), "rgba(0,0,255,0.5)" },
        { nsstr("blue"), "#0000ff" },
        { nsstr("#12"), nullptr },
        { nsstr(""), nullptr },
        { NSNumber::numberWithInt(0xff0000), nullptr },
        { nullptr, nullptr },
    };
    for (auto& c : colours) {
        auto color = H::getCssColor(c.value.get(), white);
        std::string shown = c.value ? c.value->describe() : "nothing";
        ASSERT_TRUE(color) << shown;
        EXPECT_EQ(CSSColor(color.get()), c.css ? c.css : CSSColor(white.get())) << shown;
    }
    EXPECT_FALSE(H::getCssColor(nsstr("nope").get(), nullptr));
}

} // namespace
