#include "foundation/core/ZYLJSONObject.h"

#include "foundation/core/JZKivModel.h"

#include "foundation/core/ZYLError.h"
#include "foundation/stdlib/BasePackageFixture_test.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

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

struct Person {
    String name;
    Int age { 0 };
    static Person zylDecode(const Decoder& decoder)
    {
        auto keyed = decoder.container();
        return { keyed.decode<String>(u"name"), keyed.decode<Int>(u"age") };
    }
    bool operator==(const Person&) const = default;
};

// Keeps the JSON text its decoder was given, as the decoders of values of any type read it.
struct SourceText {
    std::string text;
    static SourceText zylDecode(const Decoder& decoder)
    {
        return { *cast<std::string>(decoder.userInfo().at(std::string(kJZZYLDecoderJSONString))) };
    }
};

// The typed forms parse through the JSON library, whose failures these tests watch.
class ZYLJSONObjectTyped : public BasePackage { };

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
    auto o = object(
        { { "obj", stored }, { "map", Any::dictionary({ { "x", Int { 2 } } }) }, { "n", Int { 3 } } });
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
    map->setObject(
        NSArray::array({ rt::Id(inner), rt::Id(NSNull::null()), rt::Id(NSArray::array({ rt::Id(inner) })) }),
        "list");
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
    auto o = rt::send<rt::Ref<ZYLJSONObject>>(
        allocated, rt::sel("initWithDictionary:"), rt::Ref<NSDictionary>(map));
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
    rt::Id copy = rt::send<rt::Id>(rt::classFromString("ZYLJSONObject")->alloc(), rt::sel("init::"),
        rt::Id(o), rt::Ref<ZYLSourceMapPosition>(nullptr));
    EXPECT_EQ(static_cast<ZYLJSONObject*>(copy.get())->keys(), (std::vector<String> { u"k", u"n" }));
    auto position = rt::make<ZYLSourceMapPosition>();
    rt::Id positioned = rt::send<rt::Id>(rt::classFromString("ZYLJSONObject")->alloc(), rt::sel("init::"),
        rt::Id(position), rt::Ref<ZYLSourceMapPosition>(nullptr));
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

TEST_F(ZYLJSONObjectTyped, AssignAnswersTheMergedObjectWhenItAlreadyIsTheType)
{
    auto target = object({ { "x", "target" }, { "f", Float { 1.5f } } });
    auto source = object({ { "x", "source" } });
    auto merged = ZYLJSONObject::assign(Any(target), As<ZYLJSONObjectRef> {}, source);
    ASSERT_TRUE(merged && *merged);
    EXPECT_NE(merged->get(), target.get());
    EXPECT_TRUE((*merged)->get(u"x") == Any("source"));
    // No trip through JSON text: the Float keeps its exact type instead of becoming a number object.
    EXPECT_EQ((*merged)->get(u"f").kind(), Kind::Float);
    EXPECT_TRUE(target->get(u"x") == Any("target"));

    auto any
        = ZYLJSONObject::assign(Any(target), As<Any> {}, std::vector<const IZYLObject*> { source.get() });
    ASSERT_TRUE(any);
    EXPECT_TRUE(dynamic_cast<ZYLJSONObject*>(any->objectPointer()));
}

TEST_F(ZYLJSONObjectTyped, AssignParsesTheMergedObjectsTextAsAnyOtherType)
{
    auto target = object({ { "x", "target" }, { "n", Int { 1 } } });
    target->set(u"gone", Any());
    auto source = object({ { "x", "source" }, { "inner", object({ { "k", "v" } }) } });

    auto map = ZYLJSONObject::assign(Any(target), As<Map<String, Any>> {}, source);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 3u);
    EXPECT_TRUE(map->at(u"x") == Any("source"));
    EXPECT_EQ(cast<Int>(map->at(u"n")), Int { 1 });
    EXPECT_EQ((cast<Map<String, String>>(map->at(u"inner"))), (Map<String, String> { { u"k", u"v" } }));
    EXPECT_FALSE(map->contains(u"gone"));

    // An object's text is no text value; the parse says why.
    EXPECT_FALSE(ZYLJSONObject::assign(Any(target), As<String> {}, source));
    EXPECT_EQ(currentApiError(), std::optional<String>(kJSONErrorWrongType));
}

TEST_F(ZYLJSONObjectTyped, AssignWithAValueJSONCannotHoldAnswersNothingWithoutParsing)
{
    // Without the model mapper, which writes a function as null, the writer gives the empty text.
    JSON::setModelMapper(nullptr);
    auto source = object({ { "f", Any(std::function<void()>([] {})) } });
    EXPECT_FALSE(ZYLJSONObject::assign(Any(), As<Map<String, Any>> {}, source));
    EXPECT_FALSE(ZYLJSONObject::assign(Any(), Decode<Person> {}, source));
    // Parsing an empty text would have recorded that it cannot be read.
    EXPECT_FALSE(currentApiError());
    installModelMapper();
}

TEST_F(ZYLJSONObjectTyped, AssignDecodesTheMergedObjectsText)
{
    auto target = object({ { "name", "Ann" }, { "age", Int { 29 } } });
    auto source = object({ { "age", Int { 30 } } });
    EXPECT_EQ(ZYLJSONObject::assign(Any(target), Decode<Person> {}, source), (Person { u"Ann", 30 }));
    // The decoder is handed the whole text, keys sorted as the writer writes them.
    auto seen = ZYLJSONObject::assign(Any(target), Decode<SourceText> {}, source);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, R"({"age":30,"name":"Ann"})");

    EXPECT_FALSE(ZYLJSONObject::assign(Any(source), Decode<Person> {}));
    EXPECT_EQ(currentApiError(), std::optional<String>(u"The data couldn’t be read because it is missing."));
}

TEST(ZYLJSONObject, DecodableListsMustBeJSONAsStored)
{
    auto platformList = NSMutableArray::array();
    platformList->addObject(NSNumber::numberWithInt(4));
    platformList->addObject(NSNumber::numberWithLongLong(5));
    auto o = object({
        { "ints", list({ Int { 1 }, NSNumber::numberWithInt(2), Int8 { 3 } }) },
        { "platform", platformList },
        { "empty", list({}) },
        { "whole", list({ 2.0 }) },
        { "fraction", list({ 2.5 }) },
        { "nan", list({ std::nan("") }) },
        { "booleans", list({ true }) },
        { "texts", list({ "1" }) },
        { "withAbsent", Any::array({ Int { 1 }, Any() }, "Array<Optional<Any>>") },
        { "map", Any::dictionary({ { "k", Int { 1 } } }) },
        { "nested", object({ { "deep", list({ Int { 7 } }) } }) },
    });
    struct Case {
        const char* path;
        std::optional<std::vector<Int>> expected;
    };
    const Case cases[] = {
        { "ints", std::vector<Int> { 1, 2, 3 } },
        { "platform", std::vector<Int> { 4, 5 } },
        { "empty", std::vector<Int> {} },
        { "whole", std::vector<Int> { 2 } },
        { "nested.deep", std::vector<Int> { 7 } },
        { "fraction", std::nullopt },
        // The writer takes no non-finite number.
        { "nan", std::nullopt },
        { "booleans", std::nullopt },
        { "texts", std::nullopt },
        { "withAbsent", std::nullopt },
        { "map", std::nullopt },
        { "missing", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(o->getArray(String(c.path, c.path + std::strlen(c.path)), Decode<Int> {}), c.expected)
            << c.path;

    auto optionals = o->getArray(u"withAbsent", Decode<std::optional<Int>> {});
    EXPECT_EQ(optionals,
        (std::optional<std::vector<std::optional<Int>>>(
            std::vector<std::optional<Int>> { Int { 1 }, std::nullopt })));
    EXPECT_EQ(o->getArray(u"fraction", std::vector<Int> { 9 }, Decode<Int> {}), std::vector<Int> { 9 });
    EXPECT_EQ(o->getArray(u"ints", std::vector<Int> { 9 }, Decode<Int> {}), (std::vector<Int> { 1, 2, 3 }));
}

TEST(ZYLJSONObject, DecodableListsOfMapsRefuseAPlainObjectInside)
{
    auto ann = Any::dictionary({ { "name", "Ann" }, { "age", Int { 30 } } });
    auto o = object({
        { "maps", list({ ann }) },
        { "withObject", list({ ann, object({ { "name", "Bo" }, { "age", Int { 4 } } }) }) },
    });
    EXPECT_EQ(o->getArray(u"maps", Decode<Person> {}), std::vector<Person> { (Person { u"Ann", 30 }) });
    EXPECT_FALSE(o->getArray(u"withObject", Decode<Person> {}));
    EXPECT_FALSE(o->getArray(u"withObject", Decode<Any> {}));
    // The decoder sees the list's own text.
    auto seen = o->getArray(u"maps", Decode<SourceText> {});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->at(0).text, R"([{"name":"Ann","age":30}])");
}

TEST(ZYLJSONObject, AnObjectMadeOverItsFullMapReadsTheSameBeforeAndAfterItsVisibleMapIsMade)
{
    auto read = [](const ZYLJSONObject& o) {
        std::vector<String> seen = o.keys();
        for (const char16_t* key : { u"a", u"n", u"b", u"missing" }) {
            seen.push_back(std::u16string(key) + (o.hasOwnProperty(key) ? u" own" : u" not own"));
            Any value = o.get(key);
            seen.push_back(value.isAbsent() ? u"nothing" : *value.string());
        }
        return seen;
    };
    auto full = Any::dictionary(ZYLJSONObject::kFullMapTypeName);
    full.mutableDictionary()->appendNew(Any("a"), Any(String(u"1")));
    full.mutableDictionary()->appendNew(Any("n"), Any());
    full.mutableDictionary()->appendNew(Any("b"), Any(String(u"a text longer than a short one")));
    auto lazy = ZYLJSONObject::fromFullMap(full);
    auto before = read(*lazy);
    EXPECT_EQ(before,
        (std::vector<String> { u"a", u"b", u"a own", u"1", u"n not own", u"nothing", u"b own",
            u"a text longer than a short one", u"missing not own", u"nothing" }));
    const auto& visible = lazy->visibleMap().dictionaryStorage()->entries;
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(lazy->visibleMap().dictionaryStorage()->typeName.view(), ZYLJSONObject::kVisibleMapTypeName);
    EXPECT_EQ(read(*lazy), before);
    EXPECT_EQ(lazy->fullMap().dictionaryStorage()->entries.size(), 3u);

    // A setter on an object whose visible map is not made yet keeps both maps whole.
    auto changed = ZYLJSONObject::fromFullMap(full);
    changed->set(u"c", Any(String(u"2")));
    changed->set(u"a", Any());
    EXPECT_EQ(changed->keys(), (std::vector<String> { u"b", u"c" }));
    EXPECT_EQ(changed->fullMap().dictionaryStorage()->entries.size(), 4u);
}

TEST(ZYLJSONObject, ThreadsAskingForTheVisibleMapAtOnceSeeOneMap)
{
    auto full = Any::dictionary(ZYLJSONObject::kFullMapTypeName);
    for (int i = 0; i < 64; ++i)
        full.mutableDictionary()->appendNew(
            Any(String(u"key") + String(1, char16_t(u'A' + i))), i % 3 ? Any(Int { i }) : Any());
    auto o = ZYLJSONObject::fromFullMap(full);
    std::vector<const DictionaryStorage*> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = o->visibleMap().dictionaryStorage(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* storage : seen) {
        EXPECT_EQ(storage, seen[0]);
        EXPECT_EQ(storage->entries.size(), 42u);
    }
}
