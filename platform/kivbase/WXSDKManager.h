// The weex side of an application as the typed-script host reaches it: the bridge manager of an
// application, its top page instance and that page's JavaScript context
// (`jz_bridgeMgrForAppID:` → `topInstance` → `instanceJavaScriptContext` → `javaScriptContext`).
// A weex page (WXPage) makes itself the top instance of its application; a test may set one.
#pragma once

#include "platform/base/NSString.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string_view>

// The script side of one page instance.
class WXJSCoreBridge final : public rt::Object {
    RT_CLASS(WXJSCoreBridge, rt::Object)
public:
    WXJSCoreBridge() = default;
    explicit WXJSCoreBridge(rt::Ref<JSContext> context)
        : m_context { std::move(context) }
    {
    }
    // Made on first use when none was given.
    rt::Ref<JSContext> javaScriptContext();

private:
    std::mutex m_lock;
    rt::Ref<JSContext> m_context;
};

// One weex page.
class WXSDKInstance final : public rt::Object {
    RT_CLASS(WXSDKInstance, rt::Object)
public:
    WXSDKInstance();
    explicit WXSDKInstance(rt::Ref<WXJSCoreBridge> bridge, rt::Ref<NSString> instanceId = nullptr);
    ~WXSDKInstance() override;
    rt::Ref<WXJSCoreBridge> instanceJavaScriptContext() const { return m_bridge; }
    // The page's id, which its frame answers as `weexInstanceId`.
    rt::Ref<NSString> instanceId() const { return m_instanceId; }
    // The page's components and their root view, made on first use (main thread).
    rt::Ref<class WXComponentManager> componentManager();

private:
    rt::Ref<WXJSCoreBridge> m_bridge;
    rt::Ref<NSString> m_instanceId;
    rt::Ref<class WXComponentManager> m_componentManager;
};

// The pages of one application, the latest on top.
class WXBridgeManager final : public rt::Object {
    RT_CLASS(WXBridgeManager, rt::Object)
public:
    rt::Ref<WXSDKInstance> topInstance() const;
    void setTopInstance(rt::Ref<WXSDKInstance> instance);

private:
    mutable std::mutex m_lock;
    rt::Ref<WXSDKInstance> m_top;
};

class WXSDKManager final : public rt::Object {
    RT_CLASS(WXSDKManager, rt::Object)
public:
    // The application's bridge manager, made on first use; nothing for a nothing id.
    static rt::Ref<WXBridgeManager> jz_bridgeMgrForAppID(rt::Ref<NSString> appId);
    static rt::Ref<WXBridgeManager> bridgeManagerForAppID(std::string_view appId);
    // Forgets every application's pages (tests).
    static void reset();
};
