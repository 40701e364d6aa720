#include "platform/javascriptcore/String.h"

#include "platform/base/Unicode.h"

#include <cstring>
#include <utility>

namespace jsc {

// The engine's code unit type and char16_t are distinct types of the same size; text crosses between
// them by byte copies, which keeps the aliasing rules intact.
static_assert(sizeof(JSChar) == sizeof(char16_t));

namespace {

// Bridge messages are mostly ASCII; widening and narrowing those directly skips the general
// converters, which are the larger part of a short message's trip.
bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::u16string utf16FromUTF8(std::string_view utf8)
{
    if (!isAscii(utf8))
        return unicode::utf8ToUtf16Lossy(utf8);
    std::u16string units(utf8.size(), u'\0');
    for (size_t i = 0; i < utf8.size(); ++i)
        units[i] = static_cast<char16_t>(utf8[i]);
    return units;
}

// From this length on, ASCII text is handed over as one-byte text (see below); shorter texts take
// the direct widening, which is quicker for them.
constexpr size_t kOneByteThreshold = 64 * 1024;

} // namespace

String::String(std::string_view utf8)
{
    // ASCII without NUL goes in as the engine's own one-byte text: a large text (a download's
    // answer) would otherwise be widened twice, here and inside the engine, to twice its size.
    if (utf8.size() >= kOneByteThreshold && isAscii(utf8) && std::memchr(utf8.data(), 0, utf8.size()) == nullptr) {
        m_string = JSStringCreateWithUTF8CString(std::string(utf8).c_str());
        return;
    }
    std::u16string units = utf16FromUTF8(utf8);
    m_string = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

String::String(std::u16string_view utf16)
    : m_string { JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(utf16.data()), utf16.size()) }
{
}

String String::adopt(JSStringRef string)
{
    String result;
    result.m_string = string;
    return result;
}

String::String(const String& other)
    : m_string { other.m_string ? JSStringRetain(other.m_string) : nullptr }
{
}

String::String(String&& other) noexcept
    : m_string { std::exchange(other.m_string, nullptr) }
{
}

String& String::operator=(const String& other)
{
    if (this != &other)
        *this = String(other);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other) {
        if (m_string)
            JSStringRelease(m_string);
        m_string = std::exchange(other.m_string, nullptr);
    }
    return *this;
}

String::~String()
{
    if (m_string)
        JSStringRelease(m_string);
}

size_t String::length() const
{
    return m_string ? JSStringGetLength(m_string) : 0;
}

std::u16string String::toUTF16() const
{
    size_t units = length();
    std::u16string result(units, u'\0');
    if (units != 0)
        std::memcpy(result.data(), JSStringGetCharactersPtr(m_string), units * sizeof(char16_t));
    return result;
}

std::string String::toUTF8() const
{
    size_t units = length();
    const JSChar* characters = units ? JSStringGetCharactersPtr(m_string) : nullptr;
    std::string ascii(units, '\0');
    for (size_t i = 0; i < units; ++i) {
        if (characters[i] >= 0x80)
            return unicode::utf16ToUtf8(toUTF16());
        ascii[i] = static_cast<char>(characters[i]);
    }
    return ascii;
}

} // namespace jsc
