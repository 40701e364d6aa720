#include "platform/base/NSUUID.h"

#include "platform/base/ASCII.h"

#include <random>

NSUUID::NSUUID()
{
    std::random_device source;
    for (size_t i = 0; i < m_bytes.size(); i += 4) {
        uint32_t word = source();
        for (size_t j = 0; j < 4; ++j)
            m_bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    m_bytes[6] = static_cast<uint8_t>((m_bytes[6] & 0x0f) | 0x40);
    m_bytes[8] = static_cast<uint8_t>((m_bytes[8] & 0x3f) | 0x80);
}

rt::Ref<NSUUID> NSUUID::UUIDWithString(std::string_view text)
{
    if (text.size() != 36)
        return nullptr;
    auto uuid = rt::make<NSUUID>();
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return nullptr;
            ++i;
            continue;
        }
        int high = ascii::hexValue(text[i]), low = ascii::hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return nullptr;
        uuid->m_bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

rt::Ref<NSString> NSUUID::UUIDString() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 15];
    }
    return nsstr(text);
}

bool NSUUID::isEqual(const rt::Object* other) const
{
    auto* uuid = dynamic_cast<const NSUUID*>(other);
    return uuid && uuid->m_bytes == m_bytes;
}

size_t NSUUID::hash() const
{
    size_t value = 0;
    for (auto byte : m_bytes)
        value = value * 131 + byte;
    return value;
}

RT_IMPLEMENT(NSUUID)
{
    cls.classMethod<&NSUUID::UUID>("UUID");
    cls.method<&NSUUID::UUIDString>("UUIDString");
}
