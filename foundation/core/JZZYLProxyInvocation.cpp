// Building invocations from script arguments and boxing their results.
#include "foundation/core/JZKivModel.h"
#include "foundation/core/JZZYLProxy.h"
#include "foundation/core/ZYLCallback.h"
#include "foundation/core/ZYLError.h"
#include "foundation/core/ZYLJSONObject.h"

#include "foundation/binary/ArrayBuffer.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/kivbase/WXConvert.h"
#include "platform/runtime/Invocation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zyl {

namespace {

std::string describeOrNull(const rt::Object* object)
{
    return object ? object->describe() : std::string("(null)");
}

// "<Class: 0x…; method = sel; arguments= (…); the number N parameter type is not right,it should be …>"
void logWrongType(const rt::Object* argument, std::string_view methodName, const NSArray* arguments,
    size_t order, std::string_view middle, std::string_view expected)
{
    NSLog("<" + std::string(rt::classNameOf(argument)) + ": " + rt::addressText(argument)
        + "; method = " + std::string(methodName) + "; arguments= " + describeOrNull(arguments)
        + std::string(middle) + "the number " + std::to_string(order)
        + " parameter type is not right,it should be " + std::string(expected) + ">");
}

void keep(const rt::Id& object)
{
    if (object)
        JZZYLProxy::jzZYLTmpObj()->addObject(object);
}

// The platform's number readings of a text (longLongValue, doubleValue, boolValue): leading white
// space skipped, the longest numeric prefix, 0 when there is none.
long long textLongLong(const NSString* text)
{
    std::string utf8 = text->utf8();
    errno = 0;
    long long value = std::strtoll(utf8.c_str(), nullptr, 10);
    return value;
}

double textDouble(const NSString* text)
{
    std::string utf8 = text->utf8();
    return std::strtod(utf8.c_str(), nullptr);
}

bool textBool(const NSString* text)
{
    return text->boolValue();
}

// A scalar argument from a number or a text; nothing (absent) gives zero. Anything else cannot
// be unboxed: the build fails instead of sending a number message to an object that has none.
template <class T> std::optional<T> scalarOf(const rt::Object* value)
{
    if (!value)
        return T {};
    if (auto* number = dynamic_cast<const NSNumber*>(value)) {
        if constexpr (std::is_same_v<T, bool>)
            return number->boolValue();
        else if constexpr (std::is_same_v<T, float>)
            return number->floatValue();
        else if constexpr (std::is_same_v<T, double>)
            return number->doubleValue();
        else if constexpr (std::is_signed_v<T>)
            return static_cast<T>(number->longLongValue());
        else
            return static_cast<T>(number->unsignedLongLongValue());
    }
    if (auto* text = dynamic_cast<const NSString*>(value)) {
        if constexpr (std::is_same_v<T, bool>)
            return textBool(text);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(textDouble(text));
        else
            return static_cast<T>(textLongLong(text));
    }
    return std::nullopt;
}

template <class T> bool setScalar(rt::Invocation& invocation, size_t index, const rt::Object* value)
{
    auto scalar = scalarOf<T>(value);
    if (!scalar)
        return false;
    T stored = *scalar;
    invocation.setArgument(&stored, index);
    return true;
}

// Passes one converted argument by the parameter's encoding; false when it does not fit.
bool passArgument(rt::Invocation& invocation, size_t index, std::string_view type, const rt::Id& value)
{
    const rt::Object* object = value.get();
    switch (type.empty() ? '?' : type[0]) {
    case 'C':
        return setScalar<unsigned char>(invocation, index, object);
    case 'c':
        return setScalar<signed char>(invocation, index, object);
    case 'B':
        return setScalar<bool>(invocation, index, object);
    case 'I':
        return setScalar<unsigned int>(invocation, index, object);
    case 'L':
        return setScalar<unsigned long>(invocation, index, object);
    case 'Q':
        return setScalar<unsigned long long>(invocation, index, object);
    case 'S':
        return setScalar<unsigned short>(invocation, index, object);
    case 'd':
        return setScalar<double>(invocation, index, object);
    case 'f':
        return setScalar<float>(invocation, index, object);
    case 'i':
        return setScalar<int>(invocation, index, object);
    case 'l':
        return setScalar<long>(invocation, index, object);
    case 'q':
        return setScalar<long long>(invocation, index, object);
    case 's':
        return setScalar<short>(invocation, index, object);
    case '*': {
        // Only a text has a C string; the invocation keeps its own copy until it is gone.
        auto* text = dynamic_cast<const NSString*>(object);
        if (object && !text)
            return false;
        std::string utf8 = text ? text->utf8() : std::string();
        const char* pointer = text ? utf8.c_str() : nullptr;
        invocation.setArgument(&pointer, index);
        return true;
    }
    case '{': {
        // A structure only from a value of exactly its encoding.
        if (!object)
            return true;
        auto* boxed = dynamic_cast<const NSValue*>(object);
        if (!boxed || dynamic_cast<const NSNumber*>(object) || std::string_view(boxed->objCType()) != type)
            return false;
        const auto& layout = invocation.signature()->argumentLayout(index);
        if (boxed->bytes().size() != layout.size)
            return false;
        invocation.setArgument(boxed->bytes().data(), index);
        return true;
    }
    case '@': {
        rt::Object* raw = const_cast<rt::Object*>(object);
        invocation.setArgument(&raw, index);
        return true;
    }
    case '#': {
        rt::Object* raw = dynamic_cast<rt::Class*>(const_cast<rt::Object*>(object));
        if (object && !raw)
            return false;
        invocation.setArgument(&raw, index);
        return true;
    }
    case ':': {
        auto* text = dynamic_cast<const NSString*>(object);
        if (object && !text)
            return false;
        rt::SEL selector = text ? rt::sel(text->utf8()) : nullptr;
        invocation.setArgument(&selector, index);
        return true;
    }
    default:
        // Pointers, unions and C arrays have no script form.
        return !object;
    }
}

rt::Ref<rt::Block> completionBlock(const rt::Ref<rt::Block>& callback)
{
    return rt::Block::make([callback](rt::Id result, rt::Id error) {
        if (!callback)
            return;
        if (result) {
            callback->call<void>(std::move(result), JZZYLBlockType::Return);
            return;
        }
        if (!error)
            return;
        rt::Id converted = error;
        if (!dynamic_cast<ZYLError*>(error.get())) {
            if (dynamic_cast<NSError*>(error.get()))
                converted = rt::make<ZYLError>()->initWithError(error);
            else
                converted = ZYLError::make(fromUTF8(error->describe()));
        }
        callback->call<void>(std::move(converted), JZZYLBlockType::Error);
    });
}

rt::Ref<NSString> descriptorText(const NSDictionary* descriptor, std::string_view key)
{
    return descriptor ? WXConvert::convertNSString(descriptor->objectForKey(key)) : nullptr;
}

} // namespace

rt::Ref<NSMutableArray> JZZYLProxy::jzZYLTmpObj()
{
    thread_local rt::Ref<NSMutableArray> list = NSMutableArray::array();
    return list;
}

rt::Ref<ZYLCallback> JZZYLProxy::getZYLCallBackWithId(long long callbackId, bool keepAlive)
{
    auto& table = ZYLCallbackTable::shared();
    return table.findOrAdd(ZYLCallbackTable::keyFor(callbackId), [&] {
        auto callback = rt::make<ZYLCallback>();
        callback->setCallbackId(callbackId);
        callback->setKeepAlive(keepAlive);
        callback->setCallbackTable(rt::Ref<ZYLCallbackTable>(&table));
        return callback;
    });
}

rt::Ref<NSMutableDictionary> JZZYLProxy::recursiveTransformDic(const NSDictionary* dictionary)
{
    if (!dictionary)
        return nullptr;
    auto copy = dictionary->mutableCopy();
    for (const auto& [key, value] : *dictionary) {
        if (auto* inner = dynamic_cast<const NSDictionary*>(value.get())) {
            if (auto buffer = createArrayBufferFormDic(inner))
                copy->setObject(buffer, key);
            else if (auto type = WXConvert::convertNSString(inner->objectForKey("__type__"));
                     type && type->utf8() == "ArrayBuffer")
                continue;
            else
                copy->setObject(recursiveTransformDic(inner), key);
        } else if (auto* array = dynamic_cast<const NSArray*>(value.get())) {
            copy->setObject(recursiveTransformArray(array), key);
        }
    }
    return copy;
}

rt::Ref<NSMutableArray> JZZYLProxy::recursiveTransformArray(const NSArray* array)
{
    if (!array)
        return nullptr;
    auto copy = array->mutableCopy();
    for (size_t i = 0; i < array->count(); ++i) {
        const rt::Id& value = array->items()[i];
        if (auto* inner = dynamic_cast<const NSDictionary*>(value.get())) {
            if (auto buffer = createArrayBufferFormDic(inner))
                copy->replaceObjectAtIndex(i, buffer);
            else if (auto type = WXConvert::convertNSString(inner->objectForKey("__type__"));
                     type && type->utf8() == "ArrayBuffer")
                continue;
            else
                copy->replaceObjectAtIndex(i, recursiveTransformDic(inner));
        } else if (auto* list = dynamic_cast<const NSArray*>(value.get())) {
            copy->replaceObjectAtIndex(i, recursiveTransformArray(list));
        }
    }
    return copy;
}

rt::Ref<NSString> JZZYLProxy::zylJsonObjectToString(const rt::Object* object)
{
    return jzZYL_modelToJSONString(object);
}

rt::Id JZZYLProxy::parseArgument(const rt::Id& argument, const NSDictionary* argumentType,
    std::string_view parameterType, size_t order, std::string_view methodName, const NSArray* arguments,
    bool keepAlive, bool nested, const rt::Ref<rt::Block>& callback)
{
    const rt::Object* value = argument.get();
    if (parameterType == "d" || parameterType == "f") {
        if (!dynamic_cast<const NSNumber*>(value))
            logWrongType(value, methodName, arguments, order, "; ", "float or double");
        return NSNumber::numberWithDouble(WXConvert::convertCGFloat(argument));
    }
    if (parameterType == "i") {
        if (!dynamic_cast<const NSNumber*>(value))
            logWrongType(value, methodName, arguments, order, "; ", "int");
        return NSNumber::numberWithLongLong(WXConvert::convertNSInteger(argument));
    }
    if (parameterType == "@" || parameterType.starts_with("@\"")) {
        if (auto* dictionary = dynamic_cast<const NSDictionary*>(value)) {
            auto recordType = WXConvert::convertNSString(dictionary->objectForKey("__type__"));
            if (recordType && recordType->utf8() == "ArrayBuffer") {
                if (auto buffer = createArrayBufferFormDic(dictionary)) {
                    keep(buffer);
                    return buffer;
                }
                return argument;
            }
            auto type = descriptorText(argumentType, "type");
            std::string typeName = type ? type->utf8() : std::string();
            if (typeName.empty() || typeName == "any")
                return argument;
            rt::Class* cls = rt::classFromString(typeName);
            if (!cls) {
                NSLog("undefined class: " + typeName + " arguments: " + describeOrNull(argumentType));
                return nullptr;
            }
            if (typeName == "ZYLJSONObject") {
                rt::Id made = rt::make<ZYLJSONObject>(Any(rt::Id(dictionary->mutableCopy())), nullptr, false);
                keep(made);
                return made;
            }
            auto copy = dictionary->mutableCopy();
            if (callback)
                copy->setObject(callback, "wxCallback");
            if (nested)
                copy = recursiveTransformDic(copy.get());
            rt::Id model = jzZYL_modelWithJSON(cls, copy.get());
            if (!model)
                return argument;
            keep(model);
            return model;
        }
        if (auto* array = dynamic_cast<const NSArray*>(value)) {
            rt::Ref<NSArray> working(const_cast<NSArray*>(array));
            if (nested)
                working = recursiveTransformArray(array);
            auto type = descriptorText(argumentType, "type");
            std::string typeName = type ? type->utf8() : std::string();
            rt::Class* cls = typeName.empty() ? nullptr : rt::classFromString(typeName);
            if (!cls)
                return argument;
            if (typeName == "ZYLJSONObject") {
                auto made = NSMutableArray::array();
                for (const auto& element : *working) {
                    // Elements that are not dictionaries have no plain-object form; they stay.
                    if (dynamic_cast<const NSDictionary*>(element.get()))
                        made->addObject(rt::make<ZYLJSONObject>(Any(element), nullptr, false));
                    else
                        made->addObject(element);
                }
                keep(made);
                return made;
            }
            rt::Id models = jzZYL_modelArrayWithClass(cls, working.get());
            if (!models)
                return argument;
            keep(models);
            return models;
        }
        if (auto* number = dynamic_cast<const NSNumber*>(value)) {
            auto type = descriptorText(argumentType, "type");
            if (type && type->utf8() == "ZYLCallback") {
                auto zylCallback = getZYLCallBackWithId(number->longLongValue(), keepAlive);
                zylCallback->setWxCallabck(callback);
                auto name = descriptorText(argumentType, "name");
                zylCallback->setCallbackName(name ? name->utf16() : String());
                keep(zylCallback);
                return zylCallback;
            }
            return argument;
        }
        if (dynamic_cast<const NSString*>(value) || isNull(value))
            return argument;
        logWrongType(value, methodName, arguments, order, " ;", "array ,map or string");
        return argument;
    }
    if (parameterType == "@?") {
        if (!dynamic_cast<const NSString*>(value))
            logWrongType(value, methodName, arguments, order, "; ", "block");
        return argument;
    }
    return argument;
}

rt::Ref<rt::Invocation> JZZYLProxy::invocationWithTarget(const rt::Id& target, rt::SEL selector,
    const NSArray* arguments, const NSArray* argumentsType, bool keepAlive, bool nested,
    const rt::Ref<rt::Block>& callback)
{
    auto signature = rt::methodSignatureFor(target.get(), selector);
    if (!signature) {
        NSLog("target:" + describeOrNull(target.get()) + ", selector:" + std::string(rt::selName(selector))
            + " doesn't have a method signature");
        return nullptr;
    }
    auto invocation = rt::Invocation::withSignature(signature);
    invocation->setTarget(target);
    invocation->setSelector(selector);
    size_t parameters = signature->numberOfArguments() - 2;
    size_t given = arguments ? arguments->count() : 0;
    std::string methodName(rt::selName(selector));
    std::vector<rt::Ref<rt::Block>> blocks;
    for (size_t i = 0; i < parameters && i < given; ++i) {
        const std::string& encoding = signature->argumentType(i + 2);
        std::string_view type = rt::encoding::stripQualifiers(encoding);
        // Only an object parameter reads its descriptor.
        rt::Id descriptorObject
            = argumentsType && type.starts_with('@') ? argumentsType->objectAtIndexOrNil(i) : nullptr;
        auto* descriptor = dynamic_cast<const NSDictionary*>(descriptorObject.get());
        rt::Id converted = parseArgument(
            arguments->items()[i], descriptor, type, i, methodName, arguments, keepAlive, nested, callback);
        if (!converted)
            return nullptr;
        if (isNull(converted.get()))
            converted = nullptr;
        if (type.starts_with("@?")) {
            auto block = completionBlock(callback);
            blocks.push_back(block);
            rt::Object* raw = block.get();
            invocation->setArgument(&raw, i + 2);
            continue;
        }
        if (!passArgument(*invocation, i + 2, type, converted)) {
            NSLog("<" + std::string(rt::classNameOf(converted.get())) + ": "
                + rt::addressText(converted.get()) + "; method = " + methodName + "; the number "
                + std::to_string(i) + " parameter cannot be passed as " + std::string(type) + ">");
            return nullptr;
        }
    }
    jzZYLTmpObj()->removeAllObjects();
    return invocation;
}

rt::Id JZZYLProxy::switchInvocationReture(const rt::Invocation* invocation)
{
    if (!invocation)
        return nullptr;
    std::string_view type = invocation->signature()->returnType();
    if (!type.empty() && type[0] == 'r')
        type.remove_prefix(1);
    const void* bytes = invocation->returnBytes();
    if (type.empty() || !bytes)
        return nullptr;
    auto read = [bytes]<class T>(T*) {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    };
    switch (type[0]) {
    case '@': {
        rt::Object* object = read(static_cast<rt::Object**>(nullptr));
        return rt::Id(object);
    }
    case 'B':
        return NSNumber::numberWithBool(read(static_cast<bool*>(nullptr)));
    case 'c':
        return NSNumber::numberWithChar(read(static_cast<signed char*>(nullptr)));
    case 'C':
        return NSNumber::numberWithUnsignedChar(read(static_cast<unsigned char*>(nullptr)));
    case 's':
        return NSNumber::numberWithShort(read(static_cast<short*>(nullptr)));
    case 'S':
        return NSNumber::numberWithUnsignedShort(read(static_cast<unsigned short*>(nullptr)));
    case 'i':
        return NSNumber::numberWithInt(read(static_cast<int*>(nullptr)));
    case 'I':
        return NSNumber::numberWithUnsignedInt(read(static_cast<unsigned*>(nullptr)));
    case 'l':
        return NSNumber::numberWithLongLong(read(static_cast<long*>(nullptr)));
    case 'L':
        return NSNumber::numberWithUnsignedLongLong(read(static_cast<unsigned long*>(nullptr)));
    case 'q':
        return NSNumber::numberWithLongLong(read(static_cast<long long*>(nullptr)));
    case 'Q':
        return NSNumber::numberWithUnsignedLongLong(read(static_cast<unsigned long long*>(nullptr)));
    case 'f':
        return NSNumber::numberWithFloat(read(static_cast<float*>(nullptr)));
    case 'd':
        return NSNumber::numberWithDouble(read(static_cast<double*>(nullptr)));
    case '{':
        if (type.find("NSRange") != std::string_view::npos)
            return NSString::string(NSStringFromRange(read(static_cast<NSRange*>(nullptr))));
        if (type.find("CGRect") != std::string_view::npos)
            return NSString::string(NSStringFromCGRect(read(static_cast<CGRect*>(nullptr))));
        if (type.find("CGPoint") != std::string_view::npos)
            return NSString::string(NSStringFromCGPoint(read(static_cast<CGPoint*>(nullptr))));
        if (type.find("CGSize") != std::string_view::npos)
            return NSString::string(NSStringFromCGSize(read(static_cast<CGSize*>(nullptr))));
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace zyl
