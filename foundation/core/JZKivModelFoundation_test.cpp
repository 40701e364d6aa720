// Foundation kinds and containers, and the other object kinds (rule B and rule C).
#include "foundation/core/ModelSamples_test.h"

#include "foundation/core/JZZYLProxy.h"
#include "platform/base/NSJSONSerialization.h"

#include <gtest/gtest.h>

using namespace samples;
using namespace zyl;

namespace {

rt::Ref<SampleModel> modelWith(std::string_view key, rt::Id value, rt::Ref<SampleModel> model = nullptr)
{
    if (!model)
        model = rt::make<SampleModel>();
    auto dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(value, key);
    jzZYL_modelSetWithDictionary(model.get(), dictionary.get());
    return model;
}

rt::Ref<NSData> bytes(std::string_view text)
{
    return NSData::dataWithText(text);
}

TEST(JZKivModelFoundation, TextsValuesAndData)
{
    EXPECT_EQ(modelWith("text", nsstr("a"))->m_text->utf8(), "a");
    EXPECT_EQ(modelWith("text", NSNumber::numberWithDouble(1.5))->m_text->utf8(), "1.5");
    EXPECT_EQ(modelWith("text", bytes("utf8 \xc3\xa9"))->m_text->utf8(), "utf8 \xc3\xa9");
    EXPECT_EQ(
        modelWith("text", NSURL::URLWithString("https://x.test/a"))->m_text->utf8(), "https://x.test/a");
    auto kept = rt::make<SampleModel>();
    kept->m_text = nsstr("kept");
    EXPECT_EQ(modelWith("text", bytes("\xff"), kept)->m_text->utf8(), "kept")
        << "bytes that are not UTF-8 set nothing";
    EXPECT_EQ(modelWith("text", NSArray::array({}), kept)->m_text->utf8(), "kept");
    EXPECT_FALSE(modelWith("text", rt::Id(NSNull::null()), kept)->m_text) << "null sets nothing";

    auto mutableText = modelWith("mutableText", nsstr("m"))->m_mutableText;
    ASSERT_TRUE(mutableText);
    EXPECT_TRUE(mutableText->isMutable());

    auto point = NSValue::valueWithCGPoint(CGPoint { 1, 2 });
    EXPECT_EQ(modelWith("value", point)->m_value.get(), point.get());
    EXPECT_FALSE(modelWith("value", nsstr("x"))->m_value);

    EXPECT_EQ(modelWith("data", nsstr("ab"))->m_data->length(), 2u);
    auto data = bytes("xyz");
    EXPECT_EQ(modelWith("data", data)->m_data.get(), data.get());
    auto mutableData = modelWith("mutableData", data)->m_mutableData;
    ASSERT_TRUE(mutableData);
    EXPECT_NE(static_cast<NSData*>(mutableData.get()), data.get());
    EXPECT_EQ(mutableData->length(), 3u);
}

TEST(JZKivModelFoundation, URLs)
{
    EXPECT_EQ(modelWith("url", nsstr("  https://x.test/p \n"))->m_url->absoluteString(), "https://x.test/p");
    auto kept = rt::make<SampleModel>();
    kept->m_url = NSURL::URLWithString("https://kept.test");
    EXPECT_FALSE(modelWith("url", nsstr(" \t\n"), kept)->m_url) << "white space only sets nothing";
    auto url = NSURL::URLWithString("https://y.test");
    EXPECT_EQ(modelWith("url", url)->m_url.get(), url.get());
}

TEST(JZKivModelFoundation, ContainersWithAndWithoutElementClasses)
{
    auto children = modelWith("children",
        NSArray::array({ NSDictionary::dictionary({ { nsstr("title"), nsstr("c") } }),
            NSNumber::numberWithInt(1), nsstr("text"), rt::make<SampleChild>() }))
                        ->m_children;
    ASSERT_TRUE(children);
    ASSERT_EQ(children->count(), 2u) << "one model made, one model taken, the rest dropped";
    EXPECT_EQ(static_cast<SampleChild*>(children->items()[0].get())->m_title->utf8(), "c");

    // The element class chooses the class of each element.
    auto shapes = modelWith("shapes",
        _jzZYL_dictionaryWithJSON(nsstr(R"({"s":[{"name":"c","radius":1},{"name":"s"}]})").get())
            ->objectForKey("s"))
                      ->m_shapes;
    ASSERT_TRUE(shapes);
    ASSERT_EQ(shapes->count(), 2u);
    EXPECT_EQ(rt::classNameOf(shapes->items()[0].get()), "SampleCircle");
    EXPECT_EQ(rt::classNameOf(shapes->items()[1].get()), "SampleShape");

    auto list = NSArray::array({ nsstr("a"), NSNumber::numberWithInt(1) });
    EXPECT_EQ(modelWith("list", list)->m_list.get(), list.get());
    auto mutableList = modelWith("mutableList", list)->m_mutableList;
    ASSERT_TRUE(mutableList);
    EXPECT_EQ(mutableList->count(), 2u);
    EXPECT_EQ(modelWith("list", NSSet::set({ nsstr("s") }))->m_list->count(), 1u);
    EXPECT_FALSE(modelWith("list", nsstr("text"))->m_list);

    auto childMap = modelWith("childMap",
        NSDictionary::dictionary(
            { { nsstr("a"), NSDictionary::dictionary({ { nsstr("rank"), NSNumber::numberWithInt(2) } }) },
                { nsstr("b"), nsstr("dropped") } }))
                        ->m_childMap;
    ASSERT_TRUE(childMap);
    EXPECT_EQ(childMap->count(), 1u);
    EXPECT_EQ(static_cast<SampleChild*>(childMap->objectForKey("a").get())->m_rank, 2);
    auto mutableMap
        = modelWith("mutableMap", NSDictionary::dictionary({ { nsstr("k"), nsstr("v") } }))->m_mutableMap;
    ASSERT_TRUE(mutableMap);
    EXPECT_TRUE(mutableMap->isMutable());

    // A set with an element class given a text becomes an empty set; without one it stays nothing.
    auto childSet = modelWith("childSet", nsstr("text"))->m_childSet;
    ASSERT_TRUE(childSet);
    EXPECT_EQ(childSet->count(), 0u);
    EXPECT_FALSE(modelWith("set", nsstr("text"))->m_set);
    EXPECT_EQ(modelWith("set", NSArray::array({ nsstr("a"), nsstr("a") }))->m_set->count(), 1u);
    auto models = modelWith(
        "childSet", NSArray::array({ NSDictionary::dictionary({ { nsstr("rank"), nsstr("1") } }) }))
                      ->m_childSet;
    EXPECT_EQ(models->count(), 1u);
    EXPECT_TRUE(modelWith("mutableSet", NSArray::array({ nsstr("x") }))->m_mutableSet);
}

TEST(JZKivModelFoundation, NestedModelsPlainObjectsAndCallbacks)
{
    auto model = modelWith("child", NSDictionary::dictionary({ { nsstr("title"), nsstr("t") } }));
    ASSERT_TRUE(model->m_child);
    EXPECT_EQ(model->m_child->m_title->utf8(), "t");
    // A property that already holds a model sets that model.
    auto held = model->m_child;
    modelWith("child", NSDictionary::dictionary({ { nsstr("rank"), NSNumber::numberWithInt(3) } }), model);
    EXPECT_EQ(model->m_child.get(), held.get());
    EXPECT_EQ(held->m_rank, 3);
    EXPECT_EQ(held->m_title->utf8(), "t");
    EXPECT_FALSE(modelWith("child", nsstr("text"))->m_child);

    // A plain object is made from the dictionary; one already held keeps its identity and takes
    // every entry of the new dictionary, null-valued keys included.
    auto plainModel
        = modelWith("plain", NSDictionary::dictionary({ { nsstr("a"), NSNumber::numberWithInt(1) } }));
    auto plain = plainModel->m_plain;
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->describe(), R"({"a":1})");
    modelWith("plain", NSDictionary::dictionary({ { nsstr("b"), nsstr("x") } }), plainModel);
    EXPECT_EQ(plainModel->m_plain.get(), plain.get());
    EXPECT_EQ(plain->describe(), R"({"b":"x"})");
    EXPECT_FALSE(plain->hasOwnProperty(u"a"));
    EXPECT_EQ(plain->keys().size(), 1u);

    // A callback from a number in a dictionary that carries the bridge callback.
    std::vector<rt::Id> sent;
    auto block = makeBridgeCallback([&](rt::Id value, JZZYLBlockType) { sent.push_back(value); });
    auto withCallback = rt::make<SampleModel>();
    auto source = NSMutableDictionary::dictionary();
    source->setObject(NSNumber::numberWithInt(70001), "callback");
    source->setObject(block, "wxCallback");
    source->setObject(
        NSDictionary::dictionary({ { nsstr("onTap"), NSNumber::numberWithInt(70002) } }), "child");
    source->setObject(NSDictionary::dictionary({ { nsstr("note"), nsstr("n") } }), "grandChild");
    auto before = source->describe();
    ASSERT_TRUE(jzZYL_modelSetWithDictionary(withCallback.get(), source.get()));
    ASSERT_TRUE(withCallback->m_callback);
    EXPECT_EQ(withCallback->m_callback->callbackId(), 70001);
    EXPECT_FALSE(withCallback->m_callback->keepAlive());
    EXPECT_EQ(toUTF8(withCallback->m_callback->callbackName()), "callback");
    (*withCallback->m_callback)(String(u"hi"));
    ASSERT_EQ(sent.size(), 1u);
    // The nested model that declares a callback got "wxCallback" in a copy of its dictionary.
    ASSERT_TRUE(withCallback->m_child && withCallback->m_child->m_onTap);
    EXPECT_EQ(withCallback->m_child->m_onTap->wxCallabck().get(), block.get());
    EXPECT_EQ(source->describe(), before) << "the caller's dictionaries are untouched";
    ASSERT_TRUE(withCallback->m_grandChild);
    // Without "callbackId" the callback property is set to nothing.
    auto noId = modelWith("callback", nsstr("not a number"));
    EXPECT_FALSE(noId->m_callback);
}

TEST(JZKivModelFoundation, OtherKinds)
{
    EXPECT_EQ(modelWith("kind", nsstr("SampleChild"))->m_kind, SampleChild::staticClass());
    EXPECT_EQ(modelWith("kind", rt::Id(SampleChild::staticClass()))->m_kind, SampleChild::staticClass());
    auto kind = rt::make<SampleModel>();
    kind->m_kind = SampleChild::staticClass();
    EXPECT_EQ(modelWith("kind", nsstr("NoSuchClassAnywhere"), kind)->m_kind, SampleChild::staticClass());
    EXPECT_EQ(modelWith("kind", rt::Id(NSNull::null()), kind)->m_kind, nullptr);

    EXPECT_EQ(rt::selName(modelWith("action", nsstr("doIt:"))->m_action), "doIt:");
    EXPECT_EQ(modelWith("action", rt::Id(NSNull::null()))->m_action, nullptr);

    auto block = rt::Block::make([] {});
    EXPECT_EQ(modelWith("handler", block)->m_handler.get(), block.get());
    EXPECT_FALSE(modelWith("handler", nsstr("x"))->m_handler);

    int target = 0;
    EXPECT_EQ(modelWith("pointer", NSValue::valueWithPointer(&target))->m_pointer, &target);
    auto pointer = rt::make<SampleModel>();
    pointer->m_pointer = &target;
    EXPECT_EQ(modelWith("pointer", rt::Id(NSNull::null()), pointer)->m_pointer, nullptr);

    // A structure from a value of exactly its encoding; null and other encodings keep it.
    auto point = modelWith("point", NSValue::valueWithCGPoint(CGPoint { 3, 4 }));
    EXPECT_EQ(point->m_point.x, 3);
    modelWith("point", rt::Id(NSNull::null()), point);
    modelWith("point", NSValue::valueWithCGSize(CGSize { 9, 9 }), point);
    EXPECT_EQ(point->m_point.y, 4);

    // An untyped object property takes any value.
    EXPECT_EQ(modelWith("anything", nsstr("t"))->m_anything->describe(), "t");
}

TEST(JZKivModelFoundation, ArraysAndDictionariesOfModels)
{
    auto array = rt::dynamicCast<NSArray>(jzZYL_modelArrayWithClass(
        SampleChild::staticClass(), nsstr(R"([{"title":"a"}, 3, "x", {"rank":2}])").get()));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->count(), 2u);
    EXPECT_FALSE(jzZYL_modelArrayWithClass(SampleChild::staticClass(), nsstr(R"({"a":1})").get()));
    EXPECT_FALSE(jzZYL_modelArrayWithClass(nullptr, NSArray::array({}).get()));
    EXPECT_FALSE(jzZYL_modelArrayWithClass(SampleChild::staticClass(), nsstr("[").get()));
    auto dictionary = rt::dynamicCast<NSDictionary>(jzZYL_modelDictionaryWithClass(
        SampleChild::staticClass(), NSData::dataWithText(R"({"a":{"title":"t"},"b":5})").get()));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_TRUE(dynamic_cast<SampleChild*>(dictionary->objectForKey("a").get()));

    // JSON input: texts, bytes and dictionaries; nothing else.
    EXPECT_TRUE(_jzZYL_dictionaryWithJSON(nsstr(R"({"a":1})").get()));
    EXPECT_FALSE(_jzZYL_dictionaryWithJSON(nsstr("[1]").get()));
    EXPECT_FALSE(_jzZYL_dictionaryWithJSON(rt::Id(NSNull::null()).get()));
    EXPECT_FALSE(_jzZYL_dictionaryWithJSON(NSNumber::numberWithInt(1).get()));
    EXPECT_FALSE(jzZYL_modelWithJSON(SampleChild::staticClass(), nsstr("{broken").get()));
    EXPECT_FALSE(jzZYL_modelWithJSON(SampleEmpty::staticClass(), nsstr("{}").get()));
    EXPECT_FALSE(jzZYL_modelSetWithJSON(rt::make<SampleChild>().get(), nsstr("[]").get()));
    EXPECT_TRUE(jzZYL_modelSetWithJSON(rt::make<SampleChild>().get(), nsstr("{}").get()));
}

} // namespace
