#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/ScriptFixture_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using jsc::Context;
using jsc::ErrorType;
using jsc::Kind;
using jsc::ThrowError;
using jsc::Value;

class NativeFunctionTest : public ScriptTest {
protected:
    void install(std::string_view name, jsc::NativeFunction function)
    {
        ASSERT_TRUE(m_context.globalObject().set(name, m_context.makeFunction(name, std::move(function))));
    }
};

// Made in a frame of its own and with the stack below it overwritten afterwards, so that no stale copy
// of the object's address on the native stack keeps it alive through a collection.
[[gnu::noinline]] void makeUnreachableFunction(Context& context, std::shared_ptr<int> token)
{
    Value function = context.makeFunction(
        "f", [token](Context& c, const Value&, std::span<const Value>) { return c.makeNumber(*token); });
    ASSERT_TRUE(context.globalObject().set("temporary", function));
    ASSERT_TRUE(context.evaluate("temporary(); delete globalThis.temporary;"));
}

[[gnu::noinline]] void installFunctionHoldingAValue(Context& context, std::shared_ptr<int> token)
{
    Value payload = context.evaluate("({ payload: 'kept by a closure' })").value();
    Value function = context.makeFunction(
        "held", [payload, token](Context&, const Value&, std::span<const Value>) { return payload; });
    ASSERT_TRUE(context.globalObject().set("held", function));
}

TEST_F(NativeFunctionTest, ScriptPassesArgumentsAndGetsTheResult)
{
    install("join", [](Context& c, const Value&, std::span<const Value> args) {
        std::string text;
        for (const Value& arg : args)
            text += arg.toString().value() + "|";
        return c.makeString(text);
    });
    EXPECT_EQ(
        eval("join(1, 'two', null, undefined, [3, 4], { toString() { return 'five'; } })").toString().value(),
        "1|two|null|undefined|3,4|five|");
    EXPECT_EQ(eval("join()").toString().value(), "");
    // Past the inline argument storage.
    EXPECT_EQ(eval("join(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)").toString().value(),
        "1|2|3|4|5|6|7|8|9|10|11|12|");
}

struct ReturnCase {
    const char* name;
    std::function<Value(Context&)> make;
    const char* typeofText;
    const char* json;
};

const ReturnCase kReturnCases[] = {
    { "Nothing", [](Context&) { return Value(); }, "undefined", nullptr },
    { "Null", [](Context& c) { return c.null(); }, "object", "null" },
    { "Boolean", [](Context& c) { return c.makeBoolean(true); }, "boolean", "true" },
    { "Number", [](Context& c) { return c.makeNumber(-0.5); }, "number", "-0.5" },
    { "String", [](Context& c) { return c.makeString("\xC3\xA9t\xC3\xA9"); }, "string",
        "\"\xC3\xA9t\xC3\xA9\"" },
    { "Object",
        [](Context& c) {
            Value object = c.makeObject();
            (void)object.set("k", c.makeNumber(1));
            return object;
        },
        "object", R"({"k":1})" },
    { "Array",
        [](Context& c) {
            return c.makeArray(std::vector { c.makeNumber(1), c.makeString("b") }).value();
        },
        "object", R"([1,"b"])" },
    { "Parsed", [](Context& c) { return c.fromJSON(R"({"n":[null]})").value(); }, "object",
        R"({"n":[null]})" },
    { "Function", [](Context& c) { return c.evaluate("(function () {})").value(); }, "function", nullptr },
};

class NativeReturn : public NativeFunctionTest, public ::testing::WithParamInterface<ReturnCase> { };

TEST_P(NativeReturn, ReachesTheScriptAsThatValue)
{
    auto make = GetParam().make;
    install("produce", [make](Context& c, const Value&, std::span<const Value>) { return make(c); });
    EXPECT_EQ(eval("typeof produce()").toString().value(), GetParam().typeofText);
    if (GetParam().json) {
        EXPECT_EQ(eval("JSON.stringify(produce())").toString().value(), GetParam().json);
    }
}

INSTANTIATE_TEST_SUITE_P(Returns, NativeReturn, ::testing::ValuesIn(kReturnCases),
    [](const auto& info) { return info.param.name; });

TEST_F(NativeFunctionTest, SeesThisAndTheContextItWasMadeIn)
{
    Context* seen = nullptr;
    install("whoAmI", [&seen](Context& c, const Value& self, std::span<const Value>) {
        seen = &c;
        EXPECT_EQ(Context::from(c.ref()), &c);
        return self.get("name").value();
    });
    EXPECT_EQ(eval("({ name: 'receiver', whoAmI }).whoAmI()").toString().value(), "receiver");
    EXPECT_EQ(seen, &m_context);
    EXPECT_EQ(eval("whoAmI.call({ name: 'called' })").toString().value(), "called");
}

TEST_F(NativeFunctionTest, LooksLikeAFunctionToScripts)
{
    install("nativeThing", [](Context& c, const Value&, std::span<const Value> args) {
        return c.makeNumber(static_cast<double>(args.size()));
    });
    EXPECT_EQ(eval("typeof nativeThing").toString().value(), "function");
    EXPECT_EQ(eval("nativeThing.name").toString().value(), "nativeThing");
    EXPECT_TRUE(eval("nativeThing instanceof Function").toBoolean());
    EXPECT_EQ(eval("nativeThing.apply(null, [1, 2, 3])").toInt32(), 3);
    EXPECT_EQ(eval("nativeThing.bind(null, 1)(2)").toInt32(), 2);
    EXPECT_FALSE(eval("Object.keys(nativeThing).includes('name')").toBoolean());
    EXPECT_EQ(eval("nativeThing").kind(), Kind::Function);
}

struct NativeThrowCase {
    const char* name;
    std::function<void()> raise;
    const char* constructor;
    const char* message;
};

const NativeThrowCase kNativeThrowCases[] = {
    { "ThrowError", [] { throw ThrowError { "plain failure" }; }, "Error", "plain failure" },
    { "TypeError",
        [] {
            throw ThrowError { "wrong type", ErrorType::TypeError };
        },
        "TypeError", "wrong type" },
    { "RangeError",
        [] {
            throw ThrowError { "too far", ErrorType::RangeError };
        },
        "RangeError", "too far" },
    { "StdException", [] { throw std::runtime_error("disk on fire"); }, "Error", "disk on fire" },
    { "AnythingElse", [] { throw 7; }, "Error", "a native function failed" },
};

class NativeThrow : public NativeFunctionTest, public ::testing::WithParamInterface<NativeThrowCase> { };

TEST_P(NativeThrow, ThrowsIntoTheScriptAsAnError)
{
    auto raise = GetParam().raise;
    install("fail", [raise](Context& c, const Value&, std::span<const Value>) {
        raise();
        return c.undefined();
    });
    std::string check = std::string("try { fail(); 'no throw' } catch (e) { (e instanceof ")
        + GetParam().constructor + ") + ':' + e.message }";
    EXPECT_EQ(eval(check).toString().value(), std::string("true:") + GetParam().message);

    auto uncaught = m_context.evaluate("\n\nfail();", "caller.js");
    ASSERT_FALSE(uncaught);
    EXPECT_EQ(uncaught.error().message, std::string(GetParam().constructor) + ": " + GetParam().message);
    // The error points at the script line that called the native function.
    EXPECT_EQ(uncaught.error().line, 3);
    EXPECT_EQ(uncaught.error().sourceURL, "caller.js");
}

INSTANTIATE_TEST_SUITE_P(Throws, NativeThrow, ::testing::ValuesIn(kNativeThrowCases),
    [](const auto& info) { return info.param.name; });

TEST_F(NativeFunctionTest, ReturningAValueOfAnotherContextThrowsInstead)
{
    Context other;
    install("leak", [&other](Context&, const Value&, std::span<const Value>) { return other.makeObject(); });
    EXPECT_EQ(eval("try { leak(); 'no throw' } catch (e) { e.name }").toString().value(), "TypeError");
}

TEST_F(NativeFunctionTest, CallsBackIntoScriptAndSeesItsExceptions)
{
    install("each", [](Context& c, const Value&, std::span<const Value> args) {
        double sum = 0;
        for (int i = 1; i <= 3; ++i) {
            auto result = args[0].call(Value(), { c.makeNumber(i) });
            if (!result)
                throw ThrowError { "callback failed: " + result.error().message };
            sum += result->toNumber().value();
        }
        return c.makeNumber(sum);
    });
    install("twice", [](Context& c, const Value&, std::span<const Value> args) {
        return c.makeNumber(2 * args[0].toNumber().value());
    });
    EXPECT_EQ(eval("each(x => x * 10)").toInt32(), 60);
    // Native, script, native and back again.
    EXPECT_EQ(eval("each(x => twice(x) + each(twice))").toInt32(), 12 + 3 * 12);
    EXPECT_EQ(
        eval("try { each(x => { if (x == 2) throw new Error('two'); return x; }) } catch (e) { e.message }")
            .toString()
            .value(),
        "callback failed: Error: two");
}

TEST_F(NativeFunctionTest, CallOfAThrowingScriptFunctionCarriesMessageAndLine)
{
    ASSERT_TRUE(m_context.evaluate("function check(v) {\n"
                                   "  if (v < 0)\n"
                                   "    throw new RangeError('negative: ' + v);\n"
                                   "  return v;\n"
                                   "}",
        "check.js"));
    Value check = m_context.globalObject().get("check").value();
    EXPECT_EQ(check.call(Value(), { m_context.makeNumber(4) })->toInt32(), 4);

    auto failed = check.call(Value(), { m_context.makeNumber(-1) });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "RangeError: negative: -1");
    EXPECT_EQ(failed.error().line, 3);
    EXPECT_EQ(failed.error().sourceURL, "check.js");
    EXPECT_NE(failed.error().stack.find("check@check.js:3"), std::string::npos) << failed.error().stack;
}

TEST_F(NativeFunctionTest, KeptArgumentsOutliveTheCall)
{
    std::vector<Value> kept;
    install("keep", [&kept](Context& c, const Value&, std::span<const Value> args) {
        kept.assign(args.begin(), args.end());
        return c.undefined();
    });
    eval("keep({ label: 'first' }, 'second'); keep.x = null;");
    // Only the copies hold the object now.
    eval("var garbage = []; for (var i = 0; i < 20000; ++i) garbage.push({ i }); garbage = null;");
    m_context.garbageCollect();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].get("label")->toString().value(), "first");
    EXPECT_EQ(kept[1].toString().value(), "second");
}

TEST_F(NativeFunctionTest, ClosureIsDestroyedWithItsContext)
{
    auto token = std::make_shared<int>(5);
    std::optional<Context> context { std::in_place };
    Value function = context->makeFunction(
        "f", [token](Context& c, const Value&, std::span<const Value>) { return c.makeNumber(*token); });
    ASSERT_TRUE(context->globalObject().set("f", function));
    EXPECT_EQ(context->evaluate("f()")->toInt32(), 5);
    EXPECT_EQ(token.use_count(), 2);

    context.reset();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(function.call(Value(), {}));
}

TEST_F(NativeFunctionTest, ClosureIsDestroyedWhenTheFunctionIsCollected)
{
    auto token = std::make_shared<int>(5);
    makeUnreachableFunction(m_context, token);
    scrubStack();
    EXPECT_EQ(token.use_count(), 2);
    m_context.garbageCollect();
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(NativeFunctionTest, ClosureHoldingValuesIsDestroyedSafely)
{
    // The closure owns a protected Value; destroying it must unprotect outside the collector.
    auto token = std::make_shared<int>(0);
    installFunctionHoldingAValue(m_context, token);
    EXPECT_EQ(eval("held().payload").toString().value(), "kept by a closure");
    eval("delete globalThis.held");
    scrubStack();
    m_context.garbageCollect();
    EXPECT_EQ(token.use_count(), 1);
    // The engine is still sound after the closure's Value was unprotected.
    m_context.garbageCollect();
    EXPECT_EQ(eval("[1, 2, 3].map(x => x * 2).join()").toString().value(), "2,4,6");
}

TEST_F(NativeFunctionTest, NativeObjectsCarryMethods)
{
    std::vector<std::string> logged;
    Value console = m_context.makeObject();
    ASSERT_TRUE(console.set("log",
        m_context.makeFunction("log", [&logged](Context& c, const Value&, std::span<const Value> args) {
            std::string line;
            for (const Value& arg : args)
                line += (line.empty() ? "" : " ") + arg.toString().value();
            logged.push_back(line);
            return c.undefined();
        })));
    ASSERT_TRUE(m_context.globalObject().set("console", console, jsc::PropertyAttributes::DontEnum));
    ASSERT_TRUE(m_context.globalObject().set("window", m_context.globalObject()));
    eval("console.log('hello', 1, true); window.console.log('again')");
    EXPECT_EQ(logged, (std::vector<std::string> { "hello 1 true", "again" }));
}

TEST_F(NativeFunctionTest, DestroyingTheContextFromItsOwnFunctionStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto context = std::make_unique<Context>();
            Context* raw = context.get();
            std::unique_ptr<Context>* holder = &context;
            ASSERT_TRUE(raw->globalObject().set("reload",
                raw->makeFunction("reload", [holder](Context& c, const Value&, std::span<const Value>) {
                    holder->reset();
                    return c.undefined();
                })));
            (void)raw->evaluate("reload()");
        },
        "destroyed from inside one of its own native functions");
}

} // namespace
