#include "platform/uikit/UIDatePicker.h"

#include "platform/base/NSDateFormatter.h"
#include "platform/base/Unicode.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kDay = 86400;
constexpr double kMaxCountDown = 23 * 3600 + 59 * 60;

// Answers the wheels' questions from the date picker.
class DateWheelsSource final : public rt::Object {
    RT_CLASS_NAMED(DateWheelsSource, "_UIDatePickerWheelsSource", rt::Object)
public:
    explicit DateWheelsSource(UIDatePicker* owner = nullptr)
        : m_owner(owner)
    {
    }
    long components(UIPickerView*)
    {
        auto owner = m_owner.lock();
        return owner ? static_cast<long>(owner->wheels().size()) : 0;
    }
    long rows(UIPickerView*, long component)
    {
        auto owner = m_owner.lock();
        if (!owner || component < 0 || component >= static_cast<long>(owner->wheels().size()))
            return 0;
        return owner->rowCount(owner->wheels()[static_cast<size_t>(component)]);
    }
    std::string title(UIPickerView*, long row, long component)
    {
        auto owner = m_owner.lock();
        if (!owner || component < 0 || component >= static_cast<long>(owner->wheels().size()))
            return {};
        return owner->title(owner->wheels()[static_cast<size_t>(component)], row);
    }
    void selected(UIPickerView*, long, long component)
    {
        if (auto owner = m_owner.lock())
            owner->wheelStopped(component);
    }

private:
    rt::Weak<UIDatePicker> m_owner;
};

RT_IMPLEMENT(DateWheelsSource)
{
    cls.method<&DateWheelsSource::components>("numberOfComponentsInPickerView:");
    cls.method<&DateWheelsSource::rows>("pickerView:numberOfRowsInComponent:");
    cls.method<&DateWheelsSource::title>("pickerView:titleForRow:forComponent:");
    cls.method<&DateWheelsSource::selected>("pickerView:didSelectRow:inComponent:");
}

std::string twoDigits(long value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

} // namespace

UIDatePicker::UIDatePicker()
    : m_date { NSDate::date() }
    , m_wheels { rt::make<UIPickerView>() }
{
    m_wheelSource = rt::make<DateWheelsSource>(this);
    addSubview(m_wheels);
    rebuildWheels();
}

UIDatePicker::UIDatePicker(CGRect frame)
    : UIDatePicker()
{
    setFrame(frame);
}

rt::Ref<NSCalendar> UIDatePicker::calendar() const
{
    return m_calendar ? m_calendar : NSCalendar::currentCalendar();
}

void UIDatePicker::setCalendar(const rt::Ref<NSCalendar>& calendar)
{
    m_calendar = calendar;
    rebuildWheels();
}

rt::Ref<NSTimeZone> UIDatePicker::timeZone() const
{
    return m_timeZone ? m_timeZone : NSTimeZone::defaultTimeZone();
}

void UIDatePicker::setTimeZone(const rt::Ref<NSTimeZone>& zone)
{
    m_timeZone = zone;
    rebuildWheels();
}

rt::Ref<NSLocale> UIDatePicker::locale() const
{
    return m_locale ? m_locale : NSLocale::currentLocale();
}

void UIDatePicker::setLocale(const rt::Ref<NSLocale>& locale)
{
    m_locale = locale;
    rebuildWheels();
}

rt::Ref<NSCalendar> UIDatePicker::workingCalendar() const
{
    auto base = calendar();
    return rt::make<NSCalendar>(base->calendarIdentifier(), timeZone(), locale());
}

bool UIDatePicker::twelveHourClock() const
{
    auto pattern = NSDateFormatter::dateFormatFromTemplate(u"j", 0, locale().get());
    return pattern && pattern->find(u'a') != std::u16string::npos;
}

void UIDatePicker::setDatePickerMode(long mode)
{
    m_mode = mode >= UIDatePickerModeTime && mode <= UIDatePickerModeCountDownTimer
        ? static_cast<UIDatePickerMode>(mode)
        : UIDatePickerModeDateAndTime;
    rebuildWheels();
}

rt::Ref<NSDate> UIDatePicker::clamped(const rt::Ref<NSDate>& date) const
{
    if (!date)
        return date;
    bool crossed = m_minimumDate && m_maximumDate
        && m_minimumDate->timeIntervalSince1970() > m_maximumDate->timeIntervalSince1970();
    if (crossed)
        return date;
    if (m_minimumDate && date->timeIntervalSince1970() < m_minimumDate->timeIntervalSince1970())
        return m_minimumDate;
    if (m_maximumDate && date->timeIntervalSince1970() > m_maximumDate->timeIntervalSince1970())
        return m_maximumDate;
    return date;
}

void UIDatePicker::setDate(const rt::Ref<NSDate>& date)
{
    if (!date)
        throw rt::Exception(rt::kInvalidArgumentException, "-[UIDatePicker setDate:]: the date is nil");
    m_date = clamped(date);
    showDateOnWheels();
}

void UIDatePicker::setMinimumDate(const rt::Ref<NSDate>& date)
{
    m_minimumDate = date;
    m_date = clamped(m_date);
    showDateOnWheels();
}

void UIDatePicker::setMaximumDate(const rt::Ref<NSDate>& date)
{
    m_maximumDate = date;
    m_date = clamped(m_date);
    showDateOnWheels();
}

void UIDatePicker::setMinuteInterval(long interval)
{
    if (interval < 1 || interval > 30 || 60 % interval != 0)
        return;
    m_minuteInterval = interval;
    rebuildWheels();
}

void UIDatePicker::setCountDownDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    double step = 60.0 * double(m_minuteInterval);
    double rounded = std::floor(std::clamp(seconds, 0.0, kMaxCountDown) / step) * step;
    m_countDownDuration = std::max(rounded, 60.0);
    showDateOnWheels();
}

void UIDatePicker::rebuildWheels()
{
    m_wheelKinds.clear();
    auto placeByPattern = [&](std::u16string_view pattern, std::vector<std::pair<char16_t, Wheel>> fields) {
        std::sort(fields.begin(), fields.end(),
            [&](const auto& a, const auto& b) { return pattern.find(a.first) < pattern.find(b.first); });
        for (auto& field : fields)
            m_wheelKinds.push_back(field.second);
    };
    auto timeWheels = [&] {
        if (!twelveHourClock()) {
            m_wheelKinds.push_back(Wheel::Hour);
            m_wheelKinds.push_back(Wheel::Minute);
            return;
        }
        auto pattern = NSDateFormatter::dateFormatFromTemplate(u"jmm", 0, locale().get()).value_or(u"h:mm a");
        placeByPattern(pattern, { { u'h', Wheel::Hour }, { u'm', Wheel::Minute }, { u'a', Wheel::Period } });
    };
    switch (m_mode) {
    case UIDatePickerModeDate: {
        auto pattern
            = NSDateFormatter::dateFormatFromTemplate(u"yMMMMd", 0, locale().get()).value_or(u"MMMM d, y");
        placeByPattern(pattern, { { u'y', Wheel::Year }, { u'M', Wheel::Month }, { u'd', Wheel::Day } });
        break;
    }
    case UIDatePickerModeTime:
        timeWheels();
        break;
    case UIDatePickerModeDateAndTime:
        m_wheelKinds.push_back(Wheel::Days);
        timeWheels();
        break;
    case UIDatePickerModeCountDownTimer:
        m_wheelKinds.push_back(Wheel::CountHours);
        m_wheelKinds.push_back(Wheel::CountMinutes);
        break;
    }
    auto calendar = workingCalendar();
    m_dayAnchor
        = calendar->startOfDayForDate(m_date.get())->dateByAddingTimeInterval(-double(kDaySpan) * kDay);
    m_wheels->setDataSource(m_wheelSource);
    m_wheels->setDelegate(m_wheelSource);
    showDateOnWheels();
}

long UIDatePicker::rowCount(Wheel wheel) const
{
    switch (wheel) {
    case Wheel::Month:
        return 12;
    case Wheel::Day:
        return 31;
    case Wheel::Year:
        return 10000;
    case Wheel::Days:
        return 2 * kDaySpan + 1;
    case Wheel::Hour:
        return twelveHourClock() ? 12 : 24;
    case Wheel::Minute:
    case Wheel::CountMinutes:
        return 60 / m_minuteInterval;
    case Wheel::Period:
        return 2;
    case Wheel::CountHours:
        return 24;
    }
    return 0;
}

std::string UIDatePicker::title(Wheel wheel, long row) const
{
    auto format = [&](std::u16string pattern, const NSDate* date) {
        auto formatter = rt::make<NSDateFormatter>();
        formatter->setLocale(locale());
        formatter->setTimeZone(timeZone());
        formatter->setDateFormat(std::move(pattern));
        return unicode::utf16ToUtf8(formatter->stringFromDate(date));
    };
    auto calendar = workingCalendar();
    switch (wheel) {
    case Wheel::Month: {
        auto parts = rt::make<NSDateComponents>();
        parts->setYear(2001);
        parts->setMonth(row + 1);
        parts->setDay(1);
        parts->setHour(12);
        auto date = calendar->dateFromComponents(parts.get());
        return date ? format(u"LLLL", date.get()) : std::to_string(row + 1);
    }
    case Wheel::Day:
    case Wheel::Year:
        return std::to_string(row + 1);
    case Wheel::Days: {
        auto day = m_dayAnchor->dateByAddingTimeInterval(double(row) * kDay + kDay / 2);
        auto today = calendar->startOfDayForDate(NSDate::date().get());
        if (std::abs(calendar->startOfDayForDate(day.get())->timeIntervalSinceDate(today.get())) < 3600)
            return "Today";
        auto pattern
            = NSDateFormatter::dateFormatFromTemplate(u"EEEMMMd", 0, locale().get()).value_or(u"EEE MMM d");
        return format(pattern, day.get());
    }
    case Wheel::Hour:
        return twelveHourClock() ? std::to_string(row == 0 ? 12 : row) : twoDigits(row);
    case Wheel::Minute:
        return twoDigits(row * m_minuteInterval);
    case Wheel::Period: {
        auto parts = rt::make<NSDateComponents>();
        parts->setYear(2001);
        parts->setMonth(1);
        parts->setDay(1);
        parts->setHour(row == 0 ? 1 : 13);
        auto date = calendar->dateFromComponents(parts.get());
        return date ? format(u"a", date.get()) : (row == 0 ? "AM" : "PM");
    }
    case Wheel::CountHours:
        return std::to_string(row) + (row == 1 ? " hour" : " hours");
    case Wheel::CountMinutes:
        return std::to_string(row * m_minuteInterval) + " min";
    }
    return {};
}

void UIDatePicker::showDateOnWheels()
{
    if (m_wheelKinds.empty())
        return;
    auto calendar = workingCalendar();
    auto parts = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
            | NSCalendarUnitHour | NSCalendarUnitMinute,
        m_date.get());
    long hour = parts->hour();
    for (size_t c = 0; c < m_wheelKinds.size(); ++c) {
        long row = 0;
        switch (m_wheelKinds[c]) {
        case Wheel::Month:
            row = parts->month() - 1;
            break;
        case Wheel::Day:
            row = parts->day() - 1;
            break;
        case Wheel::Year:
            row = parts->year() - 1;
            break;
        case Wheel::Days: {
            double days
                = calendar->startOfDayForDate(m_date.get())->timeIntervalSinceDate(m_dayAnchor.get()) / kDay;
            row = std::lround(days);
            break;
        }
        case Wheel::Hour:
            row = twelveHourClock() ? hour % 12 : hour;
            break;
        case Wheel::Minute:
            row = parts->minute() / m_minuteInterval;
            break;
        case Wheel::Period:
            row = hour >= 12 ? 1 : 0;
            break;
        case Wheel::CountHours:
            row = static_cast<long>(m_countDownDuration) / 3600;
            break;
        case Wheel::CountMinutes:
            row = (static_cast<long>(m_countDownDuration) % 3600) / 60 / m_minuteInterval;
            break;
        }
        m_wheels->selectRow(row, static_cast<long>(c), false);
    }
}

std::string UIDatePicker::titleOfSelectedRow(long component) const
{
    if (component < 0 || component >= static_cast<long>(m_wheelKinds.size()))
        return {};
    return title(m_wheelKinds[static_cast<size_t>(component)], m_wheels->selectedRowInComponent(component));
}

void UIDatePicker::wheelStopped(long)
{
    auto row = [&](Wheel kind) -> long {
        for (size_t c = 0; c < m_wheelKinds.size(); ++c) {
            if (m_wheelKinds[c] == kind)
                return m_wheels->selectedRowInComponent(static_cast<long>(c));
        }
        return -1;
    };
    if (m_mode == UIDatePickerModeCountDownTimer) {
        double before = m_countDownDuration;
        setCountDownDuration(
            double(row(Wheel::CountHours)) * 3600 + double(row(Wheel::CountMinutes) * m_minuteInterval) * 60);
        if (m_countDownDuration != before)
            sendActionsForControlEvents(UIControlEventValueChanged);
        return;
    }
    auto calendar = workingCalendar();
    auto parts = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
            | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond,
        m_date.get());
    if (long days = row(Wheel::Days); days >= 0) {
        auto day = m_dayAnchor->dateByAddingTimeInterval(double(days) * kDay + kDay / 2);
        auto dayParts
            = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, day.get());
        parts->setYear(dayParts->year());
        parts->setMonth(dayParts->month());
        parts->setDay(dayParts->day());
    }
    if (long year = row(Wheel::Year); year >= 0)
        parts->setYear(year + 1);
    if (long month = row(Wheel::Month); month >= 0)
        parts->setMonth(month + 1);
    if (long day = row(Wheel::Day); day >= 0) {
        // A day the month lacks becomes its last day.
        auto first = rt::make<NSDateComponents>();
        first->setYear(parts->year());
        first->setMonth(parts->month());
        first->setDay(1);
        first->setHour(12);
        long last = 31;
        if (auto start = calendar->dateFromComponents(first.get())) {
            NSRange days = calendar->rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, start.get());
            if (days.length > 0)
                last = static_cast<long>(days.location + days.length - 1);
        }
        parts->setDay(std::min(day + 1, last));
    }
    if (long hour = row(Wheel::Hour); hour >= 0) {
        long period = row(Wheel::Period);
        parts->setHour(twelveHourClock() ? hour % 12 + (period == 1 ? 12 : 0) : hour);
    }
    if (long minute = row(Wheel::Minute); minute >= 0)
        parts->setMinute(minute * m_minuteInterval);
    auto chosen = calendar->dateFromComponents(parts.get());
    if (!chosen) {
        showDateOnWheels();
        return;
    }
    setDateFromUser(chosen);
}

bool UIDatePicker::turnWheel(long component, long rows)
{
    return m_wheels->turnWheel(component, rows);
}

void UIDatePicker::setDateFromUser(const rt::Ref<NSDate>& date)
{
    if (!date)
        return;
    auto before = m_date;
    setDate(date);
    if (!m_date->isEqualToDate(before.get()))
        sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::layoutSubviews()
{
    m_wheels->setFrame(bounds());
}

CGSize UIDatePicker::sizeThatFits(CGSize size) const
{
    return { size.width > 0 ? size.width : 320, UIPickerView::kDefaultHeight };
}

namespace {
void setDateAnimatedOf(UIDatePicker* self, NSDate* date, bool)
{
    self->setDate(rt::Ref<NSDate>(date));
}
} // namespace

RT_IMPLEMENT(UIDatePicker)
{
    cls.method<&UIDatePicker::datePickerMode>("datePickerMode");
    cls.method<&UIDatePicker::setDatePickerMode>("setDatePickerMode:");
    cls.property<&UIDatePicker::date, &UIDatePicker::setDate>("date", rt::Ownership::Strong);
    cls.method<&setDateAnimatedOf>("setDate:animated:");
    cls.property<&UIDatePicker::minimumDate, &UIDatePicker::setMinimumDate>(
        "minimumDate", rt::Ownership::Strong);
    cls.property<&UIDatePicker::maximumDate, &UIDatePicker::setMaximumDate>(
        "maximumDate", rt::Ownership::Strong);
    cls.property<&UIDatePicker::minuteInterval, &UIDatePicker::setMinuteInterval>("minuteInterval");
    cls.property<&UIDatePicker::countDownDuration, &UIDatePicker::setCountDownDuration>("countDownDuration");
    cls.property<&UIDatePicker::calendar, &UIDatePicker::setCalendar>("calendar", rt::Ownership::Copy);
    cls.property<&UIDatePicker::timeZone, &UIDatePicker::setTimeZone>("timeZone", rt::Ownership::Strong);
    cls.property<&UIDatePicker::locale, &UIDatePicker::setLocale>("locale", rt::Ownership::Strong);
}
