// The weex module through which page scripts reach compiled typed-script classes. A request
// dictionary names a class or a registered instance, a member, the script's arguments and one
// descriptor per declared parameter; the module turns it into a construct, a static or instance
// call, or a property get or set, lets JZZYLProxy build and invoke the call, and answers
// {"type": "return", "errMsg": text, "params": value}.
//
// Only classes a compiled typed-script module declared are reachable: such a class carries the
// mark `cls.protocol(kZYLScriptClass)` in its declaration. Every other name, engine and platform
// classes included, answers as an undefined class.
#pragma once

#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

class NSDictionary;
class NSMutableDictionary;
class NSNumber;
class NSString;

namespace zyl {

// The mark of a class that pages may call.
inline constexpr std::string_view kZYLScriptClass = "ZYLScriptClass";

enum class JZZYLErrorType : long {
    None = 0,
    CallFailed = 1,
    WrongParameter = 2,
    UnsupportedReturn = 3,
    NoInstance = 4,
    PropertyFailed = 5,
    UndefinedClass = 6,
};

class JZZYLProxyModule final : public rt::Object {
    RT_CLASS(JZZYLProxyModule, rt::Object)
public:
    // The name under which the module is registered as the runtime loads.
    static constexpr std::string_view kModuleName = "JZZYLProxyModule";
    JZZYLProxyModule() = default;

    // The answer at once; script callbacks made for the call reach the page through `callback`
    // (value, keep-alive flag).
    rt::Id invokeSync(rt::Id request, rt::Ref<rt::Block> callback);
    // Every answer, and every callback message, through `callback`.
    void invokeAsync(rt::Id request, rt::Ref<rt::Block> callback);

    // The text of an error type, followed by ": " and the extra message when there is one.
    static rt::Ref<NSString> getErrorMsgWithType(unsigned long type, const rt::Ref<NSString>& extMsg);
    // A new answer dictionary; "params" only when there is a value.
    static rt::Ref<NSMutableDictionary> resultWithValue(
        rt::Id value, long errorType, const rt::Ref<NSString>& errorExtMsg);
    // A callback message ready to send: its "params" elements converted for the page.
    static rt::Ref<NSMutableDictionary> parseResultInfo(rt::Id message);
    // A value as it is sent to the page, or nothing when it has no page form.
    static rt::Id convertResult(const rt::Id& value);
    // The class a page may call by this name, or nothing.
    static rt::Class* scriptClassNamed(std::string_view name);

    rt::Id getInstanceById(const rt::Ref<NSString>& instanceId);
    rt::Ref<NSNumber> storeInstance(rt::Id object);
    rt::Ref<NSNumber> getInstanceId();
    rt::Ref<NSString> getUndefineClassExtMessageWithModuleType(const rt::Ref<NSString>& moduleType,
        const rt::Ref<NSString>& moduleName, const rt::Ref<NSString>& className);
    void showFeatureNotFound(const rt::Ref<NSString>& moduleName);

    rt::Id weexInstance() const { return m_weexInstance.lock(); }
    void setWeexInstance(rt::Id instance) { m_weexInstance = instance; }

private:
    rt::Weak<rt::Object> m_weexInstance;
};

} // namespace zyl
