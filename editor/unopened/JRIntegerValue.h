// Numbers kept in the sticker and filter dictionaries and lists read as integers: a number as its
// integer value, a text as the integer it starts with, anything else as 0.
#pragma once

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <cstdint>

inline int64_t jrIntegerValueOf(const rt::Object* value)
{
    if (auto number = dynamic_cast<const NSNumber*>(value))
        return number->longLongValue();
    if (auto text = dynamic_cast<const NSString*>(value))
        return text->integerValue();
    return 0;
}
