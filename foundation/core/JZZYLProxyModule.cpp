#include "foundation/core/JZZYLProxyModule.h"

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArray.h"
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLBridge.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLError.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/dispatch/Queue.h"
#include "platform/javascriptcore/JSContext.h"
#include "platform/kivbase/H5KUIUserTip.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/kivbase/WXSDKEngine.h"
#include "platform/runtime/ExactCast.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Invocation.h"

#include <mutex>
#include <utility>
#include <vector>

namespace zyl {

namespace {

using Type = JZZYLErrorType;

// The request's keys, read once; `problem` names the first part that is wrong.
struct Request {
    rt::Ref<NSString> className;
    std::string name;
    rt::Ref<NSArray> params;
    rt::Ref<NSString> instanceId;
    rt::Ref<NSArray> method;
    rt::Ref<NSString> moduleName;
    rt::Ref<NSString> moduleType;
    bool companion { false };
    bool setter { false };
    bool keepAlive { false };
    bool nested { false };
    const char* problem { nullptr };
};

// The texts every answer writes, made once: making a key text for each answer was a tenth of a call.
struct ProxyCallKeys final {
    rt::Ref<NSString> type = nsstr("type"), params = nsstr("params"), errMsg = nsstr("errMsg"),
                      returned = nsstr("return"), noMessage = nsstr("");
    // Constants of the process: a page keeps their engine strings rather than making them again.
    ProxyCallKeys()
    {
        for (auto* text : { &type, &params, &errMsg, &returned, &noMessage })
            (*text)->makePermanent();
    }
};

const ProxyCallKeys& proxyCallKeys()
{
    static const ProxyCallKeys* made = new ProxyCallKeys;
    return *made;
}

// The request's members by key, found in one walk over its entries: looking each of the eleven keys
// up hashes and compares a text every time, which cost more than reading the request.
struct RequestMembers {
    rt::Object* cls { nullptr };
    rt::Object* name { nullptr };
    rt::Object* id { nullptr };
    rt::Object* moduleName { nullptr };
    rt::Object* moduleType { nullptr };
    rt::Object* companion { nullptr };
    rt::Object* type { nullptr };
    rt::Object* keepAlive { nullptr };
    rt::Object* nested { nullptr };
    rt::Object* params { nullptr };
    rt::Object* method { nullptr };
};

RequestMembers requestMembers(const NSDictionary& options)
{
    static constexpr std::pair<std::u16string_view, rt::Object * RequestMembers::*> kKeys[] = {
        { u"class", &RequestMembers::cls },
        { u"name", &RequestMembers::name },
        { u"id", &RequestMembers::id },
        { u"moduleName", &RequestMembers::moduleName },
        { u"moduleType", &RequestMembers::moduleType },
        { u"companion", &RequestMembers::companion },
        { u"type", &RequestMembers::type },
        { u"keepAlive", &RequestMembers::keepAlive },
        { u"nested", &RequestMembers::nested },
        { u"params", &RequestMembers::params },
        { u"method", &RequestMembers::method },
    };
    RequestMembers members;
    for (const auto& [key, value] : options) {
        // Keys are unique by text, and only a text key is equal to a text.
        auto* text = rt::fastCast<NSString>(key.get());
        if (!text)
            continue;
        std::u16string_view units = text->utf16();
        for (const auto& [known, member] : kKeys) {
            if (units == known) {
                members.*member = value.get();
                break;
            }
        }
    }
    return members;
}

// A page's lists arrive as mutable arrays: those are told without a dynamic cast.
rt::Ref<NSArray> arrayOf(rt::Object* value)
{
    if (auto* array = rt::exactCast<NSMutableArray>(value))
        return rt::Ref<NSArray>(const_cast<NSMutableArray*>(array));
    return rt::Ref<NSArray>(dynamic_cast<NSArray*>(value));
}

Request readRequest(const NSDictionary& options)
{
    Request r;
    RequestMembers m = requestMembers(options);
    auto text = [](rt::Object* value) { return WXConvert::convertNSString(rt::Id(value)); };
    auto flag = [](rt::Object* value) { return WXConvert::convertBOOL(rt::Id(value)); };
    r.className = text(m.cls);
    auto name = text(m.name);
    r.instanceId = text(m.id);
    r.moduleName = text(m.moduleName);
    r.moduleType = text(m.moduleType);
    r.companion = flag(m.companion);
    auto type = text(m.type);
    r.setter = type && type->utf8() == "setter";
    r.keepAlive = flag(m.keepAlive);
    r.nested = flag(m.nested);
    r.params = arrayOf(m.params);
    r.method = arrayOf(m.method);
    if (m.params && !r.params)
        r.problem = "params";
    else if (m.method && !r.method)
        r.problem = "method";
    else if (!name)
        r.problem = "name";
    else
        r.name = name->utf8();
    return r;
}

rt::Ref<NSMutableDictionary> answer(
    rt::Id value = nullptr, Type type = Type::None, std::string_view extra = {})
{
    return JZZYLProxyModule::resultWithValue(
        std::move(value), static_cast<long>(type), extra.data() ? nsstr(extra) : nullptr);
}

rt::Ref<NSMutableDictionary> failed(Type type, std::string_view extra)
{
    return answer(nullptr, type, extra);
}

// A caught exception's description is its reason.
std::string exceptionText(const rt::Exception& e)
{
    return e.reason().empty() ? "unknown" : e.reason();
}

std::string selectorFor(const Request& r)
{
    std::string selector = r.name;
    if (r.method)
        selector.append(r.method->count(), ':');
    return selector;
}

// "value:" becomes "setValue:"; a one-character name only gains the prefix ("x" → "setx").
std::string setterFor(std::string name)
{
    if (name.size() >= 2 && static_cast<unsigned char>(name[0]) < 0x80)
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "set" + name;
}

void send(const rt::Ref<rt::Block>& callback, rt::Id value)
{
    if (callback)
        callback->call<void>(std::move(value), true);
}

// The bridge through which a synchronous call's method sends messages to the page's callback, every
// kind as a message. A callback that lives as long as the process (the page's one block for calls
// that pass none), or no callback, gets a bridge made once and kept: making one for every call cost
// as much as reading the request. Any other callback gets a bridge of its own, which goes with the
// call (a kept one would keep the page's callback).
rt::Ref<rt::Block> syncBridge(const rt::Ref<rt::Block>& callback)
{
    auto make = [](rt::Ref<rt::Block> to) {
        return makeBridgeCallback([to](rt::Id value, JZZYLBlockType) {
            send(to, JZZYLProxyModule::parseResultInfo(std::move(value)));
        });
    };
    if (callback && !callback->isPermanent())
        return make(callback);
    constexpr size_t kMostKept = 8;
    static std::mutex lock;
    // Never destroyed, as the bridges it holds are not.
    static auto* const kept = new std::vector<std::pair<const rt::Block*, rt::Block*>>;
    std::lock_guard guard(lock);
    for (const auto& [to, bridge] : *kept) {
        if (to == callback.get())
            return rt::Ref<rt::Block>(bridge);
    }
    auto bridge = make(callback);
    if (kept->size() < kMostKept) {
        bridge->makePermanent();
        kept->emplace_back(callback.get(), bridge.get());
    }
    return bridge;
}

std::string idText(const Request& r)
{
    return "id:" + r.instanceId->utf8();
}

} // namespace

rt::Class* JZZYLProxyModule::scriptClassNamed(std::string_view name)
{
    rt::Class* cls = rt::classFromString(name);
    auto* mark = rt::Protocol::lookup(kZYLScriptClass);
    if (!cls || !mark)
        return nullptr;
    for (auto* protocol : cls->protocols())
        if (protocol == mark)
            return cls;
    return nullptr;
}

rt::Ref<NSString> JZZYLProxyModule::getErrorMsgWithType(unsigned long type, const rt::Ref<NSString>& extMsg)
{
    static constexpr std::string_view texts[]
        = { "", "method call failed", "wrong parameter", "unsupported return value type",
              "instance object does not exist", "get instance property value failed", "undefined class" };
    if (!extMsg && (type >= std::size(texts) || texts[type].empty()))
        return proxyCallKeys().noMessage;
    std::string text(type < std::size(texts) ? texts[type] : "");
    if (extMsg)
        text += ": " + extMsg->utf8();
    return nsstr(text);
}

rt::Ref<NSMutableDictionary> JZZYLProxyModule::resultWithValue(
    rt::Id value, long errorType, const rt::Ref<NSString>& errorExtMsg)
{
    const ProxyCallKeys& n = proxyCallKeys();
    // Made whole: set one by one, the entries grew through three allocations.
    std::vector<NSDictionary::Entry> entries;
    entries.reserve(3);
    entries.emplace_back(n.type, n.returned);
    entries.emplace_back(n.errMsg, getErrorMsgWithType(static_cast<unsigned long>(errorType), errorExtMsg));
    if (value)
        entries.emplace_back(n.params, std::move(value));
    return rt::make<NSMutableDictionary>(std::move(entries));
}

rt::Id JZZYLProxyModule::convertResult(const rt::Id& value)
{
    if (!value)
        return nullptr;
    if (JZZYLProxy::isBaseObject(value.get()) || JZZYLProxy::conformsToJSExport(value.get())
        || dynamic_cast<const JSValue*>(value.get()))
        return value;
    if (dynamic_cast<const ArrayBuffer*>(value.get()) || dynamic_cast<const TypedArray*>(value.get()))
        return converTypedArray2JSValue(value.get());
    return jzZYL_modelToJSONObject(value.get());
}

rt::Ref<NSMutableDictionary> JZZYLProxyModule::parseResultInfo(rt::Id message)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(message.get());
    if (!dictionary)
        return NSMutableDictionary::dictionary();
    auto copy = dictionary->mutableCopy();
    if (auto* params = dynamic_cast<const NSArray*>(dictionary->objectForKey("params").get())) {
        auto converted = NSMutableArray::array();
        for (const auto& element : *params) {
            if (auto value = convertResult(element))
                converted->addObject(std::move(value));
            else if (element && JZZYLProxy::isClassKindOfZYLJSONObject(element->isa()))
                converted->addObject(NSDictionary::dictionary({}));
            else
                // Holds the element's place, so the values after it keep theirs.
                converted->addObject(NSNull::null());
        }
        copy->setObject(converted, "params");
    }
    return copy;
}

rt::Id JZZYLProxyModule::getInstanceById(const rt::Ref<NSString>& instanceId)
{
    return instanceId ? ZYLBridge::getInstanceById(instanceId->utf8()) : nullptr;
}

rt::Ref<NSNumber> JZZYLProxyModule::storeInstance(rt::Id object)
{
    return NSNumber::numberWithLongLong(ZYLBridge::storeInstance(std::move(object)));
}

rt::Ref<NSNumber> JZZYLProxyModule::getInstanceId()
{
    return NSNumber::numberWithLongLong(ZYLBridge::getInstanceId());
}

rt::Ref<NSString> JZZYLProxyModule::getUndefineClassExtMessageWithModuleType(
    const rt::Ref<NSString>& moduleType, const rt::Ref<NSString>& moduleName,
    const rt::Ref<NSString>& className)
{
    std::string cls = className ? className->utf8() : "(null)";
    std::string module = moduleName ? moduleName->utf8() : "(null)";
    if (moduleName && moduleType && moduleType->utf8() == "built-in") {
        showFeatureNotFound(moduleName);
        return nsstr(cls + ", " + module
            + " module does not exist; rebuild the application package with this module.");
    }
    return nsstr(cls + ", " + module
        + " plug-in does not exist or failed to compile; check the plug-in's code, then rebuild the "
          "application package and run it again.");
}

void JZZYLProxyModule::showFeatureNotFound(const rt::Ref<NSString>& moduleName)
{
    dsp::Queue::main().async([moduleName] { H5KUIUserTip::showFeatureNotFound(moduleName); });
}

rt::Id JZZYLProxyModule::invokeSync(rt::Id request, rt::Ref<rt::Block> callback)
{
    auto* options = dynamic_cast<const NSDictionary*>(request.get());
    if (!options)
        return failed(Type::WrongParameter, "options");
    Request r = readRequest(*options);
    if (r.problem)
        return failed(Type::WrongParameter, r.problem);
    if (r.name == "constructor")
        r.name = "init";
    // Whatever kind the marshalling layer hands back, it reaches the page as a message.
    auto completion = syncBridge(callback);
    auto build = [&](const rt::Id& target, const std::string& selector) {
        return JZZYLProxy::invocationWithTarget(
            target, rt::sel(selector), r.params.get(), r.method.get(), r.keepAlive, r.nested, completion);
    };
    auto call = [&]() -> rt::Id {
        if (!r.params && !r.companion) {
            if (!r.instanceId)
                return failed(Type::CallFailed, options->describe());
            rt::Id instance = getInstanceById(r.instanceId);
            if (!instance)
                return failed(Type::NoInstance, idText(r));
            rt::Id value = jzZYL_getPropertyValue(instance.get(), r.name);
            if (!value)
                return failed(Type::PropertyFailed, idText(r) + " name:" + r.name);
            return answer(convertResult(value));
        }
        std::string selector = selectorFor(r);
        if (r.className) {
            rt::Class* cls = scriptClassNamed(r.className->utf8());
            if (!cls)
                return failed(Type::UndefinedClass,
                    getUndefineClassExtMessageWithModuleType(r.moduleType, r.moduleName, r.className)
                        ->utf8());
            bool construct = r.name.starts_with("init");
            auto invocation = build(construct ? cls->alloc() : rt::Id(cls), selector);
            if (!invocation)
                return failed(Type::CallFailed, options->describe());
            invocation->invoke();
            rt::Id value = JZZYLProxy::switchInvocationReture(invocation.get());
            if (construct)
                return answer(value ? rt::Id(storeInstance(value)) : nullptr);
            return answer(convertResult(value));
        }
        if (!r.instanceId)
            return failed(Type::CallFailed, options->describe());
        rt::Id instance = getInstanceById(r.instanceId);
        if (!instance)
            return failed(Type::NoInstance, idText(r));
        if (r.setter)
            selector = setterFor(selector);
        auto invocation = build(instance, selector);
        if (!invocation)
            return failed(Type::CallFailed, options->describe());
        invocation->invoke();
        return answer(convertResult(JZZYLProxy::switchInvocationReture(invocation.get())));
    };
    try {
        return call();
    } catch (const rt::Exception& e) {
        return failed(Type::CallFailed, exceptionText(e));
    }
}

void JZZYLProxyModule::invokeAsync(rt::Id request, rt::Ref<rt::Block> callback)
{
    if (!callback)
        return;
    auto* options = dynamic_cast<const NSDictionary*>(request.get());
    if (!options)
        return send(callback, failed(Type::WrongParameter, "options"));
    Request r = readRequest(*options);
    if (r.problem)
        return send(callback, failed(Type::WrongParameter, r.problem));
    if (!r.params)
        return send(callback, answer());
    std::string selector = selectorFor(r);
    selector += r.method && r.method->count() ? "zylCompletionHandler:" : "WithZylCompletionHandler:";
    auto arguments = rt::make<NSMutableArray>(std::vector<rt::Id>(r.params->begin(), r.params->end()));
    arguments->addObject(nsstr("block"));
    auto completion = makeBridgeCallback([callback](rt::Id value, JZZYLBlockType kind) {
        switch (kind) {
        case JZZYLBlockType::Message:
            return send(callback, parseResultInfo(std::move(value)));
        case JZZYLBlockType::Return:
            return send(callback, answer(convertResult(value)));
        case JZZYLBlockType::Error:
            if (auto* error = dynamic_cast<const ZYLError*>(value.get())) {
                auto info = error->errorUserInfo();
                return send(callback, answer(nullptr, Type::None, info ? info->describe() : "{}"));
            }
            break;
        }
        // An error of another kind, or a kind of its own, still tells the page what went wrong.
        send(callback, failed(Type::CallFailed, value ? value->describe() : "unknown"));
    });
    auto call = [&]() -> rt::Ref<NSMutableDictionary> {
        rt::Id target;
        if (r.className) {
            rt::Class* cls = scriptClassNamed(r.className->utf8());
            if (!cls)
                return failed(Type::UndefinedClass,
                    getUndefineClassExtMessageWithModuleType(r.moduleType, r.moduleName, r.className)
                        ->utf8());
            target = rt::Id(cls);
        } else {
            if (!r.instanceId)
                return failed(Type::CallFailed, options->describe());
            target = getInstanceById(r.instanceId);
            if (!target)
                return failed(Type::NoInstance, idText(r));
        }
        auto invocation = JZZYLProxy::invocationWithTarget(
            target, rt::sel(selector), arguments.get(), r.method.get(), r.keepAlive, r.nested, completion);
        if (!invocation)
            return failed(Type::CallFailed, options->describe());
        invocation->invoke();
        return nullptr;
    };
    rt::Ref<NSMutableDictionary> early;
    try {
        early = call();
    } catch (const rt::Exception& e) {
        early = failed(Type::CallFailed, exceptionText(e));
    }
    if (early)
        send(callback, early);
}

namespace {
rt::Ref<NSString> exportInvokeSync()
{
    return nsstr("invokeSync::");
}
rt::Ref<NSString> exportInvokeAsync()
{
    return nsstr("invokeAsync::");
}

// Weex pages make modules by a registered name; the module's name is its class name, so a page
// reaches it with weex.requireModule("JZZYLProxyModule") as soon as the runtime is loaded.
const bool g_proxyModuleRegistered
    = (WXSDKEngine::registerModule(JZZYLProxyModule::kModuleName, "JZZYLProxyModule"), true);
} // namespace

RT_IMPLEMENT(JZZYLProxyModule)
{
    using M = JZZYLProxyModule;
    cls.method<&M::invokeSync>("invokeSync::")
        .method<&M::invokeAsync>("invokeAsync::")
        .classMethod<&exportInvokeSync>("wx_export_method_sync_193")
        .classMethod<&exportInvokeAsync>("wx_export_method_412")
        .classMethod<&M::getErrorMsgWithType>("getErrorMsgWithType:extMsg:")
        .classMethod<&M::resultWithValue>("resultWithValue:errorType:errorExtMsg:")
        .classMethod<&M::parseResultInfo>("parseResultInfo:")
        .method<&M::getInstanceById>("getInstanceById:")
        .method<&M::storeInstance>("storeInstance:")
        .method<&M::getInstanceId>("getInstanceId")
        .method<&M::getUndefineClassExtMessageWithModuleType>(
            "getUndefineClassExtMessageWithModuleType:moduleName:className:")
        .method<&M::showFeatureNotFound>("showFeatureNotFound:")
        .method<&M::weexInstance>("weexInstance")
        .method<&M::setWeexInstance>("setWeexInstance:")
        .protocol("WXModuleProtocol");
}

} // namespace zyl
