#include "foundation/stdlib/JSON.h"
#include "foundation/stdlib/StdlibTestValues_test.h"

#include "foundation/core/JZKivModel.h"

#include "platform/base/DeepValues_test.h"
#include "platform/base/JSONTestSuite_test.h"

#include "foundation/stdlib/BasePackageFixture_test.h"
#include "foundation/stdlib/Globals.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/kivbase/JZKivBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using namespace zyl;
using namespace zyl::test_values;

namespace {

class JSONBase : public BasePackage {
protected:
    static std::string recorded()
    {
        auto entry = currentApiError();
        return entry ? toUTF8(*entry) : "";
    }
};

const NSNumber* numberIn(const Any& v)
{
    return dynamic_cast<const NSNumber*>(v.objectPointer());
}

const Any* member(const Any& object, std::u16string_view key)
{
    for (const auto& entry : plain::allEntries(object))
        if (*entry.first.string() == key)
            return &entry.second;
    return nullptr;
}

struct Shape : IJSONStringify, rt::Object {
    Any answer;
    explicit Shape(Any a)
        : answer { std::move(a) }
    {
    }
    Any toJSON() const override { return answer; }
};

// A plain object of a compiled class: parsing never makes one.
class PlainSubclass final : public ZYLJSONObject {
    RT_CLASS(PlainSubclass, ZYLJSONObject)
};

// Encodable, and choosing its own JSON form as well.
struct OwnForm final : IJSONStringify {
    Any zylEncode() const { return Any("encoded"); }
    Any toJSON() const override { return JSON::parse(u"{\"own\":true}"); }
};

} // namespace

RT_IMPLEMENT(PlainSubclass) { }

TEST_F(JSONBase, ParseTopLevelValues)
{
    EXPECT_TRUE(JSON::parse(u"null").isAbsent());
    EXPECT_EQ(recorded(), "");
    EXPECT_TRUE(plain::isPlainObject(JSON::parse(u"{}")));
    EXPECT_EQ(JSON::parse(u"[]").arrayStorage()->items.size(), 0u);
    EXPECT_EQ(JSON::parseArray(u"[]")->size(), 0u);

    // Only true and false are booleans; numbers stay numbers at the top level too.
    EXPECT_EQ(*JSON::parse(u"true").get<bool>(), true);
    EXPECT_EQ(*JSON::parse(u"false").get<bool>(), false);
    struct Case {
        const char16_t* text;
        const char* type;
        double value;
    } numbers[] = { { u"1", "q", 1 }, { u"0", "q", 0 }, { u"1.0", "d", 1 }, { u"2", "q", 2 },
        { u"-0", "d", -0.0 }, { u"18446744073709551615", "Q", 18446744073709551615.0 }, { u"1e400", "", 0 } };
    for (auto& c : numbers) {
        Any v = JSON::parse(c.text);
        if (!*c.type) {
            EXPECT_TRUE(v.isAbsent()) << u8(c.text);
            continue;
        }
        auto* n = numberIn(v);
        ASSERT_TRUE(n) << u8(c.text);
        EXPECT_FALSE(n->isBoolean());
        EXPECT_STREQ(n->objCType(), c.type);
        EXPECT_EQ(n->doubleValue(), c.value);
    }
    EXPECT_EQ(u8(*JSON::parse(u"\"a\\u00e9\"").string()), "a\xC3\xA9");

    Any list = JSON::parse(u"[true,1]");
    auto* first = numberIn(list.arrayStorage()->items[0]);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isBoolean()) << "inside a list true stays a boolean number";
    EXPECT_EQ(u8(JSON::stringify(list)), "[true,1]");
}

TEST_F(JSONBase, NullKeysAndElements)
{
    Any parsed = JSON::parse(u"{\"a\":null,\"b\":1}");
    ASSERT_TRUE(member(parsed, u"a"));
    EXPECT_TRUE(member(parsed, u"a")->isNothing());
    EXPECT_EQ(plain::presentEntries(parsed).size(), 1u);
    EXPECT_EQ(plain::allEntries(parsed).size(), 2u);

    Any object = JSON::parseObject(u"{\"a\":null,\"b\":{\"c\":null,\"d\":[null,{\"e\":null}]}}");
    EXPECT_FALSE(member(object, u"a"));
    const Any* b = member(object, u"b");
    ASSERT_TRUE(b);
    EXPECT_FALSE(member(*b, u"c")) << "dropped at every depth";
    const auto& d = member(*b, u"d")->arrayStorage()->items;
    EXPECT_TRUE(d[0].isAbsent());
    EXPECT_EQ(plain::keys(d[1]).size(), 0u);

    Any list = JSON::parse(u"[1,null]");
    EXPECT_TRUE(list.arrayStorage()->items[1].isAbsent());
    EXPECT_FALSE(JSON::parseArray(u"[1,null]"));
    EXPECT_EQ(recorded(), "") << "a null element is no failure to record";

    EXPECT_TRUE(resolveInOperator(parsed, u"b"));
    EXPECT_FALSE(resolveInOperator(parsed, u"B"));
    EXPECT_FALSE(resolveInOperator(JSON::parse(u"{}"), u"a"));

    Any deep = JSON::parse(u"[[{\"a\":null}]]");
    const Any& inner = deep.arrayStorage()->items[0].arrayStorage()->items[0];
    ASSERT_TRUE(member(inner, u"a"));
    EXPECT_TRUE(member(inner, u"a")->isNothing());
}

TEST_F(JSONBase, FailuresAreRecordedAndClearedByTheNextCall)
{
    EXPECT_TRUE(JSON::parse(u"{\"a\":").isAbsent());
    // The reader's own localized description.
    EXPECT_EQ(recorded(), "The operation couldn\u2019t be completed. (NSCocoaErrorDomain error 3840.)");
    EXPECT_TRUE(JSON::parse(u"[]").arrayStorage());
    EXPECT_EQ(recorded(), "");
    EXPECT_TRUE(JSON::parse(u"").isAbsent());
    EXPECT_NE(recorded(), "");

    EXPECT_TRUE(JSON::parse(String(1, char16_t(0xD800))).isAbsent());
    EXPECT_EQ(u8(String(kJSONErrorNoData)), recorded());

    EXPECT_TRUE(JSON::parseObject(u"[1]").isAbsent());
    EXPECT_EQ(u8(String(kJSONErrorWrongType)), recorded());
    Any fallback = Any("fallback");
    EXPECT_EQ(describe(JSON::parseObject(u"[1]", fallback)), "fallback");
    EXPECT_EQ(u8(String(kJSONErrorWrongType)), recorded());
    EXPECT_FALSE(JSON::parseArray(u"{}"));
    EXPECT_EQ(JSON::parseArray(u"{}", { Any(Int { 7 }) }).size(), 1u);
    EXPECT_EQ(describe(JSON::parse(u"null", Any("d"))), "d");

    JZKivBridge::setFlag(JZKivFlag::BaseIpa, false);
    EXPECT_TRUE(JSON::parse(u"{").isAbsent());
    EXPECT_EQ(recorded(), "") << "outside the base package nothing is kept";
}

TEST_F(JSONBase, StringifyTexts)
{
    auto map = [](std::vector<std::pair<Any, Any>> entries) {
        return Any::dictionary(std::move(entries), "Dictionary<String, Optional<Any>>");
    };
    struct Case {
        Any value;
        const char* text;
    } cases[] = {
        { Any(), "null" },
        { JSON::parse(u"{\"b\":1,\"a\":{\"d\":[1,2.5,\"x/y\"],\"c\":null}}"),
            R"({"a":{"d":[1,2.5,"x\/y"]},"b":1})" },
        { map({ { Any("k"), Any() }, { Any("j"), Any(NSNull::null()) } }), R"({"j":null,"k":null})" },
        { Any::array({ Any(), Any(Int { 1 }) }, "Array<Optional<Any>>"), "[null,1]" },
        { map({ { Any("list"), Any::array({ JSON::parse(u"{\"z\":1,\"y\":2}") }) } }),
            R"({"list":[{"y":2,"z":1}]})" },
        { Any(makeInteger(3)), "3" },
        { Any(makeDouble(2.5)), "2.5" },
        { Any(makeDouble(3.0)), "3" },
        { Any(true), "true" },
        { Any(NSNumber::numberWithBool(false)), "false" },
        { Any(u"a\"b\n\U0001F600"), "\"a\\\"b\\n\xF0\x9F\x98\x80\"" },
        { Any(Double { 1e100 }), "1e+100" },
        // JSON has no NaN or infinity: as elements they become null, alone they have no text.
        { Any::array({ Any(makeDouble(NAN)), Any(Double { -INFINITY }), Any(Float { INFINITY }) }),
            "[null,null,null]" },
        { map({ { Any("n"), Any(Double { NAN }) } }), R"({"n":null})" },
        { Any(Double { NAN }), "" },
        { Any(makeDouble(INFINITY)), "" },
        { Any::dictionary({ { Any(Int { 1 }), Any(Int { 2 }) } }, "Dictionary<Int, Int>"), "[1: 2]" },
        { Any(rt::make<Shape>(Any())), "null" },
        { Any(rt::make<Shape>(Any(rt::make<Shape>(Any(Int { 5 }))))), "5" },
        { Any::array({ Any(rt::make<Shape>(JSON::parse(u"{\"q\":[1]}"))) }), R"([{"q":[1]}])" },
        // A value that answers no form of its own: a plain object leaves its key out, a map writes null.
        { JSON::makeJSONObject(map({ { Any("gone"), Any(rt::make<Shape>(Any())) },
              { Any("kept"), Any(rt::make<Shape>(Any(Int { 1 }))) } })),
            R"({"kept":1})" },
        { map({ { Any("gone"), Any(rt::make<Shape>(Any())) } }), R"({"gone":null})" },
        { Any::array({ JSON::makeJSONObject(map({ { Any("a"), Any(rt::make<Shape>(Any())) } })) }), "[{}]" },
        { Any(NSArray::array({ nsstr("a"), NSNull::null() })), R"(["a",null])" },
        { Any(NSNull::null()), "null" },
    };
    for (auto& c : cases)
        EXPECT_EQ(u8(JSON::stringify(c.value)), c.text) << describe(c.value);

    // What the writer refuses goes to the runtime core's model mapper (installed when the library
    // loads; without one such values give the empty text).
    Any dated = Any::array({ Any(NSDate::date()) });
    EXPECT_EQ(u8(JSON::stringify(dated)).size(), 28u) << "a date text in the mapper's format";
    JSON::setModelMapper(nullptr);
    EXPECT_EQ(u8(JSON::stringify(dated)), "");
    JSON::setModelMapper([](const Any&) { return std::optional<String>(u"[\"mapped\"]"); });
    EXPECT_EQ(u8(JSON::stringify(dated)), "[\"mapped\"]");
    // The mapper is given the form a value chose for itself, not the value that chose it.
    const rt::Object* mapped = nullptr;
    JSON::setModelMapper([&](const Any& value) {
        mapped = value.objectPointer();
        return std::optional<String>(u"\"date\"");
    });
    auto date = NSDate::date();
    EXPECT_EQ(u8(JSON::stringify(Any(rt::make<Shape>(Any(date))))), "\"date\"");
    EXPECT_EQ(mapped, date.get());
    installModelMapper();

    EXPECT_EQ(u8(JSON::stringify(std::optional<Double> { 2.5 })), "2.5");
    EXPECT_EQ(u8(JSON::stringify(std::optional<Double> { NAN })), "");
    EXPECT_EQ(u8(JSON::stringify(std::optional<String> {})), "null");
    EXPECT_EQ(u8(JSON::stringify(std::optional<std::vector<Int>> { std::vector<Int> { 1, 2 } })), "[1,2]");
    EXPECT_EQ(u8(JSON::stringify(
                  std::optional<std::vector<UInt64>> { std::vector<UInt64> { 18446744073709551615ULL, 0 } })),
        "[18446744073709551615,0]");
    EXPECT_EQ(
        u8(JSON::stringify(std::optional<Int64> { -9223372036854775807LL - 1 })), "-9223372036854775808");
    EXPECT_EQ(u8(JSON::stringify(std::optional<OwnForm> { OwnForm {} })), "{\"own\":true}")
        << "its own form, not its encoding";
}

TEST_F(JSONBase, RoundTripsKeepIntegersAndSurrogatePairs)
{
    const char16_t* texts[] = {
        u"[9007199254740993,-9223372036854775808,18446744073709551615,0,-1,1.5,1e-7]",
        u"{\"emoji\":\"\U0001F600\\ud83d\\ude01\",\"cjk\":\"\u4E2D\u6587\",\"esc\":\"\\u0001\\t\"}",
        u"[[[[{\"a\":[{},[],\"\"]}]]]]",
    };
    for (const char16_t* text : texts) {
        Any first = JSON::parse(text);
        auto written = JSON::stringify(first);
        ASSERT_TRUE(written);
        Any second = JSON::parse(*written);
        EXPECT_EQ(u8(JSON::stringify(second)), u8(written)) << u8(text);
    }
    Any big = JSON::parse(u"[9007199254740993]");
    auto* n = numberIn(big.arrayStorage()->items[0]);
    EXPECT_STREQ(n->objCType(), "q");
    EXPECT_EQ(n->longLongValue(), 9007199254740993LL);
    EXPECT_EQ(u8(JSON::stringify(big)), "[9007199254740993]");
    Any pair = JSON::parse(u"\"\\ud83d\\ude00\"");
    EXPECT_EQ(*pair.string(), u"\U0001F600");
}

TEST_F(JSONBase, TypedParsing)
{
    EXPECT_TRUE(JSON::parse(u"{\"a\":1}", As<ZYLJSONObjectRef> {}));
    auto asAny = JSON::parse(u"{\"a\":1,\"n\":null}", As<Any> {});
    ASSERT_TRUE(asAny);
    EXPECT_TRUE(asAny->dictionaryStorage()) << "with the any type a cleaned map, not a plain object";
    EXPECT_FALSE(JSON::parse(u"{\"a\":null}", As<Map<String, Any>> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorNullInNonNull)));
    auto nullable = JSON::parse(u"{\"a\":null,\"b\":2}", As<Map<String, std::optional<Any>>> {});
    ASSERT_TRUE(nullable);
    EXPECT_FALSE(nullable->at(u"a").has_value());

    EXPECT_FALSE(JSON::parse(u"null", As<Any> {}));
    EXPECT_EQ(recorded(), "");
    EXPECT_FALSE(JSON::parse(u"null", As<ZYLJSONObjectRef> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));

    EXPECT_FALSE(JSON::parse(u"[1,null]", As<std::vector<Any>> {}));
    EXPECT_EQ(recorded(), "");
    auto optionals = JSON::parse(u"[1,null]", As<std::vector<std::optional<Any>>> {});
    ASSERT_TRUE(optionals);
    EXPECT_EQ(optionals->size(), 2u);
    EXPECT_FALSE((*optionals)[1].has_value());

    auto one = JSON::parse(u"1", As<Any> {});
    ASSERT_TRUE(one && numberIn(*one));
    EXPECT_EQ(JSON::parse(u"1", As<Bool> {}), std::optional<Bool>(true)) << "the platform's conversion of 1";
    EXPECT_EQ(JSON::parse(u"42", As<Int> {}), std::optional<Int>(42));
    EXPECT_EQ(JSON::parse(u"\"t\"", As<String> {}), std::optional<String>(u"t"));
    EXPECT_TRUE(JSON::parse(u"2.5", As<Number> {}));
    EXPECT_EQ(JSON::parse(u"2.5", Int { 9 }, As<Int> {}), 9);
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));

    EXPECT_EQ(JSON::parseArray(u"[1,2]", As<Number> {})->size(), 2u);
    EXPECT_EQ(JSON::parseArray(u"[{},{\"a\":1}]", As<ZYLJSONObjectRef> {})->size(), 2u);
    EXPECT_FALSE(JSON::parseArray(u"[1,{}]", As<ZYLJSONObjectRef> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));
    auto lists = JSON::parseArray(u"[[1,null]]", As<Any> {});
    ASSERT_TRUE(lists);
    EXPECT_TRUE((*lists)[0].arrayStorage()->items[1].isAbsent());
    auto raw = JSON::parseArray(u"[[1,null]]", As<std::vector<Any>> {});
    ASSERT_TRUE(raw);
    EXPECT_TRUE((*raw)[0][1].isNull()) << "other element types are not cleaned: the null marker stays";
    EXPECT_FALSE(JSON::parse(u"{}", As<rt::Ref<NSDate>> {}))
        << "model classes go through the decodable forms";
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));

    EXPECT_FALSE(JSON::parseObject(u"[1]", As<Map<String, Any>> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorNoData)));
    EXPECT_TRUE(JSON::parseObject(u"{\"a\":1}", As<Map<String, Int>> {}));

    // A subclass of the plain object: the object made is not of it, which is no wrong-type text.
    using Sub = rt::Ref<PlainSubclass>;
    EXPECT_FALSE(JSON::parse(u"{\"a\":1}", As<Sub> {}));
    EXPECT_EQ(recorded(), "");
    EXPECT_FALSE(JSON::parseObject(u"{}", As<Sub> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorNoData))) << "no row of the object form matches";
    EXPECT_FALSE(JSON::parseArray(u"[{}]", As<Sub> {}));
    EXPECT_EQ(recorded(), "");
    EXPECT_FALSE(JSON::parseArray(u"[{},1]", As<Sub> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));
    EXPECT_FALSE(JSON::parse(u"[1]", As<Sub> {}));
    EXPECT_EQ(recorded(), u8(String(kJSONErrorWrongType)));
    EXPECT_TRUE(JSON::parseArray(u"[]", As<Sub> {}));
}

namespace {
struct Person {
    String name;
    Int age { 0 };
    std::optional<String> nickname;
    static Person zylDecode(const Decoder& decoder)
    {
        auto keyed = decoder.container();
        return { keyed.decode<String>(u"name"), keyed.decode<Int>(u"age"),
            keyed.decodeIfPresent<String>(u"nickname") };
    }
};
struct SourceAware {
    std::string source;
    static SourceAware zylDecode(const Decoder& decoder)
    {
        return { *cast<std::string>(decoder.userInfo().at(std::string(kJZZYLDecoderJSONString))) };
    }
};
} // namespace

TEST_F(JSONBase, DecodableParsing)
{
    auto person = JSON::parse(u"{\"name\":\"Ann\",\"age\":30}", Decode<Person> {});
    ASSERT_TRUE(person);
    EXPECT_EQ(person->age, 30);
    EXPECT_FALSE(person->nickname);
    EXPECT_EQ(recorded(), "");
    EXPECT_FALSE(JSON::parse(u"{\"name\":\"Ann\"}", Decode<Person> {}));
    EXPECT_EQ(recorded(), "The data couldn\u2019t be read because it is missing.");
    EXPECT_FALSE(JSON::parseObject(u"{\"name\":1,\"age\":1}", Decode<Person> {}));
    EXPECT_EQ(recorded(), "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    auto people = JSON::parseArray(
        u"[{\"name\":\"A\",\"age\":1},{\"name\":\"B\",\"age\":2,\"nickname\":\"b\"}]", Decode<Person> {});
    ASSERT_TRUE(people);
    EXPECT_EQ((*people)[1].nickname, std::optional<String>(u"b"));
    EXPECT_EQ(JSON::parse(u"{", Person { u"none", 0, std::nullopt }, Decode<Person> {}).name, u"none");
    EXPECT_EQ(JSON::parse(u"{\"x\":1}", Decode<SourceAware> {})->source, "{\"x\":1}");
    EXPECT_FALSE(JSON::parse(u"1.5", Decode<Int> {}));
    EXPECT_FALSE(JSON::parse(u"true", Decode<Int> {})) << "the decoder takes no boolean for a number";
}

// ---- Conformance and robustness -------------------------------------------------------------

TEST_F(JSONBase, AcceptsAndRefusesLikeTheSuite)
{
    if (!std::filesystem::exists(jsonTestSuiteFile()))
        GTEST_SKIP() << jsonTestSuiteFile() << " is missing; run scripts/setup-deps";
    auto cases = loadJSONTestSuite();
    ASSERT_TRUE(cases);

    std::string misjudged;
    size_t accepted = 0;
    for (const auto& c : *cases) {
        const std::string& name = c.name;
        const String& input = c.input->utf16();
        clearDebugErrorInfo();
        Any value = JSON::parse(input);
        // "null" parses to nothing without a failure; anything else that gives nothing failed.
        bool ok = !value.isAbsent() || !currentApiError();
        if ((name.starts_with("y_") && !ok) || (name.starts_with("n_") && ok))
            misjudged += " " + name;
        if (!ok)
            continue;
        ++accepted;
        // What is read writes back to text that reads to the same text again.
        auto written = JSON::stringify(value);
        ASSERT_TRUE(written) << name;
        if (!value.isAbsent() && !(value.get<bool>())) {
            EXPECT_EQ(u8(JSON::stringify(JSON::parse(*written))), u8(written)) << name;
        }
    }
    EXPECT_TRUE(misjudged.empty()) << "misjudged:" << misjudged;
    EXPECT_GT(accepted, 0u);
}

// The one-pass builder must give what the step-by-step cleaning gives: a plain object per map with
// null-valued keys kept, absent list elements for null.
TEST_F(JSONBase, OnePassParseMatchesTheCleaningSteps)
{
    const char* texts[] = {
        R"({"a":null,"b":[1,null,{"c":null,"d":[[null]]}],"e":{"f":{"g":null}}})",
        R"([{"x":1,"x":null},[{"y":[]}],null,"s"])",
        R"({"dup":1,"dup":2,"k":{"dup":null,"dup":3}})",
    };
    std::function<std::string(const Any&)> shape = [&](const Any& v) -> std::string {
        if (plain::isPlainObject(v)) {
            std::string out = "{";
            for (const auto& [key, value] : plain::allEntries(v))
                out += describe(key) + ":" + shape(value) + ",";
            return out + "}";
        }
        if (auto* list = v.arrayStorage()) {
            std::string out = "[";
            for (const auto& item : list->items)
                out += shape(item) + ",";
            return out + "]";
        }
        return v.isNothing() ? "nil" : describe(v);
    };
    for (const char* text : texts) {
        auto read = readJSONValue(text);
        ASSERT_FALSE(read.error);
        Any stepwise = read.value.dictionaryStorage()
            ? JSON::makeJSONObject(JSON::removeNSNullValues(*read.value.dictionaryStorage()))
            : JSON::deepMapArrayToJSONObject(JSON::removeNSNullValues(*read.value.arrayStorage()));
        // The conversion of the plain object's constructor drops null markers, which cleaning has
        // already turned into absent values; so both keep the keys.
        EXPECT_EQ(shape(JSON::parse(fromUTF8(text))), shape(stepwise)) << text;
    }
}

TEST_F(JSONBase, MutatedInputsNeverCrash)
{
    const std::string seeds[] = {
        R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\ud83d\ude00\n"],"b":{"c":{}}})",
        "[\"\xC3\xA9\xF0\x9F\x98\x80\",18446744073709551615,-9223372036854775809,0.1,[[[[]]]]]",
    };
    const char interesting[]
        = { '[', ']', '{', '}', '"', '\\', ',', ':', '0', '9', 'e', '-', '.', 'u', 'n', ' ', '\x80', '\xFF' };
    std::mt19937 random(77);
    auto pick = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    for (int round = 0; round < 5000; ++round) {
        std::string text = seeds[pick(std::size(seeds))];
        for (size_t edits = 1 + pick(3); edits > 0; --edits) {
            size_t at = pick(text.size());
            if (pick(2))
                text[at] = interesting[pick(sizeof interesting)];
            else
                text.insert(at, 1, interesting[pick(sizeof interesting)]);
        }
        String input = fromUTF8(text);
        Any value = JSON::parse(input);
        JSON::parseObject(input);
        JSON::parseArray(input);
        JSON::parse(input, As<Map<String, std::optional<Any>>> {});
        if (!value.isAbsent()) {
            ASSERT_TRUE(JSON::stringify(value)) << text;
        }
    }
}

TEST_F(JSONBase, DeepNestingIsRefusedNotOverflowed)
{
    struct Level {
        const char16_t* open;
        const char16_t* close;
    };
    for (auto level : { Level { u"[", u"]" }, Level { u"{\"a\":", u"}" } }) {
        String deep;
        for (int depth = 0; depth < 100'000; ++depth)
            deep += level.open;
        deep += u"1";
        for (int depth = 0; depth < 100'000; ++depth)
            deep += level.close;
        EXPECT_TRUE(JSON::parse(deep).isAbsent()) << u8(level.open);
        EXPECT_NE(recorded(), "");
        EXPECT_TRUE(JSON::parseObject(deep).isAbsent()) << u8(level.open);
    }
    String fine(500, u'[');
    Any nested = JSON::parse(fine + String(500, u']'));
    ASSERT_TRUE(nested.arrayStorage());
    EXPECT_EQ(JSON::stringify(nested)->size(), 1000u);
}

namespace {

// One way a value can hold the previous one, and the text the JSON of one level puts around it.
struct JSONNesting {
    const char* name;
    std::function<Any(Any inner)> wrap;
    const char* open;
    const char* close;
    int depth;
};

Any textMap(Any inner)
{
    return Any::dictionary({ { Any("a"), std::move(inner) } }, "Dictionary<String, Optional<Any>>");
}

} // namespace

TEST_F(JSONBase, ValuesNestedHoweverDeepAreWrittenWhole)
{
    zyltest::onSmallStack([&] {
        // The list goes 200,000 levels down (a tenth under the sanitizers); the others, dearer to
        // make and convert, take the same roads through the writer and the conversion at fewer.
        const JSONNesting nestings[] = {
            { "list", [](Any inner) { return Any::array({ std::move(inner) }); }, "[", "]",
                zyltest::deepLevels(200'000) },
            { "map", textMap, R"({"a":)", "}", zyltest::deepLevels(50'000) },
            { "plain object",
                [](Any inner) {
                    return Any(rt::make<ZYLJSONObject>(
                        Any::dictionary({ { Any("a"), std::move(inner) } }, "Dictionary<String, Any>")));
                },
                R"({"a":)", "}", zyltest::deepLevels(20'000) },
            // Each level a value whose own form is a list or plain object holding the next one: the
            // forms are converted, at every depth, before they are written.
            { "own form as list",
                [](Any inner) { return Any(rt::make<Shape>(Any::array({ std::move(inner) }))); }, "[", "]",
                zyltest::deepLevels(50'000) },
            { "own form as plain object",
                [](Any inner) {
                    return Any(rt::make<Shape>(JSON::makeJSONObject(textMap(std::move(inner)))));
                },
                R"({"a":)", "}", zyltest::deepLevels(20'000) },
        };
        for (const auto& nesting : nestings) {
            Any value = Any(Int { 1 });
            for (int depth = 0; depth < nesting.depth; ++depth)
                value = nesting.wrap(std::move(value));
            std::string expected;
            for (int depth = 0; depth < nesting.depth; ++depth)
                expected += nesting.open;
            expected += "1";
            for (int depth = 0; depth < nesting.depth; ++depth)
                expected += nesting.close;
            auto text = JSON::stringify(value);
            ASSERT_TRUE(text) << nesting.name;
            // Compared whole, but not printed whole when it differs.
            std::string written = u8(*text);
            EXPECT_EQ(written.size(), expected.size()) << nesting.name;
            EXPECT_TRUE(written == expected) << nesting.name << ": " << written.substr(0, 80);
        }
    });
}

TEST_F(JSONBase, WhatTheWriterRefusesAtAnyDepthIsAnsweredWithoutOverflow)
{
    zyltest::onSmallStack([&] {
        // A date, which only the model mapper writes, far down: the mapper follows no value that deep
        // (it would make platform containers as deep), so there is no text.
        Any deepDate = Any::array({ Any(NSDate::date()) });
        for (int depth = 0; depth < zyltest::deepLevels(200'000); ++depth)
            deepDate = Any::array({ std::move(deepDate) });
        EXPECT_EQ(u8(JSON::stringify(deepDate)), "");
        Any inPlainObject = Any(
            rt::make<ZYLJSONObject>(Any::dictionary({ { Any("a"), deepDate } }, "Dictionary<String, Any>")));
        EXPECT_EQ(u8(JSON::stringify(inPlainObject)), "");

        // Values that hold themselves are refused by the writer instead of written without end: the
        // mapper answers for them.
        JSON::setModelMapper([](const Any&) { return std::optional<String>(u"\"held\""); });
        auto object = rt::make<ZYLJSONObject>();
        object->set(u"self", Any(object));
        auto listForm = rt::make<Shape>(Any());
        listForm->answer = Any::array({ Any(listForm) });
        // Its chain of own forms never ends.
        auto selfForm = rt::make<Shape>(Any());
        selfForm->answer = Any(selfForm);
        auto list = NSMutableArray::array();
        list->addObject(list);
        struct Case {
            const char* name;
            Any value;
        } cases[] = {
            { "plain object", Any(object) },
            { "own form", Any(listForm) },
            { "own form in a list", Any::array({ Any(listForm) }) },
            { "endless own form in a list", Any::array({ Any(selfForm) }) },
            { "platform list", Any(list) },
        };
        for (const auto& c : cases)
            EXPECT_EQ(u8(JSON::stringify(c.value)), "\"held\"") << c.name;
        object->set(u"self", Any());
        listForm->answer = Any();
        selfForm->answer = Any();
        list->removeAllObjects();
        installModelMapper();
    });
}
