// A universally unique identifier (random, version 4) and its text form
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <array>
#include <cstdint>

class NSUUID final : public rt::Object {
    RT_CLASS(NSUUID, rt::Object)
public:
    // A fresh random identifier.
    NSUUID();
    // Nothing unless the text is 36 characters of hex digits in groups 8-4-4-4-12.
    static rt::Ref<NSUUID> UUIDWithString(std::string_view text);
    static rt::Ref<NSUUID> UUID() { return rt::make<NSUUID>(); }

    // Upper-case hex digits in groups.
    rt::Ref<NSString> UUIDString() const;
    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    std::string describe() const override { return UUIDString()->utf8(); }

private:
    std::array<uint8_t, 16> m_bytes {};
};
