// The weex engine's registries as the typed-script host uses them: handlers by protocol (the
// console handler of "H5ConsoleProtocol"), modules by name, and the discovery of a module class's
// exported methods.
//
// A module class conforms to "WXModuleProtocol" (optional weak `weexInstance`) and exports a
// method by a class method named "wx_export_method_sync_<n>" (synchronous) or
// "wx_export_method_<n>" (asynchronous) that answers the method's selector name.
// `WXSDKEngine::exportMethod` declares one. An exported method takes the script's argument and a
// keep-alive callback block (result, keep-alive flag); a synchronous one also returns its result.
// A method of more than two parts takes the page's arguments in order, the callback of the page's
// function in the place where its signature has a block.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>
#include <vector>

class NSDictionary;
class NSString;

// The protocol names the host knows.
inline constexpr std::string_view kH5ConsoleProtocol = "H5ConsoleProtocol";
inline constexpr std::string_view kWXModuleProtocol = "WXModuleProtocol";

struct WXExportedMethods {
    std::vector<std::string> sync;
    std::vector<std::string> async;
};

class WXSDKEngine final : public rt::Object {
    RT_CLASS(WXSDKEngine, rt::Object)
public:
    // "registerHandler:withProtocol:": refused (false) unless the handler conforms to the protocol.
    static bool registerHandler(rt::Id handler, std::string_view protocolName);
    static void unregisterHandler(std::string_view protocolName);
    // "handlerForProtocol:": the handler, or nothing.
    static rt::Id handlerForProtocol(std::string_view protocolName);

    // "registerModule:withClass:": the module class made by name for `name`.
    static void registerModule(std::string_view name, std::string_view className);
    // The registered module class, or nothing.
    static rt::Class* moduleClassForName(std::string_view name);

    // "registerComponent:withClass:": elements of the type `name` are made of the class (kind of
    // WXComponent) named `className`. The plain type "div" (WXComponent) is registered from the start.
    static void registerComponent(std::string_view name, std::string_view className);
    // The registered component class of a type, or nothing.
    static rt::Class* componentClassForType(std::string_view name);

    // Adds the export class method for `selectorName` to a module class.
    static void exportMethod(rt::Class* moduleClass, std::string_view selectorName, bool synchronous);
    // The exported selector names of a module class (its superclasses' included), sorted.
    static WXExportedMethods exportedMethods(rt::Class* moduleClass);

    // Makes the module of a registered name (alloc, init, `weexInstance` when it takes one).
    static rt::Id makeModule(std::string_view name, rt::Id weexInstance = nullptr);
    // Calls an exported method with the script's argument and the keep-alive callback; answers a
    // synchronous method's result (nothing for an asynchronous one or an unknown selector).
    static rt::Id callModuleMethod(
        const rt::Id& module, std::string_view selectorName, rt::Id argument, rt::Ref<rt::Block> callback);
};
