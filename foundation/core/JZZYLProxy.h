// The marshalling layer between script values, as the weex runtime delivers them, and the native
// methods of compiled typed-script classes: it builds a ready invocation from a target, a selector,
// the script's arguments and the per-parameter descriptors, and boxes the result. Beside it live the
// helpers the rest of the runtime and the standard library share (the base-value test, the numeric
// kind of a number, the current page's JavaScript context) and the two holders through which
// scripts pass their byte buffers.
#pragma once

#include "platform/javascriptcore/JSContext.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>
#include <string_view>

class NSArray;
class NSDictionary;
class NSMutableArray;
class NSMutableDictionary;
class NSNumber;
class NSString;
class PTDeviceInfo;
namespace rt {
class Invocation;
}

namespace zyl {

class ArrayBuffer;
class ZYLCallback;

// The kind of every value handed back to the weex module through the bridge callback.
enum class JZZYLBlockType : long { Message = 0, Return = 1, Error = 2 };

// A script's JavaScript buffer, as a script hands it over: `new ArrayBufferWrapper(buffer)` in a
// context that knows the class (JSContext's script classes) gives this object, whose `buffer` is
// the script value itself. Argument conversion reads it out of {"__type__": "ArrayBuffer", "value":
// wrapper} records.
class ArrayBufferWrapper final : public rt::Object {
    RT_CLASS(ArrayBufferWrapper, rt::Object)
public:
    ArrayBufferWrapper() = default;
    rt::Ref<ArrayBufferWrapper> initWithBuffer(rt::Ref<JSValue> buffer);
    rt::Ref<JSValue> buffer() const { return m_buffer; }
    void setBuffer(rt::Ref<JSValue> buffer) { m_buffer = std::move(buffer); }

private:
    rt::Ref<JSValue> m_buffer;
};

// The same shape for a script's typed array; offered to scripts, read by the text codecs.
class TypedArrayWrapper final : public rt::Object {
    RT_CLASS(TypedArrayWrapper, rt::Object)
public:
    TypedArrayWrapper() = default;
    rt::Ref<TypedArrayWrapper> initWithBuffer(rt::Ref<JSValue> buffer);
    rt::Ref<JSValue> buffer() const { return m_buffer; }
    void setBuffer(rt::Ref<JSValue> buffer) { m_buffer = std::move(buffer); }

private:
    rt::Ref<JSValue> m_buffer;
};

class JZZYLProxy final : public rt::Object {
    RT_CLASS(JZZYLProxy, rt::Object)
public:
    // Hands {"m": record (the empty text when absent), "l": level} to the handler registered for
    // "H5ConsoleProtocol"; the record goes nowhere when there is none.
    static void commitLogMessage(const std::optional<std::string>& record, std::string_view level);

    // True for a dictionary, array, text or number.
    static bool isBaseObject(const rt::Object* value);
    // True when the value (an instance or a class) takes the JavaScript export protocol.
    static bool conformsToJSExport(const rt::Object* value);
    // True when the class or a superclass is named "ZYLJSONObject"; the walk stops at "NSObject".
    static bool isClassKindOfZYLJSONObject(const rt::Class* cls);
    // "Double", "Float", "Int", "Bool" or "" from the number's one-character type code.
    static std::string originTypeFromNumber(const NSNumber* number);
    // The JavaScript context of the current application's top weex page, or nothing.
    static rt::Ref<JSContext> getCurrentJSContext();
    // The engine's shared device record (identifier and model).
    static rt::Ref<PTDeviceInfo> deviceInfo();
    // The ArrayBuffer over the script buffer of an {"__type__": "ArrayBuffer", "value": wrapper}
    // record, sharing its memory and keeping the script buffer alive; nothing for anything else.
    static rt::Ref<ArrayBuffer> createArrayBufferFormDic(const NSDictionary* record);
    // Copies of a dictionary or array in which every array-buffer record, at any depth, is the
    // ArrayBuffer createArrayBufferFormDic: makes of it.
    static rt::Ref<NSMutableDictionary> recursiveTransformDic(const NSDictionary* dictionary);
    static rt::Ref<NSMutableArray> recursiveTransformArray(const NSArray* array);
    // The `jzZYL_modelToJSONString` text of an object, or nothing.
    static rt::Ref<NSString> zylJsonObjectToString(const rt::Object* object);

    // The callback for a script callback id: the one the callback table holds, else a new one stored
    // there with the id, the keep-alive flag and the table.
    static rt::Ref<ZYLCallback> getZYLCallBackWithId(long long callbackId, bool keepAlive);

    // A ready invocation of `selector` on `target` (an instance or a class) with the script's
    // arguments converted by the parameters' encodings and the per-parameter descriptors
    // {"type", "name"}, or nothing (after a developer-log line) when the target has no such method
    // or an argument cannot be converted. Extra arguments are ignored, missing ones left zero or
    // nothing; a block parameter ("@?") gets a completion block that hands a result (kind 1) or an
    // error (kind 2, as a ZYLError) to `callback`.
    static rt::Ref<rt::Invocation> invocationWithTarget(const rt::Id& target, rt::SEL selector,
        const NSArray* arguments, const NSArray* argumentsType, bool keepAlive, bool nested,
        const rt::Ref<rt::Block>& callback);
    // One argument converted for a parameter of encoding `parameterType` at 0-based `order`;
    // nothing when the call must fail. The null object passes as itself.
    static rt::Id parseArgument(const rt::Id& argument, const NSDictionary* argumentType,
        std::string_view parameterType, size_t order, std::string_view methodName, const NSArray* arguments,
        bool keepAlive, bool nested, const rt::Ref<rt::Block>& callback);
    // The invoked method's return value boxed: objects as they are, scalars as numbers, NSRange,
    // CGRect, CGPoint and CGSize structures as their text form; nothing for anything else.
    static rt::Id switchInvocationReture(const rt::Invocation* invocation);
    // The objects argument conversion made during the current build on this thread (kept alive
    // until the invocation holds them; emptied by every successful build).
    static rt::Ref<NSMutableArray> jzZYLTmpObj();
};

} // namespace zyl
