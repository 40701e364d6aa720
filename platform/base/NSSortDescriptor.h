// A sort descriptor: a key read by key-value coding and a direction. Values compare as numbers
// (numbers, dates by their time), texts by code point, and nothing before anything else.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <span>
#include <string>

class NSSortDescriptor final : public rt::Object {
    RT_CLASS(NSSortDescriptor, rt::Object)
public:
    NSSortDescriptor() = default;
    NSSortDescriptor(std::string key, bool ascending)
        : m_key(std::move(key))
        , m_ascending(ascending)
    {
    }
    static rt::Ref<NSSortDescriptor> sortDescriptorWithKey(std::string_view key, bool ascending);

    rt::Ref<NSString> key() const { return nsstr(m_key); }
    const std::string& keyText() const { return m_key; }
    bool ascending() const { return m_ascending; }
    // How `a` orders against `b` by this descriptor (the direction applied).
    NSComparisonResult compareObject(const rt::Object* a, const rt::Object* b) const;
    // By each descriptor in turn until one tells them apart.
    static NSComparisonResult compare(
        std::span<const rt::Ref<NSSortDescriptor>> descriptors, const rt::Object* a, const rt::Object* b);

    std::string describe() const override;

private:
    std::string m_key;
    bool m_ascending { true };
};

// Orders two values as sort descriptors do (ascending): numbers and dates numerically, texts by
// code point, nothing first; values of unlike kinds by their descriptions.
NSComparisonResult compareSortValues(const rt::Object* a, const rt::Object* b);
