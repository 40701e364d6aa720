#include "platform/kivbase/WXSDKManager.h"

#include "platform/base/NSString.h"
#include "platform/kivbase/WXComponentManager.h"

#include <map>
#include <mutex>

RT_IMPLEMENT(WXJSCoreBridge)
{
    cls.method<&WXJSCoreBridge::javaScriptContext>("javaScriptContext");
}

RT_IMPLEMENT(WXSDKInstance)
{
    cls.method<&WXSDKInstance::instanceJavaScriptContext>("instanceJavaScriptContext");
    cls.method<&WXSDKInstance::instanceId>("instanceId");
    cls.method<&WXSDKInstance::componentManager>("componentManager");
}

RT_IMPLEMENT(WXBridgeManager)
{
    cls.property<&WXBridgeManager::topInstance, &WXBridgeManager::setTopInstance>(
        "topInstance", rt::Ownership::Strong);
}

RT_IMPLEMENT(WXSDKManager)
{
    cls.classMethod<&WXSDKManager::jz_bridgeMgrForAppID>("jz_bridgeMgrForAppID:");
}

namespace {

struct Managers {
    std::mutex lock;
    std::map<std::string, rt::Ref<WXBridgeManager>, std::less<>> byApp;
};

Managers& managers()
{
    static auto* m = new Managers;
    return *m;
}

} // namespace

rt::Ref<JSContext> WXJSCoreBridge::javaScriptContext()
{
    std::lock_guard guard(m_lock);
    if (!m_context)
        m_context = rt::make<JSContext>();
    return m_context;
}

WXSDKInstance::WXSDKInstance() = default;

WXSDKInstance::WXSDKInstance(rt::Ref<WXJSCoreBridge> bridge, rt::Ref<NSString> instanceId)
    : m_bridge { std::move(bridge) }
    , m_instanceId { std::move(instanceId) }
{
}

WXSDKInstance::~WXSDKInstance() = default;

rt::Ref<WXComponentManager> WXSDKInstance::componentManager()
{
    if (!m_componentManager)
        m_componentManager = rt::make<WXComponentManager>();
    return m_componentManager;
}

rt::Ref<WXSDKInstance> WXBridgeManager::topInstance() const
{
    std::lock_guard guard(m_lock);
    return m_top;
}

void WXBridgeManager::setTopInstance(rt::Ref<WXSDKInstance> instance)
{
    std::lock_guard guard(m_lock);
    m_top = std::move(instance);
}

rt::Ref<WXBridgeManager> WXSDKManager::jz_bridgeMgrForAppID(rt::Ref<NSString> appId)
{
    return appId ? bridgeManagerForAppID(appId->utf8()) : nullptr;
}

rt::Ref<WXBridgeManager> WXSDKManager::bridgeManagerForAppID(std::string_view appId)
{
    auto& m = managers();
    std::lock_guard guard(m.lock);
    auto it = m.byApp.find(appId);
    if (it == m.byApp.end())
        it = m.byApp.emplace(std::string(appId), rt::make<WXBridgeManager>()).first;
    return it->second;
}

void WXSDKManager::reset()
{
    auto& m = managers();
    std::lock_guard guard(m.lock);
    m.byApp.clear();
}
