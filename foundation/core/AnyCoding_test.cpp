// Coding of values of any type: the keyed encoding container's rules and decoding by a requested
// type known at run time.
#include "foundation/core/Coding.h"

#include "foundation/core/ZYLJSONObject.h"
#include "foundation/stdlib/JSON.h"
#include "platform/base/NSNumber.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zyl;

namespace {

class ChoosesItsForm final : public rt::Object, public IJSONStringify {
    RT_CLASS(ChoosesItsForm, rt::Object)
public:
    Any toJSON() const override { return Any(std::vector<Any> { Any(u"own"), Any(2) }); }
};

std::string written(const KeyedEncodingContainer& container)
{
    return JSONEncoder {}.write(container.encoded());
}

Any plainObject(std::u16string_view text)
{
    return JSON::parseObject(String(text));
}

} // namespace

RT_IMPLEMENT(ChoosesItsForm) { }

TEST(AnyCoding, EncodeByRunTimeKind)
{
    const std::pair<Any, const char*> cases[] = {
        { Any::dictionary(
              { { Any(u"n"), Any(Int(1)) }, { Any(u"list"), Any(std::vector<Any> { Any(true), Any() }) } },
              "Dictionary<String, Any>"),
            R"({"k":{"list":[true,null],"n":1}})" },
        // A top-level integer keeps every bit.
        { Any(std::numeric_limits<long long>::max()), R"({"k":9223372036854775807})" },
        { Any(Int(3)), R"({"k":3})" },
        { Any(0.5), R"({"k":0.5})" },
        { Any(true), R"({"k":true})" },
        { Any(u"t"), R"({"k":"t"})" },
        { Any(rt::Id(NSNumber::numberWithInt(7))), R"({"k":7})" },
        { plainObject(u"{\"a\":{\"b\":[1]}}"), R"({"k":{"a":{"b":[1]}}})" },
        { Any(rt::Id(rt::make<ChoosesItsForm>())), R"({"k":["own",2]})" },
        { Any(std::vector<Any> { plainObject(u"{\"c\":1}"), Any(rt::Id(rt::make<ChoosesItsForm>())) }),
            R"({"k":[{"c":1},["own",2]]})" },
        // No rule takes these: nothing is written, nothing raised.
        { Any::function(std::function<void()>([] {}), "() -> ()"), "{}" },
        { Any(), "{}" },
    };
    for (const auto& [value, expected] : cases) {
        KeyedEncodingContainer container;
        container.encode(value, u"k");
        EXPECT_EQ(written(container), expected) << value.typeName();
    }

    KeyedEncodingContainer present;
    present.encodeIfPresent(Any(), u"a");
    present.encodeIfPresent(std::optional<String>(), u"b");
    present.encodeIfPresent(std::optional<String>(u"x"), u"c");
    present.encode(String(u"y"), u"d");
    EXPECT_EQ(written(present), R"({"a":null,"c":"x","d":"y"})");

    KeyedEncodingContainer infinite;
    infinite.encode(Any(std::numeric_limits<double>::infinity()), u"k");
    EXPECT_THROW(written(infinite), EncodingError);

    EXPECT_FALSE(DynamicCodingKey::make(1));
    EXPECT_EQ(DynamicCodingKey::make(String())->stringValue(), u"");
    EXPECT_FALSE(DynamicCodingKey::make(u"k")->intValue());
}

namespace {

// Decodes `key` of the object `text` as T; "error" when it throws, "nothing" for no value.
template <class T> std::string decoded(std::string_view text, bool ifPresent = false, bool withSource = true)
{
    auto read = readJSONValue(text);
    CodingUserInfo info;
    if (withSource)
        info[std::string(kJZZYLDecoderJSONString)] = Any(text);
    Decoder decoder(read.value, info);
    try {
        auto container = decoder.container();
        std::optional<T> value;
        if (ifPresent)
            value = container.decodeIfPresent(As<T> {}, u"k");
        else
            value = container.decode(As<T> {}, u"k");
        if (!value)
            return "nothing";
        Any shown;
        if constexpr (requires { value->begin()->second; }) {
            shown = Any::dictionary("Dictionary<String, Any>");
            // An absent value (what a null becomes) is left out of the text.
            for (const auto& pair : *value) {
                const auto& item = pair.second;
                Any entry;
                if constexpr (requires { item.has_value(); })
                    entry = item ? *item : Any();
                else
                    entry = item;
                if (!entry.isNothing())
                    shown.mutableDictionary()->set(Any(pair.first), entry);
            }
        } else {
            shown = Any(*value);
        }
        return toUTF8(JSON::stringify(shown).value_or(u"?"));
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::TypeMismatch) << text;
        EXPECT_EQ(error.codingPath(), "k");
        return "error";
    }
}

// A type that decodes one of its values by the requested type, inside lists.
struct Holder {
    Any value;
    static Holder zylDecode(const Decoder& decoder)
    {
        return { decoder.container().decode(As<Any> {}, u"k") };
    }
};

} // namespace

TEST(AnyCoding, DecodeByRequestedType)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // text, requested type, answer
        { R"({"k":{"a":null,"b":1}})", "plain", R"({"b":1})" },
        { R"({"k":{"a":null,"b":{"c":null}}})", "any", R"({"b":{}})" },
        { R"({"k":[1,null]})", "array", "error" },
        { R"({"k":[1,null]})", "optionals", "[1,null]" },
        { R"({"k":[1,{"a":null}]})", "array", R"([1,{}])" },
        { R"({"k":null})", "any", "error" },
        { R"({"k":"t"})", "any", R"("t")" },
        { R"({"k":1.5})", "number", "1.5" },
        { R"({"k":4611686018427387905})", "number", "4611686018427387905" },
        { R"({"k":"t"})", "text", R"("t")" },
        { R"({"k":3})", "text", "error" },
        { R"({"k":{"a":null}})", "map", "error" },
        { R"({"k":{"a":null,"b":2}})", "optionalMap", R"({"b":2})" },
        { R"({"k":[{"a":1},{"b":2}]})", "plains", R"([{"a":1},{"b":2}])" },
        { R"({"k":[{"a":1},3]})", "plains", "error" },
        { R"({"k":"t"})", "plain", "error" },
        { R"({"other":1})", "any", "error" },
    };
    auto run = [](const std::string& text, const std::string& type, bool ifPresent = false) {
        if (type == "plain")
            return decoded<ZYLJSONObjectRef>(text, ifPresent);
        if (type == "any")
            return decoded<Any>(text, ifPresent);
        if (type == "array")
            return decoded<std::vector<Any>>(text, ifPresent);
        if (type == "optionals")
            return decoded<std::vector<std::optional<Any>>>(text, ifPresent);
        if (type == "number")
            return decoded<Number>(text, ifPresent);
        if (type == "text")
            return decoded<rt::Ref<NSString>>(text, ifPresent);
        if (type == "map")
            return decoded<Map<String, Any>>(text, ifPresent);
        if (type == "optionalMap")
            return decoded<Map<String, std::optional<Any>>>(text, ifPresent);
        return decoded<std::vector<ZYLJSONObjectRef>>(text, ifPresent);
    };
    for (const auto& [text, type, expected] : cases)
        EXPECT_EQ(run(text, type), expected) << text << " as " << type;

    // Only a missing key (or missing source text) is nothing to decodeIfPresent.
    EXPECT_EQ(run(R"({"other":1})", "any", true), "nothing");
    EXPECT_EQ(run(R"({"k":[1,null]})", "array", true), "error");
    EXPECT_EQ(decoded<Any>(R"({"k":1})", false, false), "error");
    EXPECT_EQ(decoded<Any>(R"({"k":1})", true, false), "nothing");

    // Inside lists, each element's own key is found.
    auto holders = JSONDecoder {}.decode<std::vector<Holder>>(R"([{"k":{"x":1}},{"k":[2]}])");
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(JSON::stringify(holders[0].value).value_or(u"?"), u"{\"x\":1}");
    EXPECT_TRUE(dynamic_cast<const ZYLJSONObject*>(holders[0].value.objectPointer()));
    EXPECT_EQ(JSON::stringify(holders[1].value).value_or(u"?"), u"[2]");
}
