// The native-object bridge: records both ways for every number code, structures, blocks, forwarded
// calls, the frame gate, web views of closed frames and the faults it must not have.
#include "platform/base/Geometry.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/uikit/UIPasteboard.h"
#include "plugins/services/PGInvocation.h"
#include "plugins/services/ServicePluginHarness_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

// A class of varied signatures for the bridge to call.
class PGInvocationProbe final : public rt::Object {
    RT_CLASS(PGInvocationProbe, rt::Object)
public:
    PGInvocationProbe() = default;
    bool echoB(bool v) { return v; }
    char echoc(char v) { return v; }
    unsigned char echoC(unsigned char v) { return v; }
    short echos(short v) { return v; }
    unsigned short echoS(unsigned short v) { return v; }
    int echoi(int v) { return v; }
    unsigned int echoI(unsigned int v) { return v; }
    long long echoq(long long v) { return v; }
    unsigned long long echoQ(unsigned long long v) { return v; }
    float echof(float v) { return v; }
    double echod(double v) { return v; }
    int add(int a, int b) { return a + b; }
    CGRect rect(CGRect r) { return r; }
    double widthOf(CGRect r) { return r.size.width; }
    double xOf(CGPoint p) { return p.x; }
    long long addressOf(void* p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); }
    bool isNil(rt::Object* o) { return o == nullptr; }
    rt::Id nothing() { return nullptr; }
    rt::Ref<NSString> text() { return nsstr("h\u00e9llo"); }
    const char* cText() { return "c text"; }
    rt::Id describeObject(rt::Id o) { return o ? rt::Id(nsstr(rt::classNameOf(o.get()))) : nullptr; }
    void raise() { throw rt::Exception(rt::kInvalidArgumentException, "probe raised"); }
    // Calls the block as native code does.
    void callBlock(rt::Ref<rt::Block> block)
    {
        if (block)
            block->call<void>(rt::Ref<NSString>(nsstr("arg")), true, static_cast<unsigned long>(42));
    }
    void callBlockWithNil(rt::Ref<rt::Block> block)
    {
        if (block)
            block->call<void>(rt::Ref<NSString>(nullptr), false, static_cast<unsigned long>(0));
    }
    void callPointerBlock(rt::Ref<rt::Block> block)
    {
        int value = 5;
        if (block)
            block->call<void>(static_cast<void*>(&value), rt::Ref<NSString>(nsstr("after")));
    }
    bool hasBlock(rt::Ref<rt::Block> block) { return static_cast<bool>(block); }
    static int classAdd(int a, int b) { return a + b; }
};

RT_IMPLEMENT(PGInvocationProbe)
{
    using P = PGInvocationProbe;
    cls.method<&P::echoB>("echoB:")
        .method<&P::echoc>("echoc:")
        .method<&P::echoC>("echoC:")
        .method<&P::echos>("echos:")
        .method<&P::echoS>("echoS:")
        .method<&P::echoi>("echoi:")
        .method<&P::echoI>("echoI:")
        .method<&P::echoq>("echoq:")
        .method<&P::echoQ>("echoQ:")
        .method<&P::echof>("echof:")
        .method<&P::echod>("echod:")
        .method<&P::add>("add:to:")
        .method<&P::rect>("rect:")
        .method<&P::widthOf>("widthOf:")
        .method<&P::xOf>("xOf:")
        .method<&P::addressOf>("addressOf:")
        .method<&P::isNil>("isNil:")
        .method<&P::nothing>("nothing")
        .method<&P::text>("text")
        .method<&P::cText>("cText")
        .method<&P::describeObject>("describeObject:")
        .method<&P::raise>("raise")
        .method<&P::callBlock>("callBlock:")
        .method<&P::callBlockWithNil>("callBlockWithNil:")
        .method<&P::callPointerBlock>("callPointerBlock:")
        .method<&P::hasBlock>("hasBlock:");
    cls.classMethod<&P::classAdd>("classAdd:to:");
}

// An alert view of the old system, whose calls run later on the main queue.
class UIAlertViewProbe final : public rt::Object {
    RT_CLASS(UIAlertViewProbe, rt::Object)
public:
    UIAlertViewProbe() = default;
    int show()
    {
        ++shown;
        return 7;
    }
    int shown { 0 };
};
RT_IMPLEMENT(UIAlertViewProbe)
{
    cls.method<&UIAlertViewProbe::show>("show");
}

// An object whose dealloc asks the bridge about its table, as a dealloc that posts a notification
// which reaches a forwarded method would.
class ReentrantProbe final : public rt::Object {
    RT_CLASS(ReentrantProbe, rt::Object)
public:
    ReentrantProbe() = default;
    ~ReentrantProbe() override
    {
        if (auto bridge = s_bridge.lock())
            s_countsSeen.push_back(bridge->trackedCount());
    }
    static inline rt::Weak<PGInvocation> s_bridge;
    static inline std::vector<size_t> s_countsSeen;
};
RT_IMPLEMENT(ReentrantProbe) { }

// A web engine whose page URL a test sets.
class ProbeWebEngine final : public H5WEWebEngine {
    RT_CLASS(ProbeWebEngine, H5WEWebEngine)
public:
    ProbeWebEngine() = default;
    rt::Ref<NSString> pageurl() override { return m_url; }
    rt::Ref<NSString> m_url;
};
RT_IMPLEMENT(ProbeWebEngine) { }

namespace {

class Bridge {
public:
    explicit Bridge(QNDCoreAppFrame* frame = nullptr)
    {
        auto made = PGInvocation::staticClass()->alloc();
        plugin = rt::dynamicCast<PGInvocation>(
            rt::send<rt::Id>(made, rt::sel("initWithWebView:withAppContxt:"), frame, harness.app().get()));
    }
    std::string call(std::string_view method, std::string_view argumentsJSON)
    {
        return ServicePluginHarness::syncCall(*plugin, method, argumentsJSON);
    }
    // The answer's JSON value.
    rt::Id json(std::string_view method, std::string_view argumentsJSON)
    {
        std::string answer = call(method, argumentsJSON);
        if (!answer.starts_with("json:"))
            return nullptr;
        auto parsed = NSJSONSerialization::JSONObjectWithData(answer.substr(5));
        return parsed.ok() ? parsed.value() : nullptr;
    }
    // The id of a new instance.
    std::string make(std::string_view className)
    {
        auto record
            = rt::dynamicCast<NSDictionary>(json("__newObject", "[\"" + std::string(className) + "\"]"));
        auto id = record ? rt::dynamicCast<NSString>(record->objectForKey("value")) : nullptr;
        EXPECT_TRUE(id) << className;
        return id ? id->utf8() : std::string();
    }
    std::string exec(const std::string& id, std::string_view method, std::string_view records = "[]")
    {
        return call(
            "__exec", "[\"" + id + "\",\"" + std::string(method) + "\"," + std::string(records) + "]");
    }
    // The "value" of the answer's record, as a text.
    std::string valueOf(const std::string& answer)
    {
        auto parsed = NSJSONSerialization::JSONObjectWithData(answer.substr(answer.find(':') + 1));
        auto record = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
        auto value = record ? record->objectForKey("value") : nullptr;
        return value ? value->describe() : std::string();
    }

    ServicePluginHarness harness;
    rt::Ref<PGInvocation> plugin;
};

TEST(PGInvocation, NumbersOfEveryCodeBothWays)
{
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    struct Case {
        const char* method;
        const char* record;
        const char* answer;
    } cases[] = {
        { "echoB:", R"({"type":"boolean","value":true})", R"(json:{"type":"basic","value":true})" },
        { "echoB:", R"({"type":"number","value":0})", R"(json:{"type":"basic","value":false})" },
        { "echoc:", R"({"type":"number","value":-5})", R"(json:{"type":"basic","value":-5})" },
        { "echoC:", R"({"type":"number","value":200})", R"(json:{"type":"basic","value":200})" },
        { "echos:", R"({"type":"number","value":-30000})", R"(json:{"type":"basic","value":-30000})" },
        { "echoS:", R"({"type":"number","value":60000})", R"(json:{"type":"basic","value":60000})" },
        { "echoi:", R"({"type":"NUMBER","value":-2000000000})",
            R"(json:{"type":"basic","value":-2000000000})" },
        { "echoI:", R"({"type":"number","value":4000000000})",
            R"(json:{"type":"basic","value":4000000000})" },
        { "echoq:", R"({"type":"number","value":-9000000000000})",
            R"(json:{"type":"basic","value":-9000000000000})" },
        { "echoQ:", R"({"type":"number","value":9000000000000})",
            R"(json:{"type":"basic","value":9000000000000})" },
        { "echof:", R"({"type":"number","value":1.5})", R"(json:{"type":"basic","value":1.5})" },
        { "echod:", R"({"type":"number","value":0.1})", R"(json:{"type":"basic","value":0.1})" },
        // A number for a pointer passes zero, never the number as an address.
        { "addressOf:", R"({"type":"number","value":4096})", R"(json:{"type":"basic","value":0})" },
        // ... and nothing for an object.
        { "isNil:", R"({"type":"number","value":4096})", R"(json:{"type":"basic","value":true})" },
        // Unusable records leave the argument zero and the call goes on.
        { "echoi:", R"({"type":"teapot","value":3})", R"(json:{"type":"basic","value":0})" },
        { "echoi:", R"({"type":"number","value":"3"})", R"(json:{"type":"basic","value":0})" },
        { "echoi:", R"("not a record")", R"(json:{"type":"basic","value":0})" },
        { "isNil:", R"({"type":"jsonObject","value":5})", R"(json:{"type":"basic","value":true})" },
        { "isNil:", R"({"type":"object","value":"native_0"})", R"(json:{"type":"basic","value":true})" },
        { "isNil:", R"({"type":"null"})", R"(json:{"type":"basic","value":true})" },
        { "describeObject:", R"({"type":"jsonObject","value":{"a":1}})",
            R"(json:{"type":"basic","value":"NSDictionary"})" },
        { "describeObject:", R"({"type":"string","value":"x"})",
            R"(json:{"type":"basic","value":"NSString"})" },
    };
    for (auto& c : cases)
        EXPECT_EQ(bridge.exec(probe, c.method, std::string("[") + c.record + "]"), c.answer)
            << c.method << c.record;
}

TEST(PGInvocation, ResultsByReturnCode)
{
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    EXPECT_EQ(bridge.exec(probe, "nothing"), "json:{}");
    EXPECT_EQ(bridge.exec(probe, "text"), "json:{\"type\":\"basic\",\"value\":\"h\u00e9llo\"}");
    EXPECT_EQ(bridge.exec(probe, "cText"), R"(json:{"type":"basic","value":"c text"})");
    // A method without result answers null; one the object does not answer {}.
    EXPECT_EQ(bridge.exec(probe, "callBlock:"), "null:");
    EXPECT_EQ(bridge.exec(probe, "noSuchMethod:"), "json:{}");
    EXPECT_EQ(bridge.exec(probe, "neverInternedSelectorName"), "json:{}");
    EXPECT_EQ(bridge.exec("native_0", "text"), "null:");
    // A method that raises is caught, logged and answered null.
    devlog::Capture log;
    EXPECT_EQ(bridge.exec(probe, "raise"), "null:");
    EXPECT_TRUE(log.contains("probe raised"));
    // Out of range and unknown keys raise inside platform classes; the page hears null.
    std::string array = bridge.make("NSMutableArray");
    EXPECT_EQ(bridge.exec(array, "objectAtIndex:", R"([{"type":"number","value":3}])"), "null:");
    std::string dictionary = bridge.make("NSMutableDictionary");
    EXPECT_EQ(bridge.exec(dictionary, "valueForKey:", R"([{"type":"string","value":"nope"}])"), "json:{}");
}

TEST(PGInvocation, ReturnCodeCIsOneByte)
{
    // A one-byte result followed by a non-zero byte in the return slot must read as that one byte.
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    EXPECT_EQ(bridge.exec(probe, "echoC:", R"([{"type":"number","value":255}])"),
        R"(json:{"type":"basic","value":255})");
    auto signature = rt::MethodSignature::fromTypes("C@:");
    auto invocation = rt::Invocation::withSignature(signature);
    auto* slot = const_cast<unsigned char*>(static_cast<const unsigned char*>(invocation->returnBytes()));
    slot[0] = 0x07;
    slot[1] = 0x01; // what a two-byte read would take in
    auto record = rt::dynamicCast<NSDictionary>(bridge.plugin->returnRecord(*invocation));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->objectForKey("value")->describe(), "7");
}

TEST(PGInvocation, FiveRecordsForTwoParametersSetTheFirstTwo)
{
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    EXPECT_EQ(bridge.exec(probe, "add:to:",
                  R"([{"type":"number","value":2},{"type":"number","value":3},{"type":"number","value":100},)"
                  R"({"type":"string","value":"x"},{"type":"null"}])"),
        R"(json:{"type":"basic","value":5})");
    // Fewer records than parameters leave the rest zero.
    EXPECT_EQ(bridge.exec(probe, "add:to:", R"([{"type":"number","value":2}])"),
        R"(json:{"type":"basic","value":2})");
}

TEST(PGInvocation, RectanglesAndStructuresRoundTrip)
{
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    EXPECT_EQ(bridge.exec(probe, "widthOf:", R"([{"type":"CGRect","value":{"x":10,"y":20,"w":100,"h":50}}])"),
        R"(json:{"type":"basic","value":100})");
    std::string answer
        = bridge.exec(probe, "rect:", R"([{"type":"CGRect","value":{"x":10,"y":20,"w":100,"h":50}}])");
    ASSERT_TRUE(answer.starts_with(R"(json:{"type":"struct","value":"native_)")) << answer;
    std::string structure = bridge.valueOf(answer);
    auto stored = rt::dynamicCast<PGStruct>(bridge.plugin->objectForKey(structure));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), sizeof(CGRect));
    CGRect rect;
    std::memcpy(&rect, stored->ptr(), sizeof rect);
    EXPECT_EQ(rect, (CGRect { { 10, 20 }, { 100, 50 } }));
    // Passed back by value.
    EXPECT_EQ(bridge.exec(probe, "widthOf:", R"([{"type":"struct","value":")" + structure + "\"}]"),
        R"(json:{"type":"basic","value":100})");
    // A structure of another size is refused: the parameter stays zero.
    devlog::Capture log;
    EXPECT_EQ(bridge.exec(probe, "xOf:", R"([{"type":"struct","value":")" + structure + "\"}]"),
        R"(json:{"type":"basic","value":0})");
    EXPECT_TRUE(log.contains("does not fit"));
    // A struct id naming something else, and a rectangle for a smaller structure, leave it zero too.
    EXPECT_EQ(bridge.exec(probe, "xOf:", R"([{"type":"struct","value":")" + probe + "\"}]"),
        R"(json:{"type":"basic","value":0})");
    EXPECT_EQ(bridge.exec(probe, "xOf:", R"([{"type":"CGRect","value":{"x":10,"y":20,"w":100,"h":50}}])"),
        R"(json:{"type":"basic","value":0})");
}

TEST(PGInvocation, ClassesAndTheirMethods)
{
    Bridge bridge;
    auto imported = rt::dynamicCast<NSDictionary>(bridge.json("import", R"(["NSObject"])"));
    ASSERT_TRUE(imported);
    auto instanceMethods = rt::dynamicCast<NSArray>(imported->objectForKey("InstanceMethod"));
    auto classMethods = rt::dynamicCast<NSArray>(imported->objectForKey("ClassMethod"));
    ASSERT_TRUE(instanceMethods && classMethods);
    EXPECT_TRUE(instanceMethods->containsObject(nsstr("respondsToSelector:").get()));
    EXPECT_TRUE(classMethods->containsObject(nsstr("alloc").get()));
    for (auto* list : { instanceMethods.get(), classMethods.get() }) {
        for (size_t i = 0; i < list->count(); ++i) {
            std::string name = list->objectAtIndex(i)->describe();
            EXPECT_FALSE(name.starts_with("_") || name.starts_with(".")) << name;
        }
    }
    // Own methods only.
    auto array = rt::dynamicCast<NSDictionary>(bridge.json("import", R"(["NSMutableArray"])"));
    EXPECT_FALSE(rt::dynamicCast<NSArray>(array->objectForKey("InstanceMethod"))
                     ->containsObject(nsstr("count").get()));
    EXPECT_EQ(bridge.call("import", R"(["NoSuchClass"])"), "json:{}");
    EXPECT_EQ(bridge.call("__inheritList", R"(["NSMutableArray"])"),
        R"(json:["NSMutableArray","NSArray","NSObject"])");
    EXPECT_EQ(bridge.call("__inheritList", R"(["NoSuchClass"])"), "null:");
    EXPECT_EQ(bridge.call("__newObject", R"(["NoSuchClass"])"), "null:");
    EXPECT_EQ(
        bridge.call("invoke",
            R"(["PGInvocationProbe","classAdd:to:",[{"type":"number","value":4},{"type":"number","value":5}]])"),
        R"(json:{"type":"basic","value":9})");
    EXPECT_EQ(
        bridge.call("__execStatic",
            R"(["PGInvocationProbe","classAdd:to:",[{"type":"number","value":4},{"type":"number","value":6}]])"),
        R"(json:{"type":"basic","value":10})");
    EXPECT_EQ(bridge.call("invoke", R"(["PGInvocationProbe","noSuchClassMethod",[]])"), "null:");
    EXPECT_EQ(bridge.call("invoke", R"(["NoSuchClass","alloc",[]])"), "null:");
    // The pasteboard reports its public name.
    std::string answer = bridge.call("invoke", R"(["UIPasteboard","generalPasteboard",[]])");
    EXPECT_TRUE(answer.starts_with(R"(json:{"type":"object","className":"UIPasteboard","value":"native_)"))
        << answer;
    EXPECT_EQ(PGInvocation::fixClassName("__NSArrayM"), "NSMutableArray");
    EXPECT_EQ(PGInvocation::fixClassName("__NSConcreteUUID"), "NSUUID");
    EXPECT_EQ(PGInvocation::fixClassName("MyClass"), "MyClass");
}

TEST(PGInvocation, ObjectsAttributesAndRelease)
{
    Bridge bridge;
    std::string answer = bridge.call("__newObject", R"(["NSMutableArray"])");
    EXPECT_TRUE(answer.starts_with(R"(json:{"type":"object","className":"NSMutableArray","value":"native_)"));
    std::string array = bridge.valueOf(answer);
    EXPECT_EQ(bridge.exec(array, "addObject:", R"([{"type":"string","value":"one"}])"), "null:");
    EXPECT_EQ(bridge.exec(array, "count"), R"(json:{"type":"basic","value":1})");
    EXPECT_EQ(bridge.exec(array, "objectAtIndex:", R"([{"type":"number","value":0}])"),
        R"(json:{"type":"basic","value":"one"})");
    // Attributes through their accessors: "title" would be "setTitle:".
    std::string board = bridge.make("UIPasteboard");
    EXPECT_EQ(bridge.call("__vornSetAttribute",
                  "[\"" + board + R"(","string",[{"type":"string","value":"copied"}]])"),
        "null:");
    EXPECT_EQ(bridge.call("__vornGetAttribute", "[\"" + board + R"(","string"])"),
        R"(json:{"type":"basic","value":"copied"})");
    EXPECT_EQ(bridge.call("__vornSetAttribute", "[\"" + board + R"(","title",[]])"), "json:{}");
    // An id the script chose, initialised through __exec.
    EXPECT_EQ(bridge.call("__Instance", R"(["mine","NSMutableArray"])"), "(none)");
    EXPECT_TRUE(bridge.exec("mine", "init").starts_with(R"(json:{"type":"object")"));
    EXPECT_EQ(bridge.exec("mine", "count"), R"(json:{"type":"basic","value":0})");
    EXPECT_EQ(bridge.call("__release", "[\"" + array + "\"]"), "null:");
    EXPECT_EQ(bridge.exec(array, "count"), "null:");
    EXPECT_EQ(bridge.call("setAttribute", "[]"), "(none)");
    EXPECT_EQ(bridge.call("getAttribute", "[]"), "(none)");
    EXPECT_EQ(bridge.call("__loadDylib", R"(["/lib/x86_64-linux-gnu/libc.so.6"])"), "null:");
    EXPECT_EQ(
        bridge.call("__execCFunction",
            R"(["puts",[{"type":"string","value":"x"},{"type":"number","value":1},{"type":"struct","value":"x"}]])"),
        "null:");
    EXPECT_EQ(bridge.call("__execCFunction", R"(["puts",[]])"), "null:");
}

TEST(PGInvocation, ObjectsLeaveTheTableBeforeTheyAreReleased)
{
    Bridge bridge;
    ReentrantProbe::s_bridge = bridge.plugin;
    ReentrantProbe::s_countsSeen.clear();
    bridge.call("__Instance", R"(["twice","ReentrantProbe"])");
    bridge.call("__Instance", R"(["twice","ReentrantProbe"])"); // replaces the first
    bridge.call("__release", R"(["twice"])");
    EXPECT_EQ(ReentrantProbe::s_countsSeen, (std::vector<size_t> { 1, 0 }));
    ReentrantProbe::s_bridge = rt::Weak<PGInvocation>();
}

TEST(PGInvocation, IdsComeFromOneCounter)
{
    Bridge first;
    Bridge second;
    std::string a = first.make("NSObject");
    std::string b = second.make("NSObject");
    std::string c = first.make("NSObject");
    auto number = [](const std::string& id) { return std::stol(id.substr(std::string("native_").size())); };
    EXPECT_EQ(number(b), number(a) + 1);
    EXPECT_EQ(number(c), number(b) + 1);
    // Each plug-in keeps its own table.
    EXPECT_EQ(second.exec(a, "hash"), "null:");
}

class PGInvocationAnswers : public ::testing::Test {
protected:
    AnswerRecorder answers;
};

TEST_F(PGInvocationAnswers, BlocksAnswerTheirCallsAsRecords)
{
    Bridge bridge;
    std::string probe = bridge.make("PGInvocationProbe");
    devlog::Capture log;
    EXPECT_EQ(bridge.exec(probe, "callBlock:", R"j([{"type":"@block(@BL)","value":"cb-typed"}])j"), "null:");
    auto heard = answers.to("cb-typed");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].starts_with(
        R"({"status":1,"message":[{"type":"object","className":"NSString","value":"native_)"))
        << heard[0];
    EXPECT_TRUE(heard[0].ends_with(
        R"("},{"type":"base","value":true},{"type":"base","value":42}],"keepCallback":true})"))
        << heard[0];
    EXPECT_TRUE(log.contains("value--cb-typed"));

    bridge.exec(probe, "callBlockWithNil:", R"j([{"type":"@block(@BL)","value":"cb-nil"}])j");
    EXPECT_EQ(answers.to("cb-nil"),
        std::vector<std::string> {
            R"({"status":1,"message":[null,{"type":"base","value":false},{"type":"base","value":0}],"keepCallback":true})" });
    // "^" and the character after it are one argument that is not reported.
    bridge.exec(probe, "callPointerBlock:", R"j([{"type":"@block(^i@)","value":"cb-pointer"}])j");
    auto pointer = answers.to("cb-pointer");
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_TRUE(pointer[0].starts_with(R"({"status":1,"message":[{"type":"object","className":"NSString")"));
    // A block without signature takes any call and reports no arguments.
    bridge.exec(probe, "callBlock:", R"([{"type":"block","value":"cb-plain"}])");
    EXPECT_EQ(answers.to("cb-plain"),
        std::vector<std::string> { R"({"status":1,"message":[],"keepCallback":true})" });
    // Signatures that name no types leave the argument nil.
    for (const char* type : { "@block(x)", "@block(^)", "@block(v)", "@block", "@blockade" })
        EXPECT_EQ(
            bridge.exec(probe, "hasBlock:", std::string(R"([{"type":")") + type + R"(","value":"cb"}])"),
            R"(json:{"type":"basic","value":false})")
            << type;
    EXPECT_EQ(bridge.exec(probe, "hasBlock:", R"j([{"type":"@block()","value":"cb"}])j"),
        R"(json:{"type":"basic","value":true})");
    // "@?" reads as one block argument, so the characters no longer stand one for each argument:
    // no block, rather than records read from the wrong arguments and past the last.
    for (const char* type : { "@block(@?BL)", "@block(B@?)" }) {
        EXPECT_EQ(
            bridge.exec(probe, "hasBlock:", std::string(R"([{"type":")") + type + R"(","value":"cb"}])"),
            R"(json:{"type":"basic","value":false})")
            << type;
        EXPECT_EQ(bridge.exec(
                      probe, "callBlock:", std::string(R"([{"type":")") + type + R"(","value":"cb-group"}])"),
            "null:")
            << type;
    }
    EXPECT_TRUE(answers.to("cb-group").empty());
    // A block whose signature does not fit the native call raises at the call, which the bridge catches.
    EXPECT_EQ(bridge.exec(probe, "callBlock:", R"j([{"type":"@block(d)","value":"cb-wrong"}])j"), "null:");
    EXPECT_TRUE(answers.to("cb-wrong").empty());
}

TEST_F(PGInvocationAnswers, ImplementedMethodsForwardTheirCalls)
{
    Bridge bridge;
    rt::Protocol* protocol = rt::Protocol::named("PGInvocationProbeDelegate");
    protocol->addMethod({ rt::sel("probeDidChange:count:"), "v@:@i", false, true });
    EXPECT_EQ(
        bridge.call("implements",
            R"(["impl-a","PGInvocationProbeDelegate",["probeDidChange:count:","noteArrived:"],"cb-a"])"),
        R"(json:{"type":"object","className":"JSImplements","value":"impl-a"})");
    // Twice with the same id: the first object and its callback id stay.
    EXPECT_EQ(bridge.call("implements", R"(["impl-a","PGInvocationProbeDelegate",["noteArrived:"],"cb-b"])"),
        R"(json:{"type":"object","className":"JSImplements","value":"impl-a"})");
    rt::Id implementer = bridge.plugin->objectForKey("impl-a");
    ASSERT_TRUE(rt::dynamicCast<JSImplements>(implementer));
    EXPECT_TRUE(implementer->isa()->conformsTo(protocol));

    rt::send(implementer, rt::sel("probeDidChange:count:"), rt::Ref<NSString>(nsstr("x")), 3);
    auto heard = answers.to("cb-a");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].starts_with(
        R"({"status":1,"message":{"method":"probeDidChange:count:","arguments":[{"type":"object","className":"NSString","value":"native_)"))
        << heard[0];
    EXPECT_TRUE(heard[0].ends_with(R"("},{"type":"basic","value":3}]},"keepCallback":true})")) << heard[0];

    // A notification observer whose selector the page implemented, posted by native code.
    auto center = rt::make<NSNotificationCenter>();
    center->addObserver(implementer.get(), rt::sel("noteArrived:"), nsstr("PGInvocationNote"), nullptr);
    center->postNotificationName(nsstr("PGInvocationNote"));
    heard = answers.to("cb-a");
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].starts_with(
        R"({"status":1,"message":{"method":"noteArrived:","arguments":[{"type":"object","className":"NSNotification")"))
        << heard[1];
    EXPECT_TRUE(answers.to("cb-b").empty());
}

TEST_F(PGInvocationAnswers, ImplementsOnAPlatformObjectChangesNothing)
{
    Bridge bridge;
    std::string array = bridge.make("NSMutableArray");
    EXPECT_EQ(bridge.call("implements",
                  "[\"" + array + R"(","PGInvocationProbeDelegate",["pgInvocationNeverOnArrays:"],"cb"])"),
        "null:");
    EXPECT_FALSE(NSMutableArray::staticClass()->instancesRespondTo(rt::sel("pgInvocationNeverOnArrays:")));
    EXPECT_FALSE(JSImplements::staticClass()->instancesRespondTo(rt::sel("pgInvocationNeverOnArrays:")));
    EXPECT_EQ(bridge.call("implements", R"([5,"P",[],"cb"])"), "null:");
}

TEST(PGInvocation, InstantAppsReachTheBridgeOnlyFromFilePages)
{
    ServicePluginHarness harness;
    harness.app()->setIsTidelet(true);
    auto frame = QNDCoreAppFrame::frameWithID(nsstr("gate"), harness.app(), "ProbeWebEngine");
    ASSERT_TRUE(frame);
    auto engine = rt::dynamicCast<ProbeWebEngine>(frame->webEngine());
    Bridge bridge(frame.get());
    bridge.plugin->setAppContext(harness.app().get());
    engine->m_url = nsstr("https://example.com/index.html");
    for (const char* method : { "import", "__inheritList", "__newObject", "invoke", "__exec", "__release",
             "currentWebview", "implements", "__execCFunction" })
        EXPECT_EQ(bridge.call(method, R"(["NSObject","x",[],"cb"])"), "null:") << method;
    EXPECT_EQ(bridge.call("__Instance", R"(["gated","NSObject"])"), "(none)");
    EXPECT_EQ(bridge.plugin->trackedCount(), 0u);
    engine->m_url = nsstr("file:///app/index.html");
    EXPECT_EQ(bridge.call("__inheritList", R"(["NSObject"])"), R"(json:["NSObject"])");
    harness.app()->setIsTidelet(false);
    engine->m_url = nsstr("https://example.com/index.html");
    EXPECT_EQ(bridge.call("__inheritList", R"(["NSObject"])"), R"(json:["NSObject"])");
}

TEST(PGInvocation, WebViewsOfAClosedFrameAreDropped)
{
    ServicePluginHarness harness;
    auto own = QNDCoreAppFrame::frameWithID(nsstr("own"), harness.app(), "ProbeWebEngine");
    auto other = QNDCoreAppFrame::frameWithID(nsstr("other"), harness.app(), "ProbeWebEngine");
    harness.app()->appWindow()->addFrame(own);
    harness.app()->appWindow()->addFrame(other);
    Bridge bridge(own.get());
    bridge.plugin->setAppContext(harness.app().get());
    std::string mine = bridge.valueOf(bridge.call("currentWebview", "[]"));
    std::string answer = bridge.call("getWebviewById", R"(["other"])");
    EXPECT_TRUE(answer.starts_with(R"(json:{"type":"object","className":"ProbeWebEngine","value":"native_)"))
        << answer;
    std::string theirs = bridge.valueOf(answer);
    std::string again = bridge.valueOf(bridge.call("getWebviewById", R"(["other"])"));
    EXPECT_NE(theirs, again);
    EXPECT_EQ(bridge.call("getWebviewById", R"(["nobody"])"), "null:");
    EXPECT_EQ(bridge.call("getWebviewById", R"([])"), "null:");
    EXPECT_EQ(bridge.exec(theirs, "hash").substr(0, 5), "json:");
    harness.app()->appWindow()->closeFrame(other);
    EXPECT_EQ(bridge.exec(theirs, "hash"), "null:");
    EXPECT_EQ(bridge.exec(again, "hash"), "null:");
    // The page's own web view is not of the closed frame.
    EXPECT_EQ(bridge.exec(mine, "hash").substr(0, 5), "json:");
    EXPECT_EQ(bridge.call("getWebviewById", R"(["other"])"), "null:");
}

TEST(PGInvocation, AlertCallsDeferredToTheMainQueueAnswerNull)
{
    dsp::VirtualClockScope clock;
    Bridge bridge;
    std::string alert = bridge.make("UIAlertViewProbe");
    auto probe = rt::dynamicCast<UIAlertViewProbe>(bridge.plugin->objectForKey(alert));
    long level = PTDeviceOSInfo::systemVersion();
    PTDeviceOSInfo::setSystemVersion(1);
    EXPECT_EQ(bridge.exec(alert, "show"), "null:");
    EXPECT_EQ(probe->shown, 0);
    dsp::runUntilIdle();
    EXPECT_EQ(probe->shown, 1);
    PTDeviceOSInfo::setSystemVersion(level);
    EXPECT_EQ(bridge.exec(alert, "show"), R"(json:{"type":"basic","value":7})");
}

TEST_F(PGInvocationAnswers, TablesHoldUnderCallsFromManyThreads)
{
    Bridge bridge;
    bridge.call("implements", R"(["impl-threads","P",["pgInvocationTick:"],"cb-threads"])");
    rt::Id implementer = bridge.plugin->objectForKey("impl-threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                std::string id = bridge.make("NSObject");
                bridge.exec(id, "hash");
                bridge.call("__release", "[\"" + id + "\"]");
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 300; ++i)
            rt::send(implementer, rt::sel("pgInvocationTick:"), rt::Ref<NSString>(nsstr("t")));
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answers.to("cb-threads").size(), 300u);
    // What remains are the implementer and the 300 texts the forwarded calls handed over.
    EXPECT_EQ(bridge.plugin->trackedCount(), 301u);
}

} // namespace
