#include "platform/javascriptcore/Context.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/javascriptcore/ScriptFixture_test.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using jsc::Context;
using jsc::Kind;
using jsc::Value;

class ContextTest : public ScriptTest { };

struct KindCase {
    const char* name;
    const char* script;
    Kind kind;
    // What String(value) gives in script, for the kinds where that is stable.
    const char* text;
};

const KindCase kKindCases[] = {
    { "Undefined", "undefined", Kind::Undefined, "undefined" },
    { "Null", "null", Kind::Null, "null" },
    { "Boolean", "1 < 2", Kind::Boolean, "true" },
    { "Number", "6 * 7", Kind::Number, "42" },
    { "String", "'con' + 'cat'", Kind::String, "concat" },
    { "Symbol", "Symbol.iterator", Kind::Symbol, nullptr },
    { "BigInt", "2n ** 70n", Kind::BigInt, "1180591620717411303424" },
    { "Object", "({ a: 1 })", Kind::Object, "[object Object]" },
    { "Array", "[1, [2, 3]]", Kind::Array, "1,2,3" },
    { "Function", "(function named() {})", Kind::Function, nullptr },
    { "Arrow", "() => 1", Kind::Function, "() => 1" },
    { "Date", "new Date(0)", Kind::Date, nullptr },
    { "ArrayBuffer", "new ArrayBuffer(8)", Kind::ArrayBuffer, "[object ArrayBuffer]" },
    { "TypedArray", "new Uint16Array([1, 2])", Kind::TypedArray, "1,2" },
    { "ErrorIsAnObject", "new RangeError('r')", Kind::Object, "RangeError: r" },
};

class EvaluateKind : public ContextTest, public ::testing::WithParamInterface<KindCase> { };

TEST_P(EvaluateKind, ReportsTheKindAndText)
{
    const auto& param = GetParam();
    Value value = eval(param.script);
    EXPECT_EQ(value.kind(), param.kind);
    EXPECT_EQ(value.isObject(), param.kind >= Kind::Object);
    if (param.text) {
        auto text = value.toString();
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, param.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EvaluateKind, ::testing::ValuesIn(kKindCases), [](const auto& info) { return info.param.name; });

TEST_F(ContextTest, ScriptsShareTheGlobalObject)
{
    eval("var counter = 1; function bump() { return ++counter; }");
    eval("bump(); bump()");
    EXPECT_EQ(eval("counter").toInt32(), 3);
    EXPECT_EQ(m_context.globalObject().get("counter")->toInt32(), 3);
}

TEST_F(ContextTest, AGlobalEvalKeepsItsLexicalDeclarationsToItself)
{
    // The same declaring text runs again and again, and answers its completion value.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m_context.evaluateAsGlobalEval(u"let x = 2; const y = 3; class K {} x * y")->toInt32(), 6);
    EXPECT_EQ(eval("typeof x + typeof K").toString().value(), "undefinedundefined");
    ASSERT_TRUE(m_context.evaluateAsGlobalEval(u"var shared = 4; function twice() { return shared * 2; }"));
    EXPECT_EQ(eval("twice()").toInt32(), 8);
    // Every code unit reaches the script, a lone surrogate included.
    EXPECT_EQ(m_context.evaluateAsGlobalEval(u"'\xd800'.charCodeAt(0) + '\u00e9'.length")->toInt32(), 0xd801);

    EXPECT_FALSE(m_context.evaluateAsGlobalEval(u"throw new Error('boom')"));
    EXPECT_FALSE(m_context.evaluateAsGlobalEval(u"var = ;"));
    eval("eval = function (text) { return 'replaced ' + text; };");
    EXPECT_EQ(m_context.evaluateAsGlobalEval(u"1")->toString().value(), "replaced 1");
    eval("eval = 5;");
    EXPECT_FALSE(m_context.evaluateAsGlobalEval(u"1"));
}

struct ThrowCase {
    const char* name;
    const char* script;
    int firstLine;
    // The engine's own wording may grow; its start is what callers rely on.
    const char* messageStart;
    int line;
    bool hasStack;
};

const ThrowCase kThrowCases[] = {
    { "ErrorOnThirdLine", "var a = 1;\nvar b = 2;\nthrow new Error('boom');", 1, "Error: boom", 3, true },
    { "StartingLineIsHonoured", "\nnull.x", 10, "TypeError: null is not an object", 11, true },
    { "ReferenceError", "missing + 1", 1, "ReferenceError: Can't find variable: missing", 1, true },
    { "SyntaxError", "var ok = 1;\nvar = ;", 1, "SyntaxError: ", 2, false },
    { "PrimitiveHasNoLine", "throw 42", 1, "42", 0, false },
    { "ThrownObjectUsesItsToString", "throw { toString() { return 'custom'; } }", 1, "custom", 0, false },
    { "ToStringThatThrows", "throw { toString() { throw 1; } }", 1, "exception whose text could not be read",
        0, false },
};

class EvaluateThrow : public ContextTest, public ::testing::WithParamInterface<ThrowCase> { };

TEST_P(EvaluateThrow, BecomesAScriptErrorWithMessageAndLocation)
{
    const auto& param = GetParam();
    auto result = m_context.evaluate(param.script, "page.js", param.firstLine);
    ASSERT_FALSE(result);
    const auto& error = result.error();
    EXPECT_TRUE(error.message.starts_with(param.messageStart)) << error.message;
    EXPECT_EQ(error.line, param.line);
    EXPECT_EQ(error.sourceURL, param.line ? "page.js" : "");
    EXPECT_EQ(!error.stack.empty(), param.hasStack) << error.stack;
}

INSTANTIATE_TEST_SUITE_P(Errors, EvaluateThrow, ::testing::ValuesIn(kThrowCases),
    [](const auto& info) { return info.param.name; });

TEST_F(ContextTest, StackNamesTheFunctionsOnTheWay)
{
    auto result = m_context.evaluate("function inner() { throw new Error('deep'); }\n"
                                     "function outer() { inner(); }\n"
                                     "outer();",
        "stack.js");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().stack.find("inner@stack.js:1"), std::string::npos) << result.error().stack;
    EXPECT_NE(result.error().stack.find("outer@stack.js:2"), std::string::npos) << result.error().stack;
}

TEST_F(ContextTest, CheckSyntaxParsesWithoutRunning)
{
    EXPECT_TRUE(m_context.checkSyntax("sideEffect = 1;"));
    EXPECT_TRUE(eval("typeof sideEffect === 'undefined'").toBoolean());

    auto bad = m_context.checkSyntax("ok();\n\nif (", "bad.js", 5);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message.rfind("SyntaxError: ", 0), 0u) << bad.error().message;
    EXPECT_EQ(bad.error().line, 7);
}

struct JsonCase {
    const char* name;
    const char* text;
};

const JsonCase kJsonCases[] = {
    { "Object", R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})" },
    { "Array", R"([1.5,-2,1e+21,"x"])" },
    { "Escapes", R"(["quote \" backslash \\ newline \n tab \t","\u0001"])" },
    { "NonAscii", "[\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"]" },
    { "LoneSurrogateStaysEscaped", R"(["\ud800"])" },
    { "Scalar", "3" },
    { "EmptyObject", "{}" },
};

class JsonRoundTrip : public ContextTest, public ::testing::WithParamInterface<JsonCase> { };

TEST_P(JsonRoundTrip, ParsesAndWritesTheSameText)
{
    auto value = m_context.fromJSON(GetParam().text);
    ASSERT_TRUE(value) << value.error().message;
    auto text = value->toJSON();
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Json, JsonRoundTrip, ::testing::ValuesIn(kJsonCases), [](const auto& info) { return info.param.name; });

TEST_F(ContextTest, JsonFailuresAreValues)
{
    EXPECT_FALSE(m_context.fromJSON("{'single': 1}"));
    EXPECT_FALSE(m_context.fromJSON("[1,]"));
    EXPECT_FALSE(m_context.fromJSON(""));

    auto undefinedText = eval("undefined").toJSON();
    ASSERT_FALSE(undefinedText);
    EXPECT_EQ(undefinedText.error().message.rfind("TypeError", 0), 0u);

    auto cyclic = eval("var loop = {}; loop.self = loop; loop").toJSON();
    ASSERT_FALSE(cyclic);
    EXPECT_EQ(cyclic.error().message.rfind("TypeError", 0), 0u) << cyclic.error().message;

    auto throwing = eval("({ toJSON() { throw new Error('no json'); } })").toJSON();
    ASSERT_FALSE(throwing);
    EXPECT_EQ(throwing.error().message, "Error: no json");
}

TEST_F(ContextTest, JsonIndentsOnRequest)
{
    EXPECT_EQ(eval("({ a: [1] })").toJSON(2).value(), "{\n  \"a\": [\n    1\n  ]\n}");
}

TEST_F(ContextTest, FromFindsTheContextBehindAnEngineContext)
{
    EXPECT_EQ(Context::from(m_context.ref()), &m_context);
    EXPECT_EQ(Context::from(nullptr), nullptr);

    auto moved = std::make_unique<Context>(std::move(m_context));
    JSGlobalContextRef engine = moved->ref();
    EXPECT_EQ(Context::from(engine), moved.get());
    EXPECT_EQ(moved->evaluate("1 + 1")->toInt32(), 2);

    moved.reset();
    m_context = Context();
    EXPECT_EQ(Context::from(m_context.ref()), &m_context);
}

TEST_F(ContextTest, ValuesOutlivingTheirContextAreInert)
{
    std::optional<Context> context { std::in_place };
    Value object = context->evaluate("({ text: 'kept' })").value();
    Value number = context->makeNumber(7);
    Value copy = object;
    EXPECT_EQ(object.context(), &*context);

    context.reset();

    EXPECT_EQ(object.context(), nullptr);
    EXPECT_EQ(object.kind(), Kind::Undefined);
    auto text = object.get("text");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Error: the context is gone");
    EXPECT_FALSE(number.toNumber());
    EXPECT_TRUE(object.keys().empty());
    // Copies and assignments of inert values stay inert rather than touching the dead engine.
    copy = number;
    Value another = copy;
    EXPECT_EQ(another.kind(), Kind::Undefined);
}

TEST_F(ContextTest, ValuesOfAnotherContextAreRefused)
{
    Context other;
    Value foreign = other.makeString("elsewhere");
    auto set = m_context.globalObject().set("x", foreign);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().message, "TypeError: the value belongs to another context");
    EXPECT_FALSE(m_context.makeArray(std::span(&foreign, 1)));
    EXPECT_FALSE(eval("(function (v) { return v; })").call(Value(), { foreign }));
}

TEST_F(ContextTest, ProtectedValuesSurviveCollections)
{
    Value kept
        = eval("(function () { var o = { list: [] }; for (var i = 0; i < 100; ++i) o.list.push({ i }); "
               "return o; })()");
    // Churn the heap so that an unprotected object would be swept and its cell reused.
    for (int round = 0; round < 3; ++round) {
        eval("var garbage = []; for (var i = 0; i < 20000; ++i) garbage.push({ i, s: 'x' + i }); garbage = "
             "null;");
        m_context.garbageCollect();
    }
    auto last = kept.get("list").value().getAt(99).value().get("i");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->toInt32(), 99);
}

// A native function's repeated answer is kept as one string; what the page reads must still be each
// call's own text, through repeats, changes, the empty text and one too long to keep, with
// collections and fresh strings in between. (Whether the kept string is protected is not visible
// here: the engine did not reuse an unprotected one's cell when this was tried.)
TEST_F(ContextTest, RepeatedStringsAnswerEachCallsText)
{
    std::vector<std::string> answers;
    size_t next = 0;
    auto answer = m_context.makeFunction("answer", [&](Context& c, const Value&, std::span<const Value>) {
        return c.makeRepeatedString(answers[next++]);
    });
    ASSERT_TRUE(m_context.globalObject().set("answer", answer));
    const std::string big(Context::kRepeatedStringBytes + 1, 'b');
    answers = { "json:{\"top\":44}", "json:{\"top\":44}", "json:{\"top\":44}", "", "", "short",
        "json:{\"top\":44}", "short", "short", "short", big, big, big, "json:{\"top\":0}",
        "json:{\"top\":0}" };
    for (size_t i = 0; i < answers.size(); ++i) {
        if (i % 4 == 3) {
            m_context.garbageCollect();
            eval("var fresh = []; for (var i = 0; i < 20000; ++i) fresh.push(String(i));");
        }
        EXPECT_EQ(eval("answer()").toString().value(), answers[i]) << "call " << i;
    }
    EXPECT_EQ(next, answers.size());
}

// What many small scripts leave behind (their programs, kept by functions that outlived a young
// collection) goes only in a full collection; evaluating source starts one after a budget, without
// anyone asking, so a page evaluating scripts all day stays bounded.
TEST_F(ContextTest, EvaluatingManyScriptsCollectsWhatOldFunctionsLeft)
{
    auto probe = std::make_shared<int>(0);
    ASSERT_TRUE(m_context.globalObject().set("makeProbe",
        m_context.makeFunction("makeProbe", [probe](Context& c, const Value&, std::span<const Value>) {
            return c.makeFunction(
                "probe", [probe](Context& c, const Value&, std::span<const Value>) { return c.undefined(); });
        })));
    eval("var probes = []; for (var i = 0; i < 100; ++i) probes.push(makeProbe());");
    m_context.garbageCollect(); // the probes are old now
    eval("probes = undefined;");
    for (int i = 0; i < 1000; ++i)
        eval("1");
    EXPECT_GT(probe.use_count(), 90) << "nothing collects old functions this early";
    for (int i = 0; i < 4000; ++i)
        eval("1");
    // A stale copy of a probe in some register or stack slot may keep one or two alive.
    EXPECT_LT(probe.use_count(), 10);
}

// A script that never returns is stopped by the time limit wherever it loops, and the Context
// stays usable afterwards.
struct RunawayCase {
    const char* name;
    const char* script;
};

const RunawayCase kRunawayCases[] = {
    { "PlainLoop", "while (true) {}" },
    { "CatchCannotKeepItAlive", "for (;;) { try { while (true) {} } catch (e) {} }" },
    { "FinallyCannotKeepItAlive", "for (;;) { try { while (true) {} } finally { continue; } }" },
    { "InsideACalledFunction", "(function spin() { while (true) {} })()" },
    // The native function's own inner run is stopped, then whatever it throws is caught by a
    // script that would carry on looping.
    { "ThroughANativeFunctionThatIsCaught", "for (;;) { try { reenter('while (true) {}'); } catch (e) {} }" },
    { "InAGetter", "({ get spin() { while (true) {} } }).spin" },
};

class RunawayScript : public ContextTest, public ::testing::WithParamInterface<RunawayCase> {
protected:
    void SetUp() override
    {
        m_context.setScriptTimeLimit(0.05);
        auto reenter = m_context.makeFunction(
            "reenter", [](Context& context, const Value&, std::span<const Value> args) {
                auto script = args.empty() ? ErrorOr<std::string, jsc::ScriptError>(std::string())
                                           : args[0].toString();
                auto result = context.evaluate(script ? *script : std::string());
                if (!result)
                    throw jsc::ThrowError { result.error().message };
                return Value(*result);
            });
        ASSERT_TRUE(m_context.globalObject().set("reenter", reenter));
    }
};

TEST_P(RunawayScript, IsStoppedWithAnExceptionAndTheContextGoesOn)
{
    auto result = m_context.evaluate(GetParam().script, "runaway.js");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Error: the script ran longer than the 0.05 s limit and was stopped");
    auto after = m_context.evaluate("1 + 1");
    ASSERT_TRUE(after) << after.error().message;
    EXPECT_EQ(after->toInt32(), 2);
}

INSTANTIATE_TEST_SUITE_P(Limits, RunawayScript, ::testing::ValuesIn(kRunawayCases),
    [](const auto& info) { return info.param.name; });

TEST_F(ContextTest, ACalledFunctionThatNeverReturnsIsStopped)
{
    m_context.setScriptTimeLimit(0.05);
    auto spin = m_context.evaluate("(function () { while (true) {} })");
    ASSERT_TRUE(spin);
    auto result = spin->call(m_context.undefined(), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Error: the script ran longer than the 0.05 s limit and was stopped");
}

TEST_F(ContextTest, ThrowingTheEnginesOwnStopTextIsNotRewordedAsAStop)
{
    m_context.setScriptTimeLimit(0.05);
    ASSERT_FALSE(m_context.evaluate("while (true) {}"));
    auto result = m_context.evaluate("throw 'JavaScript execution terminated.'");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "JavaScript execution terminated.");
}

// Each run is timed on its own: many short runs add up to more than the limit without tripping it.
TEST_F(ContextTest, TheLimitCountsEachRunOnItsOwn)
{
    m_context.setScriptTimeLimit(0.2);
    ASSERT_TRUE(
        m_context.evaluate("function busy(ms) { var end = Date.now() + ms; while (Date.now() < end) {} }"));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(m_context.evaluate("busy(50)")) << "run " << i;
}

TEST_F(ContextTest, ClearingTheLimitLetsALongRunFinish)
{
    m_context.setScriptTimeLimit(0.05);
    m_context.setScriptTimeLimit(std::nullopt);
    auto result = m_context.evaluate("var end = Date.now() + 200; while (Date.now() < end) {} 'done'");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result->toString(), "done");
}

TEST(ContextDefaultLimitTest, ContextsMadeAfterwardsTakeTheDefault)
{
    Context before;
    Context::setDefaultScriptTimeLimit(0.05);
    Context after;
    Context::setDefaultScriptTimeLimit(std::nullopt);
    Context cleared;
    auto stopped = after.evaluate("while (true) {}");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "Error: the script ran longer than the 0.05 s limit and was stopped");
    for (Context* free : { &before, &cleared }) {
        auto result = free->evaluate("var end = Date.now() + 200; while (Date.now() < end) {} 'done'");
        EXPECT_TRUE(result) << result.error().message;
    }
}

// Every road by which native code reaches a function of the page's counts as script: a watchdog that
// took such a run for native work would wait for a page that loops there as if it would end.
struct PageCodeRoad {
    const char* name;
    // Makes the value the road starts from; the page's function on the road calls probe().
    const char* script;
    std::function<void(JSContext& context, const Value& value)> road;
};

Value undefinedOf(JSContext& context)
{
    return context.context().undefined();
}

const PageCodeRoad kPageCodeRoads[] = {
    { "Text", "({ toString() { probe(); return 'x'; } })",
        [](JSContext&, const Value& v) { (void)v.toString(); } },
    { "TextAsUTF16", "({ toString() { probe(); return 'x'; } })",
        [](JSContext&, const Value& v) { (void)v.toUTF16(); } },
    { "Number", "({ valueOf() { probe(); return 1; } })",
        [](JSContext&, const Value& v) { (void)v.toNumber(); } },
    { "WholeNumber", "({ valueOf() { probe(); return 1; } })",
        [](JSContext&, const Value& v) { (void)v.toInt32(); } },
    { "Getter", "({ get p() { probe(); } })", [](JSContext&, const Value& v) { (void)v.get("p"); } },
    { "GetterOfAPrimitive", "Object.defineProperty(String.prototype, 'p', { get() { probe(); } }); 'text'",
        [](JSContext&, const Value& v) { (void)v.get("p"); } },
    { "IndexGetter", "Object.defineProperty([], 0, { get() { probe(); } })",
        [](JSContext&, const Value& v) { (void)v.getAt(0); } },
    { "Setter", "({ set p(x) { probe(); } })",
        [](JSContext& c, const Value& v) { (void)v.set("p", undefinedOf(c)); } },
    { "IndexSetter", "Object.defineProperty([], 0, { set(x) { probe(); } })",
        [](JSContext& c, const Value& v) { (void)v.setAt(0, undefinedOf(c)); } },
    { "HasTrap", "new Proxy({}, { has() { probe(); return true; } })",
        [](JSContext&, const Value& v) { (void)v.has("p"); } },
    { "KeysTrap", "new Proxy({}, { ownKeys() { probe(); return []; } })",
        [](JSContext&, const Value& v) { (void)v.keys(); } },
    { "DefineTrap", "new Proxy({}, { defineProperty() { probe(); return true; } })",
        [](JSContext& c, const Value& v) { (void)v.defineAccessor("p", undefinedOf(c), undefinedOf(c)); } },
    { "JSON", "({ toJSON() { probe(); return 1; } })", [](JSContext&, const Value& v) { (void)v.toJSON(); } },
    { "LooseEquality", "({ valueOf() { probe(); return 1; } })",
        [](JSContext& c, const Value& v) { (void)v.isEqual(c.context().makeNumber(1)); } },
    { "ThrownObjectsText", "",
        [](JSContext& c, const Value&) {
            (void)c.context().evaluate("throw { toString() { probe(); return 'x'; } }");
        } },
    { "ThrownErrorsStack", "",
        [](JSContext& c, const Value&) {
            (void)c.context().evaluate(
                "var e = new Error('x');"
                "Object.defineProperty(e, 'stack', { get() { probe(); return ''; } }); throw e");
        } },
    { "NativeFunctionsName", "Object.defineProperty(Object.prototype, 'name', { set(x) { probe(); } })",
        [](JSContext& c, const Value&) {
            (void)c.context().makeFunction("f",
                [](Context& context, const Value&, std::span<const Value>) { return context.undefined(); });
        } },
    { "ReadIntoNativeObjects", "({ a: { get b() { probe(); return 1; } } })",
        [](JSContext& c, const Value& v) { (void)c.objectFor(v); } },
    { "NativeObjectsWrittenIn", "Object.defineProperty(Object.prototype, 'k', { set(x) { probe(); } })",
        [](JSContext& c, const Value&) {
            (void)c.valueFor(NSDictionary::dictionary({ { nsstr("k"), nsstr("v") } }).get());
        } },
};

void PrintTo(const PageCodeRoad& road, std::ostream* out)
{
    *out << road.name;
}

class PageCodeRoadTest : public ::testing::TestWithParam<PageCodeRoad> { };

TEST_P(PageCodeRoadTest, CountsAsScript)
{
    auto context = rt::make<JSContext>();
    std::vector<bool> seen;
    ASSERT_TRUE(context->context().globalObject().set("probe",
        context->context().makeFunction("probe", [&seen](Context& c, const Value&, std::span<const Value>) {
            seen.push_back(Context::scriptRunning());
            return c.undefined();
        })));
    Value value = GetParam().script[0] ? evaluateOrFail(context->context(), GetParam().script) : Value();
    ASSERT_FALSE(Context::scriptRunning());
    GetParam().road(*context, value);
    // The engine may reach the function more than once on one road (a thrown value's text).
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen, std::vector<bool>(seen.size(), true));
    EXPECT_FALSE(Context::scriptRunning());
}

INSTANTIATE_TEST_SUITE_P(Roads, PageCodeRoadTest, ::testing::ValuesIn(kPageCodeRoads),
    [](const auto& info) { return std::string(info.param.name); });

// The CPU time this thread has used, for runs that must outlast a limit whatever the load.
double threadSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A bound stops page code a native conversion runs as the time limit stops a script; once it is
// gone, the Context's own limit (here none) holds again.
TEST_F(ContextTest, ABoundStopsPageCodeOnAnyRoadAndLeavesTheOwnLimitAfterwards)
{
    ASSERT_TRUE(m_context.globalObject().set("cpu",
        m_context.makeFunction("cpu",
            [](Context& c, const Value&, std::span<const Value>) { return c.makeNumber(threadSeconds()); })));
    Value endless = eval("({ toString() { while (true) {} } })");
    {
        jsc::ScriptBound bound(0.05);
        auto text = endless.toString();
        ASSERT_FALSE(text);
        EXPECT_TRUE(text.error().message.starts_with("Error: the script ran longer than the "))
            << text.error().message;
        auto stopped = m_context.evaluate("while (true) {}");
        ASSERT_FALSE(stopped);
    }
    auto result = m_context.evaluate("var start = cpu(); while (cpu() - start < 0.3) {} 'done'");
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result->toString(), "done");
}

TEST(ContextThreadTest, ContextsRunOnTwoThreadsAtOnce)
{
    auto work = [] {
        Context context;
        auto result = context.evaluate("var sum = 0; for (var i = 0; i < 100000; ++i) sum += i; sum");
        return result ? result->toInt64().value_or(-1) : -1;
    };
    int64_t first = 0;
    int64_t second = 0;
    std::thread a([&] { first = work(); });
    std::thread b([&] { second = work(); });
    a.join();
    b.join();
    EXPECT_EQ(first, 4999950000);
    EXPECT_EQ(second, 4999950000);
}

TEST(ContextThreadTest, AContextMayMoveBetweenThreads)
{
    Context context;
    ASSERT_TRUE(context.evaluate("var visits = 1"));
    std::thread([&] { ASSERT_TRUE(context.evaluate("visits += 1")); }).join();
    EXPECT_EQ(context.evaluate("visits")->toInt32(), 2);
}

} // namespace
