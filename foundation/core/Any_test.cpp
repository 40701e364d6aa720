#include "foundation/core/Any.h"

#include "foundation/core/BoxedValue.h"
#include "foundation/core/Reflection.h"
#include "foundation/core/ZYLJSONObject.h"
#include "platform/base/DeepValues_test.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace zyl;

namespace {

// A compiled class as a module would declare it.
class Counter : public rt::Object {
    RT_CLASS(Counter, rt::Object)
public:
    Int count { 2 };
    std::optional<String> next;
};

class LabelledCounter final : public Counter {
    RT_CLASS(LabelledCounter, Counter)
public:
    String label { u"c" };
};

struct Point {
    Double x { 0 };
    Double y { 0 };
    static std::string zylTypeName() { return "Point"; }
    std::vector<MirrorChild> zylChildren() const { return { { "x", x }, { "y", y } }; }
    bool operator==(const Point&) const = default;
};

} // namespace

RT_IMPLEMENT(Counter)
{
    stored<&Counter::count>(cls, "count");
    stored<&Counter::next>(cls, "next");
}

RT_IMPLEMENT(LabelledCounter)
{
    stored<&LabelledCounter::label>(cls, "label");
}

TEST(Any, KeepsExactScalarTypesAndNames)
{
    struct Case {
        Any value;
        Kind kind;
        const char* name;
    };
    const Case cases[] = {
        { Any(true), Kind::Bool, "Bool" },
        { Any(Int { 1 }), Kind::Int, "Int" },
        { Any(Int8 { 1 }), Kind::Int8, "Int8" },
        { Any(Int16 { 1 }), Kind::Int16, "Int16" },
        { Any(Int32 { 1 }), Kind::Int32, "Int32" },
        { Any(Int64 { 1 }), Kind::Int64, "Int64" },
        { Any(UInt { 1 }), Kind::UInt, "UInt" },
        { Any(UInt8 { 1 }), Kind::UInt8, "UInt8" },
        { Any(UInt16 { 1 }), Kind::UInt16, "UInt16" },
        { Any(UInt32 { 1 }), Kind::UInt32, "UInt32" },
        { Any(UInt64 { 1 }), Kind::UInt64, "UInt64" },
        { Any(1.5f), Kind::Float, "Float" },
        { Any(1.5), Kind::Double, "Double" },
        { Any("text"), Kind::String, "String" },
        { Any(std::vector<Int> { 1, 2 }), Kind::Array, "Array<Int>" },
        { Any::array(), Kind::Array, "Array<Any>" },
        { Any::dictionary("Dictionary<String, Optional<Any>>"), Kind::Dictionary,
            "Dictionary<String, Optional<Any>>" },
        { Any::set({}, std::string("Set<") + "String>"), Kind::Set, "Set<String>" },
        { Any(std::optional<String> {}), Kind::None, "Optional<String>" },
        { Any(std::function<bool(Int, String)>([](Int, String) { return true; })), Kind::Function,
            "(Int, String) -> Bool" },
        { Any(NSNumber::numberWithInt(3)), Kind::Object, "__NSCFNumber" },
        { Any(NSNumber::numberWithBool(true)), Kind::Object, "__NSCFBoolean" },
        { Any(NSString::string("x")), Kind::Object, "NSString" },
        { Any::opaque(Point {}), Kind::Opaque, "Point" },
        { Any(Unit {}), Kind::Opaque, "()" },
        { Any(), Kind::Absent, "nil" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind) << c.name;
        EXPECT_EQ(c.value.typeName(), c.name);
    }
}

TEST(Any, ACopyMadeOnWriteKeepsItsContainersName)
{
    for (Any original : { Any::array({ Any("a") }, "Array<Optional<Any>>"),
             Any::array({ Any("a") }, std::string("Array<Optional<") + "String>>") }) {
        std::string name = original.typeName();
        Any copy = original;
        copy.mutableArray()->items.emplace_back("b");
        original = Any();
        EXPECT_EQ(copy.typeName(), name);
        EXPECT_EQ(copy.arrayStorage()->items.size(), 2u);
    }
}

TEST(Any, ThreeKindsOfNothingStayApart)
{
    Any absent;
    Any none = Any::none("Optional<Int>");
    Any null(NSNull::null());
    EXPECT_TRUE(absent.isAbsent());
    EXPECT_FALSE(none.isAbsent());
    EXPECT_TRUE(none.isNothing());
    EXPECT_FALSE(null.isNothing());
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(toObject(absent), nullptr);
    EXPECT_EQ(toObject(none), nullptr);
    EXPECT_EQ(toObject(null).get(), NSNull::null());
    // Nothing casts only to types that admit it.
    EXPECT_FALSE(cast<Int>(absent));
    EXPECT_TRUE(cast<std::optional<Int>>(absent));
    EXPECT_FALSE(cast<std::optional<Int>>(null));
}

TEST(Any, CastsFollowTheBridgingRules)
{
    // Native scalars cast only to their own type; number objects to any type holding them exactly.
    EXPECT_EQ(cast<Int>(Any(Int { 5 })), 5);
    EXPECT_FALSE(cast<Double>(Any(Int { 5 })));
    EXPECT_FALSE(cast<Int32>(Any(Int { 5 })));
    Any number(NSNumber::numberWithLongLong(5));
    EXPECT_EQ(cast<Int>(number), 5);
    EXPECT_EQ(cast<UInt8>(number), 5);
    EXPECT_EQ(cast<Double>(number), 5.0);
    EXPECT_FALSE(cast<Bool>(number));
    EXPECT_FALSE(cast<Int8>(Any(NSNumber::numberWithInt(300))));
    EXPECT_FALSE(cast<UInt>(Any(NSNumber::numberWithInt(-1))));
    EXPECT_FALSE(cast<Int>(Any(NSNumber::numberWithDouble(1.5))));
    EXPECT_EQ(cast<Int>(Any(NSNumber::numberWithDouble(2.0))), 2);
    EXPECT_FALSE(cast<Float>(Any(NSNumber::numberWithDouble(0.1))));
    EXPECT_EQ(cast<Bool>(Any(NSNumber::numberWithBool(true))), true);
    EXPECT_FALSE(cast<Int>(Any(NSNumber::numberWithBool(true))));
    EXPECT_EQ(cast<Bool>(Any(NSNumber::numberWithInt(1))), true);
    // Texts both ways.
    EXPECT_EQ(cast<String>(Any(NSString::string("a"))), u"a");
    auto bridged = cast<rt::Ref<NSString>>(Any("b"));
    ASSERT_TRUE(bridged);
    EXPECT_EQ((*bridged)->utf8(), "b");
    // Containers whose elements all cast.
    auto array = NSArray::array({ NSNumber::numberWithInt(1), NSNumber::numberWithInt(2) });
    EXPECT_EQ(cast<std::vector<Int>>(Any(array)), (std::vector<Int> { 1, 2 }));
    auto mixed = NSArray::array({ NSNumber::numberWithInt(1), NSString::string("x") });
    EXPECT_FALSE(cast<std::vector<Int>>(Any(mixed)));
    // Functions only with their exact signature.
    Any fn(std::function<Int(Int)>([](Int x) { return x + 1; }));
    auto exact = cast<std::function<Int(Int)>>(fn);
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)(1), 2);
    EXPECT_FALSE((cast<std::function<Int32(Int32)>>(fn)));
    // Opaque values back to their own type.
    EXPECT_EQ(cast<Point>(Any::opaque(Point { 1, 2 })), (Point { 1, 2 }));
    EXPECT_EQ(castFailureText("Optional<AnyObject>", "Int"),
        "Cannot cast Optional<AnyObject> to Int, please check your code.");
}

TEST(Any, BridgesToObjectsAndBack)
{
    Any dict = Any::dictionary({ { Any("a"), Any(Int { 1 }) }, { Any("b"), Any() } });
    rt::Id object = toObject(dict);
    auto* d = dynamic_cast<NSDictionary*>(object.get());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->count(), 2u);
    auto* one = dynamic_cast<NSNumber*>(d->entries()[0].second.get());
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->objCType(), "q");
    EXPECT_EQ(d->entries()[1].second.get(), NSNull::null());

    Any back = unbridge(Any(object));
    ASSERT_EQ(back.kind(), Kind::Dictionary);
    EXPECT_EQ(back.dictionaryStorage()->find(Any("a"))->kind(), Kind::Int);
    EXPECT_TRUE(back.dictionaryStorage()->find(Any("b"))->isNull());

    // Values without an object form travel boxed and come back whole.
    rt::Id boxed = toObject(Any::opaque(Point { 3, 4 }));
    EXPECT_EQ(rt::classNameOf(boxed.get()), "__SwiftValue");
    EXPECT_EQ(cast<Point>(unbridge(Any(boxed))), (Point { 3, 4 }));
    EXPECT_EQ(Any(boxed).typeName(), "Point");
}

TEST(Any, EqualityAndHashingOfKeys)
{
    EXPECT_EQ(Any(Int { 1 }), Any(Int8 { 1 }));
    EXPECT_EQ(Any(Int { 1 }).hash(), Any(UInt8 { 1 }).hash());
    EXPECT_EQ(Any(Int { 1 }), Any(1.0));
    EXPECT_FALSE(Any(Int { 1 }) == Any(true));
    EXPECT_FALSE(Any(UInt64 { ~0ULL }) == Any(Int64 { -1 }));
    EXPECT_EQ(Any("x"), Any(NSString::string("x")));
    EXPECT_EQ(Any("x").hash(), Any(NSString::string("x")).hash());
    EXPECT_EQ(Any(NSNumber::numberWithInt(2)), Any(Int { 2 }));

    Any d = Any::dictionary();
    d.mutableDictionary()->set(Any("k"), Any(Int { 1 }));
    d.mutableDictionary()->set(Any(NSString::string("k")), Any(Int { 2 }));
    ASSERT_EQ(d.dictionaryStorage()->entries.size(), 1u);
    EXPECT_EQ(*d.dictionaryStorage()->find(Any("k")), Any(Int { 2 }));
}

TEST(Any, ContainersBehaveAsValues)
{
    Any a = Any::array({ Any(Int { 1 }) });
    Any b = a;
    EXPECT_EQ(a.identity(), b.identity());
    b.mutableArray()->items.push_back(Any(Int { 2 }));
    EXPECT_EQ(a.arrayStorage()->items.size(), 1u);
    EXPECT_EQ(b.arrayStorage()->items.size(), 2u);
    EXPECT_NE(a.identity(), b.identity());
}

TEST(Any, InterpolationTexts)
{
    struct Case {
        Any value;
        const char* text;
    };
    const Case cases[] = {
        { Any(Int { 2 }), "2" },
        { Any(Int8 { -3 }), "-3" },
        { Any(UInt8 { 200 }), "200" },
        { Any(2.0), "2.0" },
        { Any(0.1), "0.1" },
        { Any(1e-5), "1e-05" },
        { Any(1e16), "1e+16" },
        { Any(123456789012.5), "123456789012.5" },
        { Any(-0.0), "-0.0" },
        { Any(1.0 / 0.0), "inf" },
        { Any(0.1f), "0.1" },
        { Any(true), "true" },
        { Any("a \"b\""), "a \"b\"" },
        { Any::array({ Any("a"), Any(Int { 1 }), Any() }), "[\"a\", 1, nil]" },
        { Any::dictionary(), "[:]" },
        { Any::dictionary({ { Any("k"), Any(1.5) } }), "[\"k\": 1.5]" },
        { Any::array({ Any::dictionary({ { Any("k"), Any::array({ Any("s"), Any() }) } }),
              Any::set({ Any(Int { 1 }) }), Any::dictionary(), Any::array() }),
            "[[\"k\": [\"s\", nil]], [1], [:], []]" },
        { Any::dictionary({ { Any::array({ Any(Int { 1 }) }), Any("v") } }, "Dictionary<AnyHashable, Any>"),
            "[[1]: \"v\"]" },
        { Any::none("Optional<Int>"), "nil" },
        { Any(Unit {}), "()" },
        { Any::opaque(Point { 1, 2 }), "Point(x: 1.0, y: 2.0)" },
        { Any(std::function<void()>([] {})), "(Function)" },
    };
    for (auto& c : cases)
        EXPECT_EQ(describe(c.value), c.text);
}

TEST(Any, DescribesValuesNestedHoweverDeep)
{
    zyltest::onSmallStack([] {
        constexpr int kDepth = zyltest::deepLevels(200'000);
        Any array = Any(Int { 1 });
        Any map = Any(Int { 1 });
        for (int depth = 0; depth < kDepth; ++depth) {
            array = Any::array({ std::move(array) });
            map = Any::dictionary({ { Any(Int { 2 }), std::move(map) } }, "Dictionary<Int, Any>");
        }
        std::string text = describe(array);
        EXPECT_TRUE(text == std::string(kDepth, '[') + "1" + std::string(kDepth, ']')) << text.substr(0, 40);
        std::string expected;
        for (int depth = 0; depth < kDepth; ++depth)
            expected += "[2: ";
        expected += "1" + std::string(kDepth, ']');
        text = describe(map);
        EXPECT_TRUE(text == expected) << text.substr(0, 40);
    });
}

TEST(Any, ReflectsCompiledClassesLevelByLevel)
{
    auto object = rt::make<LabelledCounter>();
    Mirror m = reflect(Any(object));
    EXPECT_EQ(m.typeName, "LabelledCounter");
    EXPECT_EQ(m.displayStyle, DisplayStyle::Class);
    ASSERT_EQ(m.children.size(), 1u);
    EXPECT_EQ(m.children[0].label, "label");
    EXPECT_EQ(m.children[0].value.kind(), Kind::String);
    ASSERT_TRUE(m.superclassMirror);
    auto super = m.superclassMirror();
    ASSERT_TRUE(super);
    EXPECT_EQ(super->typeName, "Counter");
    ASSERT_EQ(super->children.size(), 2u);
    EXPECT_EQ(super->children[0].label, "count");
    EXPECT_EQ(super->children[0].value.kind(), Kind::Int);
    EXPECT_EQ(super->children[1].value.typeName(), "Optional<String>");
    EXPECT_FALSE(super->superclassMirror);
    // The integer property is reachable by name through the runtime as well.
    EXPECT_EQ(rt::send<long>(object, rt::sel("count")), 2);

    Mirror point = reflect(Any::opaque(Point { 1, 2 }));
    EXPECT_EQ(point.displayStyle, DisplayStyle::Struct);
    ASSERT_EQ(point.children.size(), 2u);
    EXPECT_EQ(point.children[1].label, "y");
}

namespace {

// One way a value can hold the previous one: `a = [a]`, `a = ["next": a]`, `a = {next: a}`.
struct Nesting {
    const char* name;
    std::function<Any(Any inner)> wrap;
    // The value one level down.
    std::function<Any(const Any& outer)> unwrap;
};

void PrintTo(const Nesting& value, std::ostream* out)
{
    *out << value.name;
}

class DeepNestingTest : public ::testing::TestWithParam<Nesting> { };

// The innermost value: lets the test see when it is freed.
struct Watched {
    std::shared_ptr<int> life;
    static std::string zylTypeName() { return "Watched"; }
};

TEST_P(DeepNestingTest, FreesWithoutRecursionAndKeepsSharedParts)
{
    zyltest::onSmallStack([this] {
        const auto& nesting = GetParam();
        auto innermost = std::make_shared<int>(1);
        std::weak_ptr<int> watch = innermost;
        Any value = Any::opaque(Watched { std::move(innermost) });
        Any kept;
        for (int depth = 0; depth < zyltest::deepLevels(200'000); ++depth) {
            value = nesting.wrap(std::move(value));
            if (depth == 3)
                kept = value;
        }
        value = Any();
        EXPECT_FALSE(watch.expired()) << "a part still held elsewhere was freed";
        // The kept part is whole: four levels down to the innermost value.
        Any walk = kept;
        for (int level = 0; level < 4; ++level)
            walk = nesting.unwrap(walk);
        EXPECT_EQ(walk.kind(), Kind::Opaque);
        walk = Any();
        kept = Any();
        EXPECT_TRUE(watch.expired());
    });
}

// A number is freed by its last holder and only then: a value, a value moved from, an array.
TEST(AnyRelease, ANumberLivesAsLongAsItsLastHolder)
{
    auto number = NSNumber::numberWithDouble(2.5);
    rt::Weak<NSNumber> watch(number);
    Any first(number);
    Any array = Any::array({ Any(number), Any(number) });
    number = nullptr;
    Any moved = std::move(first);
    first = Any();
    ASSERT_TRUE(watch.lock());
    moved = Any();
    ASSERT_TRUE(watch.lock());
    EXPECT_EQ(watch.lock()->doubleValue(), 2.5);
    array = Any();
    EXPECT_FALSE(watch.lock());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepNestingTest,
    ::testing::Values(Nesting { "Array", [](Any inner) { return Any::array({ std::move(inner) }); },
                          [](const Any& outer) { return outer.arrayStorage()->items.at(0); } },
        Nesting { "Dictionary",
            [](Any inner) {
                return Any::dictionary({ { Any("next"), std::move(inner) } });
            },
            [](const Any& outer) { return *outer.dictionaryStorage()->find(Any("next")); } },
        Nesting { "PlainObject",
            [](Any inner) {
                return Any(rt::make<ZYLJSONObject>(
                    Any::dictionary({ { Any("next"), std::move(inner) } }, "Dictionary<String, Any>")));
            },
            [](const Any& outer) {
                return static_cast<ZYLJSONObject*>(outer.objectPointer())->get(u"next");
            } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
