#include "platform/kivbase/JZPTDate.h"

#include "platform/base/NSCalendar.h"

rt::Ref<NSDate> JZPTDate::dateWithYear(long year, long month, long day)
{
    auto fields = rt::make<NSDateComponents>();
    fields->setYear(year);
    fields->setMonth(month);
    fields->setDay(day);
    fields->setHour(0);
    fields->setMinute(0);
    fields->setSecond(0);
    return NSCalendar::currentCalendar()->dateFromComponents(fields.get());
}

rt::Ref<NSDate> JZPTDate::dateWithHour(long hour, long minute, long sencond)
{
    auto calendar = NSCalendar::currentCalendar();
    auto today = calendar->components(
        NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, NSDate::date().get());
    today->setHour(hour);
    today->setMinute(minute);
    today->setSecond(sencond);
    return calendar->dateFromComponents(today.get());
}

RT_IMPLEMENT(JZPTDate)
{
    cls.classMethod<&JZPTDate::dateWithYear>("dateWithYear:month:day:");
    cls.classMethod<&JZPTDate::dateWithHour>("dateWithHour:minute:sencond:");
}
