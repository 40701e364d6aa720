// A date picker: wheels over the date API (NSCalendar, NSTimeZone, NSLocale, NSDateFormatter) in
// one of four modes:
// - time: hour, minute (in steps of minuteInterval) and, where the locale's clock has twelve
//   hours, a period wheel placed as the locale writes it;
// - date: month, day and year in the locale's order;
// - date and time: a day wheel ("Today" for today) before the time wheels;
// - count-down timer: hours and minutes of countDownDuration (one minute to 23:59, in steps of
//   minuteInterval).
// The date is kept within minimumDate and maximumDate (a date set outside moves to the nearer
// limit; limits that cross are not applied). Setting the date in code tells nobody; a person
// turning a wheel (turnWheel) or setting a date (setDateFromUser) sends
// UIControlEventValueChanged. The calendar, zone and locale are the device's unless set.
// A day that a month lacks (a 31st turned to in February) becomes the month's last day.
#pragma once

#include "platform/base/NSCalendar.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSLocale.h"
#include "platform/base/NSTimeZone.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIPickerView.h"

#include <string>
#include <vector>

enum UIDatePickerMode : long {
    UIDatePickerModeTime = 0,
    UIDatePickerModeDate = 1,
    UIDatePickerModeDateAndTime = 2,
    UIDatePickerModeCountDownTimer = 3,
};

class UIDatePicker : public UIControl {
    RT_CLASS(UIDatePicker, UIControl)
public:
    UIDatePicker();
    explicit UIDatePicker(CGRect frame);

    UIDatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(long mode);
    rt::Ref<NSDate> date() const { return m_date; }
    void setDate(const rt::Ref<NSDate>& date);
    rt::Ref<NSDate> minimumDate() const { return m_minimumDate; }
    void setMinimumDate(const rt::Ref<NSDate>& date);
    rt::Ref<NSDate> maximumDate() const { return m_maximumDate; }
    void setMaximumDate(const rt::Ref<NSDate>& date);
    // 1 to 30 and dividing 60; anything else is ignored.
    long minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(long interval);
    // Seconds, in the count-down mode.
    double countDownDuration() const { return m_countDownDuration; }
    void setCountDownDuration(double seconds);

    // Nothing: the current ones (read at every use).
    rt::Ref<NSCalendar> calendar() const;
    void setCalendar(const rt::Ref<NSCalendar>& calendar);
    rt::Ref<NSTimeZone> timeZone() const;
    void setTimeZone(const rt::Ref<NSTimeZone>& zone);
    rt::Ref<NSLocale> locale() const;
    void setLocale(const rt::Ref<NSLocale>& locale);

    // The wheels.
    rt::Ref<UIPickerView> pickerView() const { return m_wheels; }
    // What a wheel shows in its middle band.
    std::string titleOfSelectedRow(long component) const;

    // A person's actions: turning a wheel by rows, choosing a date. Both send ValueChanged when
    // the value changed.
    bool turnWheel(long component, long rows);
    void setDateFromUser(const rt::Ref<NSDate>& date);

    CGSize sizeThatFits(CGSize size) const override;

    // For the wheels' data source.
    enum class Wheel { Month, Day, Year, Days, Hour, Minute, Period, CountHours, CountMinutes };
    const std::vector<Wheel>& wheels() const { return m_wheelKinds; }
    long rowCount(Wheel wheel) const;
    std::string title(Wheel wheel, long row) const;
    void wheelStopped(long component);

protected:
    void layoutSubviews() override;

private:
    rt::Ref<NSCalendar> workingCalendar() const;
    bool twelveHourClock() const;
    void rebuildWheels();
    void showDateOnWheels();
    rt::Ref<NSDate> clamped(const rt::Ref<NSDate>& date) const;
    // The first day of the date-and-time mode's day wheel.

    UIDatePickerMode m_mode { UIDatePickerModeDateAndTime };
    rt::Ref<NSDate> m_date;
    rt::Ref<NSDate> m_minimumDate;
    rt::Ref<NSDate> m_maximumDate;
    long m_minuteInterval { 1 };
    double m_countDownDuration { 0 };
    rt::Ref<NSCalendar> m_calendar;
    rt::Ref<NSTimeZone> m_timeZone;
    rt::Ref<NSLocale> m_locale;
    rt::Ref<UIPickerView> m_wheels;
    rt::Id m_wheelSource;
    std::vector<Wheel> m_wheelKinds;
    // The day wheel's span: this many days before and after the date it was built around.
    static constexpr long kDaySpan = 5000;
    rt::Ref<NSDate> m_dayAnchor;
};
