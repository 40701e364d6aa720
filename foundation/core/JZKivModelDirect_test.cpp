// JSON text read straight into models against the dictionary path: the same inputs through both must
// give equal models, for classes the direct reader fills itself and for those it hands back.
#include "foundation/core/ModelSamples_test.h"

#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSJSONSerialization.h"

#include <gtest/gtest.h>

using namespace samples;
using namespace zyl;

namespace {

bool isModel(const rt::Object* value)
{
    auto meta = JZKivModelMeta::metaWithClass(value->isa());
    return meta && meta->_nsType == JZKivEncodingTypeNSUnknown && !dynamic_cast<const ZYLJSONObject*>(value)
        && !dynamic_cast<const ZYLCallback*>(value);
}

// Equal values of the same classes; models property by property.
bool same(const rt::Object* a, const rt::Object* b, const std::string& where, std::string& why, int depth = 0)
{
    if (!a || !b) {
        if (a != b)
            why = where + ": only one side has a value";
        return a == b;
    }
    if (a->isa() != b->isa()) {
        why = where + ": " + a->isa()->name() + " against " + b->isa()->name();
        return false;
    }
    if (depth > 64)
        return true;
    if (auto* list = dynamic_cast<const NSArray*>(a)) {
        auto* other = static_cast<const NSArray*>(b);
        if (list->count() != other->count()) {
            why = where + ": lengths differ";
            return false;
        }
        for (size_t i = 0; i < list->count(); ++i) {
            if (!same(list->objectAtIndex(i).get(), other->objectAtIndex(i).get(),
                    where + "[" + std::to_string(i) + "]", why, depth + 1))
                return false;
        }
        return true;
    }
    if (auto* map = dynamic_cast<const NSDictionary*>(a)) {
        auto* other = static_cast<const NSDictionary*>(b);
        if (map->count() != other->count()) {
            why = where + ": sizes differ";
            return false;
        }
        for (const auto& [key, value] : *map) {
            if (!same(value.get(), other->objectForKey(key.get()).get(), where + "." + key->describe(), why,
                    depth + 1))
                return false;
        }
        return true;
    }
    if (isModel(a)) {
        auto meta = JZKivModelMeta::metaWithClass(a->isa());
        for (const auto& property : meta->_allPropertyMetas) {
            std::string name = property->_name->utf8();
            if (!same(jzZYL_getPropertyValue(a, name).get(), jzZYL_getPropertyValue(b, name).get(),
                    where + "." + name, why, depth + 1))
                return false;
        }
        return true;
    }
    if (dynamic_cast<const ZYLJSONObject*>(a) || dynamic_cast<const NSSet*>(a))
        return same(JZModelToJSONObjectRecursive(a).get(), JZModelToJSONObjectRecursive(b).get(), where, why,
            depth + 1);
    if (!a->isEqual(b)) {
        why = where + ": " + a->describe() + " against " + b->describe();
        return false;
    }
    return true;
}

rt::Id parsed(std::string_view text)
{
    auto read = NSJSONSerialization::JSONObjectWithData(text);
    return read ? *read : nullptr;
}

// Both operations of a text, straight and through the platform's dictionaries.
void expectSameBothWays(rt::Class* cls, const std::string& object)
{
    std::string why;
    rt::Id direct = jzZYL_modelWithJSON(cls, NSString::string(object).get());
    rt::Id viaDictionary = jzZYL_modelWithDictionary(cls, parsed(object).get());
    EXPECT_TRUE(same(direct.get(), viaDictionary.get(), "model", why)) << why << "\n" << object;
    std::string array = "[1, " + object + ", \"x\", null, " + object + "]";
    rt::Id directArray = jzZYL_modelArrayWithClass(cls, NSString::string(array).get());
    rt::Id arrayViaDictionary = jzZYL_modelArrayWithClassArray(cls, parsed(array).get());
    EXPECT_TRUE(same(directArray.get(), arrayViaDictionary.get(), "array", why)) << why << "\n" << array;
}

TEST(JZKivModelDirect, EveryKindFillsAsTheDictionaryPathDoes)
{
    DateSettingsScope zone("Asia/Shanghai");
    const char* cases[] = {
        // C numbers from numbers, keywords, texts, null, containers; out of range and fractions.
        R"j({"flag":true,"int8":300,"uint8":-1,"int16":70000,"uint16":"65537","int32":2.9,"uint32":-7,)j"
        R"j("int64":9223372036854775807,"uint64":18446744073709551615,"float":1e39,"double":"2.5"})j",
        R"j({"flag":"YES","int8":"nil","int16":null,"int32":[1],"int64":-9223372036854775808,)j"
        R"j("uint64":1e30,"float":-0,"double":-1.5e-300})j",
        R"j({"flag":0,"int64":"12abc","uint64":-1,"double":{"a":1},"float":"NaN"})j",
        R"j({"flag":0.5,"double":12,"float":16777217,"int8":-129.5,"uint64":-1.5,"int32":false})j",
        // Foundation kinds.
        R"j({"text":"t\u00e9\ud83d\ude00\n","mutableText":5,"number":"true","data":"bytes","date":)j"
        R"j("2024-03-01T10:20:30+08:00","url":"  https://x.test/a b  ","list":[1,"a",null,{"k":[]}],)j"
        R"j("mutableList":[true],"map":{"a":{"b":1}},"set":[1,1,2]})j",
        R"j({"text":12.5,"number":"3.25","date":"2024-03-01 10:20:30","url":"","map":[1],"list":{"a":1},)j"
        R"j("set":{"a":1},"mutableText":null,"data":null})j",
        R"j({"date":"Fri Mar 01 10:20:30 +0800 2024","number":"(null)","text":false})j",
        // Nested models, arrays and dictionaries of models, a model made by init.
        R"j({"item":{"label":"a","price":1.5,"next":{"label":"b","next":{}}},"items":[{"label":"c"},)j"
        R"j(3,"x",null,[],{"price":"2"},{"label":"dup","label":"last"}],"itemMap":{"k":{"label":"m"},)j"
        R"j("n":5},"texts":["a",1,{"label":"x"},null],"preset":{"label":"p"}})j",
        R"j({"item":null,"items":null,"preset":null,"itemMap":null,"texts":"a"})j",
        R"j({"item":"text","items":{"label":"a"},"preset":[1],"itemMap":[{"label":"m"}]})j",
        // Hooks of nested classes, plain objects, any object, classes and selectors.
        R"j({"shape":{"name":"c","radius":2},"plain":{"a":1,"b":[1,2]},"anything":{"x":1},)j"
        R"j("kind":"SampleDirectItem","action":"doIt:"})j",
        R"j({"shape":{"name":"s"},"plain":[1],"anything":"text","kind":"NoSuchClass","action":""})j",
        // Mapped keys, two properties on one key, unknown keys, a repeated key.
        R"j({"name":"renamed","shared":"both","renamed":"not a key","unknown":{"deep":[1,2,3]}})j",
        R"j({"text":"first","item":{"label":"a"},"text":"second","item":{"price":2}})j",
        R"j({"name":"a","name":null,"items":[{"label":"a"}],"items":[{"label":"b"}]})j",
        "{}",
        "\xEF\xBB\xBF {\"text\":\"after a byte order mark\"}",
    };
    for (const char* object : cases)
        expectSameBothWays(SampleDirect::staticClass(), object);
}

TEST(JZKivModelDirect, ClassesThatNeedTheirDictionaryGiveTheSameModels)
{
    DateSettingsScope zone("Asia/Shanghai");
    struct Case {
        rt::Class* cls;
        const char* object;
    };
    const Case cases[] = {
        // Key paths, key lists, callbacks, element classes by hook and by protocol.
        { samples::SampleModel::staticClass(),
            R"j({"name":"n","address":{"city":"c"},"profile":{"nick":"p"},"handle":"h","shared":"s",)j"
            R"j("tail":{"":"t"},"children":[{"title":"a","rank":2}],"childSet":[{"title":"b"}],)j"
            R"j("childMap":{"k":{"title":"m"}},"child":{"title":"c"},"grandChild":{"note":"g"},)j"
            R"j("callback":7,"wxCallback":"w","shapes":[{"name":"s"},{"name":"c","radius":1}],"int32":5})j" },
        { samples::SampleModel::staticClass(), R"j({"nick":"a","nick":"b","hidden":"h","text":"t"})j" },
        // Hooks that read or replace the dictionary.
        { samples::SampleHooks::staticClass(), R"j({"kept":"k","dropped":"d","count":1})j" },
        { samples::SampleHooks::staticClass(), R"j({"kept":"k","refuse":1})j" },
        { samples::SampleHooks::staticClass(), R"j({"kept":"k","fail":1})j" },
        // A class chosen per dictionary, a class without mappable properties.
        { SampleShape::staticClass(), R"j({"name":"c","radius":3})j" },
        { SampleShape::staticClass(), R"j({"name":"s"})j" },
        { samples::SampleEmpty::staticClass(), R"j({"a":1})j" },
        { samples::SampleSubModel::staticClass(), R"j({"text":"t","extra":"e","int8":1})j" },
    };
    for (const auto& [cls, object] : cases)
        expectSameBothWays(cls, object);
}

TEST(JZKivModelDirect, TextsThatAreNoJSONContainerGiveNothing)
{
    const char* texts[] = { "", "[", "{", "[1,]", R"j({"text":"a",})j", R"j({"text":"a"} x)j", "\"text\"",
        "12", "null", R"j({"text":"\ud800"})j", R"j({"int8":01})j", R"j({"double":1e400})j", "[{\"a\":1}",
        "[[[[", "{\"text\"}", "[\"\x01\"]" };
    for (const char* text : texts) {
        EXPECT_FALSE(jzZYL_modelWithJSON(SampleDirect::staticClass(), nsstr(text).get())) << text;
        EXPECT_FALSE(jzZYL_modelArrayWithClass(SampleDirect::staticClass(), nsstr(text).get())) << text;
    }
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_FALSE(jzZYL_modelArrayWithClass(SampleDirect::staticClass(), NSString::string(deep).get()));
    EXPECT_FALSE(jzZYL_modelWithJSON(nullptr, nsstr("{}").get()));
    EXPECT_FALSE(jzZYL_modelArrayWithClass(nullptr, nsstr("[{}]").get()));
    // An array where an object is wanted, and the other way round.
    EXPECT_FALSE(jzZYL_modelWithJSON(SampleDirect::staticClass(), nsstr("[{}]").get()));
    EXPECT_FALSE(jzZYL_modelArrayWithClass(SampleDirect::staticClass(), nsstr("{}").get()));
}

} // namespace
