// Dates made from calendar fields in the user's calendar and the device's zone, as the date and
// time pickers take them. Fields beyond their range carry as the calendar does (day 0 is the last
// day of the month before).
#pragma once

#include "platform/base/NSDate.h"
#include "platform/runtime/Declare.h"

class JZPTDate final : public rt::Object {
    RT_CLASS(JZPTDate, rt::Object)
public:
    // Midnight of that day; nothing when the calendar cannot hold the fields.
    static rt::Ref<NSDate> dateWithYear(long year, long month, long day);
    // That time of today.
    static rt::Ref<NSDate> dateWithHour(long hour, long minute, long sencond);
};
