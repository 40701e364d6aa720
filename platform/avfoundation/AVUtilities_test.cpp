#include "platform/avfoundation/AVUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(AVMakeRectWithAspectRatioInsideRect, FitsCentredAndNeverAnswersNaN)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        const char* name;
        CGSize aspect;
        CGRect bounds;
        CGRect fitted;
    };
    const Case cases[] = {
        { "wide into square", { 1920, 1080 }, { { 0, 0 }, { 100, 100 } }, { { 0, 21.875 }, { 100, 56.25 } } },
        { "tall into wide", { 3, 4 }, { { 10, 20 }, { 300, 100 } }, { { 122.5, 20 }, { 75, 100 } } },
        { "same proportions", { 2, 1 }, { { 5, 5 }, { 40, 20 } }, { { 5, 5 }, { 40, 20 } } },
        { "tiny aspect scales up", { 0.002, 0.001 }, { { 0, 0 }, { 40, 40 } }, { { 0, 10 }, { 40, 20 } } },
        { "negative bounds mean the same area", { 1, 1 }, { { 100, 100 }, { -50, -20 } },
            { { 65, 80 }, { 20, 20 } } },
        { "zero width", { 0, 9 }, { { 0, 0 }, { 100, 50 } }, { { 50, 25 }, { 0, 0 } } },
        { "zero height", { 16, 0 }, { { 0, 0 }, { 100, 50 } }, { { 50, 25 }, { 0, 0 } } },
        { "negative aspect", { -16, 9 }, { { 0, 0 }, { 100, 50 } }, { { 50, 25 }, { 0, 0 } } },
        { "NaN aspect", { nan, 9 }, { { 0, 0 }, { 100, 50 } }, { { 50, 25 }, { 0, 0 } } },
        { "infinite aspect", { inf, 9 }, { { 0, 0 }, { 100, 50 } }, { { 50, 25 }, { 0, 0 } } },
        { "empty bounds", { 16, 9 }, { { 10, 10 }, { 0, 0 } }, { { 10, 10 }, { 0, 0 } } },
        { "NaN bounds", { 16, 9 }, { { nan, 0 }, { 100, 50 } }, { { 0, 0 }, { 0, 0 } } },
        { "infinite bounds", { 16, 9 }, { { 0, 0 }, { inf, 50 } }, { { 0, 0 }, { 0, 0 } } },
    };
    for (const Case& c : cases) {
        CGRect fitted = AVMakeRectWithAspectRatioInsideRect(c.aspect, c.bounds);
        EXPECT_DOUBLE_EQ(fitted.origin.x, c.fitted.origin.x) << c.name;
        EXPECT_DOUBLE_EQ(fitted.origin.y, c.fitted.origin.y) << c.name;
        EXPECT_DOUBLE_EQ(fitted.size.width, c.fitted.size.width) << c.name;
        EXPECT_DOUBLE_EQ(fitted.size.height, c.fitted.size.height) << c.name;
    }
}
