// Internal to the model mapper: a property's typed accessors called directly through the method's
// slots (no key-value coding, no boxing). The class record only keeps accessors whose slot layout is
// the property's, so the widths below are the property's own.
#pragma once

#include "foundation/core/JZKivModel.h"
#include "platform/runtime/Message.h"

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
