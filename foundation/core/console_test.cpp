#include "foundation/core/console.h"
#include "platform/base/DateSettingsScope.h"

#include "foundation/core/KivLogProtocol.h"
#include "foundation/core/Reflection.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLJSONObject.h"
#include "foundation/core/ZYLKeyIterator.h"
#include "foundation/core/ZYLPromise.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDate.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSSet.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/WXSDKEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zyl;

namespace {

// A compiled class with a number and an optional text.
class Foo final : public rt::Object {
    RT_CLASS(Foo, rt::Object)
public:
    Int count { 2 };
    std::optional<String> next;
};

// An enumeration that does not describe itself: the console shows its default rendering.
struct Weather {
    std::string caseName;
    static std::string zylTypeName() { return "Weather"; }
    static DisplayStyle zylDisplayStyle() { return DisplayStyle::Enum; }
    std::string zylDescription() const { return caseName; }
};

// A structure holding such an enumeration.
struct Forecast {
    Weather weather { "rainy" };
    Double degrees { 12.5 };
    static std::string zylTypeName() { return "Forecast"; }
    std::vector<MirrorChild> zylChildren() const
    {
        return { { "weather", Any::opaque(weather) }, { "degrees", degrees } };
    }
};

// A value whose own descriptor the JSON writer refuses.
struct Unwritable {
    static std::string zylTypeName() { return "Unwritable"; }
    rt::Ref<NSDictionary> tologJSON() const
    {
        auto out = NSMutableDictionary::dictionary();
        out->setObject(NSNumber::numberWithDouble(NAN), "value");
        return out;
    }
};

// A compiled class holding a promise.
class Pending final : public rt::Object {
    RT_CLASS(Pending, rt::Object)
public:
    rt::Ref<ZYLPromise<Int>> task { ZYLPromise<Int>::wrap(
        ZYLObjcPromise::resolvedWith(NSNumber::numberWithInt(5))) };
};

class Shelter : public rt::Object, public ZYLObject {
    RT_CLASS(Shelter, rt::Object)
public:
    Int dogs { 1 };
};

// The engine's console handler as a test sees it.
class RecordingConsoleHandler final : public rt::Object {
    RT_CLASS(RecordingConsoleHandler, rt::Object)
public:
    void commitLogMessage(rt::Ref<NSDictionary> message) { messages.push_back(message); }
    std::vector<rt::Ref<NSDictionary>> messages;
};

// Base package on, and a capture of what is handed over.
class Console : public ::testing::Test {
protected:
    void SetUp() override { JZKivBridge::setFlag(JZKivFlag::BaseIpa, true); }
    void TearDown() override { JZKivBridge::reset(); }
    ConsoleCapture capture;
};

std::string descriptorText(const Any& value)
{
    auto text = NSJSONSerialization::dataWithJSONObject(
        console::getDetailDescribe(value).get(), NSJSONWritingOptions::SortedKeys);
    return text ? text.value() : "<unwritable>";
}

rt::Ref<ZYLJSONObject> plainJSON(std::vector<std::pair<Any, Any>> entries)
{
    return rt::make<ZYLJSONObject>(Any::dictionary(std::move(entries)));
}

} // namespace

RT_IMPLEMENT(Foo)
{
    stored<&Foo::count>(cls, "count");
    stored<&Foo::next>(cls, "next");
}

RT_IMPLEMENT(Pending)
{
    stored<&Pending::task>(cls, "task");
}

RT_IMPLEMENT(Shelter)
{
    stored<&Shelter::dogs>(cls, "dogs");
}

RT_IMPLEMENT(RecordingConsoleHandler)
{
    cls.method<&RecordingConsoleHandler::commitLogMessage>("commitLogMessage:");
    cls.protocol("H5ConsoleProtocol");
}

TEST_F(Console, RecordsFrameTheDescriptorsAndCarryTheLevel)
{
    console::log("title", Any());
    console::warn();
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, "LOG");
    EXPECT_EQ(entries[0].record,
        R"j(---BEGIN:CONSOLE---[{"type":"string","value":"title"},{"type":"null","value":"null"}]---END:CONSOLE---)j");
    EXPECT_EQ(entries[1].level, "WARN");
    EXPECT_EQ(entries[1].record, "---BEGIN:CONSOLE---[]---END:CONSOLE---");
    EXPECT_EQ(console::getLogV2("title", Any()), entries[0].record);
}

TEST_F(Console, OutsideTheBasePackageTheBodyIsEmpty)
{
    JZKivBridge::setFlag(JZKivFlag::BaseIpa, false);
    console::error(plainJSON({ { "a", Int { 1 } } }));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].record, "---BEGIN:CONSOLE------END:CONSOLE---");
    EXPECT_EQ(entries[0].level, "ERROR");
}

TEST_F(Console, ADescriptorTheWriterRefusesEmptiesTheWholeBody)
{
    EXPECT_EQ(console::getLogV2("fine", Any::opaque(Unwritable {})), "---BEGIN:CONSOLE------END:CONSOLE---");
}

TEST_F(Console, TheRecordGoesToTheRegisteredConsoleHandler)
{
    auto handler = rt::make<RecordingConsoleHandler>();
    ASSERT_TRUE(WXSDKEngine::registerHandler(handler, kH5ConsoleProtocol));
    console::info(true);
    JZZYLProxy::commitLogMessage(std::nullopt, "DEBUG");
    WXSDKEngine::unregisterHandler(kH5ConsoleProtocol);
    console::info("after");
    ASSERT_EQ(handler->messages.size(), 2u);
    EXPECT_EQ(handler->messages[0]->objectForKey("l")->describe(), "INFO");
    EXPECT_EQ(handler->messages[0]->objectForKey("m")->describe(),
        R"j(---BEGIN:CONSOLE---[{"type":"boolean","value":"true"}]---END:CONSOLE---)j");
    EXPECT_EQ(handler->messages[1]->objectForKey("m")->describe(), "");
    EXPECT_EQ(handler->messages[1]->objectForKey("l")->describe(), "DEBUG");
    // Only a handler that takes the protocol is registered.
    EXPECT_FALSE(WXSDKEngine::registerHandler(rt::make<Foo>(), kH5ConsoleProtocol));
}

TEST_F(Console, DescriptorsOfEveryKindOfValue)
{
    DateSettingsScope dates("GMT");
    dates.setLanguages({ "en" });
    auto foo = rt::make<Foo>();
    auto shared = Any::array({ Any(Int { 1 }) });
    auto mutableSet = NSMutableOrderedSet::orderedSet();
    mutableSet->addObject(nsstr("b"));
    mutableSet->addObject(nsstr("a"));
    struct Case {
        const char* name;
        Any value;
        const char* expected;
    };
    const Case cases[] = {
        { "absent", Any(), R"j({"type":"null","value":"null"})j" },
        { "empty optional", Any(std::optional<String> {}), R"j({"type":"null","value":"null"})j" },
        { "function", Any(std::function<bool(Int, String)>([](Int, String) { return true; })),
            R"j({"parameter":["Int","String"],"returned":"Bool","type":"function","value":"f () { [native code] }"})j" },
        { "plain object", plainJSON({ { "title", "name" } }),
            R"j({"className":"ZYLJSONObject","subType":"object","type":"object","value":{"properties":[{"name":"title","type":"string","value":"name"}]}})j" },
        { "array", Any::array({ Any("key"), Any() }),
            R"j({"className":"Array","subType":"array","type":"object","value":{"properties":[{"name":"0","type":"string","value":"key"},{"name":"1","type":"null","value":"null"}]}})j" },
        { "map", Any::dictionary({ { "key", true } }),
            R"j({"className":"Map","description":"Map(1)","subType":"map","type":"object","value":{"entries":[{"key":{"type":"string","value":"key"},"value":{"type":"boolean","value":"true"}}]}})j" },
        { "set", Any::set({ Any("key") }),
            R"j({"className":"Set","description":"Set(1)","subType":"set","type":"object","value":{"entries":[{"value":{"type":"string","value":"key"}}]}})j" },
        { "ordered set", Any(mutableSet),
            R"j({"className":"Set","description":"Set(2)","subType":"set","type":"object","value":{"entries":[{"value":{"subType":"string","type":"NSString","value":"b"}},{"value":{"subType":"string","type":"NSString","value":"a"}}]}})j" },
        { "class instance", foo,
            R"j({"className":"Foo","type":"object","value":{"properties":[{"name":"count","subType":"number","type":"Int","value":"2"},{"name":"next","type":"null","value":"null"}]}})j" },
        { "null object", Any(NSNull::null()),
            R"j({"className":"NSNull","type":"object","value":{"properties":[]}})j" },
        { "empty containers", Any::array({ Any::array(), Any::dictionary(), Any::set({}) }),
            R"j({"className":"Array","subType":"array","type":"object","value":{"properties":[)j"
            R"j({"className":"Array","name":"0","subType":"array","type":"object","value":{"properties":[]}},)j"
            R"j({"className":"Map","description":"Map(0)","name":"1","subType":"map","type":"object","value":{"entries":[]}},)j"
            R"j({"className":"Set","description":"Set(0)","name":"2","subType":"set","type":"object","value":{"entries":[]}}]}})j" },
        { "same array twice", plainJSON({ { "a", shared }, { "b", shared } }),
            R"j({"className":"ZYLJSONObject","subType":"object","type":"object","value":{"properties":[)j"
            R"j({"className":"Array","name":"a","subType":"array","type":"object","value":{"properties":[{"name":"0","subType":"number","type":"Int","value":"1"}]}},)j"
            R"j({"className":"Array","name":"b","subType":"array","type":"object","value":{"properties":[{"name":"0","subType":"number","type":"Int","value":"1"}]}}]}})j" },
        // Numbers read as the standard library writes them: whole floats as integers, number
        // objects by kind without a sub-type.
        { "scalars",
            Any::array({ Any(UInt8 { 7 }), Any(2.5), Any(NSNumber::numberWithInt(3)),
                Any(NSNumber::numberWithBool(false)), Any(3.0), Any(Float { -0.5f }),
                Any(NSNumber::numberWithDouble(2.0)), Any(1e20), Any(Int64 { -9 }) }),
            R"j({"className":"Array","subType":"array","type":"object","value":{"properties":[)j"
            R"j({"name":"0","subType":"number","type":"UInt8","value":"7"},{"name":"1","subType":"number","type":"Double","value":"2.5"},)j"
            R"j({"name":"2","type":"number\/NSNumber","value":"3"},{"name":"3","type":"boolean","value":"false"},)j"
            R"j({"name":"4","subType":"number","type":"Double","value":"3"},{"name":"5","subType":"number","type":"Float","value":"-0.5"},)j"
            R"j({"name":"6","type":"number\/NSNumber","value":"2"},{"name":"7","subType":"number","type":"Double","value":"1e+20"},)j"
            R"j({"name":"8","subType":"number","type":"Int64","value":"-9"}]}})j" },
        // Dates by their long text in the device's zone, with the zone's standard name (the
        // Julian calendar before 1582, as the platform's Gregorian calendar has it).
        { "dates",
            Any::array({ Any(NSDate::dateWithTimeIntervalSince1970(1700000000.25)),
                Any(NSDate::dateWithTimeIntervalSince1970(-30610656000.0)) }),
            R"j({"className":"Array","subType":"array","type":"object","value":{"properties":[)j"
            R"j({"className":"Date","name":"0","subType":"date","type":"object","value":"Tue Nov 14 2023 22:13:20 GMT+0000 (Greenwich Mean Time)"},)j"
            R"j({"className":"Date","name":"1","subType":"date","type":"object","value":"Fri Dec 22 0999 00:00:00 GMT+0000 (Greenwich Mean Time)"}]}})j" },
        { "structure with an enumeration", Any::opaque(Forecast {}),
            R"j({"className":"Forecast","type":"object","value":{"properties":[{"name":"weather","type":"string","value":"rainy"},)j"
            R"j({"name":"degrees","subType":"number","type":"Double","value":"12.5"}]}})j" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(descriptorText(c.value), c.expected);
    }
}

TEST_F(Console, APromiseUnfoldsOnItsOwnButIsItsTextAsAProperty)
{
    // Its reflection is a view without a display style, so a property describer shows its text.
    auto holder = rt::make<Pending>();
    EXPECT_EQ(descriptorText(holder),
        R"j({"className":"Pending","type":"object","value":{"properties":[{"name":"task","type":"string","value":"Fulfilled: 5"}]}})j");
    EXPECT_EQ(descriptorText(holder->task),
        R"j({"className":"ZYLPromise","type":"object","value":{"properties":[{"name":"status","type":"string","value":"fulfilled"},)j"
        R"j({"name":"value","subType":"number","type":"Int","value":"5"},{"name":"reason","type":"null","value":"null"},)j"
        R"j({"name":"handled","type":"boolean","value":"true"}]}})j");
}

TEST_F(Console, CyclesEndInTheCircularMarker)
{
    // A plain object holding itself.
    auto self = plainJSON({ { "n", Int { 1 } } });
    self->set(u"self", self);
    EXPECT_EQ(console::getLogV2(self),
        R"j(---BEGIN:CONSOLE---[{"className":"ZYLJSONObject","subType":"object","type":"object","value":{"properties":[)j"
        R"j({"name":"n","subType":"number","type":"Int","value":"1"},{"name":"self","value":"[Circular]"}]}}]---END:CONSOLE---)j");
    self->set(u"self", Any());

    // Two objects holding each other, one through a list and a class instance: the first unfolds
    // the second in full, and inside it the way back is the marker.
    auto first = plainJSON({ { "id", "first" } });
    auto foo = rt::make<Foo>();
    auto second = plainJSON({ { "id", "second" }, { "items", Any::array({ Any(foo) }) } });
    first->set(u"other", second);
    second->set(u"back", first);
    foo->next.emplace(u"x");
    EXPECT_EQ(console::getLogV2(first, Any()),
        R"j(---BEGIN:CONSOLE---[{"className":"ZYLJSONObject","subType":"object","type":"object","value":{"properties":[)j"
        R"j({"name":"id","type":"string","value":"first"},)j"
        R"j({"className":"ZYLJSONObject","name":"other","subType":"object","type":"object","value":{"properties":[)j"
        R"j({"name":"id","type":"string","value":"second"},)j"
        R"j({"className":"Array","name":"items","subType":"array","type":"object","value":{"properties":[)j"
        R"j({"className":"Foo","name":"0","type":"object","value":{"properties":[{"name":"count","subType":"number","type":"Int","value":"2"},)j"
        R"j({"name":"next","type":"string","value":"x"}]}}]}},)j"
        R"j({"name":"back","value":"[Circular]"}]}}]}},{"type":"null","value":"null"}]---END:CONSOLE---)j");
    second->set(u"back", Any());
}

TEST_F(Console, PlainObjectsShowKeysSetToNothingAndTheirPosition)
{
    auto position = rt::make<ZYLSourceMapPosition>(u"f", u"a", 12, 3);
    auto object = rt::make<ZYLJSONObject>(Any::dictionary({ { "a", Int { 1 } } }), position);
    object->set(u"a", Any());
    EXPECT_EQ(descriptorText(object),
        R"j({"__$originalPosition":{"column":3,"file":"a","line":12,"name":"f"},"className":"ZYLJSONObject","subType":"object","type":"object",)j"
        R"j("value":{"properties":[{"name":"a","type":"null","value":"null"}]}})j");
}

TEST_F(Console, ErrorsListTheirOwnPropertiesBeforeTheirBaseClasses)
{
    auto cause = ZYLError::make(u"inner");
    auto error = rt::make<KivError>(u"net", NSNumber::numberWithInt(7), u"down");
    error->setCause(cause);
    EXPECT_EQ(descriptorText(error),
        R"j({"className":"KivError","subType":"error","type":"object","value":{"properties":[)j"
        R"j({"name":"errSubject","type":"string","value":"net"},{"name":"errCode","type":"number\/NSNumber","value":"7"},)j"
        R"j({"name":"errMsg","type":"string","value":"down"},{"name":"data","type":"null","value":"null"},)j"
        R"j({"name":"domain","type":"string","value":""},)j"
        R"j({"className":"Map","description":"Map(0)","name":"userInfo","subType":"map","type":"object","value":{"entries":[]}},)j"
        R"j({"name":"code","type":"number\/NSNumber","value":"0"},{"name":"message","type":"string","value":""},)j"
        R"j({"name":"name","type":"string","value":"Error"},)j"
        R"j({"className":"ZYLError","name":"cause","subType":"error","type":"object","value":{"properties":[)j"
        R"j({"name":"domain","type":"string","value":""},)j"
        R"j({"className":"Map","description":"Map(0)","name":"userInfo","subType":"map","type":"object","value":{"entries":[]}},)j"
        R"j({"name":"code","type":"number\/NSNumber","value":"0"},{"name":"message","type":"string","value":"inner"},)j"
        R"j({"name":"name","type":"string","value":"Error"},{"name":"cause","type":"null","value":"null"}]}}]}})j");
}

TEST_F(Console, ForOfOverAScriptObjectThatIsNotIterableLogsOneErrorAndRunsNoTime)
{
    int runs = 0;
    for ([[maybe_unused]] auto& key : resolveZYLValueIterator(rt::make<Shelter>()))
        ++runs;
    EXPECT_EQ(runs, 0);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, "ERROR");
    EXPECT_EQ(entries[0].record,
        R"j(---BEGIN:CONSOLE---[{"type":"string","value":"For-of loop requires Shelter to conform to 'ZYLValueIterable'"}]---END:CONSOLE---)j");
}

TEST(ConsoleFunctionDescriptors, SignaturesAreReadOutOfTheTypeName)
{
    struct Case {
        const char* typeName;
        std::vector<std::string> parameters;
        std::optional<std::string> returned; // nothing: no "returned" key
    };
    const Case cases[] = {
        { "(Int, String) -> Bool", { "Int", "String" }, "Bool" },
        { "(Optional<String>) -> ()", { "String?" }, std::nullopt },
        { "() -> ()", {}, std::nullopt },
        { "Optional<(Int) -> Optional<String>>", { "Int" }, "String?" },
        { "Optional<(Int) -> ()>", { "Int" }, std::nullopt },
        { "(Dictionary<String, Int>) -> ()", { "Dictionary<String", "Int>" }, std::nullopt },
        { "(inout Int) -> ()", { "inoutInt" }, std::nullopt },
        { "(Optional<Array<Optional<Int>>>) -> ()", { "Array<Optional<Int?>>" }, std::nullopt },
        { "(Int) -> Optional<Int>", { "Int" }, "Int?" },
        { "not a function", {}, std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.typeName);
        auto descriptor
            = console::createFunctionDescribe(Any::function(std::function<void()>([] {}), c.typeName));
        auto* d = static_cast<NSDictionary*>(descriptor.get());
        EXPECT_EQ(d->objectForKey("type")->describe(), "function");
        EXPECT_EQ(d->objectForKey("value")->describe(), "f () { [native code] }");
        std::vector<std::string> parameters;
        if (auto list = rt::Ref<NSArray>(dynamic_cast<NSArray*>(d->objectForKey("parameter").get())))
            for (auto& p : list->items())
                parameters.push_back(p->describe());
        EXPECT_EQ(parameters, c.parameters);
        auto returned = d->objectForKey("returned");
        EXPECT_EQ(returned ? std::optional<std::string>(returned->describe()) : std::nullopt, c.returned);
    }
}

TEST(ConsoleSourceMapPosition, DefaultsAndReadingFromAPlainObject)
{
    auto text = [](const ZYLSourceMapPosition& p) {
        return NSJSONSerialization::dataWithJSONObject(p.tologJSON().get(), NSJSONWritingOptions::SortedKeys)
            .value();
    };
    EXPECT_EQ(text(ZYLSourceMapPosition()), R"j({"column":0,"file":"","line":1,"name":""})j");
    auto source = plainJSON({ { "name", "f" }, { "file", NSString::string("a") }, { "line", "12" },
        { "column", NSNumber::numberWithInt(3) } });
    EXPECT_EQ(text(ZYLSourceMapPosition(*source)), R"j({"column":3,"file":"a","line":1,"name":"f"})j");
    source->set(u"line", Int64 { 12 });
    EXPECT_EQ(text(ZYLSourceMapPosition(*source)), R"j({"column":3,"file":"a","line":12,"name":"f"})j");
}
