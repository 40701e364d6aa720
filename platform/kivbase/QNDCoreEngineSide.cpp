// The engine's view of the device and its keys: orientation, safe area, network, the back key and
// synchronous weex module calls.
#include "platform/base/NSArray.h"
#include "platform/kivbase/QNDCore.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

long QNDCore::statusBarOrientation() const
{
    return static_cast<long>(UIApplication::sharedApplication()->statusBarOrientation());
}

void QNDCore::updateSafeArea()
{
    UIEdgeInsets insets = UIScreen::mainScreen()->safeAreaInsets();
    std::lock_guard guard(m_lock);
    m_safeArea = insets;
}

UIEdgeInsets QNDCore::windowSafeAreaInsets() const
{
    std::lock_guard guard(m_lock);
    return m_safeArea;
}

bool QNDCore::handleBackKey()
{
    if (!m_app)
        return false;
    auto& window = m_app->appWindow();
    auto top = window->getTopWebview();
    if (!top)
        return false;
    if (top->keyEventDelegate()->handleKeyEvent(0, nullptr))
        return true;
    if (top->webEngine() && top->webEngine()->canGoBack()) {
        top->webEngine()->goBack();
        return true;
    }
    if (top == window->launchFrame())
        return false;
    window->closeFrame(top, "auto", top->duration());
    return true;
}

rt::Id QNDCore::callNativeModuleSyncWithPayload(NSDictionary* payload, rt::Id weexInstance)
{
    if (!payload)
        return nullptr;
    // A window's call carries the module call as its "data", beside the instance ids.
    if (!payload->objectForKey("module")) {
        if (auto data = rt::dynamicCast<NSDictionary>(payload->objectForKey("data")))
            payload = data.get();
    }
    auto module = rt::dynamicCast<NSString>(payload->objectForKey("module"));
    auto method = rt::dynamicCast<NSString>(payload->objectForKey("method"));
    auto args = rt::dynamicCast<NSArray>(payload->objectForKey("args"));
    if (!module || !method || !module->length() || !method->length())
        return nullptr;
    auto made = WXSDKEngine::makeModule(module->utf8(), weexInstance);
    if (!made)
        return nullptr;
    return WXSDKEngine::callModuleMethod(
        made, method->utf8(), args ? args->objectAtIndexOrNil(0) : nullptr, nullptr);
}

RT_IMPLEMENT(QNDCoreNetInfo)
{
    cls.method<&QNDCoreNetInfo::netType>("netType");
    cls.method<&QNDCoreNetInfo::setNetType>("setNetType:");
}
