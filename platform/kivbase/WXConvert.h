// The weex runtime's value converters: what a page script sends (texts, numbers, booleans, CSS
// colour texts) read as the native type a module or component wants. `JZKivConvert` is the
// engine's own name for the same converters.
#pragma once

#include "platform/runtime/Declare.h"

#include <optional>
#include <string_view>

class NSNumber;
class NSString;
class UIColor;

class WXConvert : public rt::Object {
    RT_CLASS(WXConvert, rt::Object)
public:
    // "NSString:": a text as it is, a number as its decimal text; nothing for anything else.
    static rt::Ref<NSString> convertNSString(rt::Id value);
    // "BOOL:": a number's truth, or a text that reads "true"/"yes" (any case) or a non-zero number;
    // false for anything else.
    static bool convertBOOL(rt::Id value);
    // "CGFloat:": a number, or a text that starts with a decimal number ("1.5", "12px"); 0 for
    // anything else, also for texts that read as infinite or not a number.
    static double convertCGFloat(rt::Id value);
    // "NSInteger:": as CGFloat:, truncated towards zero and saturated at the 64-bit limits.
    static long convertNSInteger(rt::Id value);
    // "UIColor:": "#rgb", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)", "rgba(r, g, b, a)",
    // "transparent" and the basic colour names; nothing for anything else.
    static rt::Ref<UIColor> convertUIColor(rt::Id value);
};

class JZKivConvert final : public WXConvert {
    RT_CLASS(JZKivConvert, WXConvert)
};

// "+[NSNumber numberFromValue:]": a number as it is, a text that is a whole decimal number as
// that number (integers stay integers); nothing for anything else.
rt::Ref<NSNumber> numberFromValue(rt::Id value);
