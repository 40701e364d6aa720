// The platform's small geometry records (points, sizes, rectangles, ranges, insets, transforms and
// offsets), their type encodings, and their text forms as the platform prints and reads them
// ("{1, 2}", "{{0, 0}, {10, 20}}").
#pragma once

#include "platform/runtime/Encoding.h"

#include <string>
#include <string_view>

struct CGPoint {
    double x { 0 };
    double y { 0 };
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width { 0 };
    double height { 0 };
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

struct NSRange {
    unsigned long long location { 0 };
    unsigned long long length { 0 };
    bool operator==(const NSRange&) const = default;
};

struct UIEdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(const UIEdgeInsets&) const = default;
};

struct CGAffineTransform {
    double a { 1 };
    double b { 0 };
    double c { 0 };
    double d { 1 };
    double tx { 0 };
    double ty { 0 };
    bool operator==(const CGAffineTransform&) const = default;
};

struct UIOffset {
    double horizontal { 0 };
    double vertical { 0 };
    bool operator==(const UIOffset&) const = default;
};

template <> struct rt::StructEncoding<CGPoint> {
    static constexpr const char* text = "{CGPoint=dd}";
};
template <> struct rt::StructEncoding<CGSize> {
    static constexpr const char* text = "{CGSize=dd}";
};
template <> struct rt::StructEncoding<CGRect> {
    static constexpr const char* text = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};
template <> struct rt::StructEncoding<NSRange> {
    static constexpr const char* text = "{_NSRange=QQ}";
};
template <> struct rt::StructEncoding<UIEdgeInsets> {
    static constexpr const char* text = "{UIEdgeInsets=dddd}";
};
template <> struct rt::StructEncoding<CGAffineTransform> {
    static constexpr const char* text = "{CGAffineTransform=dddddd}";
};
template <> struct rt::StructEncoding<UIOffset> {
    static constexpr const char* text = "{UIOffset=dd}";
};

// Brace-free makers in the platform's spelling.
inline CGPoint CGPointMake(double x, double y)
{
    return { x, y };
}
inline CGSize CGSizeMake(double width, double height)
{
    return { width, height };
}
inline CGRect CGRectMake(double x, double y, double width, double height)
{
    return { { x, y }, { width, height } };
}
inline NSRange NSMakeRange(unsigned long long location, unsigned long long length)
{
    return { location, length };
}
inline UIEdgeInsets UIEdgeInsetsMake(double top, double left, double bottom, double right)
{
    return { top, left, bottom, right };
}
inline UIOffset UIOffsetMake(double horizontal, double vertical)
{
    return { horizontal, vertical };
}

inline constexpr CGPoint CGPointZero {};
inline constexpr CGSize CGSizeZero {};
inline constexpr CGRect CGRectZero {};
inline constexpr UIEdgeInsets UIEdgeInsetsZero {};
inline constexpr CGAffineTransform CGAffineTransformIdentity {};
inline constexpr UIOffset UIOffsetZero {};

// A coordinate as the text forms print it: the shortest text that reads back to the same double
// ("1.5", "10", "-0.25", "1e+100").
std::string geometryNumberText(double value);

// "{x, y}"
std::string NSStringFromCGPoint(CGPoint);
// "{width, height}"
std::string NSStringFromCGSize(CGSize);
// "{{x, y}, {width, height}}"
std::string NSStringFromCGRect(CGRect);
// "{location, length}"
std::string NSStringFromRange(NSRange);
// "{top, left, bottom, right}"
std::string NSStringFromUIEdgeInsets(UIEdgeInsets);
// "[a, b, c, d, tx, ty]"
std::string NSStringFromCGAffineTransform(CGAffineTransform);
// "{horizontal, vertical}"
std::string NSStringFromUIOffset(UIOffset);

// The readers take the numbers of the text in order, whatever braces and commas surround them; a
// text with too few numbers reads as the zero value, as on the platform.
CGPoint CGPointFromString(std::string_view);
CGSize CGSizeFromString(std::string_view);
CGRect CGRectFromString(std::string_view);
// Two integers give location and length, one gives the location alone, none the zero range.
NSRange NSRangeFromString(std::string_view);
UIEdgeInsets UIEdgeInsetsFromString(std::string_view);
UIOffset UIOffsetFromString(std::string_view);
