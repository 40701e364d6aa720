// The object form of a value that has none of its own (a structure, an enumeration, a tuple, a
// function): what a value of any type becomes when it is handed to the class runtime.
#pragma once

#include "foundation/core/Any.h"
#include "platform/runtime/Declare.h"

namespace zyl {

class BoxedValue final : public rt::Object {
    RT_CLASS_NAMED(BoxedValue, "__SwiftValue", rt::Object)
public:
    BoxedValue() = default;
    explicit BoxedValue(Any value)
        : m_value { std::move(value) }
    {
    }
    const Any& value() const { return m_value; }

    std::string describe() const override { return zyl::describe(m_value); }
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override { return m_value.hash(); }

private:
    Any m_value;
};

} // namespace zyl
