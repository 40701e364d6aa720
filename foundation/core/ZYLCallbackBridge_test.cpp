// Script callbacks, the callback table and the instance registry.
#include "foundation/core/ModelSamples_test.h"

#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/Reflection.h"
#include "foundation/core/ZYLBridge.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <thread>

using namespace samples;
using namespace zyl;

namespace {

struct RecordingBridge {
    std::vector<rt::Id> messages;
    rt::Ref<rt::Block> block = makeBridgeCallback([this](rt::Id value, JZZYLBlockType kind) {
        EXPECT_EQ(kind, JZZYLBlockType::Message);
        messages.push_back(value);
    });
};

std::string json(const rt::Id& object)
{
    auto text = NSJSONSerialization::dataWithJSONObject(object.get(), NSJSONWritingOptions::SortedKeys);
    return text ? *text : "<not JSON>";
}

TEST(ZYLCallback, ANewCallbackHasNothing)
{
    auto callback = rt::make<ZYLCallback>();
    EXPECT_FALSE(callback->wxCallabck());
    EXPECT_EQ(callback->callbackId(), 0);
    EXPECT_FALSE(callback->keepAlive());
    EXPECT_FALSE(callback->callbackTable());
    EXPECT_TRUE(callback->callbackName().empty());
    // Without a bridge block a call sends nothing and reports nothing.
    callback->callAsFunction({ Any(Int { 1 }) });
    auto names = jzZYL_propertiesForPropertyDescriptors(callback.get());
    EXPECT_EQ(names->describe(),
        NSArray::array({ nsstr("class"), nsstr("wxCallabck"), nsstr("callbackId"), nsstr("keepAlive"),
                           nsstr("callbackTable"), nsstr("callbackName") })
            ->describe());
}

TEST(ZYLCallback, MessagesAndTheTable)
{
    RecordingBridge bridge;
    auto& table = ZYLCallbackTable::shared();
    auto callback = JZZYLProxy::getZYLCallBackWithId(90007, false);
    EXPECT_EQ(table.objectForKey("zylcallbackid_90007").get(), callback.get());
    EXPECT_EQ(callback->callbackTable().get(), &table);
    EXPECT_EQ(JZZYLProxy::getZYLCallBackWithId(90007, true).get(), callback.get())
        << "found again, flag unchanged";
    EXPECT_FALSE(callback->keepAlive());
    callback->setWxCallabck(bridge.block);
    callback->setCallbackName(u"onDone");

    (*callback)(String(u"text"), Any(), Int { 3 });
    ASSERT_EQ(bridge.messages.size(), 1u);
    EXPECT_EQ(json(bridge.messages[0]),
        R"({"id":90007,"keepAlive":true,"name":"onDone","params":["text",null,3],"type":"params"})");
    EXPECT_FALSE(table.objectForKey("zylcallbackid_90007"))
        << "a callback without keep-alive leaves after its call";
    // The object keeps its block: a second call is still delivered, with "keepAlive" true.
    callback->callAsFunction({});
    ASSERT_EQ(bridge.messages.size(), 2u);
    EXPECT_EQ(json(bridge.messages[1]),
        R"({"id":90007,"keepAlive":true,"name":"onDone","params":[],"type":"params"})");
    EXPECT_NE(JZZYLProxy::getZYLCallBackWithId(90007, false).get(), callback.get())
        << "converting the id again makes a new one";
    table.removeObjectForKey("zylcallbackid_90007");

    auto kept = JZZYLProxy::getZYLCallBackWithId(90008, true);
    kept->setWxCallabck(bridge.block);
    kept->callAsFunction({ Any(Int { 1 }) });
    EXPECT_TRUE(table.objectForKey("zylcallbackid_90008"));
    table.removeObjectForKey("zylcallbackid_90008");

    // The runtime's way in.
    auto viaRuntime = JZZYLProxy::getZYLCallBackWithId(90009, true);
    viaRuntime->setWxCallabck(bridge.block);
    rt::send<void>(viaRuntime, rt::sel("callAsFunction:"), NSArray::array({ nsstr("r") }));
    EXPECT_EQ(
        json(rt::dynamicCast<NSDictionary>(bridge.messages.back())->objectForKey("params")), R"(["r"])");
    table.removeObjectForKey("zylcallbackid_90009");
}

TEST(ZYLCallback, TheTableTakesCallsFromManyThreads)
{
    // Callbacks that remove themselves on pool threads while the module thread converts ids.
    std::atomic<int> delivered { 0 };
    auto block = makeBridgeCallback([&](rt::Id, JZZYLBlockType) { delivered.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto callback = JZZYLProxy::getZYLCallBackWithId(100000 + t * 1000 + i % 50, false);
                callback->setWxCallabck(block);
                callback->callAsFunction({});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(delivered.load(), 2000);
}

// A wrapper as compiled code stores one: the script-visible instance is its "__instance" member.
class InstanceHolder final : public rt::Object {
    RT_CLASS(InstanceHolder, rt::Object)
public:
    rt::Ref<SampleChild> __instance;
};
RT_IMPLEMENT(InstanceHolder)
{
    zyl::stored<&InstanceHolder::__instance>(cls, "__instance", rt::Ownership::Strong);
}

TEST(ZYLBridge, IdsLookupsAndRemoval)
{
    auto first = rt::make<SampleChild>();
    auto second = rt::make<SampleChild>();
    long long a = ZYLBridge::storeInstance(first);
    long long b = ZYLBridge::storeInstance(second);
    EXPECT_EQ(b, a + 1);
    long long skipped = ZYLBridge::getInstanceId();
    long long c = ZYLBridge::storeInstance(rt::make<SampleChild>());
    EXPECT_EQ(c, skipped + 1);
    EXPECT_EQ(ZYLBridge::getInstanceById(std::to_string(a)).get(), first.get());
    EXPECT_FALSE(ZYLBridge::getInstanceById("0" + std::to_string(a)));
    EXPECT_FALSE(ZYLBridge::getInstanceById(""));
    EXPECT_FALSE(ZYLBridge::getInstanceById("+" + std::to_string(a)));
    EXPECT_FALSE(ZYLBridge::getInstanceById("99999999999999999999"));
    EXPECT_EQ(ZYLBridge::registerJavaScriptClassInstance(second), b);
    size_t count = ZYLBridge::instanceCount();
    long long d = ZYLBridge::registerJavaScriptClassInstance(rt::make<SampleEmpty>());
    EXPECT_GT(d, c);
    EXPECT_EQ(ZYLBridge::instanceCount(), count + 1);

    // Removal by the object, or by the "__instance" member of a stored wrapper.
    ZYLBridge::destroyInstance(first);
    EXPECT_FALSE(ZYLBridge::getInstanceById(std::to_string(a)));
    auto holder = rt::make<InstanceHolder>();
    auto inner = rt::make<SampleChild>();
    holder->__instance = inner;
    long long h = ZYLBridge::storeInstance(holder);
    ZYLBridge::destroyInstance(inner);
    EXPECT_FALSE(ZYLBridge::getInstanceById(std::to_string(h)));
    ZYLBridge::destroyInstance(rt::make<SampleChild>()); // nothing matches: nothing happens
    for (long long id : { b, c, d })
        ZYLBridge::destroyInstance(ZYLBridge::getInstanceById(std::to_string(id)));

    // The same through the runtime.
    auto made = rt::make<SampleChild>();
    long long viaRuntime
        = rt::send<long long>(ZYLBridge::staticClass(), rt::sel("storeInstanceWithObj:"), rt::Id(made));
    EXPECT_EQ(rt::send<rt::Id>(
                  ZYLBridge::staticClass(), rt::sel("getInstanceById:"), nsstr(std::to_string(viaRuntime)))
                  .get(),
        made.get());
    rt::send<void>(ZYLBridge::staticClass(), rt::sel("destroyInstance:"), rt::Id(made));
}

TEST(ZYLBridge, IdsStayDistinctAcrossThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<long long>> ids(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto object = rt::make<SampleEmpty>();
                long long id = ZYLBridge::registerJavaScriptClassInstance(object);
                ids[t].push_back(id);
                EXPECT_EQ(ZYLBridge::registerJavaScriptClassInstance(object), id);
                ZYLBridge::destroyInstance(object);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::set<long long> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 800u);
}

} // namespace
