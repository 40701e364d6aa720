#include "platform/base/NSCalendar.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSTimeZone.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIDatePicker.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPickerView.h"

#include <gtest/gtest.h>

namespace {

// Two wheels of 100 rows; row views made by the test, counting fresh views and reuses.
class Wheels final : public rt::Object {
    RT_CLASS_NAMED(Wheels, "UIKitTestPickerWheels", rt::Object)
public:
    long components(UIPickerView*) { return 2; }
    long rows(UIPickerView*, long) { return rowCount; }
    rt::Ref<UIView> view(UIPickerView*, long row, long component, UIView* reusing)
    {
        auto label = rt::dynamicCast<UILabel>(rt::Ref<UIView>(reusing));
        if (label)
            ++reused;
        else {
            label = rt::make<UILabel>();
            ++made;
        }
        label->setText(std::to_string(component) + ":" + std::to_string(row));
        return label;
    }
    void selected(UIPickerView*, long row, long component)
    {
        log.push_back(std::to_string(component) + ":" + std::to_string(row));
    }
    long rowCount { 100 };
    int made { 0 };
    int reused { 0 };
    std::vector<std::string> log;
};

RT_IMPLEMENT(Wheels)
{
    cls.method<&Wheels::components>("numberOfComponentsInPickerView:");
    cls.method<&Wheels::rows>("pickerView:numberOfRowsInComponent:");
    cls.method<&Wheels::view>("pickerView:viewForRow:forComponent:reusingView:");
    cls.method<&Wheels::selected>("pickerView:didSelectRow:inComponent:");
}

TEST(UIPickerView, OnlyRowsInSightHaveViewsAndTurnedAwayOnesAreReused)
{
    auto picker = rt::make<UIPickerView>(CGRectMake(0, 0, 320, 216));
    auto wheels = rt::make<Wheels>();
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    picker->layoutIfNeeded();
    // Row 0 in the middle: it and the four below reach into the 216-point column.
    EXPECT_EQ(wheels->made, 2 * 5);
    EXPECT_TRUE(picker->viewForRow(4, 0));
    EXPECT_FALSE(picker->viewForRow(5, 0));
    EXPECT_EQ(picker->rowSizeForComponent(0), CGSizeMake(157.5, 32));
    // Turning by ten rows shows new rows through the views that went out of sight.
    EXPECT_TRUE(picker->turnWheel(0, 10));
    EXPECT_EQ(picker->selectedRowInComponent(0), 10);
    EXPECT_EQ(wheels->log, std::vector<std::string> { "0:10" });
    EXPECT_EQ(wheels->made, 2 * 5 + 4); // rows 6–9 above could not all come from reuse
    EXPECT_EQ(wheels->reused, 5);
    EXPECT_EQ(picker->viewForRow(10, 0)->frame().origin.y, 216 / 2.0 - 16);
    // In code: nobody is told; beyond the end: the last row; past the start: no turn.
    picker->selectRow(500, 1, false);
    EXPECT_EQ(picker->selectedRowInComponent(1), 99);
    EXPECT_FALSE(picker->turnWheel(1, 5));
    EXPECT_FALSE(picker->turnWheel(2, 1));
    EXPECT_EQ(wheels->log.size(), 1u);
    // Fewer rows after a reload keep the selection inside them.
    wheels->rowCount = 3;
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
}

class DatePickerTest : public ::testing::Test {
protected:
    DatePickerTest()
    {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("America/New_York"));
        NSLocale::setCurrentLocaleIdentifier("en_US");
    }
    ~DatePickerTest() override
    {
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
        NSLocale::setCurrentLocaleIdentifier("en_US");
    }
    static rt::Ref<NSDate> at(long year, long month, long day, long hour, long minute)
    {
        auto parts = rt::make<NSDateComponents>();
        parts->setYear(year);
        parts->setMonth(month);
        parts->setDay(day);
        parts->setHour(hour);
        parts->setMinute(minute);
        return NSCalendar::currentCalendar()->dateFromComponents(parts.get());
    }
    dsp::VirtualClockScope clock;
};

class ValueRecorder final : public rt::Object {
    RT_CLASS_NAMED(ValueRecorder, "UIKitTestDateRecorder", rt::Object)
public:
    void changed() { ++count; }
    int count { 0 };
};

RT_IMPLEMENT(ValueRecorder)
{
    cls.method<&ValueRecorder::changed>("changed");
}

TEST_F(DatePickerTest, WheelsFollowTheModeAndTheLocale)
{
    auto picker = rt::make<UIDatePicker>(CGRectMake(0, 0, 320, 216));
    picker->setDate(at(2024, 3, 5, 14, 7));
    picker->setDatePickerMode(UIDatePickerModeDate);
    using W = UIDatePicker::Wheel;
    EXPECT_EQ(picker->wheels(), (std::vector<W> { W::Month, W::Day, W::Year }));
    EXPECT_EQ(picker->titleOfSelectedRow(0), "March");
    EXPECT_EQ(picker->titleOfSelectedRow(2), "2024");
    picker->setLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
    EXPECT_EQ(picker->wheels(), (std::vector<W> { W::Day, W::Month, W::Year }));
    EXPECT_EQ(picker->titleOfSelectedRow(1), "März");
    picker->setLocale(nullptr);

    picker->setDatePickerMode(UIDatePickerModeTime);
    EXPECT_EQ(picker->wheels(), (std::vector<W> { W::Hour, W::Minute, W::Period }));
    EXPECT_EQ(picker->titleOfSelectedRow(0), "2");
    EXPECT_EQ(picker->titleOfSelectedRow(2), "PM");
    picker->setMinuteInterval(15);
    EXPECT_EQ(picker->titleOfSelectedRow(1), "00");
    picker->setMinuteInterval(7); // does not divide the hour: ignored
    EXPECT_EQ(picker->minuteInterval(), 15);
    picker->setLocale(NSLocale::localeWithLocaleIdentifier("en_GB"));
    EXPECT_EQ(picker->wheels(), (std::vector<W> { W::Hour, W::Minute }));
    EXPECT_EQ(picker->titleOfSelectedRow(0), "14");

    picker->setLocale(nullptr);
    picker->setDatePickerMode(UIDatePickerModeDateAndTime);
    EXPECT_EQ(picker->wheels().front(), W::Days);
    EXPECT_EQ(picker->titleOfSelectedRow(0), "Tue, Mar 5");
    picker->setDate(NSDate::date());
    EXPECT_EQ(picker->titleOfSelectedRow(0), "Today");
}

TEST_F(DatePickerTest, TurningWheelsChangesTheDateWithinItsLimits)
{
    auto picker = rt::make<UIDatePicker>(CGRectMake(0, 0, 320, 216));
    auto recorder = rt::make<ValueRecorder>();
    picker->addTarget(recorder, rt::sel("changed"), UIControlEventValueChanged);
    picker->setDatePickerMode(UIDatePickerModeDate);
    picker->setDate(at(2024, 1, 31, 9, 30));
    EXPECT_EQ(recorder->count, 0); // set in code: nobody told
    // January 31st turned to February: the 29th of that leap year, the time kept.
    ASSERT_TRUE(picker->turnWheel(0, 1));
    EXPECT_TRUE(picker->date()->isEqualToDate(at(2024, 2, 29, 9, 30).get()));
    EXPECT_EQ(recorder->count, 1);
    // A maximum stops the wheel there.
    picker->setMaximumDate(at(2024, 3, 10, 0, 0));
    picker->turnWheel(0, 5);
    EXPECT_TRUE(picker->date()->isEqualToDate(at(2024, 3, 10, 0, 0).get()));
    EXPECT_EQ(picker->titleOfSelectedRow(0), "March");
    // A date set outside the limits moves to the nearer one; crossing limits are not applied.
    picker->setMinimumDate(at(2024, 3, 1, 0, 0));
    picker->setDate(at(2020, 1, 1, 0, 0));
    EXPECT_TRUE(picker->date()->isEqualToDate(at(2024, 3, 1, 0, 0).get()));
    picker->setMinimumDate(at(2025, 1, 1, 0, 0));
    picker->setDate(at(2020, 1, 1, 0, 0));
    EXPECT_TRUE(picker->date()->isEqualToDate(at(2020, 1, 1, 0, 0).get()));
    picker->setMinimumDate(nullptr);
    picker->setMaximumDate(nullptr);

    // The period wheel moves the hour by twelve; zones are the picker's.
    picker->setDatePickerMode(UIDatePickerModeTime);
    picker->setDate(at(2024, 6, 1, 9, 30));
    ASSERT_EQ(picker->wheels()[2], UIDatePicker::Wheel::Period);
    picker->turnWheel(2, 1);
    EXPECT_TRUE(picker->date()->isEqualToDate(at(2024, 6, 1, 21, 30).get()));
    picker->setTimeZone(NSTimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_EQ(picker->titleOfSelectedRow(0), "10"); // 21:30 in New York is 10:30 in Tokyo
    EXPECT_EQ(picker->titleOfSelectedRow(2), "AM");
}

TEST_F(DatePickerTest, CountDownDurationsKeepToMinutesAndADay)
{
    auto picker = rt::make<UIDatePicker>(CGRectMake(0, 0, 320, 216));
    picker->setDatePickerMode(UIDatePickerModeCountDownTimer);
    struct Case {
        double set, expected;
    };
    const Case cases[] = { { 0, 60 }, { 59, 60 }, { 125, 120 }, { 86400, 86340 }, { -5, 60 } };
    for (const Case& c : cases) {
        picker->setCountDownDuration(c.set);
        EXPECT_EQ(picker->countDownDuration(), c.expected) << c.set;
    }
    picker->setMinuteInterval(5);
    picker->setCountDownDuration(3600 + 13 * 60);
    EXPECT_EQ(picker->countDownDuration(), 3600 + 10 * 60);
    EXPECT_EQ(picker->titleOfSelectedRow(0), "1 hour");
    EXPECT_EQ(picker->titleOfSelectedRow(1), "10 min");
    picker->turnWheel(1, 2);
    EXPECT_EQ(picker->countDownDuration(), 3600 + 20 * 60);
}

} // namespace
