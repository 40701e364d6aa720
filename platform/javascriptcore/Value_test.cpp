#include "platform/javascriptcore/Value.h"

#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/ScriptFixture_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using jsc::Context;
using jsc::Kind;
using jsc::PropertyAttributes;
using jsc::Value;

class ValueTest : public ScriptTest { };

struct ConversionCase {
    const char* script;
    bool boolean;
    double number;
    const char* text;
};

const ConversionCase kConversionCases[] = {
    { "undefined", false, NAN, "undefined" },
    { "null", false, 0, "null" },
    { "true", true, 1, "true" },
    { "0", false, 0, "0" },
    { "-0", false, -0.0, "0" },
    { "0.1 + 0.2", true, 0.30000000000000004, "0.30000000000000004" },
    { "''", false, 0, "" },
    { "' 12 '", true, 12, " 12 " },
    { "'1e3'", true, 1000, "1e3" },
    { "[]", true, 0, "" },
    { "[7]", true, 7, "7" },
    { "({})", true, NAN, "[object Object]" },
    { "({ valueOf() { return 3; }, toString() { return 'three'; } })", true, 3, "three" },
    { "new Date(0)", true, 0, nullptr },
};

class Conversion : public ValueTest, public ::testing::WithParamInterface<ConversionCase> { };

TEST_P(Conversion, FollowsTheScriptRules)
{
    const auto& param = GetParam();
    Value value = eval(param.script);
    EXPECT_EQ(value.toBoolean(), param.boolean);
    auto number = value.toNumber();
    ASSERT_TRUE(number) << number.error().message;
    if (std::isnan(param.number))
        EXPECT_TRUE(std::isnan(*number)) << *number;
    else
        EXPECT_EQ(*number, param.number);
    EXPECT_EQ(std::signbit(*number), std::signbit(param.number));
    if (param.text) {
        EXPECT_EQ(value.toString().value(), param.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Conversion, ::testing::ValuesIn(kConversionCases));

struct IntegerCase {
    const char* script;
    std::optional<int32_t> int32;
    std::optional<int64_t> int64;
};

const IntegerCase kIntegerCases[] = {
    { "42", 42, 42 },
    { "-0", 0, 0 },
    { "'17'", 17, 17 },
    { "2147483647", INT32_MAX, INT32_MAX },
    { "-2147483648", INT32_MIN, INT32_MIN },
    { "2147483648", std::nullopt, 2147483648LL },
    { "-2147483649", std::nullopt, -2147483649LL },
    { "2 ** 53", std::nullopt, 9007199254740992LL },
    { "-(2 ** 63)", std::nullopt, INT64_MIN },
    { "2 ** 63", std::nullopt, std::nullopt },
    { "1.5", std::nullopt, std::nullopt },
    { "NaN", std::nullopt, std::nullopt },
    { "Infinity", std::nullopt, std::nullopt },
    { "'twelve'", std::nullopt, std::nullopt },
    { "({ valueOf() { throw new Error('no'); } })", std::nullopt, std::nullopt },
};

class IntegerConversion : public ValueTest, public ::testing::WithParamInterface<IntegerCase> { };

TEST_P(IntegerConversion, RefusesWhatDoesNotFitExactly)
{
    Value value = eval(GetParam().script);
    EXPECT_EQ(value.toInt32(), GetParam().int32);
    EXPECT_EQ(value.toInt64(), GetParam().int64);
}

INSTANTIATE_TEST_SUITE_P(Values, IntegerConversion, ::testing::ValuesIn(kIntegerCases));

TEST_F(ValueTest, ConversionsThatThrowAnswerTheException)
{
    Value hostile = eval(
        "({ valueOf() { throw new Error('valueOf'); }, toString() { throw new TypeError('toString'); } })");
    auto number = hostile.toNumber();
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().message, "Error: valueOf");
    auto text = hostile.toString();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "TypeError: toString");
    EXPECT_FALSE(hostile.toUTF16());
    EXPECT_FALSE(eval("Symbol('s')").toString());
}

// Reading text into a caller's buffer gives what toString gives, byte for byte; only a short ASCII
// text is left in the buffer, anything else (wider characters, lone surrogates, a text too long) in
// the spill, and a conversion that throws fails the same way.
TEST_F(ValueTest, TextReadIntoABufferIsTheTextToStringGives)
{
    struct Case {
        const char* script;
        bool inScratch;
    } cases[] = {
        { R"('["E","m",["x"]]')", true },
        { "''", true },
        { "'a\\0b'", true },
        { "'abcdefghijklmno'", true }, // as long as the buffer takes: 15 bytes and the NUL
        { "'abcdefghijklmnop'", false },
        { "'caf\\u00e9'", false },
        { "'\\ud83d\\ude00'", false },
        { "'a\\ud800b'", false },
        { "'x\\u00ff'", false },
        { "12.5", true },
        { "[1, [2, 'three']]", true },
        { "({ toString() { return 'b\\u00e4r'; } })", false },
    };
    for (const auto& c : cases) {
        Value value = eval(c.script);
        char scratch[16];
        std::string spill;
        auto text = value.toString(scratch, spill);
        ASSERT_TRUE(text) << c.script;
        EXPECT_EQ(*text, value.toString().value()) << c.script;
        bool inScratch = text->data() >= scratch && text->data() < scratch + sizeof scratch;
        EXPECT_EQ(inScratch, c.inScratch) << c.script;
    }
    char scratch[16];
    std::string spill;
    Value hostile = eval("({ toString() { throw new TypeError('toString'); } })");
    auto failed = hostile.toString(scratch, spill);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "TypeError: toString");
    auto undefinedText = Value().toString(scratch, spill);
    ASSERT_TRUE(undefinedText);
    EXPECT_EQ(*undefinedText, "undefined");
}

TEST_F(ValueTest, DefaultValueIsUndefinedWithoutAContext)
{
    Value nothing;
    EXPECT_EQ(nothing.kind(), Kind::Undefined);
    EXPECT_TRUE(nothing.isUndefined());
    EXPECT_EQ(nothing.context(), nullptr);
    EXPECT_EQ(nothing.toString().value(), "undefined");
    EXPECT_TRUE(std::isnan(nothing.toNumber().value()));
    EXPECT_FALSE(nothing.get("x"));
    EXPECT_TRUE(nothing.isStrictEqual(Value()));
    EXPECT_TRUE(nothing.isStrictEqual(m_context.undefined()));
    EXPECT_TRUE(nothing.isEqual(m_context.null()).value());
}

TEST_F(ValueTest, PropertiesByNameAndIndex)
{
    Value object = m_context.makeObject();
    ASSERT_TRUE(object.set("name", m_context.makeString("box")));
    ASSERT_TRUE(object.setAt(2, m_context.makeNumber(20)));
    ASSERT_TRUE(m_context.globalObject().set("box", object));
    EXPECT_EQ(eval("box.name + box[2]").toString().value(), "box20");
    EXPECT_TRUE(object.has("name"));
    EXPECT_TRUE(object.has("toString"));
    EXPECT_FALSE(object.has("missing"));
    EXPECT_TRUE(object.get("missing")->isUndefined());

    Value array = eval("['a', 'b', 'c']");
    EXPECT_EQ(array.getAt(1)->toString().value(), "b");
    EXPECT_EQ(array.get("length")->toInt32(), 3);
    ASSERT_TRUE(array.setAt(5, m_context.makeString("f")));
    EXPECT_EQ(array.get("length")->toInt32(), 6);
}

TEST_F(ValueTest, PrimitivesAreBoxedForPropertyAccessAndNullIsRefused)
{
    EXPECT_EQ(m_context.makeString("four").get("length")->toInt32(), 4);
    EXPECT_EQ(m_context.makeString("abc").getAt(1)->toString().value(), "b");
    auto fromNull = m_context.null().get("x");
    ASSERT_FALSE(fromNull);
    EXPECT_EQ(fromNull.error().message.rfind("TypeError", 0), 0u) << fromNull.error().message;
    EXPECT_FALSE(m_context.undefined().set("x", m_context.makeNumber(1)));
}

TEST_F(ValueTest, GettersAndSettersThatThrowAnswerTheException)
{
    Value object = eval(
        "({ get bad() { throw new Error('getter'); }, set bad(v) { throw new Error('setter ' + v); } })");
    EXPECT_EQ(object.get("bad").error().message, "Error: getter");
    EXPECT_EQ(object.set("bad", m_context.makeNumber(1)).error().message, "Error: setter 1");
}

TEST_F(ValueTest, AttributesRestrictWhatScriptsMayDo)
{
    Value global = m_context.globalObject();
    ASSERT_TRUE(global.set(
        "fixed", m_context.makeNumber(1), PropertyAttributes::ReadOnly | PropertyAttributes::DontDelete));
    ASSERT_TRUE(global.set("hidden", m_context.makeNumber(2), PropertyAttributes::DontEnum));
    EXPECT_EQ(eval("'use strict'; try { fixed = 5; 'written' } catch (e) { e.name }").toString().value(),
        "TypeError");
    EXPECT_EQ(eval("delete globalThis.fixed; fixed").toInt32(), 1);
    EXPECT_FALSE(eval("Object.keys(globalThis).includes('hidden')").toBoolean());
    EXPECT_EQ(eval("hidden").toInt32(), 2);
}

TEST_F(ValueTest, AccessorsRunNativeFunctions)
{
    std::string title = "first";
    Value document = m_context.makeObject();
    Value getter = m_context.makeFunction("get title",
        [&title](Context& c, const Value&, std::span<const Value>) { return c.makeString(title); });
    Value setter = m_context.makeFunction(
        "set title", [&title](Context& c, const Value&, std::span<const Value> args) {
            title = args.empty() ? "" : args[0].toString().value();
            return c.undefined();
        });
    ASSERT_TRUE(document.defineAccessor("title", getter, setter));
    ASSERT_TRUE(document.defineAccessor("readOnlyTitle", getter, Value(), PropertyAttributes::DontEnum));
    ASSERT_TRUE(m_context.globalObject().set("document", document));

    EXPECT_EQ(eval("document.title").toString().value(), "first");
    eval("document.title = 'second'");
    EXPECT_EQ(title, "second");
    EXPECT_EQ(eval("document.readOnlyTitle").toString().value(), "second");
    EXPECT_EQ(eval("Object.keys(document).join()").toString().value(), "title");
    EXPECT_FALSE(m_context.makeNumber(1).defineAccessor("x", getter, setter));
}

TEST_F(ValueTest, AccessorsUseTheEnginesOwnDefineProperty)
{
    eval("Object.defineProperty = function () { throw new Error('replaced by the page'); }");
    Value object = m_context.makeObject();
    ASSERT_TRUE(object.defineAccessor("x", eval("() => 'still works'"), Value()));
    EXPECT_EQ(object.get("x")->toString().value(), "still works");
}

// A page's members on Object.prototype stand in for none that a native accessor leaves out.
TEST_F(ValueTest, AccessorsTakeNothingFromThePagesObjectPrototype)
{
    eval("var planted = 0; Object.prototype.set = function (v) { planted = v; }; "
         "Object.prototype.get = function () { return 'planted'; };");
    Value object = m_context.makeObject();
    ASSERT_TRUE(object.defineAccessor("readOnly", eval("(function () { return 'own'; })"), Value()));
    ASSERT_TRUE(object.defineAccessor("writeOnly", Value(), eval("(function (v) { this.seen = v; })")));
    ASSERT_TRUE(m_context.globalObject().set("object", object));
    EXPECT_EQ(eval("object.readOnly = 7; object.readOnly + ',' + planted").toString().value(), "own,0");
    EXPECT_EQ(eval("String(object.writeOnly)").toString().value(), "undefined");
    eval("delete Object.prototype.set; delete Object.prototype.get;");
}

TEST_F(ValueTest, KeysAreTheEnumerableNamesInOrder)
{
    Value object
        = eval("var proto = { inherited: 1 }; var o = Object.create(proto); o.b = 1; o.a = 2; o[1] = 3; "
               "Object.defineProperty(o, 'hidden', { value: 4 }); o['\u00E9'] = 5; o");
    EXPECT_EQ(object.keys(), (std::vector<std::string> { "1", "b", "a", "\xC3\xA9", "inherited" }));
    EXPECT_TRUE(m_context.makeString("abc").keys().empty());
}

TEST_F(ValueTest, CallPassesThisAndArguments)
{
    Value function = eval("(function (a, b) { return this.base + a * b; })");
    Value self = eval("({ base: 100 })");
    EXPECT_EQ(function.call(self, { m_context.makeNumber(6), m_context.makeNumber(7) })->toInt32(), 142);

    // `this` arrives as script's fn.call(thisValue) would pass it: unboxed, undefined kept.
    Value strictThis = eval("(function () { 'use strict'; return typeof this; })");
    EXPECT_EQ(strictThis.call(m_context.makeString("s"), {})->toString().value(), "string");
    EXPECT_EQ(strictThis.call(Value(), {})->toString().value(), "undefined");
    EXPECT_EQ(strictThis.call(m_context.null(), {})->toString().value(), "object");
    Value sloppyThis = eval("(function () { return this === globalThis; })");
    EXPECT_TRUE(sloppyThis.call(Value(), {})->toBoolean());
    EXPECT_EQ(eval("(function (a) { 'use strict'; return [typeof this, a].join(); })")
                  .call(m_context.makeNumber(1), { m_context.makeString("arg") })
                  ->toString()
                  .value(),
        "number,arg");

    std::vector<Value> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(m_context.makeNumber(i));
    EXPECT_EQ(eval("(function () { return Array.prototype.reduce.call(arguments, (a, b) => a + b); })")
                  .call(Value(), many)
                  ->toInt32(),
        78);

    auto notAFunction = eval("({})").call(Value(), {});
    ASSERT_FALSE(notAFunction);
    EXPECT_EQ(notAFunction.error().message, "TypeError: not a function");
}

TEST_F(ValueTest, ConstructMakesInstances)
{
    Value point = eval("(class Point { constructor(x, y) { this.sum = x + y; } })");
    auto instance = point.construct({ m_context.makeNumber(2), m_context.makeNumber(3) });
    ASSERT_TRUE(instance) << instance.error().message;
    EXPECT_EQ(instance->get("sum")->toInt32(), 5);
    EXPECT_EQ(eval("Date").construct({ m_context.makeNumber(0) })->kind(), Kind::Date);

    auto refused = eval("(class { constructor() { throw new Error('no instances'); } })").construct({});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Error: no instances");
    EXPECT_FALSE(eval("() => 1").construct({}));
}

struct EqualityCase {
    const char* left;
    const char* right;
    bool loose;
    bool strict;
};

const EqualityCase kEqualityCases[] = {
    { "1", "'1'", true, false },
    { "null", "undefined", true, false },
    { "NaN", "NaN", false, false },
    { "0", "-0", true, true },
    { "'a'", "'a'", true, true },
    { "sharedObject", "sharedObject", true, true },
    { "sharedObject", "({})", false, false },
    { "[2]", "2", true, false },
};

class Equality : public ValueTest, public ::testing::WithParamInterface<EqualityCase> { };

TEST_P(Equality, MatchesTheOperators)
{
    eval("var sharedObject = {}");
    Value left = eval(GetParam().left);
    Value right = eval(GetParam().right);
    EXPECT_EQ(left.isEqual(right).value(), GetParam().loose);
    EXPECT_EQ(left.isStrictEqual(right), GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(Values, Equality, ::testing::ValuesIn(kEqualityCases));

TEST_F(ValueTest, LooseEqualityThatThrowsAnswersTheException)
{
    Value hostile = eval("({ valueOf() { throw new Error('compare'); } })");
    auto equal = hostile.isEqual(m_context.makeNumber(1));
    ASSERT_FALSE(equal);
    EXPECT_EQ(equal.error().message, "Error: compare");
}

TEST_F(ValueTest, CopiesAreIndependentHoldsOnTheSameValue)
{
    Value original = eval("({ n: 1 })");
    Value copy = original;
    Value moved = std::move(copy);
    EXPECT_TRUE(moved.isStrictEqual(original));
    EXPECT_TRUE(copy.isUndefined());
    original = Value();
    m_context.garbageCollect();
    EXPECT_EQ(moved.get("n")->toInt32(), 1);
    Value& same = moved; // assigned to itself through another name
    moved = same;
    EXPECT_EQ(moved.get("n")->toInt32(), 1);
}

} // namespace
