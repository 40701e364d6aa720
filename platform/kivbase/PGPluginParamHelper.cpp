#include "platform/kivbase/PGPluginParamHelper.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CSSColor.h"
#include "platform/kivbase/PTMeasurement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

rt::Ref<NSString> PGPluginParamHelper::getStringValue(const rt::Object* value)
{
    return rt::Ref<NSString>(const_cast<NSString*>(dynamic_cast<const NSString*>(value)));
}

rt::Ref<NSString> PGPluginParamHelper::getStringValue(const rt::Object* value, rt::Ref<NSString> defalut)
{
    auto text = getStringValue(value);
    return text ? text : defalut;
}

bool PGPluginParamHelper::getBoolValue(const rt::Object* value, bool defalut)
{
    auto* number = dynamic_cast<const NSNumber*>(value);
    return number ? number->boolValue() : defalut;
}

double PGPluginParamHelper::getFloatValue(const rt::Object* value, double defalut)
{
    auto* number = dynamic_cast<const NSNumber*>(value);
    return number && !number->isBoolean() ? number->doubleValue() : defalut;
}

long long PGPluginParamHelper::getIntValue(const rt::Object* value, long long defalut)
{
    auto* number = dynamic_cast<const NSNumber*>(value);
    if (!number || number->isBoolean())
        return defalut;
    if (number->isFloatingPoint() && std::isnan(number->doubleValue()))
        return defalut;
    return number->longLongValue();
}

rt::Ref<NSDictionary> PGPluginParamHelper::getDictionaryValue(const rt::Object* value)
{
    return rt::Ref<NSDictionary>(const_cast<NSDictionary*>(dynamic_cast<const NSDictionary*>(value)));
}

rt::Ref<NSArray> PGPluginParamHelper::getArrayValue(const rt::Object* value, rt::Ref<NSArray> defalut)
{
    if (auto* array = dynamic_cast<const NSArray*>(value))
        return rt::Ref<NSArray>(const_cast<NSArray*>(array));
    return defalut;
}

rt::Ref<NSDictionary> PGPluginParamHelper::getJSONValue(const rt::Object* value)
{
    if (auto dictionary = getDictionaryValue(value))
        return dictionary;
    auto* text = dynamic_cast<const NSString*>(value);
    if (!text)
        return nullptr;
    auto parsed = NSJSONSerialization::JSONObjectWithData(text->utf8());
    return parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
}

rt::Ref<UIColor> PGPluginParamHelper::getCssColor(const rt::Object* value, rt::Ref<UIColor> defalut)
{
    auto* text = dynamic_cast<const NSString*>(value);
    auto color = text ? cg::colorFromCSS(text->utf8()) : std::nullopt;
    return color ? UIColor::colorWithCGColor(*color) : defalut;
}

rt::Ref<NSString> PGPluginParamHelper::getStringValueInDict(
    const NSDictionary* dict, std::string_view key, rt::Ref<NSString> defalut)
{
    return dict ? getStringValue(dict->objectForKey(key).get(), std::move(defalut)) : defalut;
}

std::string PGPluginParamHelper::getUTF8ValueInDict(const NSDictionary* dict, std::string_view key)
{
    auto text = getStringValueInDict(dict, key);
    return text ? text->utf8() : std::string();
}

bool PGPluginParamHelper::getBoolValueInDict(const NSDictionary* dict, std::string_view key, bool defalut)
{
    return dict ? getBoolValue(dict->objectForKey(key).get(), defalut) : defalut;
}

double PGPluginParamHelper::getFloatValueInDict(
    const NSDictionary* dict, std::string_view key, double defalut)
{
    return dict ? getFloatValue(dict->objectForKey(key).get(), defalut) : defalut;
}

long long PGPluginParamHelper::getIntValueInDict(
    const NSDictionary* dict, std::string_view key, long long defalut)
{
    return dict ? getIntValue(dict->objectForKey(key).get(), defalut) : defalut;
}

rt::Ref<NSArray> PGPluginParamHelper::getArrayValueInDict(
    const NSDictionary* dict, std::string_view key, rt::Ref<NSArray> defalut)
{
    return dict ? getArrayValue(dict->objectForKey(key).get(), std::move(defalut)) : defalut;
}

rt::Ref<NSDictionary> PGPluginParamHelper::getJSONValueInDict(const NSDictionary* dict, std::string_view key)
{
    return dict ? getJSONValue(dict->objectForKey(key).get()) : nullptr;
}

long long PGPluginParamHelper::getEnumValue(
    const rt::Object* value, const NSDictionary* map, long long defautValue)
{
    auto* text = dynamic_cast<const NSString*>(value);
    if (!text || !map)
        return defautValue;
    std::string wanted = text->utf8();
    for (auto& [key, number] : map->entries()) {
        auto* name = dynamic_cast<const NSString*>(key.get());
        auto* mapped = dynamic_cast<const NSNumber*>(number.get());
        if (name && mapped && strcasecmp(name->utf8().c_str(), wanted.c_str()) == 0
            && std::strlen(wanted.c_str()) == wanted.size())
            return mapped->longLongValue();
    }
    return defautValue;
}

bool PGPluginParamHelper::isEmptyString(const rt::Object* value)
{
    auto* text = dynamic_cast<const NSString*>(value);
    return !text || text->length() == 0;
}

std::optional<CGRect> PGPluginParamHelper::getValueFromJSRect(const rt::Object* value, CGSize reference)
{
    auto* dict = dynamic_cast<const NSDictionary*>(value);
    if (!dict)
        return std::nullopt;
    auto isAuto = [](const rt::Object* given) {
        auto* text = dynamic_cast<const NSString*>(given);
        return !given || dynamic_cast<const NSNull*>(given) || (text && text->utf16() == u"auto");
    };
    // Each key is read once (a draw list reads thousands of rectangles).
    rt::Id given[4] = { dict->objectForKey("left"), dict->objectForKey("top"), dict->objectForKey("width"),
        dict->objectForKey("height") };
    // An offset or side: its measure, 0 for "auto", nothing when malformed. Measured first, as no
    // "auto" value measures: numbers, the usual case, need no other look at their kind.
    bool automatic[4] = {};
    auto measure = [&](size_t side, double referenceLength) -> std::optional<double> {
        double measured = PT_Parse_GetMeasurement(given[side].get(), referenceLength);
        if (measured != -1)
            return measured;
        if (isAuto(given[side].get())) {
            automatic[side] = true;
            return 0.0;
        }
        return std::nullopt;
    };
    auto left = measure(0, reference.width);
    auto top = measure(1, reference.height);
    auto width = measure(2, reference.width);
    auto height = measure(3, reference.height);
    if (!left || !top || !width || !height)
        return std::nullopt;
    if (automatic[2])
        width = std::max(0.0, reference.width - *left);
    if (automatic[3])
        height = std::max(0.0, reference.height - *top);
    // Pages write wild numbers; keep them within what a view can hold.
    auto held = [](double v) { return std::clamp(v, -1e6, 1e6); };
    return CGRect { { held(*left), held(*top) }, { held(*width), held(*height) } };
}

RT_IMPLEMENT(PGPluginParamHelper)
{
    cls.classMethod<rt::overload<rt::Ref<NSString>(const rt::Object*)>(&PGPluginParamHelper::getStringValue)>(
        "getStringValue:");
    cls.classMethod<&PGPluginParamHelper::getBoolValue>("getBoolValue:defalut:");
    cls.classMethod<&PGPluginParamHelper::getFloatValue>("getFloatValue:defalut:");
    cls.classMethod<&PGPluginParamHelper::getIntValue>("getIntValue:defalut:");
    cls.classMethod<&PGPluginParamHelper::isEmptyString>("isEmptyString:");
    cls.classMethod<&PGPluginParamHelper::getCssColor>("getCssColor:defalut:");
    cls.classMethod<&PGPluginParamHelper::getArrayValueInDict>("getArrayValueInDict:forKey:defalut:");
    cls.classMethod<&PGPluginParamHelper::getJSONValueInDict>("getJSONValueInDict:forKey:");
}
