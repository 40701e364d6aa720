#include "foundation/core/ZYLError.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zyl;

namespace {

// The user info as sorted compact JSON, so a whole dictionary compares as one text.
std::string json(const rt::Ref<NSDictionary>& info)
{
    auto written = NSJSONSerialization::dataWithJSONObject(info.get(), NSJSONWritingOptions::SortedKeys);
    return written ? written.value() : "<invalid>";
}

} // namespace

TEST(ZYLError, DefaultsAndText)
{
    auto e = rt::make<ZYLError>();
    EXPECT_EQ(e->name(), u"Error");
    EXPECT_EQ(e->toString(), u"the error name is Error, message is ");
    EXPECT_EQ(e->errorCode(), 0);
    EXPECT_EQ(json(e->errorUserInfo()),
        R"({"code":0,"domain":"","message":"","name":"Error","stack":"","userInfo":{}})");
    auto bridged = e->toNSError();
    EXPECT_EQ(bridged->domain()->utf8(), "QuorbitZYLFoundation.ZYLError");
}

TEST(ZYLError, CodesAndUserInfoAreNeverNothing)
{
    // Read as code that knows only the runtime reads them: fresh, and after being set to nothing.
    auto text = [](const rt::Id& value) { return value ? value->describe() : std::string("nil"); };
    auto e = rt::make<ZYLError>();
    auto kiv = rt::make<KivError>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "fresh" : "set to nothing");
        EXPECT_EQ(text(valueForKey(e.get(), "code")), "0");
        EXPECT_EQ(text(valueForKey(e.get(), "userInfo")), "{\n}");
        EXPECT_EQ(text(valueForKey(kiv.get(), "errCode")), "0");
        EXPECT_EQ(text(valueForKey(kiv.get(), "code")), "0");
        EXPECT_EQ(e->code()->longValue(), 0);
        EXPECT_EQ(kiv->errCode()->longValue(), 0);
        setValueForKey(e.get(), nullptr, "code");
        setValueForKey(e.get(), nullptr, "userInfo");
        setValueForKey(kiv.get(), nullptr, "errCode");
    }
    auto made = rt::make<KivError>(u"net", nullptr, u"down");
    EXPECT_EQ(json(made->errorUserInfo()), R"({"errCode":0,"errMsg":"down","errSubject":"net"})");
}

TEST(ZYLError, UserInfoOfEachClass)
{
    auto inner = ZYLError::make(u"inner");
    auto middle = ZYLError::make(u"middle");
    middle->setCause(inner);
    auto outer = ZYLError::make(u"outer");
    outer->setCause(middle);
    EXPECT_EQ(json(outer->errorUserInfo()),
        R"({"cause":{"cause":{"code":0,"domain":"","message":"inner","name":"Error","stack":"","userInfo":{}},)"
        R"("code":0,"domain":"","message":"middle","name":"Error","stack":"","userInfo":{}},)"
        R"("code":0,"domain":"","message":"outer","name":"Error","stack":"","userInfo":{}})");

    auto kiv = rt::make<KivError>(u"net", NSNumber::numberWithInt(7), u"down", Any(Int { 1 }));
    EXPECT_EQ(json(kiv->errorUserInfo()), R"({"errCode":7,"errMsg":"down","errSubject":"net"})");
    EXPECT_EQ(kiv->toNSError()->userInfo()->count(), 3u);
    kiv->setCause(inner);
    EXPECT_EQ(kiv->toNSError()->userInfo()->count(), 4u);

    auto source = rt::make<SourceError>();
    source->setSubject(u"s");
    EXPECT_EQ(json(source->errorUserInfo()),
        R"({"code":0,"domain":"","message":"","name":"Error","stack":"","subject":"s","userInfo":{}})");

    auto aggregate
        = rt::make<KivAggregateError>(std::vector<rt::Ref<ZYLError>> { inner, ZYLError::make(u"b") }, u"all");
    auto info = aggregate->errorUserInfo();
    auto* errors = dynamic_cast<NSArray*>(info->objectForKey(std::string_view("errors")).get());
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->count(), 2u);

    EXPECT_EQ(rt::make<SyntaxError>(u"bad")->name(), u"SyntaxError");
    EXPECT_EQ(rt::make<SyntaxError>()->name(), u"Error");
}

TEST(ZYLError, OptionalSubjectThroughTheRuntime)
{
    auto source = rt::make<SourceError>();
    EXPECT_EQ(rt::send<rt::Id>(source, rt::sel("subject")), nullptr);
    rt::send<void>(source, rt::sel("setSubject:"), rt::Id(NSString::stringWithUTF8("s")));
    auto subject = rt::dynamicCast<NSString>(rt::send<rt::Id>(source, rt::sel("subject")));
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->utf8(), "s");
    rt::send<void>(source, rt::sel("setSubject:"), rt::Id());
    EXPECT_FALSE(source->subject().has_value());
}

// The error lists and the data bind their members; lists and values convert at the boundary.
TEST(ZYLError, ErrorListsAndDataThroughTheRuntime)
{
    auto first = ZYLError::make(u"one");
    auto list = NSArray::array({ first, NSNumber::numberWithInt(2) });
    for (rt::Id error : { rt::Id(rt::make<AggregateError>()), rt::Id(rt::make<KivAggregateError>()) }) {
        SCOPED_TRACE(error->rtClass()->name());
        // Made with nothing, the list is nothing (nil), not an empty list.
        EXPECT_EQ(rt::send<rt::Id>(error, rt::sel("errors")), nullptr);
        rt::send<void>(error, rt::sel("setErrors:"), list);
        // Only errors are kept; the answer is a new array of them.
        auto answered = rt::dynamicCast<NSArray>(rt::send<rt::Id>(error, rt::sel("errors")));
        ASSERT_TRUE(answered);
        ASSERT_EQ(answered->count(), 1u);
        EXPECT_EQ(answered->objectAtIndex(0).get(), first.get());
        // Nil and anything that is not an array are nothing again.
        rt::send<void>(error, rt::sel("setErrors:"), rt::Id(NSNumber::numberWithInt(1)));
        EXPECT_EQ(rt::send<rt::Id>(error, rt::sel("errors")), nullptr);
        rt::send<void>(error, rt::sel("setErrors:"), NSArray::array({}));
        auto empty = rt::dynamicCast<NSArray>(rt::send<rt::Id>(error, rt::sel("errors")));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->count(), 0u);
    }
    auto made = rt::send<rt::Id>(rt::Id(AggregateError::staticClass()->alloc()),
        rt::sel("initWithErrors:message:"), list, rt::Id(NSString::stringWithUTF8("both")));
    auto* aggregate = dynamic_cast<AggregateError*>(made.get());
    ASSERT_NE(aggregate, nullptr);
    ASSERT_TRUE(aggregate->errors());
    EXPECT_EQ(aggregate->errors()->size(), 1u);
    EXPECT_EQ(toUTF8(aggregate->message()), "both");

    auto kiv = rt::make<KivError>();
    EXPECT_EQ(rt::send<rt::Id>(kiv, rt::sel("data")), nullptr);
    auto number = NSNumber::numberWithInt(7);
    rt::send<void>(kiv, rt::sel("setData:"), rt::Id(number));
    EXPECT_EQ(rt::send<rt::Id>(kiv, rt::sel("data")).get(), number.get());
    // A value set natively answers its platform object.
    kiv->setData(Any(String(u"text")));
    auto text = rt::dynamicCast<NSString>(rt::send<rt::Id>(kiv, rt::sel("data")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), "text");
    rt::send<void>(kiv, rt::sel("setData:"), rt::Id());
    EXPECT_TRUE(kiv->data().isAbsent());
}

TEST(ZYLError, ConversionKeepsScriptFieldsOnly)
{
    auto kiv = rt::make<KivError>(u"net", NSNumber::numberWithInt(7), u"down");
    kiv->setCode(NSNumber::numberWithInt(9));
    kiv->setDomain(u"d");
    auto converted = ZYLError::fromError(Any(kiv));
    EXPECT_EQ(rt::classNameOf(converted.get()), "ZYLError");
    EXPECT_EQ(converted->message(), u"");
    EXPECT_EQ(converted->errorCode(), 9);
    EXPECT_EQ(converted->domain(), u"d");
    EXPECT_EQ(converted->name(), u"Error");

    auto platform = NSError::error("NSCocoaErrorDomain", 4);
    auto fromPlatform = ZYLError::fromError(Any(platform));
    EXPECT_EQ(fromPlatform->errorCode(), 4);
    EXPECT_EQ(fromPlatform->domain(), u"NSCocoaErrorDomain");
    EXPECT_EQ(fromPlatform->message(), fromUTF8(platform->localizedDescription()->utf8()));

    // Through the runtime, as code that knows only class names does it.
    rt::Id made = rt::send<rt::Id>(
        rt::classFromString("ZYLError")->alloc(), rt::sel("initWithError:"), rt::Id(platform));
    EXPECT_EQ(rt::send<long>(made, rt::sel("errorCode")), 4);
}

TEST(ZYLError, TrycatchTurnsAnyThrowIntoAScriptError)
{
    struct Case {
        std::function<void()> body;
        std::string message; // empty: the handler must not run
    };
    const Case cases[] = {
        { [] {}, "" },
        { [] { throwError(Any(ZYLError::make(u"script"))); }, "script" },
        { [] { throw std::runtime_error("foreign"); }, "foreign" },
        { [] { throwError(Any(NSError::error("D", 3))); },
            "The operation couldn\u2019t be completed. (D error 3.)" },
        { [] { throw 42; }, "The operation couldn\u2019t be completed. (Swift.Error error 1.)" },
    };
    for (auto& c : cases) {
        std::optional<std::string> caught;
        ZYLTrycatch(c.body, [&](rt::Ref<ZYLError> e) { caught = toUTF8(e->message()); });
        if (c.message.empty())
            EXPECT_FALSE(caught);
        else
            EXPECT_EQ(caught, c.message);
    }
}

TEST(ZYLError, TrycatchKeepsWhatAThrownScriptErrorCarries)
{
    auto thrown = rt::make<KivError>(u"net", NSNumber::numberWithInt(7), u"down");
    thrown->setMessage(u"request failed");
    thrown->setCode(NSNumber::numberWithInt(12));
    thrown->setDomain(u"api");
    thrown->setCause(ZYLError::make(u"socket closed"));
    rt::Ref<ZYLError> caught;
    ZYLTrycatch([&] { throwError(Any(thrown)); }, [&](rt::Ref<ZYLError> e) { caught = e; });
    ASSERT_TRUE(caught);
    EXPECT_NE(caught.get(), thrown.get());
    EXPECT_EQ(caught->message(), u"request failed");
    EXPECT_EQ(caught->errorCode(), 12);
    EXPECT_EQ(caught->domain(), u"api");
    ASSERT_TRUE(caught->cause());
    EXPECT_EQ(caught->cause()->message(), u"socket closed");
    EXPECT_EQ(caught->name(), u"Error");
    // The API error interface reads the same fields.
    const IKivError& api = *thrown;
    EXPECT_EQ(api.errMsg(), u"down");
    EXPECT_EQ(api.errorCause().get(), thrown->cause().get());
}

TEST(ZYLError, CauseComesOnlyFromAnErrorUnderCause)
{
    auto e = rt::make<ZYLError>();
    e->initWithMessage_options(nsstr("m"), nullptr);
    EXPECT_EQ(e->cause(), nullptr);
    EXPECT_EQ(e->message(), u"m");
}
