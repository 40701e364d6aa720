// The weex module as the weex runtime calls it: a request dictionary and a keep-alive callback,
// through both exported entry points.
#include "foundation/core/JZZYLProxyModule.h"

#include "foundation/core/JZKivModel.h"
#include "foundation/core/ZYLBridge.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLJSONObject.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

// A class as a compiled typed-script module declares it.
class ModuleCounter final : public rt::Object {
    RT_CLASS(ModuleCounter, rt::Object)
public:
    long long m_total { 0 };
    rt::Ref<NSString> m_value;
    rt::Ref<NSString> m_x;

    rt::Ref<ModuleCounter> initWithStart(long long start)
    {
        m_total = start;
        return rt::Ref<ModuleCounter>(this);
    }
    static long long twice(long long n) { return 2 * n; }
    static rt::Ref<NSString> version() { return nsstr("1.0"); }
    long long add(long long a, long long b) { return m_total += a + b; }
    void explode() { throw rt::Exception(rt::kInvalidArgumentException, "boom"); }
    void explodeQuietly() { throw rt::Exception(rt::kInvalidArgumentException, ""); }
    // Calls the script back twice with a null between two values.
    void notify(rt::Ref<ZYLCallback> callback)
    {
        (*callback)(u"first", nullptr, 3);
        (*callback)(u"second", nullptr, 4);
    }
    void fetch(rt::Ref<NSString> how, rt::Ref<rt::Block> done)
    {
        std::string mode = how ? how->utf8() : "";
        if (mode == "throw")
            throw rt::Exception(rt::kInvalidArgumentException, "later boom");
        rt::Id result, error;
        if (mode == "result")
            result = nsstr("fetched");
        else if (mode == "zylerror")
            error = ZYLError::make(u"failed");
        else
            error = nsstr("plain reason");
        done->call<void>(result, error);
    }
    void load(rt::Ref<rt::Block> done) { done->call<void>(rt::Id(nsstr("loaded")), rt::Id()); }
};

// Declared by no module: pages cannot reach it.
class ModuleHidden final : public rt::Object {
    RT_CLASS(ModuleHidden, rt::Object)
public:
    static long long secret() { return 7; }
};

} // namespace

RT_IMPLEMENT(ModuleCounter)
{
    cls.method<&ModuleCounter::initWithStart>("initWithStart:")
        .classMethod<&ModuleCounter::twice>("twice:")
        .classMethod<&ModuleCounter::version>("version")
        .method<&ModuleCounter::add>("add::")
        .method<&ModuleCounter::explode>("explode")
        .method<&ModuleCounter::explodeQuietly>("explodeQuietly")
        .method<&ModuleCounter::notify>("notify:")
        .method<&ModuleCounter::fetch>("fetch:zylCompletionHandler:")
        .method<&ModuleCounter::load>("loadWithZylCompletionHandler:")
        .field<&ModuleCounter::m_total>("total")
        .field<&ModuleCounter::m_value>("value", rt::Ownership::Strong)
        .field<&ModuleCounter::m_x>("x", rt::Ownership::Strong)
        .protocol(kZYLScriptClass);
}

RT_IMPLEMENT(ModuleHidden)
{
    cls.classMethod<&ModuleHidden::secret>("secret");
}

namespace {

rt::Ref<NSDictionary> req(std::string_view text)
{
    return _jzZYL_dictionaryWithJSON(nsstr(text).get());
}

// What the page received through the keep-alive callback.
struct ModulePage {
    std::vector<std::string> received;
    rt::Ref<rt::Block> callback = rt::Block::make([this](rt::Id value, bool keepAlive) {
        EXPECT_TRUE(keepAlive);
        received.push_back(value ? value->describe() : "nothing");
    });
};

std::string shown(const rt::Id& value)
{
    return value ? value->describe() : "nothing";
}

rt::Id callSync(JZZYLProxyModule& module, rt::Id request, ModulePage* page = nullptr)
{
    return module.invokeSync(std::move(request), page ? page->callback : nullptr);
}

std::string errMsgOf(const rt::Id& answer)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(answer.get());
    return dictionary ? shown(dictionary->objectForKey("errMsg")) : "not an answer";
}

rt::Id paramsOf(const rt::Id& answer)
{
    return dynamic_cast<const NSDictionary&>(*answer).objectForKey("params");
}

// Constructs a counter and answers its id text.
std::string constructCounter(JZZYLProxyModule& module, int start)
{
    auto answer = callSync(module,
        req(R"({"class":"ModuleCounter","name":"initWithStart","params":[)" + std::to_string(start)
            + R"(],"method":[{"type":"number","name":"start"}]})"));
    EXPECT_EQ(errMsgOf(answer), "");
    return shown(paramsOf(answer));
}

} // namespace

TEST(JZZYLProxyModule, IsAWeexModuleExportingBothEntryPoints)
{
    auto exported = WXSDKEngine::exportedMethods(JZZYLProxyModule::staticClass());
    EXPECT_EQ(exported.sync, std::vector<std::string> { "invokeSync::" });
    EXPECT_EQ(exported.async, std::vector<std::string> { "invokeAsync::" });
    EXPECT_EQ(shown(rt::send<rt::Id>(
                  rt::Id(JZZYLProxyModule::staticClass()), rt::sel("wx_export_method_sync_193"))),
        "invokeSync::");
    // Registered under its class name by the runtime's loading alone.
    EXPECT_EQ(WXSDKEngine::moduleClassForName("JZZYLProxyModule"), JZZYLProxyModule::staticClass());
    rt::Id module = WXSDKEngine::makeModule("JZZYLProxyModule");
    ASSERT_TRUE(module);
    rt::Id answer = WXSDKEngine::callModuleMethod(module,
        "invokeSync::", req(R"({"class":"ModuleCounter","name":"twice","params":[21],"method":[{}]})"),
        nullptr);
    EXPECT_EQ(shown(answer), shown(req(R"({"type":"return","errMsg":"","params":42})")));
}

TEST(JZZYLProxyModule, ErrorTextsAndAnswers)
{
    const std::tuple<unsigned long, const char*, const char*> cases[] = {
        { 0, nullptr, "" },
        { 0, "x", ": x" },
        { 1, nullptr, "method call failed" },
        { 2, "name", "wrong parameter: name" },
        { 3, nullptr, "unsupported return value type" },
        { 4, "id:9", "instance object does not exist: id:9" },
        { 5, nullptr, "get instance property value failed" },
        { 6, nullptr, "undefined class" },
        { 7, "y", ": y" },
    };
    for (const auto& [type, extra, expected] : cases)
        EXPECT_EQ(
            JZZYLProxyModule::getErrorMsgWithType(type, extra ? nsstr(extra) : nullptr)->utf8(), expected)
            << type;
    auto success = JZZYLProxyModule::resultWithValue(nullptr, 0, nullptr);
    EXPECT_EQ(shown(success), shown(req(R"({"type":"return","errMsg":""})")));
}

TEST(JZZYLProxyModule, SynchronousCallForms)
{
    auto module = rt::make<JZZYLProxyModule>();
    std::string first = constructCounter(*module, 10);
    std::string second = constructCounter(*module, 0);
    EXPECT_EQ(std::stoll(second), std::stoll(first) + 1);
    // "constructor" is "init"; an empty "params" and "method" still construct.
    auto plain
        = callSync(*module, req(R"({"class":"ModuleCounter","name":"constructor","params":[],"method":[]})"));
    EXPECT_EQ(std::stoll(shown(paramsOf(plain))), std::stoll(second) + 1);

    const std::pair<std::string, const char*> cases[] = {
        // static call; the class side also without "params" when "companion" is set
        { R"({"class":"ModuleCounter","name":"twice","params":[4],"method":[{}]})", "8" },
        { R"({"class":"ModuleCounter","name":"version","companion":true})", "1.0" },
        // instance call, then a property get (even with a "class")
        { R"({"id":")" + first + R"(","name":"add","params":[1,2],"method":[{},{}]})", "13" },
        { R"({"id":")" + first + R"(","class":"ModuleCounter","name":"total"})", "13" },
        // setters: "value" with one descriptor is setValue:, "x" with one setX:
        { R"({"id":")" + first + R"(","name":"value","type":"setter","params":["v"],"method":[{}]})",
            "nothing" },
        { R"({"id":")" + first + R"(","name":"value"})", "v" },
        { R"({"id":")" + first + R"(","name":"x","type":"setter","params":["w"],"method":[{}]})", "nothing" },
        { R"({"id":")" + first + R"(","name":"x"})", "w" },
        // a number id reads as its text
        { R"({"id":)" + first + R"(,"name":"total"})", "13" },
    };
    for (const auto& [request, expected] : cases) {
        auto answer = callSync(*module, req(request));
        EXPECT_EQ(errMsgOf(answer), "") << request;
        EXPECT_EQ(shown(paramsOf(answer)), expected) << request;
    }
}

TEST(JZZYLProxyModule, SynchronousErrors)
{
    auto module = rt::make<JZZYLProxyModule>();
    std::string id = constructCounter(*module, 0);
    H5KUIUserTip::clearShownTips();
    const std::pair<rt::Id, std::string> cases[] = {
        { nsstr("not a dictionary"), "wrong parameter: options" },
        { req(R"({"name":"a","params":{}})"), "wrong parameter: params" },
        { req(R"({"name":"a","params":[],"method":"m"})"), "wrong parameter: method" },
        { req(R"({"params":[]})"), "wrong parameter: name" },
        { req(R"({"id":"999999","name":"total"})"), "instance object does not exist: id:999999" },
        { req(R"({"id":")" + id + R"(","name":"missing"})"),
            "get instance property value failed: id:" + id + " name:missing" },
        { req(R"({"id":"999999","name":"add","params":[],"method":[{},{}]})"),
            "instance object does not exist: id:999999" },
        { req(R"({"id":")" + id + R"(","name":"explode","params":[]})"), "method call failed: boom" },
        { req(R"({"id":")" + id + R"(","name":"explodeQuietly","params":[]})"),
            "method call failed: unknown" },
        { req(R"({"class":"Gone","name":"a","params":[],"moduleName":"mod"})"),
            "undefined class: Gone, mod plug-in does not exist or failed to compile; check the plug-in's "
            "code, then "
            "rebuild the application package and run it again." },
        { req(R"({"class":"Gone","name":"a","params":[],"moduleName":"mod","moduleType":"built-in"})"),
            "undefined class: Gone, mod module does not exist; rebuild the application package with this "
            "module." },
        // Engine and platform classes, and undeclared ones, are not reachable from pages.
        { req(R"({"class":"ModuleHidden","name":"secret","params":[]})"),
            "undefined class: ModuleHidden, (null) plug-in does not exist or failed to compile; check the "
            "plug-in's code, then rebuild the application package and run it again." },
        { req(R"({"class":"JZZYLProxyModule","name":"getErrorMsgWithType:extMsg","params":[1,"x"],"method":[{}]})"),
            "undefined class: JZZYLProxyModule, (null) plug-in does not exist or failed to compile; check "
            "the "
            "plug-in's code, then rebuild the application package and run it again." },
    };
    for (const auto& [request, expected] : cases) {
        auto answer = callSync(*module, request);
        EXPECT_EQ(errMsgOf(answer), expected) << shown(request);
        EXPECT_FALSE(paramsOf(answer)) << shown(request);
    }
    // The request's own description for a missing id and a call that cannot be built.
    for (auto request : { req(R"({"name":"add","params":[1,2],"method":[{},{}]})"),
             req(R"({"id":")" + id + R"(","name":"nothing","params":[]})") })
        EXPECT_EQ(errMsgOf(callSync(*module, request)), "method call failed: " + request->describe());
    dsp::runUntilIdle();
    EXPECT_EQ(H5KUIUserTip::shownTips(), std::vector<std::string> { "Feature not found: mod" });
}

TEST(JZZYLProxyModule, CallbacksKeepEveryValueInPlace)
{
    auto module = rt::make<JZZYLProxyModule>();
    std::string id = constructCounter(*module, 0);
    ModulePage page;
    auto answer = callSync(*module,
        req(R"({"id":")" + id
            + R"(","name":"notify","params":[77],"method":[{"type":"ZYLCallback","name":"cb"}],"keepAlive":true})"),
        &page);
    EXPECT_EQ(errMsgOf(answer), "");
    ASSERT_EQ(page.received.size(), 2u);
    auto expected = [](const char* value, int number) {
        return shown(req(std::string(R"({"type":"params","keepAlive":true,"id":77,"name":"cb","params":[")")
            + value + R"(",null,)" + std::to_string(number) + "]}"));
    };
    EXPECT_EQ(page.received[0], expected("first", 3));
    EXPECT_EQ(page.received[1], expected("second", 4));

    // parseResultInfo: a plain object with no fields is an empty dictionary, not a dropped value.
    auto message = JZZYLProxyModule::parseResultInfo(NSDictionary::dictionary({ { nsstr("params"),
        NSArray::array({ nsstr("a"), rt::Id(NSNull::null()), rt::make<ZYLJSONObject>(),
            NSNumber::numberWithInt(1) }) } }));
    EXPECT_EQ(shown(message->objectForKey("params")),
        shown(NSArray::array({ nsstr("a"), rt::Id(NSNull::null()), NSDictionary::dictionary({}),
            NSNumber::numberWithInt(1) })));
    EXPECT_EQ(JZZYLProxyModule::parseResultInfo(nsstr("x"))->count(), 0u);

    // A kept callback stays in the table; one made without keep-alive leaves it after its call.
    auto& table = ZYLCallbackTable::shared();
    EXPECT_TRUE(table.objectForKey(ZYLCallbackTable::keyFor(77)));
    table.removeObjectForKey(ZYLCallbackTable::keyFor(77));
    size_t before = table.count();
    callSync(*module,
        req(R"({"id":")" + id
            + R"(","name":"notify","params":[78],"method":[{"type":"ZYLCallback","name":"cb"}]})"),
        &page);
    EXPECT_EQ(table.count(), before);
    EXPECT_EQ(page.received.size(), 4u);
}

TEST(JZZYLProxyModule, AsynchronousCalls)
{
    auto module = rt::make<JZZYLProxyModule>();
    std::string id = constructCounter(*module, 0);
    const std::pair<std::string, std::string> cases[] = {
        { R"({"id":")" + id + R"(","name":"fetch","params":["result"],"method":[{}]})",
            R"({"type":"return","errMsg":"","params":"fetched"})" },
        { R"({"id":")" + id + R"(","name":"load","params":[]})",
            R"({"type":"return","errMsg":"","params":"loaded"})" },
        { R"({"id":")" + id + R"(","name":"load"})", R"({"type":"return","errMsg":""})" },
        { R"({"id":")" + id + R"(","name":"fetch","params":["throw"],"method":[{}]})",
            R"({"type":"return","errMsg":"method call failed: later boom"})" },
        { R"({"id":"999999","name":"load","params":[]})",
            R"({"type":"return","errMsg":"instance object does not exist: id:999999"})" },
        { R"({"name":"load","params":{}})", R"({"type":"return","errMsg":"wrong parameter: params"})" },
        { R"({"class":"Gone","name":"load","params":[],"moduleName":"m"})",
            R"({"type":"return","errMsg":"undefined class: Gone, m plug-in does not exist or failed to compile; check the plug-in's code, then rebuild the application package and run it again."})" },
    };
    for (const auto& [request, expected] : cases) {
        ModulePage page;
        module->invokeAsync(req(request), page.callback);
        EXPECT_EQ(page.received, std::vector<std::string> { shown(req(expected)) }) << request;
    }
    ModulePage page;
    module->invokeAsync(nsstr("x"), page.callback);
    module->invokeAsync(
        req(R"({"id":")" + id + R"(","name":"fetch","params":["zylerror"],"method":[{}]})"), page.callback);
    ASSERT_EQ(page.received.size(), 2u);
    EXPECT_EQ(page.received[0], shown(req(R"({"type":"return","errMsg":"wrong parameter: options"})")));
    EXPECT_TRUE(page.received[1].find("\"errMsg\" = \": {") != std::string::npos
        || page.received[1].find("errMsg = \": {") != std::string::npos)
        << page.received[1];
    // Without a callback nothing is answered, and nothing breaks.
    module->invokeAsync(nsstr("x"), nullptr);
}

// The bridge made for a callback that lives as long as the process is kept and used again: each
// such callback must still get its own messages, and a page's own callback its own.
TEST(JZZYLProxyModule, CallbacksForTheWholeProcessGetTheirOwnMessages)
{
    auto module = rt::make<JZZYLProxyModule>();
    std::string id = constructCounter(*module, 0);
    auto request = [&](int callbackId) {
        return req(R"({"id":")" + id + R"(","name":"notify","params":[)" + std::to_string(callbackId)
            + R"(],"method":[{"type":"ZYLCallback","name":"cb"}]})");
    };
    static std::vector<std::string> firstGot, secondGot;
    auto lasting = [](std::vector<std::string>& got) {
        auto block = rt::Block::make([&got](rt::Id value, bool) { got.push_back(shown(value)); });
        block->makePermanent();
        return rt::Ref<rt::Block>(block.leakRef());
    };
    static rt::Ref<rt::Block> first = lasting(firstGot), second = lasting(secondGot);
    firstGot.clear(); // the blocks live for the process; a repeated run starts counting afresh
    secondGot.clear();
    ModulePage page;
    for (int round = 0; round < 2; ++round) {
        module->invokeSync(request(81), first);
        module->invokeSync(request(82), second);
        callSync(*module, request(83), &page);
        module->invokeSync(request(84), nullptr);
    }
    ASSERT_EQ(firstGot.size(), 4u);
    ASSERT_EQ(secondGot.size(), 4u);
    ASSERT_EQ(page.received.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(firstGot[i].find("id = 81;"), std::string::npos) << firstGot[i];
        EXPECT_NE(secondGot[i].find("id = 82;"), std::string::npos) << secondGot[i];
        EXPECT_NE(page.received[i].find("id = 83;"), std::string::npos) << page.received[i];
    }
}
