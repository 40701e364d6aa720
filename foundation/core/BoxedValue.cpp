#include "foundation/core/BoxedValue.h"

namespace zyl {

RT_IMPLEMENT(BoxedValue) { }

bool BoxedValue::isEqual(const rt::Object* other) const
{
    auto* boxed = dynamic_cast<const BoxedValue*>(other);
    return boxed && boxed->m_value == m_value;
}

} // namespace zyl
