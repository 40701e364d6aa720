// Internal to the model mapper: a property's typed accessors called directly through the method's
// slots (no key-value coding). The class record only keeps accessors whose slot layout is
// the property's, so the widths below are the property's own.
#pragma once

#include "foundation/core/JZKivModel.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Message.h"

#include <cmath>
#include <cstring>

namespace zyl::model {

template <class T> T getScalar(const JZKivModelPropertyMeta& meta, rt::Object* model)
{
    alignas(16) unsigned char ret[64] = {};
    meta._getterMethod->call(model, nullptr, ret);
    T value;
    std::memcpy(&value, ret, sizeof value);
    return value;
}

template <class T> void setScalar(const JZKivModelPropertyMeta& meta, rt::Object* model, T value)
{
    void* args[1] = { &value };
    meta._setterMethod->call(model, args, nullptr);
}

inline rt::Id getObject(const JZKivModelPropertyMeta& meta, const rt::Object* model)
{
    rt::Object* raw = nullptr;
    meta._getterMethod->call(const_cast<rt::Object*>(model), nullptr, &raw);
    return rt::Id(raw, rt::Adopt::Yes);
}

inline void setObject(const JZKivModelPropertyMeta& meta, rt::Object* model, const rt::Object* value)
{
    rt::Object* raw = const_cast<rt::Object*>(value);
    void* args[1] = { &raw };
    meta._setterMethod->call(model, args, nullptr);
}

// The C number a property holds, boxed; nothing for a NaN or infinite float or double.
inline rt::Ref<NSNumber> boxedNumber(const JZKivModelPropertyMeta& meta, const rt::Object* object)
{
    auto* model = const_cast<rt::Object*>(object);
    switch (meta.kind()) {
    case JZKivEncodingTypeBool:
        return NSNumber::numberWithBool(getScalar<bool>(meta, model));
    case JZKivEncodingTypeInt8:
        return NSNumber::numberWithChar(getScalar<signed char>(meta, model));
    case JZKivEncodingTypeUInt8:
        return NSNumber::numberWithUnsignedChar(getScalar<unsigned char>(meta, model));
    case JZKivEncodingTypeInt16:
        return NSNumber::numberWithShort(getScalar<short>(meta, model));
    case JZKivEncodingTypeUInt16:
        return NSNumber::numberWithUnsignedShort(getScalar<unsigned short>(meta, model));
    case JZKivEncodingTypeInt32:
        return NSNumber::numberWithInt(getScalar<int>(meta, model));
    case JZKivEncodingTypeUInt32:
        return NSNumber::numberWithUnsignedInt(getScalar<unsigned>(meta, model));
    case JZKivEncodingTypeInt64:
        return NSNumber::numberWithLongLong(getScalar<long long>(meta, model));
    case JZKivEncodingTypeUInt64:
        return NSNumber::numberWithUnsignedLongLong(getScalar<unsigned long long>(meta, model));
    case JZKivEncodingTypeFloat: {
        float value = getScalar<float>(meta, model);
        return std::isfinite(value) ? NSNumber::numberWithFloat(value) : nullptr;
    }
    case JZKivEncodingTypeDouble: {
        double value = getScalar<double>(meta, model);
        return std::isfinite(value) ? NSNumber::numberWithDouble(value) : nullptr;
    }
    case JZKivEncodingTypeLongDouble: {
        auto value = static_cast<double>(getScalar<long double>(meta, model));
        return std::isfinite(value) ? NSNumber::numberWithDouble(value) : nullptr;
    }
    default:
        return nullptr;
    }
}

// A new instance of a class (alloc, then init), or nothing.
inline rt::Id newInstance(rt::Class* cls)
{
    if (!cls)
        return nullptr;
    rt::Id made = cls->alloc();
    if (!made)
        return nullptr;
    return rt::send<rt::Id>(made, rt::sel("init"));
}

// Looked up once by name: the callback class lives in another part of the library.
inline rt::Class* callbackClass()
{
    static rt::Class* cls = rt::classFromString("ZYLCallback");
    return cls;
}

} // namespace zyl::model
