// Argument conversion and invocation: every code of the unboxing table, extra and missing
// arguments, the descriptor-driven object conversions, completions with a result, an error or
// neither, and return boxing.
#include "foundation/core/ModelSamples_test.h"

#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLError.h"
#include "platform/base/NSError.h"
#include "platform/base/NSLog.h"
#include "platform/runtime/Invocation.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace samples;
using namespace zyl;

namespace {

// A target as a compiled module would offer one, with a method per parameter encoding. Each
// records what it received as text.
class CallTarget final : public rt::Object {
    RT_CLASS(CallTarget, rt::Object)
public:
    static std::vector<std::string>& received()
    {
        static std::vector<std::string> log;
        return log;
    }
    double sum(long long a, double b) { return static_cast<double>(a) + b; }
    rt::Id echo(rt::Id value) { return value; }
};

template <class T> std::string text(const void* slot)
{
    T value;
    std::memcpy(&value, slot, sizeof value);
    if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
        return std::to_string(static_cast<int>(value));
    else if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else
        return std::to_string(value);
}

std::string receivedText(char code, const void* slot)
{
    switch (code) {
    case 'C':
        return text<unsigned char>(slot);
    case 'c':
        return text<signed char>(slot);
    case 'B':
        return text<bool>(slot);
    case 'I':
        return text<unsigned>(slot);
    case 'L':
        return text<unsigned long>(slot);
    case 'Q':
        return text<unsigned long long>(slot);
    case 'S':
        return text<unsigned short>(slot);
    case 'd':
        return text<double>(slot);
    case 'f':
        return text<float>(slot);
    case 'i':
        return text<int>(slot);
    case 'l':
        return text<long>(slot);
    case 'q':
        return text<long long>(slot);
    case 's':
        return text<short>(slot);
    case '*': {
        const char* chars = *static_cast<const char* const*>(slot);
        return chars ? chars : "NULL";
    }
    default:
        return "?";
    }
}

RT_IMPLEMENT(CallTarget)
{
    cls.method<&CallTarget::sum>("sum::").method<&CallTarget::echo>("echo:");
    for (char code : std::string("CcBILQSdfilqs*")) {
        std::string types = std::string("v@:") + code;
        cls.cls()->addMethod(std::make_unique<rt::Method>(rt::sel(std::string("take") + code + ":"), types,
            [code](rt::Object*, rt::SEL, void* const* args, void*) {
                CallTarget::received().push_back(receivedText(code, args[0]));
            }));
        std::string returned = std::string(1, code) + "@:";
        cls.cls()->addMethod(std::make_unique<rt::Method>(rt::sel(std::string("give") + code), returned,
            [code](rt::Object*, rt::SEL, void* const*, void* ret) {
                switch (code) {
                case 'd':
                    *static_cast<double*>(ret) = 2.5;
                    break;
                case 'f':
                    *static_cast<float*>(ret) = 1.5f;
                    break;
                case 'B':
                    *static_cast<bool*>(ret) = true;
                    break;
                case '*':
                    *static_cast<const char**>(ret) = "c text";
                    break;
                default:
                    std::memset(ret, 0xFF,
                        code == 'c' || code == 'C'       ? 1
                            : code == 's' || code == 'S' ? 2
                            : code == 'i' || code == 'I' ? 4
                                                         : 8);
                }
            }));
    }
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("takePoint:"), "v@:{CGPoint=dd}", [](rt::Object*, rt::SEL, void* const* args, void*) {
            CGPoint point;
            std::memcpy(&point, args[0], sizeof point);
            CallTarget::received().push_back(NSStringFromCGPoint(point));
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("givePoint"), "{CGPoint=dd}@:", [](rt::Object*, rt::SEL, void* const*, void* ret) {
            *static_cast<CGPoint*>(ret) = CGPoint { 1, 2 };
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(rt::sel("giveRect"),
        "r{CGRect={CGPoint=dd}{CGSize=dd}}@:", [](rt::Object*, rt::SEL, void* const*, void* ret) {
            *static_cast<CGRect*>(ret) = CGRect { { 0, 0 }, { 3, 4 } };
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("giveOther"), "{UIOffset=dd}@:", [](rt::Object*, rt::SEL, void* const*, void* ret) {
            *static_cast<UIOffset*>(ret) = UIOffset { 1, 1 };
        }));
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("giveNothing"), "v@:", [](rt::Object*, rt::SEL, void* const*, void*) {}));
    // A completion method: the first argument says how to complete.
    cls.cls()->addMethod(std::make_unique<rt::Method>(
        rt::sel("load:zylCompletionHandler:"), "v@:@@?", [](rt::Object*, rt::SEL, void* const* args, void*) {
            auto* how = *static_cast<rt::Object* const*>(args[0]);
            auto* block = *static_cast<rt::Block* const*>(args[1]);
            std::string mode = how ? how->describe() : "";
            rt::Id result, error;
            if (mode == "result")
                result = nsstr("done");
            else if (mode == "zylerror")
                error = ZYLError::make(u"failed");
            else if (mode == "nserror")
                error = NSError::error("D", 7);
            else if (mode == "other")
                error = nsstr("plain reason");
            block->call<void>(result, error);
        }));
}

struct Sent {
    rt::Id value;
    JZZYLBlockType kind;
};

struct Bridge {
    std::vector<Sent> sent;
    rt::Ref<rt::Block> block = makeBridgeCallback([this](rt::Id value, JZZYLBlockType kind) {
        sent.push_back({ value, kind });
    });
};

rt::Ref<rt::Invocation> build(rt::Id target, std::string_view selector, rt::Ref<NSArray> arguments,
    rt::Ref<NSArray> types = nullptr, const rt::Ref<rt::Block>& callback = nullptr, bool nested = false)
{
    return JZZYLProxy::invocationWithTarget(
        target, rt::sel(selector), arguments.get(), types.get(), false, nested, callback);
}

std::string call(std::string_view selector, rt::Id argument)
{
    CallTarget::received().clear();
    auto invocation = build(rt::make<CallTarget>(), selector, NSArray::array({ argument }));
    if (!invocation)
        return "refused";
    invocation->invoke();
    return CallTarget::received().empty() ? "nothing" : CallTarget::received().back();
}

TEST(JZZYLProxyInvocation, UnboxesEveryCodeOfTheTable)
{
    const std::tuple<const char*, rt::Id, const char*> cases[] = {
        { "takeC:", NSNumber::numberWithInt(200), "200" },
        { "takec:", NSNumber::numberWithInt(65), "65" },
        { "takec:", nsstr("-3"), "-3" },
        { "takeB:", NSNumber::numberWithInt(2), "true" },
        { "takeB:", nsstr("yes"), "true" },
        { "takeB:", nsstr("0"), "false" },
        { "takeI:", NSNumber::numberWithLongLong(4000000000), "4000000000" },
        { "takeL:", NSNumber::numberWithUnsignedLongLong(18446744073709551615ull), "18446744073709551615" },
        { "takeQ:", nsstr("18"), "18" },
        { "takeS:", NSNumber::numberWithInt(65535), "65535" },
        { "taked:", nsstr("1.5"), "1.500000" },
        { "takef:", NSNumber::numberWithDouble(0.25), "0.250000" },
        { "takei:", nsstr("12px"), "12" },
        { "takel:", NSNumber::numberWithLongLong(-5), "-5" },
        { "takeq:", nsstr("12"), "12" },
        { "takeq:", NSNumber::numberWithLongLong(9007199254740993), "9007199254740993" },
        { "takes:", NSNumber::numberWithInt(-2), "-2" },
        { "take*:", nsstr("c text"), "c text" },
        { "take*:", rt::Id(NSNull::null()), "NULL" },
        { "takePoint:", NSValue::valueWithCGPoint(CGPoint { 1, 2 }), "{1, 2}" },
        // Values that cannot be unboxed fail the build instead of raising.
        { "takeq:", NSDictionary::dictionary({}), "refused" },
        { "takeB:", NSArray::array({}), "refused" },
        { "takec:", rt::make<SampleChild>(), "refused" },
        { "take*:", NSNumber::numberWithInt(1), "refused" },
        { "takePoint:", NSValue::valueWithCGSize(CGSize { 1, 2 }), "refused" },
        { "takePoint:", NSNumber::numberWithInt(1), "refused" },
    };
    devlog::Capture log;
    for (const auto& [selector, argument, expected] : cases)
        EXPECT_EQ(call(selector, argument), expected) << selector << " " << argument->describe();
    EXPECT_TRUE(log.contains("; arguments= ("));
    EXPECT_TRUE(log.contains("the number 0 parameter type is not right,it should be float or double>"));
    EXPECT_TRUE(log.contains("the number 0 parameter type is not right,it should be int>"));
}

TEST(JZZYLProxyInvocation, ExtraAndMissingArgumentsAndMissingMethods)
{
    auto target = rt::make<CallTarget>();
    auto three = build(target, "sum::",
        NSArray::array({ NSNumber::numberWithInt(2), NSNumber::numberWithDouble(0.5), nsstr("extra") }));
    ASSERT_TRUE(three);
    three->invoke();
    EXPECT_EQ(JZZYLProxy::switchInvocationReture(three.get())->describe(), "2.5");
    auto one = build(target, "sum::", NSArray::array({ NSNumber::numberWithInt(2) }));
    ASSERT_TRUE(one);
    one->invoke();
    EXPECT_EQ(JZZYLProxy::switchInvocationReture(one.get())->describe(), "2");
    // Class methods and instance methods alike; nothing for a selector the target lacks.
    devlog::Capture log;
    EXPECT_FALSE(build(target, "missing:", NSArray::array({})));
    EXPECT_TRUE(log.contains(", selector:missing: doesn't have a method signature"));
    EXPECT_FALSE(build(nullptr, "sum::", NSArray::array({})));
    EXPECT_TRUE(
        build(rt::Id(SampleChild::staticClass()), "jzZYL_modelWithJSON:", NSArray::array({ nsstr("{}") })));
    EXPECT_EQ(JZZYLProxy::jzZYLTmpObj()->count(), 0u);
}

TEST(JZZYLProxyInvocation, ObjectArgumentsByDescriptor)
{
    auto target = rt::make<CallTarget>();
    auto echo = [&](rt::Id argument, rt::Id descriptor, bool* refused = nullptr) -> rt::Id {
        auto invocation = build(target, "echo:", NSArray::array({ argument }),
            descriptor ? NSArray::array({ descriptor }) : nullptr);
        if (refused)
            *refused = !invocation;
        if (!invocation)
            return nullptr;
        invocation->invoke();
        return JZZYLProxy::switchInvocationReture(invocation.get());
    };
    auto type = [](const char* name) {
        return NSDictionary::dictionary({ { nsstr("type"), nsstr(name) }, { nsstr("name"), nsstr("p") } });
    };
    auto dictionary = NSDictionary::dictionary({ { nsstr("title"), nsstr("t") } });
    EXPECT_EQ(echo(dictionary, nullptr).get(), dictionary.get());
    EXPECT_EQ(echo(dictionary, type("any")).get(), dictionary.get());
    auto plain = rt::dynamicCast<ZYLJSONObject>(echo(dictionary, type("ZYLJSONObject")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->describe(), R"({"title":"t"})");
    auto child = rt::dynamicCast<SampleChild>(echo(dictionary, type("SampleChild")));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->m_title->utf8(), "t");
    EXPECT_EQ(echo(dictionary, type("SampleEmpty")).get(), dictionary.get()) << "no model: the dictionary";
    {
        devlog::Capture log;
        bool refused = false;
        echo(dictionary, type("NoSuchClassAtAll"), &refused);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(log.contains("undefined class: NoSuchClassAtAll arguments: "));
    }
    auto list = NSArray::array({ dictionary, dictionary });
    auto plains = rt::dynamicCast<NSArray>(echo(list, type("ZYLJSONObject")));
    ASSERT_TRUE(plains);
    EXPECT_TRUE(dynamic_cast<ZYLJSONObject*>(plains->items()[1].get()));
    auto models = rt::dynamicCast<NSArray>(echo(list, type("SampleChild")));
    ASSERT_TRUE(models);
    EXPECT_TRUE(dynamic_cast<SampleChild*>(models->items()[0].get()));
    EXPECT_EQ(echo(list, type("NoSuchClassAtAll")).get(), list.get());
    EXPECT_EQ(echo(list, nullptr).get(), list.get());
    EXPECT_EQ(echo(nsstr("t"), type("SampleChild"))->describe(), "t");
    EXPECT_EQ(echo(NSNumber::numberWithInt(3), nullptr)->describe(), "3");
    EXPECT_FALSE(echo(rt::Id(NSNull::null()), nullptr)) << "null arrives as nothing";
    {
        devlog::Capture log;
        auto other = rt::make<SampleEmpty>();
        EXPECT_EQ(echo(other, nullptr).get(), other.get());
        EXPECT_TRUE(
            log.contains(" ;the number 0 parameter type is not right,it should be array ,map or string>"));
    }

    // A model argument made with the bridge callback gets it as "wxCallback" for its callbacks.
    Bridge bridge;
    auto withCallback = NSDictionary::dictionary({ { nsstr("onTap"), NSNumber::numberWithInt(80001) } });
    auto invocation = build(target, "echo:", NSArray::array({ withCallback }),
        NSArray::array({ type("SampleChild") }), bridge.block);
    ASSERT_TRUE(invocation);
    invocation->invoke();
    auto made = rt::dynamicCast<SampleChild>(JZZYLProxy::switchInvocationReture(invocation.get()));
    ASSERT_TRUE(made && made->m_onTap);
    (*made->m_onTap)(Int { 1 });
    ASSERT_EQ(bridge.sent.size(), 1u);
    EXPECT_FALSE(withCallback->objectForKey("wxCallback"));
}

TEST(JZZYLProxyInvocation, CompletionsAnswerResultsAndErrors)
{
    auto target = rt::make<CallTarget>();
    auto run = [&](const char* mode) {
        Bridge bridge;
        devlog::Capture log;
        auto invocation
            = build(target, "load:zylCompletionHandler:", NSArray::array({ nsstr(mode), nsstr("block") }),
                nullptr, bridge.block);
        EXPECT_TRUE(invocation);
        if (invocation)
            invocation->invoke();
        return bridge.sent;
    };
    auto result = run("result");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].kind, JZZYLBlockType::Return);
    EXPECT_EQ(result[0].value->describe(), "done");
    for (const char* mode : { "zylerror", "nserror", "other" }) {
        auto error = run(mode);
        ASSERT_EQ(error.size(), 1u) << mode;
        EXPECT_EQ(error[0].kind, JZZYLBlockType::Error);
        EXPECT_TRUE(dynamic_cast<ZYLError*>(error[0].value.get())) << mode;
    }
    EXPECT_TRUE(run("neither").empty());
    // Without a bridge callback a completion does nothing; a non-text value for it is logged.
    devlog::Capture log;
    auto invocation = build(target,
        "load:zylCompletionHandler:", NSArray::array({ nsstr("result"), NSNumber::numberWithInt(1) }));
    ASSERT_TRUE(invocation);
    invocation->invoke();
    EXPECT_TRUE(log.contains("the number 1 parameter type is not right,it should be block>"));
}

TEST(JZZYLProxyInvocation, BoxesReturnValues)
{
    auto target = rt::make<CallTarget>();
    auto give = [&](std::string_view selector) -> std::string {
        auto invocation = build(target, selector, NSArray::array({}));
        invocation->invoke();
        rt::Id boxed = JZZYLProxy::switchInvocationReture(invocation.get());
        if (!boxed)
            return "nothing";
        auto* number = dynamic_cast<NSNumber*>(boxed.get());
        return number ? std::string(number->objCType()) + " " + number->stringValue() : boxed->describe();
    };
    const std::pair<const char*, const char*> cases[] = {
        { "giveC", "C 255" },
        { "givec", "c -1" },
        { "giveB", "c 1" },
        { "giveS", "S 65535" },
        { "gives", "s -1" },
        { "giveI", "I 4294967295" },
        { "givei", "i -1" },
        { "giveL", "Q 18446744073709551615" },
        { "givel", "q -1" },
        { "giveQ", "Q 18446744073709551615" },
        { "giveq", "q -1" },
        { "givef", "f 1.5" },
        { "gived", "d 2.5" },
        { "give*", "nothing" },
        { "givePoint", "{1, 2}" },
        { "giveRect", "{{0, 0}, {3, 4}}" },
        { "giveOther", "nothing" },
        { "giveNothing", "nothing" },
    };
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(give(selector), expected) << selector;
    EXPECT_FALSE(JZZYLProxy::switchInvocationReture(nullptr));
}

TEST(JZZYLProxyInvocation, SharedHelpers)
{
    EXPECT_TRUE(JZZYLProxy::isBaseObject(nsstr("a").get()));
    EXPECT_TRUE(JZZYLProxy::isBaseObject(NSNumber::numberWithInt(1).get()));
    EXPECT_TRUE(JZZYLProxy::isBaseObject(NSArray::array({}).get()));
    EXPECT_TRUE(JZZYLProxy::isBaseObject(NSDictionary::dictionary({}).get()));
    EXPECT_FALSE(JZZYLProxy::isBaseObject(nullptr));
    EXPECT_FALSE(JZZYLProxy::isBaseObject(rt::Id(NSNull::null()).get()));
    const std::pair<rt::Ref<NSNumber>, const char*> numbers[] = {
        { NSNumber::numberWithDouble(1), "Double" },
        { NSNumber::numberWithFloat(1), "Float" },
        { NSNumber::numberWithInt(1), "Int" },
        { NSNumber::numberWithLongLong(1), "Int" },
        { NSNumber::numberWithUnsignedShort(1), "Int" },
        { NSNumber::numberWithBool(true), "Int" },
        { NSNumber::numberWithBoolCode(true), "Bool" },
    };
    for (const auto& [number, kind] : numbers)
        EXPECT_EQ(JZZYLProxy::originTypeFromNumber(number.get()), kind) << number->objCType();
    EXPECT_TRUE(JZZYLProxy::isClassKindOfZYLJSONObject(ZYLJSONObject::staticClass()));
    EXPECT_FALSE(JZZYLProxy::isClassKindOfZYLJSONObject(rt::Object::staticClass()));
    EXPECT_FALSE(JZZYLProxy::isClassKindOfZYLJSONObject(SampleChild::staticClass()));
    EXPECT_TRUE(JZZYLProxy::conformsToJSExport(rt::make<ArrayBufferWrapper>().get()));
    EXPECT_FALSE(JZZYLProxy::conformsToJSExport(nullptr));
    auto child = rt::make<SampleChild>();
    child->m_rank = 1;
    EXPECT_EQ(JZZYLProxy::zylJsonObjectToString(child.get())->utf8(), R"({"rank":1})");
}

} // namespace
