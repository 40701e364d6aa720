// The number rule (keywords, fractions, digit prefixes) on C-number and number properties, and the
// date rule (every length of the table, 'T' or a blank at index 10, zones, 35 characters).
#include "foundation/core/ModelSamples_test.h"

#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSDateFormatter.h"
#include "platform/base/NSJSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

using namespace samples;
using namespace zyl;

namespace {

rt::Ref<SampleModel> modelFrom(rt::Id dictionary)
{
    auto model = rt::make<SampleModel>();
    EXPECT_TRUE(jzZYL_modelSetWithDictionary(model.get(), dictionary.get()));
    return model;
}

rt::Ref<SampleModel> modelHolding(std::string_view key, rt::Id value)
{
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(value, key);
    return modelFrom(dictionary);
}

TEST(JZKivModelNumbers, TheNumberRule)
{
    const std::pair<rt::Id, std::string> cases[] = {
        { nsstr("true"), "1" },
        { nsstr("YES"), "1" },
        { nsstr("no"), "0" },
        { nsstr("False"), "0" },
        { nsstr("null"), "nil" },
        { nsstr("<null>"), "nil" },
        { nsstr("(NULL)"), "nil" },
        { nsstr("TRUE "), "0" }, // keywords are exact
        { nsstr("12"), "12" },
        { nsstr("  -7xyz"), "-7" },
        { nsstr("abc"), "0" },
        { nsstr("3.75"), "3.75" },
        { nsstr("1.5e3"), "1500" },
        { nsstr(".5"), "0.5" },
        { nsstr("inf.0"), "nil" },
        { nsstr("nan."), "nil" },
        { NSNumber::numberWithInt(5), "5" },
        { rt::Id(NSNull::null()), "nil" },
        { nullptr, "nil" },
        { NSArray::array({}), "nil" },
    };
    for (const auto& [value, expected] : cases) {
        auto number = numberFromValue(value.get());
        EXPECT_EQ(number ? number->stringValue() : "nil", expected)
            << (value ? value->describe() : "nothing");
    }
    auto text = rt::make<NSString>(std::u16string(u"1\xD800"));
    EXPECT_FALSE(numberFromValue(text.get())) << "a text without a UTF-8 form";
}

TEST(JZKivModelNumbers, CNumberPropertiesTakeTheRuleAtTheirWidth)
{
    auto keywords = modelFrom(_jzZYL_dictionaryWithJSON(
        nsstr(R"({"flag":"yes","int32":"true","int64":"<null>","int8":"3.9","uint8":"-1","int16":"70000",
            "uint16":"x1","uint32":"4294967297","uint64":"18446744073709551615","float":"2.5","double":"1e999.0"})")
            .get()));
    EXPECT_TRUE(keywords->m_flag);
    EXPECT_EQ(keywords->m_int32, 1);
    EXPECT_EQ(keywords->m_int64, 0);
    EXPECT_EQ(keywords->m_int8, 3);
    EXPECT_EQ(keywords->m_uint8, 255);
    EXPECT_EQ(keywords->m_int16, static_cast<short>(70000));
    EXPECT_EQ(keywords->m_uint16, 0);
    EXPECT_EQ(keywords->m_uint32, 1u);
    EXPECT_EQ(keywords->m_float, 2.5f);
    EXPECT_EQ(keywords->m_double, 0) << "an infinite number sets 0";

    // Null and values without a number set 0; a number property takes what the rule gives.
    auto model = rt::make<SampleModel>();
    model->m_int32 = 9;
    model->m_double = 9;
    model->m_flag = true;
    jzZYL_modelSetWithDictionary(model.get(),
        NSDictionary::dictionary(
            { { nsstr("int32"), rt::Id(NSNull::null()) }, { nsstr("double"), NSArray::array({}) },
                { nsstr("flag"), nsstr("null") }, { nsstr("number"), nsstr("42") } })
            .get());
    EXPECT_EQ(model->m_int32, 0);
    EXPECT_EQ(model->m_double, 0);
    EXPECT_FALSE(model->m_flag);
    ASSERT_TRUE(model->m_number);
    EXPECT_EQ(model->m_number->longLongValue(), 42);
    EXPECT_FALSE(modelHolding("number", NSDictionary::dictionary({}))->m_number);

    // 64-bit values keep every digit.
    auto wide = modelHolding("uint64", NSNumber::numberWithUnsignedLongLong(18446744073709551615ull));
    EXPECT_EQ(wide->m_uint64, 18446744073709551615ull);
    EXPECT_EQ(
        modelHolding("int64", NSNumber::numberWithLongLong(-9007199254740993))->m_int64, -9007199254740993);
}

struct DateCase {
    const char* text;
    std::optional<double> seconds; // since 1970; nothing when the text gives no date
};

TEST(JZKivModelDates, EveryLengthOfTheTable)
{
    // The device's zone is eight hours east: texts without a zone of their own in the UTC rows
    // still read as UTC, texts with a zone read that zone.
    DateSettingsScope settings("Asia/Shanghai");
    const DateCase cases[] = {
        { "2024-03-05", 1709596800 }, { "2024-03-05T10:20:30", 1709634030 },
        { "2024-03-05 10:20:30", 1709634030 }, { "2024-03-05X10:20:30", std::nullopt },
        { "2024-03-05T10:20:30Z", 1709634030 }, { "2024-03-05T10:20:30.250", 1709634030.25 },
        { "2024-03-05 10:20:30.250", 1709634030.25 }, { "2024-03-05T10:20:30+0800", 1709605230 },
        { "2024-03-05T10:20:30.250Z", 1709634030.25 }, { "2024-03-05T10:20:30+08:00", 1709605230 },
        { "2024-03-05T10:20:30.250+0800", 1709605230.25 }, { "2024-03-05T10:20:30.250+08:00", 1709605230.25 },
        { "Tue Mar 05 10:20:30 +0800 2024", 1709605230 },
        { "Tue Mar 05 10:20:30.250 +0800 2024", 1709605230.25 }, { "2024-03-05T10:20", std::nullopt },
        { "not a date", std::nullopt },
        { "Tue Mar 05 10:20:30.250 +0800 2024 ", std::nullopt }, // 35 characters
    };
    for (const auto& [text, seconds] : cases) {
        auto model = modelHolding("date", nsstr(text));
        if (!seconds) {
            EXPECT_FALSE(model->m_date) << text;
            continue;
        }
        ASSERT_TRUE(model->m_date) << text;
        EXPECT_NEAR(model->m_date->timeIntervalSince1970(), *seconds, 1e-3) << text;
    }
    // A date is taken as it is; anything else leaves the property alone.
    auto date = NSDate::dateWithTimeIntervalSince1970(5);
    EXPECT_EQ(modelHolding("date", date)->m_date.get(), date.get());
    auto kept = rt::make<SampleModel>();
    kept->m_date = date;
    jzZYL_modelSetWithDictionary(
        kept.get(), NSDictionary::dictionary({ { nsstr("date"), NSNumber::numberWithInt(1) } }).get());
    EXPECT_EQ(kept->m_date.get(), date.get());
}

TEST(JZKivModelDates, DatesWriteInTheDeviceZone)
{
    auto model = rt::make<SampleModel>();
    model->m_date = NSDate::dateWithTimeIntervalSince1970(1709634030);
    {
        DateSettingsScope settings("Asia/Shanghai");
        auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
        ASSERT_TRUE(json);
        EXPECT_EQ(json->objectForKey("date")->describe(), "2024-03-05T18:20:30+0800");
    }
    {
        DateSettingsScope settings("America/New_York");
        auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
        EXPECT_EQ(json->objectForKey("date")->describe(), "2024-03-05T05:20:30-0500");
        // Read back with the table, in any zone.
        auto again = modelHolding("date", json->objectForKey("date"));
        ASSERT_TRUE(again->m_date);
        EXPECT_EQ(again->m_date->timeIntervalSince1970(), 1709634030);
    }
}

rt::Ref<NSDateFormatter> tableFormatterFor(const char16_t* pattern, rt::Ref<NSTimeZone> zone)
{
    auto formatter = rt::make<NSDateFormatter>();
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setTimeZone(std::move(zone));
    formatter->setDateFormat(pattern);
    return formatter;
}

std::string secondsOrNothing(const rt::Ref<NSDate>& date)
{
    return date ? std::to_string(date->timeIntervalSince1970()) : "nothing";
}

// The common forms are read and written without the formatter; what comes out must be what the
// formatter gives, at the edges of every field too.
TEST(JZKivModelDates, CommonFormsAgreeWithTheFormatter)
{
    DateSettingsScope settings("America/New_York");
    auto gmt = NSTimeZone::timeZoneForSecondsFromGMT(0);
    auto day = tableFormatterFor(u"yyyy-MM-dd", gmt);
    auto withT = tableFormatterFor(u"yyyy-MM-dd'T'HH:mm:ss", gmt);
    auto withBlank = tableFormatterFor(u"yyyy-MM-dd HH:mm:ss", gmt);
    auto withZone = tableFormatterFor(u"yyyy-MM-dd'T'HH:mm:ssZ", NSTimeZone::defaultTimeZone());
    const char* const texts[] = { "2024-03-05", "2024-02-29", "2023-02-29", "2024-13-01", "2024-00-10",
        "2024-04-31", "1600-01-01", "1599-12-31", "1582-10-10", "9999-12-31", "0000-01-01", "2024-3-05x",
        "2024-03-05T00:00:00", "2024-03-05T23:59:59", "2024-03-05T24:00:00", "2024-03-05T12:60:00",
        "2024-03-05T12:00:60", "2024-03-05 12:34:56", "2024-03-05x12:34:56", "2024-03-05T12-34-56",
        "2024-03-05T14:03:09+08:00", "2024-03-05T14:03:09-00:00", "2024-03-05T14:03:09+00:00",
        "2024-03-05T14:03:09+05:45", "2024-03-05T14:03:09-12:30", "2024-03-05T14:03:09+14:00",
        "2024-03-05T14:03:09+14:59", "2024-03-05T14:03:09+15:00", "2024-03-05T14:03:09+23:59",
        "2024-03-05T14:03:09+08:60", "2024-03-05T14:03:09 08:00", "2024-03-05 14:03:09+08:00",
        "1600-01-01T00:00:00+14:00", "9999-12-31T23:59:59-12:00", "2024-03-05T14:03:09+08.00",
        "\uFF12024-03-05" };
    auto check = [&](const std::string& text) {
        auto units = nsstr(text)->utf16();
        rt::Ref<NSDate> expected;
        switch (units.size()) {
        case 10:
            expected = day->dateFromString(units);
            break;
        case 19:
            expected = (units[10] == u'T' ? withT : withBlank)->dateFromString(units);
            break;
        default:
            expected = withZone->dateFromString(units);
        }
        EXPECT_EQ(secondsOrNothing(rt::dynamicCast<NSDate>(dateFromValue(nsstr(text).get()))),
            secondsOrNothing(expected))
            << text;
    };
    for (const char* text : texts)
        check(text);
    // Fields drawn past their ranges too, so both the quick reading and its refusals are compared.
    std::mt19937 random(7);
    auto two = [&](int below) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02d", static_cast<int>(random() % below));
        return std::string(digits);
    };
    for (int i = 0; i < 3000; ++i) {
        std::string year = std::to_string(1590 + random() % 30 + (i % 3 == 0 ? 400 : 0));
        std::string text = year + "-" + two(14) + "-" + two(33);
        if (i % 5 != 0)
            text += std::string(i % 5 == 1 ? " " : "T") + two(26) + ":" + two(62) + ":" + two(62);
        if (i % 5 > 1)
            text += std::string(i % 2 ? "+" : "-") + two(17) + ":" + two(62);
        check(text);
    }

    // Written in the device zone: whole, fractional and negative seconds, zones with half hours and
    // summer time, the ends of the years written without the formatter.
    const double moments[]
        = { 1709634030, 1709634030.999, 1709634030.9999999, -0.5, -1, 0, 1710054000, 1710053999.5,
              -11676096000.0, -11644473600.0, 253402300799.0, 253402300800.0, 1e12, -2e11, 951782400 };
    for (const char* zoneName : { "America/New_York", "Asia/Kathmandu", "Australia/Lord_Howe",
             "Asia/Shanghai", "UTC", "Europe/London" }) {
        DateSettingsScope zone(zoneName);
        auto writer = tableFormatterFor(u"yyyy-MM-dd'T'HH:mm:ssZ", NSTimeZone::defaultTimeZone());
        auto model = rt::make<SampleModel>();
        for (double moment : moments) {
            model->m_date = NSDate::dateWithTimeIntervalSince1970(moment);
            auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
            ASSERT_TRUE(json);
            auto text = rt::dynamicCast<NSString>(json->objectForKey("date"));
            ASSERT_TRUE(text) << zoneName << " " << moment;
            EXPECT_EQ(text->utf16(), writer->stringFromDate(model->m_date.get()))
                << zoneName << " " << moment;
        }
    }
}

} // namespace

namespace {

// A long double property, declared by hand: the runtime's encodings have no C++ type for "D".
class SampleWide final : public rt::Object {
    RT_CLASS(SampleWide, rt::Object)
public:
    long double m_wide { 0 };
};
RT_IMPLEMENT(SampleWide)
{
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("wide"), "D@:", [](rt::Object* self, rt::SEL, void* const*, void* ret) {
            *static_cast<long double*>(ret) = static_cast<SampleWide*>(self)->m_wide;
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("setWide:"), "v@:D", [](rt::Object* self, rt::SEL, void* const* args, void*) {
            static_cast<SampleWide*>(self)->m_wide = *static_cast<long double*>(args[0]);
        }));
    cls.cls()->addProperty(rt::Property("wide", "D", rt::Ownership::Assign, rt::Access::ReadWrite,
        rt::sel("wide"), rt::sel("setWide:"), "_wide"));
}

TEST(JZKivModelNumbers, ALongDoubleIsWrittenAtItsOwnWidth)
{
    auto model = rt::make<SampleWide>();
    ASSERT_TRUE(jzZYL_modelSetWithJSON(model.get(), nsstr(R"({"wide":"2.75"})").get()));
    EXPECT_EQ(model->m_wide, 2.75L);
    EXPECT_EQ(jzZYL_modelToJSONString(model.get())->utf8(), R"({"wide":2.75})");
}

} // namespace
