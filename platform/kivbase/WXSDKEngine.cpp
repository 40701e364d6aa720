#include "platform/kivbase/WXSDKEngine.h"

#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace {

struct EngineRegistry {
    std::mutex lock;
    std::map<std::string, rt::Id, std::less<>> handlers;
    std::map<std::string, std::string, std::less<>> modules;
    std::map<std::string, std::string, std::less<>> components { { "div", "WXComponent" } };
};

EngineRegistry& engineRegistry()
{
    static auto* r = new EngineRegistry;
    return *r;
}

constexpr std::string_view kSyncPrefix = "wx_export_method_sync_";
constexpr std::string_view kAsyncPrefix = "wx_export_method_";

// Declared once, whichever thread asks first.
void declareProtocols()
{
    static const bool declared = [] {
        auto* console = rt::Protocol::named(kH5ConsoleProtocol);
        console->addMethod({ rt::sel("commitLogMessage:"), "v@:@", true, true });
        auto* module = rt::Protocol::named(kWXModuleProtocol);
        module->addMethod({ rt::sel("weexInstance"), "@@:", false, true });
        module->addMethod({ rt::sel("setWeexInstance:"), "v@:@", false, true });
        module->addMethod({ rt::sel("targetExecuteQueue"), "@@:", false, true });
        module->addMethod({ rt::sel("targetExecuteThread"), "@@:", false, true });
        return true;
    }();
    (void)declared;
}

} // namespace

RT_IMPLEMENT(WXSDKEngine)
{
    cls.classMethod<&WXSDKEngine::registerComponent>("registerComponent:withClass:");
    declareProtocols();
}

bool WXSDKEngine::registerHandler(rt::Id handler, std::string_view protocolName)
{
    declareProtocols();
    auto* protocol = rt::Protocol::lookup(protocolName);
    if (!handler || !protocol || !handler->isa()->conformsTo(protocol))
        return false;
    auto& r = engineRegistry();
    std::lock_guard guard(r.lock);
    r.handlers[std::string(protocolName)] = std::move(handler);
    return true;
}

void WXSDKEngine::unregisterHandler(std::string_view protocolName)
{
    auto& r = engineRegistry();
    std::lock_guard guard(r.lock);
    if (auto it = r.handlers.find(protocolName); it != r.handlers.end())
        r.handlers.erase(it);
}

rt::Id WXSDKEngine::handlerForProtocol(std::string_view protocolName)
{
    auto& r = engineRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.handlers.find(protocolName);
    return it == r.handlers.end() ? nullptr : it->second;
}

void WXSDKEngine::registerModule(std::string_view name, std::string_view className)
{
    auto& r = engineRegistry();
    std::lock_guard guard(r.lock);
    r.modules[std::string(name)] = std::string(className);
}

rt::Class* WXSDKEngine::moduleClassForName(std::string_view name)
{
    std::string className;
    {
        auto& r = engineRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.modules.find(name);
        if (it == r.modules.end())
            return nullptr;
        className = it->second;
    }
    return rt::classFromString(className);
}

void WXSDKEngine::registerComponent(std::string_view name, std::string_view className)
{
    auto& r = engineRegistry();
    std::lock_guard guard(r.lock);
    r.components[std::string(name)] = std::string(className);
}

rt::Class* WXSDKEngine::componentClassForType(std::string_view name)
{
    std::string className;
    {
        auto& r = engineRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.components.find(name);
        if (it == r.components.end())
            return nullptr;
        className = it->second;
    }
    return rt::classFromString(className);
}

void WXSDKEngine::exportMethod(rt::Class* moduleClass, std::string_view selectorName, bool synchronous)
{
    static std::atomic<unsigned long> counter { 0 };
    std::string exporter = std::string(synchronous ? kSyncPrefix : kAsyncPrefix) + std::to_string(++counter);
    std::string name(selectorName);
    moduleClass->metaClass()->addMethod(std::make_unique<rt::Method>(
        rt::sel(exporter), "@@:", [name](rt::Object*, rt::SEL, void* const*, void* ret) {
            *static_cast<rt::Object**>(ret) = NSString::string(name).leakRef();
        }));
}

WXExportedMethods WXSDKEngine::exportedMethods(rt::Class* moduleClass)
{
    WXExportedMethods out;
    for (rt::Class* level = moduleClass; level; level = level->superclass()) {
        for (auto* method : level->metaClass()->methods()) {
            std::string_view selector = method->selector()->name;
            bool sync = selector.starts_with(kSyncPrefix);
            if (!sync && !selector.starts_with(kAsyncPrefix))
                continue;
            auto name = rt::send<rt::Ref<NSString>>(moduleClass, method->selector());
            if (name)
                (sync ? out.sync : out.async).push_back(name->utf8());
        }
    }
    std::sort(out.sync.begin(), out.sync.end());
    std::sort(out.async.begin(), out.async.end());
    return out;
}

rt::Id WXSDKEngine::makeModule(std::string_view name, rt::Id weexInstance)
{
    rt::Class* cls = moduleClassForName(name);
    if (!cls)
        return nullptr;
    rt::Id module = rt::send<rt::Id>(cls->alloc(), rt::sel("init"));
    if (module && weexInstance && rt::respondsTo(module, rt::sel("setWeexInstance:")))
        rt::send(module, rt::sel("setWeexInstance:"), weexInstance);
    return module;
}

rt::Id WXSDKEngine::callModuleMethod(
    const rt::Id& module, std::string_view selectorName, rt::Id argument, rt::Ref<rt::Block> callback)
{
    if (!module)
        return nullptr;
    auto exported = exportedMethods(module->isa());
    std::string name(selectorName);
    rt::SEL selector = rt::sel(name);
    if (std::find(exported.sync.begin(), exported.sync.end(), name) != exported.sync.end())
        return rt::send<rt::Id>(module, selector, std::move(argument), std::move(callback));
    if (std::find(exported.async.begin(), exported.async.end(), name) != exported.async.end())
        rt::send(module, selector, std::move(argument), std::move(callback));
    return nullptr;
}
