#include "editor/KWMERoundRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(KWMERoundRectTest, AddsAHalfAndCutsTowardZero)
{
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = { { 10.4, 10 }, { 10.5, 11 }, { 99.49, 99 }, { -3.2, -2 }, { 2.5, 3 }, { -0.7, 0 },
        { -1.6, -1 }, { 0, 0 }, { std::nan(""), 0 }, { 1e12, 2147483647 }, { -1e12, -2147483648.0 },
        { std::numeric_limits<double>::infinity(), 2147483647 } };
    for (const auto& c : cases) {
        CGRect r = KWMERoundRect(CGRect { { c.in, c.in }, { c.in, c.in } });
        EXPECT_EQ(r.origin.x, c.out) << c.in;
        EXPECT_EQ(r.origin.y, c.out) << c.in;
        EXPECT_EQ(r.size.width, c.out) << c.in;
        EXPECT_EQ(r.size.height, c.out) << c.in;
    }
    CGRect mixed = KWMERoundRect(CGRect { { 10.4, 10.5 }, { 99.49, -3.2 } });
    EXPECT_EQ(mixed.origin.x, 10);
    EXPECT_EQ(mixed.origin.y, 11);
    EXPECT_EQ(mixed.size.width, 99);
    EXPECT_EQ(mixed.size.height, -2);
}
