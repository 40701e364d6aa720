#include "foundation/core/ZYLKeyIterator.h"

#include "foundation/core/Reflection.h"
#include "foundation/core/ZYLError.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

// Compiled classes as a module declares them: stored properties through zyl::stored, script
// object and for-in interfaces as base classes.
class Animal : public rt::Object, public ZYLObject, public ZYLKeyIterable {
    RT_CLASS(Animal, rt::Object)
public:
    String name { u"rex" };
    Int legs { 4 };
};

class Dog final : public Animal {
    RT_CLASS(Dog, Animal)
public:
    String breed { u"corgi" };
    Bool secret { true };
    std::vector<String> ignoredKeys() const override { return { u"secret", u"legs" }; }
};

// Counts down from `start` to 1; its iterator is a plain object's "next" step, as library
// iterators are made.
class Countdown final : public rt::Object, public ZYLObject, public ZYLValueIterable<Int> {
    RT_CLASS(Countdown, rt::Object)
public:
    Int start { 3 };
    rt::Ref<ZYLIterator<Int>> valueIterator() const override
    {
        auto left = std::make_shared<Int>(start);
        std::function<rt::Ref<ZYLIteratorResult<Int>>()> step = [left]() {
            if (*left == 0)
                return makeIteratorResult<Int>(true);
            return makeIteratorResult<Int>(false, (*left)--);
        };
        auto object = rt::make<ZYLJSONObject>();
        object->set(u"next", Any(step));
        return rt::make<ZYLIterator<Int>>(*object);
    }
};

template <class R> auto collect(R&& range)
{
    using std::begin;
    std::vector<std::decay_t<decltype(*begin(range))>> out;
    for (auto& item : range)
        out.push_back(item);
    return out;
}

// An iterator whose step answers the scripted results in turn and counts its calls.
struct Scripted {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    rt::Ref<ZYLIterator<Int>> iterator(std::vector<std::pair<bool, std::optional<Int>>> steps)
    {
        auto list = std::make_shared<decltype(steps)>(std::move(steps));
        return rt::make<ZYLIterator<Int>>([list, calls = calls]() {
            size_t at = static_cast<size_t>((*calls)++);
            auto [done, value] = at < list->size()
                ? (*list)[at]
                : std::pair<bool, std::optional<Int>> { true, std::nullopt };
            return makeIteratorResult<Int>(done, value);
        });
    }
};

} // namespace

RT_IMPLEMENT(Animal)
{
    stored<&Animal::name>(cls, "name");
    stored<&Animal::legs>(cls, "legs");
}

RT_IMPLEMENT(Dog)
{
    stored<&Dog::breed>(cls, "breed");
    stored<&Dog::secret>(cls, "secret");
    addReflectedChild(cls.cls(), "", [](const rt::Object&) { return Any(Int { 0 }); });
    // A derived level's child hides the base one of the same name.
    addReflectedChild(cls.cls(), "name", [](const rt::Object&) { return Any("shadow"); });
}

RT_IMPLEMENT(Countdown)
{
    stored<&Countdown::start>(cls, "start");
}

TEST(ZYLIterator, WithoutAStepAnswersNothingAndDone)
{
    auto it = rt::make<ZYLIterator<Int>>(*rt::make<ZYLJSONObject>());
    EXPECT_FALSE(it->hasStep());
    EXPECT_FALSE(it->next());
    auto result = it->_next();
    EXPECT_TRUE(result->done());
    EXPECT_FALSE(result->value());

    // A "next" member of another step type is no step either.
    auto object = rt::make<ZYLJSONObject>();
    object->set(u"next", Any(std::function<rt::Ref<ZYLIteratorResult<String>>()>([] {
        return makeIteratorResult<String>(true);
    })));
    EXPECT_FALSE(rt::make<ZYLIterator<Int>>(*object)->hasStep());
}

TEST(ZYLIterator, AFinalStepWithAValueReachesOnlyTheScriptLevelStepOnce)
{
    Scripted script;
    auto it = script.iterator({ { true, Int { 9 } } });
    EXPECT_FALSE(it->next());

    Scripted second;
    auto scriptLevel = second.iterator({ { true, Int { 9 } } });
    auto first = scriptLevel->_next();
    EXPECT_TRUE(first->done());
    EXPECT_EQ(first->value(), std::optional<Int>(9));
    auto after = scriptLevel->_next();
    EXPECT_TRUE(after->done());
    EXPECT_FALSE(after->value());
    EXPECT_EQ(*second.calls, 1);
}

TEST(ZYLIterator, NextAsksTheStepAgainAfterADoneStep)
{
    Scripted script;
    auto it = script.iterator({ { true, std::nullopt }, { true, std::nullopt }, { false, Int { 5 } } });
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->next());
    EXPECT_EQ(it->next(), std::optional<Int>(5));
}

TEST(ZYLIterator, ResultsReadFromPlainObjects)
{
    auto object = rt::make<ZYLJSONObject>();
    object->set(u"done", NSNumber::numberWithInt(1));
    object->set(u"value", "not an Int");
    ZYLIteratorResult<Int> result(*object);
    EXPECT_TRUE(result.done());
    EXPECT_FALSE(result.value());

    object->set(u"done", Int { 2 });
    object->set(u"value", NSNumber::numberWithInt(7));
    ZYLIteratorResult<Int> second(*object);
    EXPECT_FALSE(second.done());
    EXPECT_EQ(second.value(), std::optional<Int>(7));
}

TEST(ZYLIterator, IteratorsAndResultsShowTheirFieldsToReflection)
{
    auto shown = [](const rt::Id& object) {
        std::vector<std::string> out;
        for (auto& child : reflect(Any(object)).children)
            out.push_back(child.label + ": " + child.value.typeName() + " = " + describe(child.value));
        return out;
    };
    EXPECT_EQ(shown(makeIteratorResult<Int>(false, 3)),
        (std::vector<std::string> { "done: Bool = false", "value: Int = 3" }));
    EXPECT_EQ(shown(makeIteratorResult<Int>(true)),
        (std::vector<std::string> { "done: Bool = true", "value: Optional<Int> = nil" }));

    Scripted script;
    auto it = script.iterator({ { true, Int { 9 } } });
    it->_next();
    EXPECT_EQ(shown(it),
        (std::vector<std::string> { "next_handler: () -> ZYLIteratorResult<Int> = (Function)",
            "done: Bool = false", "_done: Bool = true" }));
    EXPECT_EQ(shown(rt::make<ZYLIterator<Int>>()),
        (std::vector<std::string> { "next_handler: Optional<() -> ZYLIteratorResult<Int>> = nil",
            "done: Bool = false", "_done: Bool = false" }));

    // A key iterator shows the keys it has still to answer.
    auto keys = rt::make<Dog>()->keyIterator();
    auto first = keys->next();
    ASSERT_TRUE(first);
    auto rest = collect(ZYLSequence<String>(keys));
    auto again = rt::make<Dog>()->keyIterator();
    again->next();
    std::string expected = "keys: Array<String> = [";
    for (size_t i = 0; i < rest.size(); ++i)
        expected += (i ? ", \"" : "\"") + toUTF8(rest[i]) + "\"";
    EXPECT_EQ(shown(again), (std::vector<std::string> { expected + "]" }));
}

TEST(ZYLIterator, ASequenceHandsEveryLoopTheSameIterator)
{
    auto dog = rt::make<Dog>();
    auto keys = dog->keySequence();
    EXPECT_FALSE(collect(keys).empty());
    EXPECT_TRUE(collect(keys).empty());
}

TEST(ZYLIterator, ForInListsBaseClassPropertiesFirstWithoutIgnoredKeys)
{
    auto dog = rt::make<Dog>();
    EXPECT_EQ(collect(resolveZYLKeyIterator(dog)), (std::vector<String> { u"name", u"breed", u"", u"name" }));
    auto animal = rt::make<Animal>();
    EXPECT_EQ(collect(resolveZYLKeyIterator(animal)), (std::vector<String> { u"name", u"legs" }));
}

TEST(ZYLIterator, ForInOverPlainObjectsAndListsIsTheirOwnSequence)
{
    auto object = rt::make<ZYLJSONObject>();
    object->set(u"b", Int { 1 });
    object->set(u"a", Int { 2 });
    EXPECT_EQ(collect(resolveZYLKeyIterator(object)), (std::vector<String> { u"b", u"a" }));
    EXPECT_EQ(collect(resolveZYLKeyIterator(std::vector<Int> { 1, 2 })), (std::vector<Int> { 1, 2 }));
}

TEST(ZYLIterator, ForOfOverValueIterableClassesPlainObjectsTextsAndMaps)
{
    auto countdown = rt::make<Countdown>();
    EXPECT_EQ(collect(resolveZYLValueIterator(countdown)), (std::vector<Int> { 3, 2, 1 }));

    auto object = rt::make<ZYLJSONObject>();
    object->set(u"k", Int { 1 });
    EXPECT_EQ(collect(resolveZYLValueIterator(object)), std::vector<String> { u"k" });

    // Combining marks, an emoji with a skin tone, a flag and a family each make one character.
    String text
        = u"e\u0301\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7a\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(collect(resolveZYLValueIterator(text)),
        (std::vector<String> { u"e\u0301", u"\U0001F44D\U0001F3FD", u"\U0001F1EB\U0001F1F7", u"a",
            u"\U0001F468\u200D\U0001F469\u200D\U0001F467" }));
    EXPECT_TRUE(collect(resolveZYLValueIterator(String())).empty());

    Any map = Any::dictionary({ { "x", Int { 1 } }, { "y", "two" } });
    std::vector<std::string> entries;
    for (auto& entry : ZYLSequence<MapEntry>(mapValueIterator(map)))
        entries.push_back(describe(entry.key) + "=" + describe(entry.value));
    EXPECT_EQ(entries, (std::vector<std::string> { "x=1", "y=two" }));
}

TEST(ZYLIterator, ForOfOverValuesOfAnyType)
{
    std::vector<std::string> seen;
    for (auto& v : resolveZYLValueIteratorOfAny(Any(NSString::string("ab"))))
        seen.push_back(describe(v));
    for (auto& v : resolveZYLValueIteratorOfAny(Any(rt::make<Countdown>())))
        seen.push_back(describe(v));
    for (auto& v : resolveZYLValueIteratorOfAny(Any::array({ Any(true) }, "Array<Bool>")))
        seen.push_back(describe(v));
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "b", "3", "2", "1", "true" }));
}

TEST(ZYLIterator, TypedPropertyReads)
{
    EXPECT_FALSE(zylSubscriptCheckValueIfPresent<Int>(Any()));
    EXPECT_EQ(zylSubscriptCheckValueIfPresent<Int>(Any(Int { 3 })), std::optional<Int>(3));
    try {
        zylSubscriptCheckValue<Int>(Any());
        FAIL() << "nothing must not pass the check";
    } catch (const Thrown& thrown) {
        auto* error = dynamic_cast<const NSError*>(thrown.error().objectPointer());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain()->utf8(), "value type is invalid");
        EXPECT_EQ(error->code(), -999);
    }
    EXPECT_THROW(zylSubscriptCheckValueIfPresent<Int>(Any("text")), Thrown);

    auto dog = rt::make<Dog>();
    EXPECT_EQ(
        resolveZYLObjectPropertyIfPresent<String>(dog.get(), u"breed"), std::optional<String>(u"corgi"));
    // Inherited properties are not found by the script object's own-level read.
    EXPECT_FALSE(resolveZYLObjectPropertyIfPresent<Int>(dog.get(), u"legs"));
    EXPECT_FALSE(resolveZYLObjectPropertyIfPresent<String>(nullptr, u"breed"));
    EXPECT_THROW(resolveZYLObjectProperty<Int>(*dog, u"legs"), Thrown);
    // The for-in form looks up through the base classes; a derived property hides a base one.
    EXPECT_TRUE(dog->ZYLKeyIterable::zylSubscriptGetValue(u"legs") == Any(Int { 4 }));
    EXPECT_TRUE(dog->ZYLKeyIterable::zylSubscriptGetValue(u"name") == Any("shadow"));
    EXPECT_TRUE(dog->ZYLKeyIterable::zylSubscriptGetValue(u"missing").isAbsent());
}

TEST(ZYLIterator, TheEmptyObjectHoldsNothing)
{
    auto empty = rt::make<JZZYLEmptyObject>();
    empty->setSubscript(u"a", Int { 1 });
    EXPECT_TRUE(empty->subscript(u"a").isAbsent());
    EXPECT_TRUE(collect(*empty).empty());
}
