#include "foundation/core/ZYLObjectTransformer.h"

#include "foundation/core/JZKivModel.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/NSNumber.h"

namespace zyl {

namespace {

bool isNumberObject(const Any& value)
{
    return dynamic_cast<const NSNumber*>(value.objectPointer());
}

// What the script's JSON encoding takes by type alone: texts, numbers, booleans, number objects,
// and lists and text-keyed maps of such values.
bool isEncodable(const Any& value)
{
    if (value.string() || value.kind() == Kind::Bool || value.isNumber() || isNumberObject(value))
        return true;
    if (auto* array = value.arrayStorage()) {
        for (const auto& item : array->items)
            if (!isEncodable(item))
                return false;
        return true;
    }
    if (auto* dictionary = value.dictionaryStorage()) {
        for (const auto& [key, item] : dictionary->entries)
            if (!key.string() || !isEncodable(item))
                return false;
        return true;
    }
    return false;
}

// The property's value as the map holds it; absent to leave it out.
Any converted(const Any& value)
{
    if (value.isNothing())
        return {};
    if (value.string() || isNumberObject(value) || value.kind() == Kind::Bool || value.isNumber())
        return value;
    if (isEncodable(value)) {
        auto text = JSON::stringify(value);
        if (!text || text->empty())
            return {};
        Any back = JSON::parse(*text);
        if (back.isNothing() || back.isNull())
            return {};
        if (dynamic_cast<const ZYLJSONObject*>(back.objectPointer()))
            return JSON::deepJsonObjectToMap(back);
        return back;
    }
    if (dynamic_cast<const ZYLJSONObject*>(value.objectPointer()))
        return JSON::deepJsonObjectToMap(value);
    if (value.arrayStorage())
        return JSON::deepTransformArrayToMapArray(value);
    if (value.dictionaryStorage())
        return JSON::deepTransformDicToMapDic(value);
    if (auto* object = value.objectPointer()) {
        rt::Id json = jzZYL_modelToJSONObject(object);
        return json ? Any(json) : Any();
    }
    return value;
}

} // namespace

Any ZYLObjectTransformer::transformObj2Map(const Any& value)
{
    Any result = Any::dictionary("Dictionary<String, Any>");
    auto* map = result.mutableDictionary();
    for (std::optional<Mirror> level = reflect(value); level;
         level = level->superclassMirror ? level->superclassMirror() : std::nullopt) {
        for (const auto& child : level->children) {
            if (child.label.empty())
                continue;
            if (Any entry = converted(child.value))
                map->set(Any(std::string_view(child.label)), std::move(entry));
        }
    }
    return result;
}

} // namespace zyl
