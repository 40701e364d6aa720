// The platform's ordering answer, shared by the value classes that order themselves.
#pragma once

enum NSComparisonResult : long { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// The answer for two values of one type ordered by their own `<`.
template <class T> NSComparisonResult orderOfValues(const T& a, const T& b)
{
    return a < b ? NSOrderedAscending : b < a ? NSOrderedDescending : NSOrderedSame;
}
