#include "platform/javascriptcore/JSContext.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(JSContext, CarriesNativeValuesIntoTheGlobalScope)
{
    auto context = rt::make<JSContext>();
    const std::pair<rt::Id, std::string_view> cases[] = {
        { nsstr("text"), R"(string "text")" },
        { NSNumber::numberWithInt(7), "number 7" },
        { NSNumber::numberWithBool(true), "boolean true" },
        { rt::Id(NSNull::null()), "object null" },
        { nullptr, "undefined undefined" },
        { NSArray::array({ nsstr("a"), NSNumber::numberWithDouble(1.5) }), R"(object ["a",1.5])" },
        { NSDictionary::dictionary({ { nsstr("k"), NSArray::array({}) } }), R"(object {"k":[]})" },
    };
    for (const auto& [object, expected] : cases) {
        context->setObjectForKeyedSubscript(object.get(), nsstr("v").get());
        auto text
            = context
                  ->evaluateScript(nsstr("typeof v + ' ' + (v === undefined ? v : JSON.stringify(v))").get())
                  ->toString();
        EXPECT_EQ(text->utf8(), expected);
    }
    EXPECT_THROW(
        context->setObjectForKeyedSubscript(rt::make<rt::Object>().get(), nsstr("v").get()), rt::Exception);
}

// A page may give an empty array any length: past the limit it stays a script value instead of
// billions of nulls; below it, holes read as the null object.
TEST(JSContext, AnArrayOfHugeLengthStaysAScriptValue)
{
    auto context = rt::make<JSContext>();
    auto huge = context->context().evaluate("var a = []; a.length = 4e9; a");
    ASSERT_TRUE(huge.ok());
    EXPECT_FALSE(rt::dynamicCast<NSArray>(context->objectFor(huge.value())));
    auto holes = context->context().evaluate("var b = [1]; b.length = 3; b");
    ASSERT_TRUE(holes.ok());
    auto array = rt::dynamicCast<NSArray>(context->objectFor(holes.value()));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->count(), 3u);
}

TEST(JSContext, KeepsTheLastUncaughtException)
{
    auto context = rt::make<JSContext>();
    auto answer = context->evaluateScript(nsstr("throw new RangeError('far')").get());
    EXPECT_TRUE(answer->isUndefined());
    ASSERT_TRUE(context->exception());
    EXPECT_EQ(context->exception()->toString()->utf8(), "RangeError: far");
    EXPECT_EQ(context->evaluateScript(nsstr("6 * 7").get())->toDouble(), 42);
    EXPECT_TRUE(context->objectForKeyedSubscript(nsstr("missing").get())->isUndefined());
    EXPECT_FALSE(context->evaluateScript(nsstr("Symbol()").get())->toString());
}

TEST(JSContext, RefusesValuesOfAnotherContext)
{
    auto one = rt::make<JSContext>();
    auto two = rt::make<JSContext>();
    auto value = one->evaluateScript(nsstr("({})").get());
    EXPECT_THROW(two->setObjectForKeyedSubscript(value.get(), nsstr("v").get()), rt::Exception);
}

} // namespace
