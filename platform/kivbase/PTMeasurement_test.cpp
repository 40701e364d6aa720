#include "platform/kivbase/PTMeasurement.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PTMeasurement, ReadsPixelsAndSharesOfTheReference)
{
    struct Case {
        rt::Id value;
        double expected;
    } cases[] = {
        { NSNumber::numberWithInt(200), 200 },
        { NSNumber::numberWithDouble(12.5), 12.5 },
        { NSNumber::numberWithInt(-20), -20 },
        { nsstr("200"), 200 },
        { nsstr(" 12.5px "), 12.5 },
        { nsstr("12PX"), 12 },
        { nsstr("50%"), 400 },
        { nsstr("12.5 %"), 100 },
        { nsstr("-10%"), -80 },
        { nsstr("1e2"), 100 },
        { nsstr(".5px"), 0.5 },
        // Not measurements.
        { NSNumber::numberWithBool(true), -1 },
        { NSNumber::numberWithDouble(NAN), -1 },
        { nsstr(""), -1 },
        { nsstr("auto"), -1 },
        { nsstr("12em"), -1 },
        { nsstr("px"), -1 },
        { nsstr("%"), -1 },
        { nsstr("+5"), -1 },
        { nsstr("0x10"), -1 },
        { nsstr("inf"), -1 },
        { nsstr("1e400"), -1 },
        { nsstr("12px%"), -1 },
        { NSArray::array({ NSNumber::numberWithInt(1) }), -1 },
        { nullptr, -1 },
    };
    for (auto& c : cases)
        EXPECT_EQ(PT_Parse_GetMeasurement(c.value.get(), 800), c.expected)
            << (c.value ? c.value->describe() : std::string("nothing"));
}

} // namespace
