// Typed reads of script arguments and option dictionaries. A missing value, or one of another type,
// gives the default; numbers given as texts are not converted (scripts send numbers as numbers).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>

class PGPluginParamHelper final : public rt::Object {
    RT_CLASS(PGPluginParamHelper, rt::Object)
public:
    // The text itself, or nothing.
    static rt::Ref<NSString> getStringValue(const rt::Object* value);
    static rt::Ref<NSString> getStringValue(const rt::Object* value, rt::Ref<NSString> defalut);
    // Booleans and numbers count (non-zero is true).
    static bool getBoolValue(const rt::Object* value, bool defalut);
    static double getFloatValue(const rt::Object* value, double defalut);
    // Numbers, truncated towards zero and clamped to the 64-bit range.
    static long long getIntValue(const rt::Object* value, long long defalut);
    static rt::Ref<NSDictionary> getDictionaryValue(const rt::Object* value);
    // The array itself, else the default.
    static rt::Ref<NSArray> getArrayValue(const rt::Object* value, rt::Ref<NSArray> defalut = nullptr);
    // A JSON object: a dictionary, or a text holding one in JSON (pages send either); else nothing.
    static rt::Ref<NSDictionary> getJSONValue(const rt::Object* value);
    // A CSS colour text (as cg::colorFromCSS reads them), else the default.
    static rt::Ref<UIColor> getCssColor(const rt::Object* value, rt::Ref<UIColor> defalut);

    static rt::Ref<NSString> getStringValueInDict(
        const NSDictionary* dict, std::string_view key, rt::Ref<NSString> defalut = nullptr);
    // The text under `key` in UTF-8; empty for no dictionary, nothing there or something else there.
    static std::string getUTF8ValueInDict(const NSDictionary* dict, std::string_view key);
    static bool getBoolValueInDict(const NSDictionary* dict, std::string_view key, bool defalut);
    static double getFloatValueInDict(const NSDictionary* dict, std::string_view key, double defalut);
    static long long getIntValueInDict(const NSDictionary* dict, std::string_view key, long long defalut);
    static rt::Ref<NSArray> getArrayValueInDict(
        const NSDictionary* dict, std::string_view key, rt::Ref<NSArray> defalut = nullptr);
    static rt::Ref<NSDictionary> getJSONValueInDict(const NSDictionary* dict, std::string_view key);

    // The number `map` gives for the text `value` (compared without regard to case), else the default.
    static long long getEnumValue(const rt::Object* value, const NSDictionary* map, long long defautValue);
    // True for nothing, a non-text and the empty text.
    static bool isEmptyString(const rt::Object* value);

    // A script rectangle read against `reference`: each of "left", "top", "width", "height" may be
    // a number, a decimal text, with "px", a percentage of the reference's width (left, width) or
    // height (top, height), or "auto" (0 for the offsets; for the sides what is left of the
    // reference after the offset). Missing keys read as "auto". A value of another form is an
    // error, and so is a value that is not a dictionary.
    static std::optional<CGRect> getValueFromJSRect(const rt::Object* value, CGSize reference);
};
