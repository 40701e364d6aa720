// Models to JSON.
#include "foundation/core/ModelSamples_test.h"

#include "foundation/core/JZZYLProxy.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/DateSettingsScope.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/WXSDKManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace samples;
using namespace zyl;

namespace {

std::string jsonText(const rt::Id& object)
{
    auto text = NSJSONSerialization::dataWithJSONObject(object.get(), NSJSONWritingOptions::SortedKeys);
    return text ? *text : "<not JSON>";
}

TEST(JZKivModelToJSON, PropertiesByKind)
{
    auto model = rt::make<SampleModel>();
    model->m_flag = true;
    model->m_int8 = -3;
    model->m_uint64 = 18446744073709551615ull;
    model->m_float = std::nanf("");
    model->m_double = INFINITY;
    model->m_text = nsstr("t");
    model->m_data = NSData::dataWithText("bytes");
    model->m_url = NSURL::URLWithString("https://x.test");
    model->m_kind = SampleChild::staticClass();
    model->m_action = rt::sel("go:");
    model->m_set = NSSet::set({ nsstr("s") });
    model->m_renamed = nsstr("renamed");
    model->m_city = nsstr("Paris");
    model->m_alias = nsstr("al");
    model->m_sameKeyA = nsstr("A");
    model->m_sameKeyB = nsstr("B");
    model->m_trailing = nsstr("tail");
    model->m_hidden = nsstr("never");
    model->m_children = NSArray::array({ rt::make<SampleChild>(), nsstr("text"), rt::Id(NSNull::null()) });
    auto plain = rt::make<ZYLJSONObject>();
    plain->set(u"p", Any(Int { 1 }));
    model->m_plain = plain;
    model->m_map = NSDictionary::dictionary({ { nsstr("holds"), plain } });
    auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
    ASSERT_TRUE(json);
    const std::pair<const char*, const char*> cases[] = {
        { "flag", "true" },
        { "int8", "-3" },
        { "uint64", "18446744073709551615" },
        { "text", "\"t\"" },
        { "url", "\"https:\\/\\/x.test\"" },
        { "kind", "\"SampleChild\"" },
        { "action", "\"go:\"" },
        { "set", "[\"s\"]" },
        { "name", "\"renamed\"" },
        { "address", "{\"city\":\"Paris\"}" },
        { "nick", "\"al\"" },
        { "tail.", "\"tail\"" },
        { "children", "[{\"rank\":0},\"text\"]" },
        { "plain", "{\"p\":1}" },
        { "map", "{\"holds\":{\"p\":1}}" },
    };
    for (const auto& [key, expected] : cases) {
        rt::Id value = json->objectForKey(key);
        ASSERT_TRUE(value) << key;
        auto wrapped = NSArray::array({ value });
        EXPECT_EQ(jsonText(wrapped), "[" + std::string(expected) + "]") << key;
    }
    for (const char* absent :
        { "float", "double", "data", "hidden", "date", "child", "pointer", "point", "handler" })
        EXPECT_FALSE(json->objectForKey(absent)) << absent;
    // The first record written for a shared key wins.
    EXPECT_TRUE(json->objectForKey("shared"));
    EXPECT_TRUE(jzZYL_modelToJSONString(model.get()));
}

TEST(JZKivModelToJSON, KeyPathsLeaveOtherValuesAlone)
{
    auto model = rt::make<SampleModel>();
    model->m_city = nsstr("Paris");
    model->m_map = NSDictionary::dictionary({});
    auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
    ASSERT_TRUE(json);
    EXPECT_EQ(jsonText(json->objectForKey("address")), R"({"city":"Paris"})");
}

TEST(JZKivModelToJSON, PlainValuesAndContainers)
{
    EXPECT_FALSE(jzZYL_modelToJSONObject(nsstr("text").get()));
    EXPECT_FALSE(jzZYL_modelToJSONObject(NSNumber::numberWithInt(1).get()));
    EXPECT_FALSE(jzZYL_modelToJSONObject(nullptr));
    auto child = rt::make<SampleChild>();
    child->m_title = nsstr("c");
    auto list = NSArray::array({ child, rt::make<SampleEmpty>(), NSNumber::numberWithInt(2) });
    EXPECT_EQ(jsonText(jzZYL_modelToJSONObject(list.get())), R"([{"rank":0,"title":"c"},2])");
    auto map = NSDictionary::dictionary(
        { { NSNumber::numberWithInt(5), child }, { nsstr("e"), rt::make<SampleEmpty>() } });
    EXPECT_EQ(jsonText(jzZYL_modelToJSONObject(map.get())), R"({"5":{"rank":0,"title":"c"},"e":null})");
    EXPECT_EQ(jzZYL_modelToJSONString(child.get())->utf8(), R"({"title":"c","rank":0})");
    EXPECT_EQ(jzZYL_modelToJSONData(child.get())->length(), 22u);
    EXPECT_FALSE(jzZYL_modelToJSONString(rt::make<SampleEmpty>().get()));
    // The JSON of values nothing else can write goes through the mapper.
    EXPECT_EQ(toUTF8(JSON::stringify(Any(rt::Id(child))).value_or(u"")), R"({"title":"c","rank":0})");
}

TEST(JZKivModelToJSON, AGraphThatHoldsItselfEndsAtTheDepthLimit)
{
    auto model = rt::make<SampleModel>();
    model->m_anything = model;
    model->m_text = nsstr("loop");
    rt::Id json = jzZYL_modelToJSONObject(model.get());
    ASSERT_TRUE(json);
    int depth = 0;
    for (rt::Id level = json; auto* dictionary = dynamic_cast<NSDictionary*>(level.get());
         level = dictionary->objectForKey("anything"))
        ++depth;
    EXPECT_GT(depth, 100);
    EXPECT_LT(depth, 1000);
    model->m_anything = nullptr; // break the cycle for the leak check
}

TEST(JZKivModelToJSON, TypedArraysBecomeValuesOfThePagesContext)
{
    auto context = rt::make<JSContext>();
    WXSDKManager::bridgeManagerForAppID(JZKivBridge::text(JZKivText::AppId))
        ->setTopInstance(rt::make<WXSDKInstance>(rt::make<WXJSCoreBridge>(context)));
    auto model = rt::make<SampleModel>();
    model->m_bytes = Uint8Array::make(std::vector<uint8_t> { 1, 2, 3 });
    auto json = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
    ASSERT_TRUE(json);
    auto value = rt::dynamicCast<JSValue>(json->objectForKey("bytes"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->context().get(), context.get());
    context->setObjectForKeyedSubscript(value.get(), nsstr("bytes").get());
    EXPECT_EQ(context->evaluateScript(nsstr("bytes instanceof Uint8Array && bytes.join(',')").get())
                  ->toString()
                  ->utf8(),
        "1,2,3");
    // The platform writer takes no script value: the text gives nothing.
    EXPECT_FALSE(jzZYL_modelToJSONString(model.get()));
    WXSDKManager::reset();
    // Without a page there is no value and no key.
    auto without = rt::dynamicCast<NSDictionary>(jzZYL_modelToJSONObject(model.get()));
    EXPECT_FALSE(without->objectForKey("bytes"));
}

} // namespace

namespace {

// The model text is written straight from the models where it can be; it must be the text the
// dictionaries of jzZYL_modelToJSONObject give.
TEST(JZKivModelToJSON, TheTextIsTheTextOfTheJSONObject)
{
    auto child = rt::make<SampleChild>();
    child->m_title = nsstr("a/b \"q\" \xE6\x9D\xB1");
    child->m_rank = -9007199254740993;
    auto model = rt::make<SampleModel>();
    model->m_flag = true;
    model->m_int8 = -3;
    model->m_uint64 = 18446744073709551615ull;
    model->m_float = 0.1f;
    model->m_double = 1e-7;
    model->m_text = nsstr("t");
    model->m_number = NSNumber::numberWithBool(false);
    model->m_date = NSDate::dateWithTimeIntervalSince1970(1709634030);
    model->m_url = NSURL::URLWithString("https://x.test/p");
    model->m_data = NSData::dataWithText("dropped");
    model->m_list = NSArray::array({ nsstr("x"), rt::Id(NSNull::null()), NSNumber::numberWithDouble(2.5) });
    model->m_mutableList = NSMutableArray::array();
    model->m_mutableList->addObject(child);
    model->m_mutableList->addObject(rt::Id(NSNull::null()));
    model->m_mutableList->addObject(rt::make<SampleEmpty>());
    model->m_map = NSDictionary::dictionary({ { nsstr("c"), child }, { nsstr("n"), rt::Id(NSNull::null()) },
        { nsstr("e"), rt::make<SampleEmpty>() }, { nsstr("d"), NSData::dataWithText("x") } });
    model->m_children = NSArray::array({ child, child });
    model->m_child = child;
    model->m_kind = SampleChild::staticClass();
    model->m_action = rt::sel("go:");
    model->m_renamed = nsstr("r");
    model->m_alias = nsstr("al");
    model->m_sameKeyA = nsstr("A");
    model->m_sameKeyB = nsstr("B");
    auto circle = rt::make<SampleCircle>();
    circle->m_radius = 2;
    auto nan = rt::make<SampleModel>();
    nan->m_list = NSArray::array({ NSNumber::numberWithDouble(NAN) });
    auto withSet = rt::make<SampleChild>();
    auto inSet = rt::make<SampleModel>();
    inSet->m_set = NSSet::set({ child });
    auto hooks = rt::make<SampleHooks>();
    auto keyPath = rt::make<SampleModel>();
    keyPath->m_city = nsstr("c");
    const std::pair<const char*, rt::Id> cases[] = {
        { "every kind", model },
        { "a child", child },
        { "a subclass", circle },
        { "an array of models", NSArray::array({ child, rt::make<SampleEmpty>(), nsstr("s"), circle }) },
        { "a NaN inside", nan },
        { "a set", inSet },
        { "hooks", hooks },
        { "a key path", keyPath },
        { "no properties", rt::make<SampleEmpty>() },
        { "a date alone", NSDate::dateWithTimeIntervalSince1970(0) },
        { "a URL alone", NSURL::URLWithString("https://x.test") },
    };
    DateSettingsScope zone("Asia/Shanghai");
    for (const auto& [name, value] : cases) {
        rt::Id json = jzZYL_modelToJSONObject(value.get());
        auto tree = json ? NSJSONSerialization::dataWithJSONObject(json.get())
                         : ErrorOr<std::string, JSONError>(JSONError {});
        auto text = jzZYL_modelToJSONString(value.get());
        if (!tree || tree->empty()) {
            EXPECT_FALSE(text) << name;
            continue;
        }
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(text->utf8(), *tree) << name;
    }
}

} // namespace
