#include "platform/kivbase/ScriptMessage.h"

#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the general reader makes of a message: the names and the arguments' JSON, or nothing.
struct GeneralMessage {
    std::string feature;
    std::string method;
    std::string arguments;
};

std::optional<GeneralMessage> readGenerally(std::string_view text)
{
    auto read = NSJSONSerialization::JSONObjectWithData(text);
    auto array = read.ok() ? rt::dynamicCast<NSArray>(read.value()) : nullptr;
    if (!array || array->count() != 3)
        return std::nullopt;
    auto feature = rt::dynamicCast<NSString>(array->items()[0]);
    auto method = rt::dynamicCast<NSString>(array->items()[1]);
    auto arguments = rt::dynamicCast<NSArray>(array->items()[2]);
    if (!feature || !method || !arguments || !feature->length() || !method->length())
        return std::nullopt;
    return GeneralMessage { feature->utf8(), method->utf8(),
        NSJSONSerialization::dataWithJSONObject(arguments.get()).value() };
}

std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// A message of the usual shape is read into exactly what the general reader makes of it (the same
// names, arguments equal and of the same classes); anything else is left to the general reader,
// including every message it reads in another way or refuses.
TEST(ScriptMessage, TheUsualShapeReadsAsTheGeneralReaderReadsIt)
{
    struct Case {
        std::string text;
        bool usual;
    } cases[] = {
        { R"(["Echo","echoSync",["x"]])", true },
        { R"(["Echo","echoSync",[]])", true },
        { R"(["F","m",[1,-2,2.5,1e300,18446744073709551615,true,false,null]])", true },
        { R"(["F","m",[{"a":[1,{"b":"c"}]},"caf\u00e9","\ud83d\ude00","é","\"\\"]])", true },
        { R"(["a.b$_1 ~!","m:",[[[]]]])", true },
        { R"(["F","m",[ 1 , 2 ]])", true },
        { R"(["F","m",)" + nested(511) + "]", true }, // as deep as the general reader goes
        // Spaces, escapes and wider characters in the names take the general reader.
        { R"( ["F","m",[]])", false },
        { R"(["F", "m",[]])", false },
        { R"(["F","m", []])", false },
        { R"(["F","m",[] ])", false },
        { R"(["F","m",[]] )", false },
        { R"(["\u0046","m",[]])", false },
        { R"(["F","m\"",[]])", false },
        { R"(["Fé","m",[]])", false },
        { "[\"F\t\",\"m\",[]]", false },
        // A lone surrogate escape, read again by the frame with U+FFFD.
        { R"(["F","m",["\ud800"]])", false },
        // No message at all, or one the general reader refuses.
        { R"(["","m",[]])", false },
        { R"(["F","",[]])", false },
        { R"(["F","m",{}])", false },
        { R"(["F","m","x"])", false },
        { R"(["F","m",[1],[2]])", false },
        { R"(["F","m",[],1])", false },
        { R"(["F","m",[]]])", false },
        { R"(["F","m",[])", false },
        { R"(["F","m",[1,]])", false },
        { R"(["F","m"])", false },
        { R"(["F",1,[]])", false },
        { std::string(R"(["F","m",[)") + '\0' + "]]", false },
        { std::string(R"(["F","m",[)") + '\0' + '\0' + "]]", false },
        { std::string(R"(["F","m",[)") + '\0' + "]" + '\0' + "]", false },
        { R"(["F","m",)" + nested(512) + "]", false }, // too deep inside the message
        { "", false },
        { "[", false },
        { "[]", false },
    };
    for (const auto& c : cases) {
        auto usual = readUsualScriptMessage(c.text);
        auto general = readGenerally(c.text);
        EXPECT_EQ(usual.has_value(), c.usual) << c.text;
        if (!usual)
            continue;
        ASSERT_TRUE(general) << c.text;
        EXPECT_EQ(usual->feature, general->feature) << c.text;
        EXPECT_EQ(usual->method, general->method) << c.text;
        ASSERT_TRUE(usual->arguments) << c.text;
        EXPECT_EQ(NSJSONSerialization::dataWithJSONObject(usual->arguments.get()).value(), general->arguments)
            << c.text;
        auto whole = rt::dynamicCast<NSArray>(NSJSONSerialization::JSONObjectWithData(c.text).value());
        EXPECT_TRUE(usual->arguments->isEqual(whole->items()[2].get())) << c.text;
        for (size_t i = 0; i < usual->arguments->count(); ++i) {
            auto inWhole = rt::dynamicCast<NSArray>(whole->items()[2])->items()[i];
            EXPECT_EQ(usual->arguments->items()[i]->isa(), inWhole->isa()) << c.text << " argument " << i;
        }
    }
}

// Through a memo, arguments of the text read last are those same arguments; any other text, and
// arguments too long to keep, are read afresh and still read right.
TEST(ScriptMessage, AMemoSharesTheArgumentsOfTheSameText)
{
    ScriptArgumentsMemo memo;
    auto argumentsOf = [&](const std::string& text) {
        auto parts = readUsualScriptMessage(text, &memo);
        return parts ? parts->arguments : nullptr;
    };
    auto json = [](const rt::Ref<NSArray>& array) {
        return array ? NSJSONSerialization::dataWithJSONObject(array.get()).value() : std::string("(none)");
    };
    const std::string call = R"(["UI","currentWebview",["UI","currentWebview",["w"]]])";
    auto first = argumentsOf(call);
    ASSERT_TRUE(first);
    EXPECT_EQ(argumentsOf(call).get(), first.get());

    // The names are not part of what is shared.
    auto other = readUsualScriptMessage(R"(["Echo","echoSync",["UI","currentWebview",["w"]]])", &memo);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->feature, "Echo");
    EXPECT_EQ(other->method, "echoSync");
    EXPECT_EQ(other->arguments.get(), first.get());

    // One byte apart: read afresh, and kept instead.
    auto changed = argumentsOf(R"(["UI","currentWebview",["UI","currentWebview",["v"]]])");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed.get(), first.get());
    EXPECT_EQ(json(changed), R"(["UI","currentWebview",["v"]])");
    EXPECT_EQ(argumentsOf(R"(["UI","currentWebview",["UI","currentWebview",["v"]]])").get(), changed.get());
    EXPECT_EQ(json(argumentsOf(call)), R"(["UI","currentWebview",["w"]])");

    // Malformed arguments are refused whatever the memo holds, and leave it as it was.
    auto kept = argumentsOf(call);
    EXPECT_FALSE(argumentsOf(R"(["UI","currentWebview",["UI",]])"));
    EXPECT_EQ(argumentsOf(call).get(), kept.get());

    // Long arguments are read each time and not kept.
    const std::string longCall
        = R"(["F","m",[")" + std::string(ScriptArgumentsMemo::kLongestText, 'a') + R"("]])";
    auto longOnce = argumentsOf(longCall);
    auto longTwice = argumentsOf(longCall);
    ASSERT_TRUE(longOnce && longTwice);
    EXPECT_NE(longOnce.get(), longTwice.get());
    EXPECT_EQ(json(longTwice), R"([")" + std::string(ScriptArgumentsMemo::kLongestText, 'a') + R"("])");
    EXPECT_EQ(argumentsOf(call).get(), kept.get());
}

} // namespace
