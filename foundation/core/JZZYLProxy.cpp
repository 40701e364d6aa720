#include "foundation/core/JZZYLProxy.h"

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/core/ZYLCallback.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/kivbase/JZKivBridge.h"
#include "platform/kivbase/PTDeviceInfo.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/kivbase/WXSDKManager.h"
#include "platform/runtime/ExactCast.h"
#include "platform/runtime/Invocation.h"

namespace zyl {

namespace {

// Declares the export protocol of a buffer holder: a protocol of the class's own name that
// inherits "JSExport" and names the initialiser and the `buffer` accessors.
template <class Holder> void declareHolderExports(rt::ClassBuilder<Holder>& cls)
{
    rt::Protocol* exports = rt::Protocol::named(Holder::kRuntimeName);
    if (exports->methods().empty()) {
        exports->addProtocol(rt::Protocol::named("JSExport"));
        for (std::string_view selector : { "initWithBuffer:", "buffer", "setBuffer:" }) {
            const rt::Method* method = cls.cls()->lookup(rt::sel(selector));
            exports->addMethod({ rt::sel(selector), method ? method->types() : std::string(), true, true });
        }
    }
    cls.protocol(Holder::kRuntimeName);
}

} // namespace

rt::Ref<ArrayBufferWrapper> ArrayBufferWrapper::initWithBuffer(rt::Ref<JSValue> buffer)
{
    m_buffer = std::move(buffer);
    return rt::Ref<ArrayBufferWrapper>(this);
}

rt::Ref<TypedArrayWrapper> TypedArrayWrapper::initWithBuffer(rt::Ref<JSValue> buffer)
{
    m_buffer = std::move(buffer);
    return rt::Ref<TypedArrayWrapper>(this);
}

RT_IMPLEMENT(ArrayBufferWrapper)
{
    cls.method<&ArrayBufferWrapper::initWithBuffer>("initWithBuffer:");
    cls.property<&ArrayBufferWrapper::buffer, &ArrayBufferWrapper::setBuffer>(
        "buffer", rt::Ownership::Strong);
    declareHolderExports(cls);
}

RT_IMPLEMENT(TypedArrayWrapper)
{
    cls.method<&TypedArrayWrapper::initWithBuffer>("initWithBuffer:");
    cls.property<&TypedArrayWrapper::buffer, &TypedArrayWrapper::setBuffer>("buffer", rt::Ownership::Strong);
    declareHolderExports(cls);
}

bool JZZYLProxy::isBaseObject(const rt::Object* value)
{
    // The exact classes answers are mostly made of first, each without a dynamic cast.
    if (rt::exactCast<NSNumber>(value) || rt::exactCast<NSString>(value)
        || rt::exactCast<NSMutableDictionary>(value) || rt::exactCast<NSMutableArray>(value))
        return true;
    return dynamic_cast<const NSDictionary*>(value) || dynamic_cast<const NSArray*>(value)
        || dynamic_cast<const NSString*>(value) || dynamic_cast<const NSNumber*>(value);
}

bool JZZYLProxy::conformsToJSExport(const rt::Object* value)
{
    return JSContext::takesJSExport(value);
}

bool JZZYLProxy::isClassKindOfZYLJSONObject(const rt::Class* cls)
{
    for (const rt::Class* walk = cls ? cls->instanceSide() : nullptr; walk; walk = walk->superclass()) {
        if (walk->name() == "NSObject")
            return false;
        if (walk->name() == "ZYLJSONObject")
            return true;
    }
    return false;
}

std::string JZZYLProxy::originTypeFromNumber(const NSNumber* number)
{
    if (!number)
        return {};
    std::string_view code = number->objCType();
    if (code.size() != 1)
        return {};
    switch (code[0]) {
    case 'd':
        return "Double";
    case 'f':
        return "Float";
    case 'i':
    case 'q':
    case 'c':
    case 's':
    case 'C':
    case 'I':
    case 'S':
    case 'Q':
        return "Int";
    case 'B':
        return "Bool";
    default:
        return {};
    }
}

rt::Ref<JSContext> JZZYLProxy::getCurrentJSContext()
{
    auto manager = WXSDKManager::jz_bridgeMgrForAppID(NSString::string(JZKivBridge::text(JZKivText::AppId)));
    auto instance = manager ? manager->topInstance() : nullptr;
    auto bridge = instance ? instance->instanceJavaScriptContext() : nullptr;
    return bridge ? bridge->javaScriptContext() : nullptr;
}

rt::Ref<PTDeviceInfo> JZZYLProxy::deviceInfo()
{
    return PTDeviceInfo::deviceInfo();
}

rt::Ref<ArrayBuffer> JZZYLProxy::createArrayBufferFormDic(const NSDictionary* record)
{
    if (!record)
        return nullptr;
    auto type = WXConvert::convertNSString(record->objectForKey("__type__"));
    if (!type || type->utf8() != "ArrayBuffer")
        return nullptr;
    auto* wrapper = dynamic_cast<ArrayBufferWrapper*>(record->objectForKey("value").get());
    if (!wrapper || !wrapper->buffer())
        return nullptr;
    return ArrayBuffer::fromJSValue(wrapper->buffer());
}

RT_IMPLEMENT(JZZYLProxy)
{
    cls.classMethod<&JZZYLProxy::isBaseObject>("isBaseObject:");
    cls.classMethod<&JZZYLProxy::conformsToJSExport>("conformsToJSExport:");
    cls.classMethod<&JZZYLProxy::isClassKindOfZYLJSONObject>("isClassKindOfZYLJSONObject:");
    cls.classMethod<&JZZYLProxy::originTypeFromNumber>("originTypeFromNumber:");
    cls.classMethod<&JZZYLProxy::getCurrentJSContext>("getCurrentJSContext");
    cls.classMethod<&JZZYLProxy::deviceInfo>("deviceInfo");
    cls.classMethod<&JZZYLProxy::createArrayBufferFormDic>("createArrayBufferFormDic:");
    cls.classMethod<&JZZYLProxy::recursiveTransformDic>("recursiveTransformDic:");
    cls.classMethod<&JZZYLProxy::recursiveTransformArray>("recursiveTransformArray:");
    cls.classMethod<&JZZYLProxy::zylJsonObjectToString>("zylJsonObjectToString:");
    cls.classMethod<&JZZYLProxy::getZYLCallBackWithId>("getZYLCallBackWithId:keepAlive:");
    cls.classMethod<&JZZYLProxy::invocationWithTarget>(
        "invocationWithTarget:selector:arguments:argumentsType:keepAlive:nested:callback:");
    cls.classMethod<&JZZYLProxy::switchInvocationReture>("switchInvocationReture:");
    cls.classMethod<&JZZYLProxy::jzZYLTmpObj>("jzZYLTmpObj");
}

} // namespace zyl
