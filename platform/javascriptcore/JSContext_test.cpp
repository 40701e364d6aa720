#include "platform/javascriptcore/JSContext.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// Made in a frame of its own, so that no stale copy of the script object stays in this test's
// frame, where the collector's scan of the stack would find it and keep it alive.
[[gnu::noinline]] rt::Id convertedObjectWithAFunctionAndADate(JSContext& context)
{
    auto made = context.context().evaluate(
        "(function () { var o = { f: function () { return 41 + 1; }, d: new Date(0) }; return o; })()");
    return made.ok() ? context.objectFor(made.value()) : nullptr;
}

// A function (or another value that has no native form) is kept as a script value that outlives
// the script's own references and a collection.
TEST(JSContext, AValueKeptAsAScriptValueOutlivesACollection)
{
    auto context = rt::make<JSContext>();
    auto dictionary = rt::dynamicCast<NSDictionary>(convertedObjectWithAFunctionAndADate(*context));
    ASSERT_TRUE(dictionary);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            context->context()
                .evaluate("var garbage = []; for (var i = 0; i < 100000; i++) garbage.push({ i: i });")
                .ok());
        ASSERT_TRUE(context->context().evaluate("garbage = null;").ok());
        context->context().garbageCollect();
    }
    auto function = rt::dynamicCast<JSValue>(dictionary->objectForKey("f"));
    ASSERT_TRUE(function);
    auto answer = function->value().call(function->value(), {});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().toInt32(), 42);
    auto date = rt::dynamicCast<JSValue>(dictionary->objectForKey("d"));
    ASSERT_TRUE(date);
    auto time = date->value().get("getTime");
    ASSERT_TRUE(time.ok());
    auto zero = time.value().call(date->value(), {});
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero.value().toInt32(), 0);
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

// A value of another context still converts, but its names are not kept: the kept names hold script
// values of their own context, and values of two engines must never meet.
TEST(JSContext, ReadsAValueOfAnotherContextWithoutKeepingItsNames)
{
    auto one = rt::make<JSContext>();
    auto two = rt::make<JSContext>();
    auto value = two->context().evaluate("({ far: [1, { away: 'x' }] })");
    ASSERT_TRUE(value.ok());
    for (int trip = 0; trip < 2; ++trip) {
        auto read = rt::dynamicCast<NSDictionary>(one->objectFor(value.value()));
        ASSERT_TRUE(read);
        auto far = rt::dynamicCast<NSArray>(read->objectForKey("far"));
        ASSERT_TRUE(far && far->count() == 2);
        auto inner = rt::dynamicCast<NSDictionary>(far->items()[1]);
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->objectForKey("away")->describe(), "x");
    }
    EXPECT_EQ(one->memberNames().count(), 0u);
}

// Member names are kept per context in both directions: a kept name must never stand for another,
// and names the keeping passes by (wide characters, lone surrogates, NULs, long names) must still
// arrive whole.
TEST(JSContext, MemberNamesArriveWholeAndNeverStandForOneAnother)
{
    const std::u16string names[] = {
        u"id",
        u"ID",
        u"i",
        std::u16string(u"id\0", 3),
        u"",
        u"7",
        u"caf\u00E9",
        u"\u4E2D",
        u"\U0001F600",
        u"\xD800",
        u"x\xDC00",
        std::u16string(32, u'n'),
        std::u16string(32, u'n') + u"m",
        std::u16string(33, u'n'),
        std::u16string(200, u'w'),
    };
    auto context = rt::make<JSContext>();
    auto source = NSMutableDictionary::dictionary();
    for (size_t i = 0; i < std::size(names); ++i)
        source->setObject(
            NSNumber::numberWithLongLong(static_cast<long long>(i)), NSString::stringWithUTF16(names[i]));
    // Native to script to native, twice, so that the second trip reads names already kept.
    for (int trip = 0; trip < 2; ++trip) {
        SCOPED_TRACE(trip);
        jsc::Value script = context->valueFor(source.get());
        auto back = rt::dynamicCast<NSDictionary>(context->objectFor(script));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->count(), std::size(names));
        for (size_t i = 0; i < std::size(names); ++i) {
            auto number
                = rt::dynamicCast<NSNumber>(back->objectForKey(NSString::stringWithUTF16(names[i]).get()));
            ASSERT_TRUE(number) << i;
            EXPECT_EQ(number->longLongValue(), static_cast<long long>(i));
        }
    }
    // Names made by the page itself, members it inherits included.
    auto made = context->context().evaluate("var o = Object.create({ inherited: 1 }); o['\\uD800'] = 2; "
                                            "o['id\\0'] = 3; o.id = 4; o['caf\\u00E9'] = 5; o");
    ASSERT_TRUE(made.ok());
    auto read = rt::dynamicCast<NSDictionary>(context->objectFor(made.value()));
    ASSERT_TRUE(read);
    const std::pair<std::u16string, long long> expected[] = {
        { u"inherited", 1 },
        { u"\xD800", 2 },
        { std::u16string(u"id\0", 3), 3 },
        { u"id", 4 },
        { u"caf\u00E9", 5 },
    };
    EXPECT_EQ(read->count(), std::size(expected));
    for (const auto& [name, value] : expected) {
        auto number = rt::dynamicCast<NSNumber>(read->objectForKey(NSString::stringWithUTF16(name).get()));
        ASSERT_TRUE(number);
        EXPECT_EQ(number->longLongValue(), value);
    }
}

// An object with more names than the context keeps converts whole, and the kept names stay bounded.
TEST(JSContext, ManyMemberNamesConvertWithinTheBound)
{
    auto context = rt::make<JSContext>();
    auto made = context->context().evaluate("var o = {}; for (var i = 0; i < 1000; i++) o['k' + i] = i; o");
    ASSERT_TRUE(made.ok());
    for (int trip = 0; trip < 2; ++trip) {
        auto read = rt::dynamicCast<NSDictionary>(context->objectFor(made.value()));
        ASSERT_TRUE(read);
        ASSERT_EQ(read->count(), 1000u);
        for (int i = 0; i < 1000; i += 97) {
            auto number = rt::dynamicCast<NSNumber>(read->objectForKey("k" + std::to_string(i)));
            ASSERT_TRUE(number) << i;
            EXPECT_EQ(number->longLongValue(), i);
        }
        EXPECT_LE(context->memberNames().count(), jsc::MemberNames::kMaxNames);
    }
}

// A permanent text (a constant of the process) reaches a page as the engine string kept with the
// member names: every member still reads it whole, though the names fill and start afresh in the
// middle of the answer, and an empty constant stays empty.
TEST(JSContext, PermanentTextsReachThePageWholeThroughTheKeptNames)
{
    auto context = rt::make<JSContext>();
    // Held to the end of the process, as every permanent object is.
    auto permanent = [](std::string_view text) {
        auto made = nsstr(text);
        made->makePermanent();
        return made;
    };
    static const rt::Ref<NSString> kind = permanent("return");
    static const rt::Ref<NSString> empty = permanent("");
    auto answer = NSMutableDictionary::dictionary();
    for (size_t i = 0; i < 3 * jsc::MemberNames::kMaxNames; ++i)
        answer->setObject(i % 2 ? rt::Id(kind) : rt::Id(empty), "k" + std::to_string(i));
    for (int trip = 0; trip < 2; ++trip) {
        ASSERT_TRUE(context->context().globalObject().set("answer", context->valueFor(answer.get())).ok());
        auto wrong = context->context().evaluate("var wrong = 0; for (var i = 0; i < "
            + std::to_string(3 * jsc::MemberNames::kMaxNames)
            + "; i++) { if (answer['k' + i] !== (i % 2 ? 'return' : '')) wrong++; } wrong");
        ASSERT_TRUE(wrong.ok());
        EXPECT_EQ(wrong->toNumber().value(), 0) << trip;
        context->context().garbageCollect();
    }
}

// The conversions of one context may run on several threads at once: each must get its own names
// while the other fills and empties the kept ones.
TEST(JSContext, ConversionsOfOneContextServeSeveralThreads)
{
    auto context = rt::make<JSContext>();
    auto work = [&context](char16_t tag) {
        for (int i = 0; i < 600; ++i) {
            // More distinct names than are kept, so the kept ones are emptied under the other thread.
            std::u16string name(1, tag);
            for (char digit : std::to_string(i))
                name += static_cast<char16_t>(digit);
            name.append(static_cast<size_t>(i % 20), u'a');
            auto source = NSDictionary::dictionary(
                { { NSString::stringWithUTF16(name), NSArray::array({ NSNumber::numberWithInt(i) }) } });
            jsc::Value script = context->valueFor(source.get());
            auto back = rt::dynamicCast<NSDictionary>(context->objectFor(script));
            ASSERT_TRUE(back);
            ASSERT_EQ(back->count(), 1u);
            ASSERT_EQ(back->entries()[0].first->describe(), source->entries()[0].first->describe());
            auto list = rt::dynamicCast<NSArray>(back->entries()[0].second);
            ASSERT_TRUE(list && list->count() == 1);
            ASSERT_EQ(rt::dynamicCast<NSNumber>(list->items()[0])->longLongValue(), i);
        }
    };
    std::thread other(work, u'x');
    work(u'y');
    other.join();
}

} // namespace
