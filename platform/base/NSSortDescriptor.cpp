#include "platform/base/NSSortDescriptor.h"

#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSNumber.h"
#include "platform/runtime/Exception.h"

#include <cmath>

namespace {

std::optional<double> sortNumber(const rt::Object* value)
{
    if (auto* number = dynamic_cast<const NSNumber*>(value))
        return number->doubleValue();
    if (auto* date = dynamic_cast<const NSDate*>(value))
        return date->timeIntervalSince1970();
    return std::nullopt;
}

} // namespace

NSComparisonResult compareSortValues(const rt::Object* a, const rt::Object* b)
{
    if (!a || !b)
        return !a && !b ? NSOrderedSame : !a ? NSOrderedAscending : NSOrderedDescending;
    // Two numbers order exactly, however large, and not-a-number first, as NSNumber orders them.
    auto* numberA = dynamic_cast<const NSNumber*>(a);
    auto* numberB = dynamic_cast<const NSNumber*>(b);
    if (numberA && numberB) {
        int order = numberA->compare(numberB);
        return order < 0 ? NSOrderedAscending : order > 0 ? NSOrderedDescending : NSOrderedSame;
    }
    auto na = sortNumber(a), nb = sortNumber(b);
    if (na && nb) {
        // NaN orders before every number, so the order stays a strict weak one.
        if (std::isnan(*na) || std::isnan(*nb))
            return std::isnan(*na) && std::isnan(*nb) ? NSOrderedSame
                : std::isnan(*na)                     ? NSOrderedAscending
                                                      : NSOrderedDescending;
        return orderOfValues(*na, *nb);
    }
    auto* sa = dynamic_cast<const NSString*>(a);
    auto* sb = dynamic_cast<const NSString*>(b);
    if (sa && sb)
        return sa->compare(sb);
    return orderOfValues(a->describe(), b->describe());
}

rt::Ref<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(std::string_view key, bool ascending)
{
    return rt::make<NSSortDescriptor>(std::string(key), ascending);
}

NSComparisonResult NSSortDescriptor::compareObject(const rt::Object* a, const rt::Object* b) const
{
    auto read = [&](const rt::Object* object) -> rt::Id {
        if (!object)
            return nullptr;
        if (m_key.empty() || m_key == "self")
            return rt::Id(const_cast<rt::Object*>(object));
        try {
            return valueForKeyPath(object, m_key);
        } catch (const rt::Exception&) {
            return nullptr;
        }
    };
    auto va = read(a), vb = read(b);
    auto result = compareSortValues(va.get(), vb.get());
    return m_ascending ? result : static_cast<NSComparisonResult>(-result);
}

NSComparisonResult NSSortDescriptor::compare(
    std::span<const rt::Ref<NSSortDescriptor>> descriptors, const rt::Object* a, const rt::Object* b)
{
    for (auto& descriptor : descriptors) {
        if (!descriptor)
            continue;
        auto result = descriptor->compareObject(a, b);
        if (result != NSOrderedSame)
            return result;
    }
    return NSOrderedSame;
}

std::string NSSortDescriptor::describe() const
{
    return "(" + m_key + ", " + (m_ascending ? "ascending" : "descending") + ")";
}

RT_IMPLEMENT(NSSortDescriptor)
{
    cls.method<&NSSortDescriptor::key>("key");
    cls.method<&NSSortDescriptor::ascending>("ascending");
}
