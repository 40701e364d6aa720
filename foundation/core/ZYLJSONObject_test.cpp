#include "foundation/core/ZYLJSONObject.h"

#include "foundation/core/ZYLError.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

rt::Ref<ZYLJSONObject> object(std::vector<std::pair<Any, Any>> entries)
{
    return rt::make<ZYLJSONObject>(Any::dictionary(std::move(entries)));
}

Any list(std::vector<Any> items)
{
    return Any::array(std::move(items));
}

std::vector<String> keysOf(const ZYLJSONObject& o)
{
    std::vector<String> out;
    for (auto& key : o)
        out.push_back(key);
    return out;
}

// A plain object subclass whose one-argument text getter a compiled module overrides.
class ShoutingObject final : public ZYLJSONObject {
    RT_CLASS(ShoutingObject, ZYLJSONObject)
public:
    rt::Ref<NSString> loudString(rt::Ref<NSString>) const { return nsstr("LOUD"); }
};

} // namespace

RT_IMPLEMENT(ShoutingObject)
{
    cls.method<&ShoutingObject::loudString>("getString:");
}

TEST(ZYLJSONObject, SettingNothingHidesTheKeyButKeepsItInTheFullMap)
{
    auto o = object({ { "a", Int { 1 } }, { "b", Int { 2 } } });
    o->set(u"a", Any());
    EXPECT_FALSE(o->hasOwnProperty(u"a"));
    EXPECT_TRUE(o->get(u"a").isAbsent());
    EXPECT_EQ(o->keys(), std::vector<String> { u"b" });
    EXPECT_EQ(keysOf(*o), std::vector<String> { u"b" });
    ASSERT_NE(o->fullMap().dictionaryStorage()->find(Any("a")), nullptr);
    EXPECT_TRUE(o->fullMap().dictionaryStorage()->find(Any("a"))->isAbsent());
}

TEST(ZYLJSONObject, ConstructorsDropTheNullObjectButSetStoresIt)
{
    auto map = NSMutableDictionary::dictionary();
    map->setObject(NSNull::null(), "a");
    map->setObject(nsstr("x"), "b");
    auto o = rt::make<ZYLJSONObject>(Any(map));
    EXPECT_FALSE(o->hasOwnProperty(u"a"));
    EXPECT_EQ(o->fullMap().dictionaryStorage()->find(Any("a")), nullptr);
    o->set(u"a", Any(NSNull::null()));
    EXPECT_TRUE(o->getAny(u"a").isNull());
    EXPECT_TRUE(o->hasOwnProperty(u"a"));
}

TEST(ZYLJSONObject, ToStringIsTheSameForEveryObject)
{
    EXPECT_EQ(rt::make<ZYLJSONObject>()->toString(), u"[object object]");
    EXPECT_EQ(object({ { "a", Int { 1 } } })->toString(), u"[object object]");
}

TEST(ZYLJSONObject, KeyPathsWalkMapsListsAndPlainObjects)
{
    auto inner = object({ { "c", "from plain object" }, { "gone", Any() } });
    auto o = object({
        { "a", Any::dictionary({ { "b", Any::dictionary({ { "c", "deep" } }) }, { "c", "a.c" } }) },
        { "c", "top c" },
        { "b", "top b" },
        { "list", list({ list({ "x0" }), list({ "y0", Any::dictionary({ { "z", "in list" } }) }) }) },
        { "flat", list({ Int { 10 }, Int { 20 } }) },
        { "plain", inner },
        { "a[x]", list({ "k0", "k1" }) },
        { "a[-1]", "whole segment" },
        { "map", Any::dictionary({ { "1", "one" } }) },
        { "nested", list({ list({ Any(), "second" }) }) },
        { "", Any::dictionary({ { "b", "under empty key" } }) },
    });
    o->set(u"hidden", Any());

    struct Case {
        const char16_t* path;
        Any expected; // absent: the path leads nowhere
    };
    const Case cases[] = {
        { u"c", "top c" },
        { u"a.b.c", "deep" },
        { u"a.c", "a.c" },
        { u"plain.c", "from plain object" },
        { u"list[1][0]", "y0" },
        { u"list[1][1].z", "in list" },
        { u"flat[1]", Int { 20 } },
        { u"a[x][1]", "k1" },
        { u"a[-1]", "whole segment" },
        { u".b", "under empty key" },
        // Paths that lead nowhere answer nothing instead of going on in the same map.
        { u"a.missing.c", {} },
        { u"missing.b", {} },
        { u"c.b", {} },
        { u"list.b", {} },
        { u"list[5][0]", {} },
        { u"flat[0][0]", {} },
        { u"flat[2]", {} },
        { u"map[1]", {} },
        { u"nested[0][0]", {} },
        { u"plain.gone", {} },
        { u"hidden", {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(toUTF8(c.path));
        Any got = o->getAny(c.path);
        if (c.expected.isAbsent())
            EXPECT_TRUE(got.isAbsent()) << describe(got);
        else
            EXPECT_TRUE(got == c.expected) << describe(got);
    }
}

TEST(ZYLJSONObject, IndexGroupsReadAnyDecimalDigitButOnlyAsciiAsNumbers)
{
    // Arabic-Indic three is a decimal digit, so "[٣]" is an index group; it reads as 0.
    auto o = object({ { "a", list({ "zero", "one" }) }, { "b", list({ "first" }) } });
    EXPECT_TRUE(o->getAny(u"a[\u0663]") == Any("zero"));
    // More digits than fit a signed 64-bit number read as 0 too.
    EXPECT_TRUE(o->getAny(u"b[9223372036854775808]") == Any("first"));
    // Not a group: the segment is a key as a whole.
    EXPECT_TRUE(o->getAny(u"a[0]b").isAbsent());
}

TEST(ZYLJSONObject, KeyPathsReachFullMapEntriesAndNullObjectsOnlyBeyondTheFirstSegment)
{
    auto o = object({ { "a", Any::dictionary({ { "b", Int { 1 } } }) } });
    auto child = object({});
    child->set(u"n", Any(NSNull::null()));
    o->set(u"child", child);
    EXPECT_TRUE(o->getAny(u"child.n").isNull());
}

TEST(ZYLJSONObject, TypedGettersConvertOnlyWhatTheyShould)
{
    auto o = object({
        { "n", Int { 7 } },
        { "digits", "12" },
        { "t", true },
        { "two", Int { 2 } },
        { "one", NSNumber::numberWithInt(1) },
        { "text", NSString::string("bridged") },
    });
    EXPECT_FALSE(o->getString(u"n"));
    EXPECT_EQ(o->getString(u"text"), String(u"bridged"));
    EXPECT_EQ(o->getString(u"missing", u"fallback"), u"fallback");
    EXPECT_FALSE(o->getNumber(u"digits"));
    ASSERT_TRUE(o->getNumber(u"t"));
    EXPECT_EQ(o->getNumber(u"t")->intValue(), 1);
    EXPECT_EQ(o->getNumber(u"n")->longLongValue(), 7);
    EXPECT_FALSE(o->getBoolean(u"two"));
    EXPECT_EQ(o->getBoolean(u"one"), std::optional<bool>(true));
    EXPECT_EQ(o->getBoolean(u"n", true), true);
    EXPECT_EQ(o->getBoolean(u"t", false), true);
}

TEST(ZYLJSONObject, GetJSONAnswersStoredObjectsAsTheyAreAndMapsAsNewObjects)
{
    auto stored = object({ { "x", Int { 1 } } });
    auto o = object({ { "obj", stored }, { "map", Any::dictionary({ { "x", Int { 2 } } }) }, { "n", Int { 3 } } });
    EXPECT_EQ(o->getJSON(u"obj").get(), stored.get());
    auto first = o->getJSON(u"map");
    auto second = o->getJSON(u"map");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->get(u"x") == Any(Int { 2 }));
    EXPECT_FALSE(o->getJSON(u"n"));
    EXPECT_EQ(o->getJSON(u"n", stored).get(), stored.get());
}

TEST(ZYLJSONObject, ListGettersConvertMapsAndCheckElementTypes)
{
    auto o = object({
        { "empty", list({}) },
        { "numbers", list({ Int { 1 }, true, NSNumber::numberWithDouble(2.5) }) },
        { "mixed", list({ Int { 1 }, "two" }) },
        { "maps", list({ Any::dictionary({ { "k", "v" } }), object({}) }) },
    });
    EXPECT_FALSE(o->getArrayOf<rt::Ref<NSNumber>>(u"empty"));
    ASSERT_TRUE(o->getArrayOf<Any>(u"empty"));
    EXPECT_TRUE(o->getArrayOf<Any>(u"empty")->empty());
    auto numbers = o->getArrayOf<rt::Ref<NSNumber>>(u"numbers");
    ASSERT_TRUE(numbers);
    EXPECT_EQ((*numbers)[1]->intValue(), 1);
    EXPECT_FALSE(o->getArrayOf<rt::Ref<NSNumber>>(u"mixed"));
    auto objects = o->getArrayOf<rt::Ref<ZYLJSONObject>>(u"maps");
    ASSERT_TRUE(objects);
    EXPECT_TRUE((*objects)[0]->get(u"k") == Any("v"));
    auto list = o->getArray(u"maps");
    ASSERT_TRUE(list);
    EXPECT_TRUE(dynamic_cast<ZYLJSONObject*>((*list)[0].objectPointer()));
    EXPECT_FALSE(o->getArrayOf<String>(u"mixed"));
    EXPECT_EQ(o->getArrayDef(u"missing", { Any("d") }).size(), 1u);
}

TEST(ZYLJSONObject, DefaultedGettersGoThroughTheRuntimeSelector)
{
    auto o = rt::make<ShoutingObject>();
    o->set(u"a", "quiet");
    EXPECT_EQ(o->getString(u"a", u"fallback"), u"LOUD");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(o, rt::sel("getString::"), nsstr("a"), nsstr("f"))->utf8(), "LOUD");
}

TEST(ZYLJSONObject, FromValueByKind)
{
    auto position = rt::make<ZYLSourceMapPosition>(u"f", u"a.ts", 12, 3);
    auto positioned = ZYLJSONObject::fromValue(Any(position), nullptr);
    EXPECT_TRUE(positioned->keys().empty());
    EXPECT_EQ(positioned->getOriginalPosition().get(), position.get());

    auto source = object({ { "a", Int { 1 } } });
    source->set(u"n", Any());
    auto copy = ZYLJSONObject::fromValue(Any(source));
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->keys(), std::vector<String> { u"a" });
    EXPECT_EQ(copy->fullMap().dictionaryStorage()->find(Any("n")), nullptr);
    EXPECT_TRUE(ZYLJSONObject::fromValue(Any(Int { 3 }))->keys().empty());
}

TEST(ZYLJSONObject, AssignBuildsANewObjectFromTargetAndSources)
{
    auto target = object({ { "x", "target" }, { "t", Int { 1 } } });
    auto source = object({ { "x", "source" }, { "s", Int { 2 } } });
    auto result = ZYLJSONObject::assign(Any(target), source);
    EXPECT_EQ(result->keys(), (std::vector<String> { u"x", u"t", u"s" }));
    EXPECT_TRUE(result->get(u"x") == Any("source"));
    EXPECT_TRUE(target->get(u"x") == Any("target"));
    // A target that is no script object contributes nothing.
    EXPECT_EQ(ZYLJSONObject::assign(Any(Int { 1 }), source)->keys(), (std::vector<String> { u"x", u"s" }));
}

TEST(ZYLJSONObject, IterationSeesTheKeysOfTheMomentItStarted)
{
    auto o = object({ { "a", Int { 1 } } });
    auto it = o->makeIterator();
    o->set(u"b", Int { 2 });
    EXPECT_EQ(it->next(), std::optional<String>(u"a"));
    EXPECT_FALSE(it->next());
    EXPECT_EQ(keysOf(*o), (std::vector<String> { u"a", u"b" }));
}

TEST(ZYLJSONObject, DeepConversionTurnsNestedMapsIntoPlainObjects)
{
    auto inner = NSMutableDictionary::dictionary();
    inner->setObject(NSNumber::numberWithInt(1), "k");
    inner->setObject(NSNull::null(), "dropped");
    auto map = NSMutableDictionary::dictionary();
    map->setObject(inner, "obj");
    map->setObject(NSArray::array({ rt::Id(inner), rt::Id(NSNull::null()), rt::Id(NSArray::array({ rt::Id(inner) })) }), "list");
    auto o = rt::make<ZYLJSONObject>(Any(map), nullptr, true);
    auto obj = o->getJSON(u"obj");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->keys(), std::vector<String> { u"k" });
    auto list = o->getAny(u"list");
    ASSERT_TRUE(list.arrayStorage());
    auto& items = list.arrayStorage()->items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(dynamic_cast<ZYLJSONObject*>(items[0].objectPointer()));
    EXPECT_TRUE(items[1].isAbsent());
    EXPECT_TRUE(dynamic_cast<ZYLJSONObject*>(items[2].arrayStorage()->items[0].objectPointer()));
}

TEST(ZYLJSONObject, RuntimeSide)
{
    auto map = NSMutableDictionary::dictionary();
    map->setObject(nsstr("v"), "k");
    rt::Id allocated = rt::classFromString("ZYLJSONObject")->alloc();
    auto o = rt::send<rt::Ref<ZYLJSONObject>>(allocated, rt::sel("initWithDictionary:"), rt::Ref<NSDictionary>(map));
    ASSERT_TRUE(o);
    EXPECT_EQ(rt::send<rt::Id>(o, rt::sel("objectForKeyedSubscript:"), nsstr("k"))->describe(), "v");
    rt::send(o, rt::sel("set::"), nsstr("n"), rt::Id(NSNumber::numberWithInt(3)));
    EXPECT_TRUE(rt::send<bool>(o, rt::sel("hasOwnProperty:"), nsstr("n")));
    auto visible = rt::send<rt::Ref<NSDictionary>>(o, rt::sel("__zylJsonObjectMap"));
    EXPECT_EQ(visible->count(), 2u);
    auto keys = rt::send<rt::Ref<NSArray>>(rt::Id(rt::classFromString("ZYLJSONObject")), rt::sel("keys:"), o);
    EXPECT_EQ(keys->count(), 2u);
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(o, rt::sel("toString"))->utf8(), "[object object]");
    EXPECT_EQ(rt::send<rt::Ref<NSString>>(o, rt::sel("description"))->utf8(), R"({"k":"v","n":3})");

    // init:: copies a plain object's visible entries; a position alone gives an empty object.
    rt::Id copy = rt::send<rt::Id>(rt::classFromString("ZYLJSONObject")->alloc(), rt::sel("init::"), rt::Id(o),
        rt::Ref<ZYLSourceMapPosition>(nullptr));
    EXPECT_EQ(static_cast<ZYLJSONObject*>(copy.get())->keys(), (std::vector<String> { u"k", u"n" }));
    auto position = rt::make<ZYLSourceMapPosition>();
    rt::Id positioned = rt::send<rt::Id>(rt::classFromString("ZYLJSONObject")->alloc(), rt::sel("init::"), rt::Id(position),
        rt::Ref<ZYLSourceMapPosition>(nullptr));
    EXPECT_EQ(rt::send<rt::Id>(positioned, rt::sel("__$getOriginalPosition")).get(), position.get());

    // The direct setter replaces the visible map alone.
    auto replacement = NSMutableDictionary::dictionary();
    replacement->setObject(nsstr("only"), "z");
    rt::send(o, rt::sel("set__zylJsonObjectMap:"), rt::Ref<NSDictionary>(replacement));
    EXPECT_EQ(o->keys(), std::vector<String> { u"z" });
    EXPECT_TRUE(o->getAny(u"k").isAbsent());
    EXPECT_NE(o->fullMap().dictionaryStorage()->find(Any("k")), nullptr);

    // The error family reads a cause from an options object's visible map.
    auto options = object({ { "cause", ZYLError::make(u"inner") } });
    auto error = rt::make<ZYLError>();
    error->initWithMessage_options(nsstr("outer"), options);
    ASSERT_TRUE(error->cause());
    EXPECT_EQ(error->cause()->message(), u"inner");
}

TEST(ZYLJSONObject, DescriptionOfAnObjectThatHoldsItselfIsEmpty)
{
    auto o = object({ { "a", Int { 1 } } });
    o->set(u"self", o);
    EXPECT_EQ(o->describe(), "");
    o->set(u"self", Any());
}
