#include "platform/base/NSNumber.h"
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

} // namespace
