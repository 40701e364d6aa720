#include "platform/kivbase/WXSDKEngine.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

// A weex module as the typed-script bridge declares one.
class WXTestEchoModule final : public rt::Object {
    RT_CLASS(WXTestEchoModule, rt::Object)
public:
    rt::Id echo(rt::Id argument, rt::Ref<rt::Block> callback)
    {
        if (callback)
            callback->call<void>(argument, false);
        return argument;
    }
    void later(rt::Id argument, rt::Ref<rt::Block> callback) { callback->call<void>(argument, true); }
    rt::Id weexInstance() const { return m_instance.lock(); }
    void setWeexInstance(rt::Id instance) { m_instance = instance; }

private:
    rt::Weak<rt::Object> m_instance;
};

} // namespace

RT_IMPLEMENT(WXTestEchoModule)
{
    cls.method<&WXTestEchoModule::echo>("echo::");
    cls.method<&WXTestEchoModule::later>("later::");
    cls.method<&WXTestEchoModule::weexInstance>("weexInstance");
    cls.method<&WXTestEchoModule::setWeexInstance>("setWeexInstance:");
    cls.protocol("WXModuleProtocol");
    WXSDKEngine::exportMethod(cls.cls(), "echo::", true);
    WXSDKEngine::exportMethod(cls.cls(), "later::", false);
}

TEST(WXSDKEngine, ModulesExportMethodsByClassMethods)
{
    auto exported = WXSDKEngine::exportedMethods(rt::classFromString("WXTestEchoModule"));
    EXPECT_EQ(exported.sync, std::vector<std::string> { "echo::" });
    EXPECT_EQ(exported.async, std::vector<std::string> { "later::" });

    WXSDKEngine::registerModule("echo", "WXTestEchoModule");
    auto instance = rt::make<WXSDKInstance>();
    rt::Id module = WXSDKEngine::makeModule("echo", instance);
    ASSERT_TRUE(module);
    EXPECT_EQ(rt::send<rt::Id>(module, rt::sel("weexInstance")).get(), instance.get());
    EXPECT_FALSE(WXSDKEngine::makeModule("unknown"));

    std::vector<std::pair<std::string, bool>> answers;
    auto callback = rt::Block::make([&](rt::Id result, bool keepAlive) {
        answers.emplace_back(result ? result->describe() : "", keepAlive);
    });
    rt::Id result = WXSDKEngine::callModuleMethod(module, "echo::", nsstr("hi"), callback);
    EXPECT_EQ(result->describe(), "hi");
    EXPECT_FALSE(WXSDKEngine::callModuleMethod(module, "later::", nsstr("there"), callback));
    // A selector the module does not export is not called.
    EXPECT_FALSE(WXSDKEngine::callModuleMethod(module, "weexInstance", nullptr, callback));
    EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>> { { "hi", false }, { "there", true } }));
}

TEST(WXSDKManager, TheTopPageOfAnApplicationHasAJavaScriptContext)
{
    WXSDKManager::reset();
    EXPECT_FALSE(WXSDKManager::jz_bridgeMgrForAppID(nullptr));
    auto manager = WXSDKManager::jz_bridgeMgrForAppID(nsstr("app"));
    EXPECT_EQ(manager.get(), WXSDKManager::bridgeManagerForAppID("app").get());
    EXPECT_FALSE(manager->topInstance());

    auto context = rt::make<JSContext>();
    manager->setTopInstance(rt::make<WXSDKInstance>(rt::make<WXJSCoreBridge>(context)));
    auto viaRuntime = rt::send<rt::Ref<WXBridgeManager>>(
        rt::Id(rt::classFromString("WXSDKManager")), rt::sel("jz_bridgeMgrForAppID:"), nsstr("app"));
    auto top = rt::send<rt::Id>(viaRuntime, rt::sel("topInstance"));
    auto bridge = rt::send<rt::Id>(top, rt::sel("instanceJavaScriptContext"));
    EXPECT_EQ(rt::send<rt::Id>(bridge, rt::sel("javaScriptContext")).get(), context.get());
    WXSDKManager::reset();
}
