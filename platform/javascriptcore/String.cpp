#include "platform/javascriptcore/String.h"

#include "platform/base/Unicode.h"

#include <algorithm>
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

// Up to this length an ASCII text is widened in a buffer on the stack.
constexpr size_t kShortText = 256;

// From this length on, text is handed over as UTF-8 (see below); shorter texts take the direct
// widening, which is quicker for them.
constexpr size_t kOneByteThreshold = 64 * 1024;

// A copy of `text` with a NUL after it, in a buffer the thread reuses while texts are no larger
// than a slice (the engine reads NUL-terminated text only).
const char* terminated(std::string_view text, std::string& fresh)
{
    thread_local std::string reused;
    std::string& buffer = text.size() <= kSliceBytes ? reused : fresh;
    buffer.assign(text);
    return buffer.c_str();
}

} // namespace

String::String(std::string_view utf8)
{
    // A large text without NUL goes in as UTF-8, which the engine reads itself: ASCII becomes its
    // one-byte text (half the memory), and any other text is widened once, inside the engine,
    // rather than twice (here, then copied there).
    if (utf8.size() >= kOneByteThreshold && std::memchr(utf8.data(), 0, utf8.size()) == nullptr) {
        std::string fresh;
        m_string = JSStringCreateWithUTF8CString(terminated(utf8, fresh));
        // The engine turns malformed UTF-8 into an empty string; the lossy route below takes it.
        if (JSStringGetLength(m_string) != 0)
            return;
        JSStringRelease(m_string);
        m_string = nullptr;
    }
    // A short ASCII text, the usual bridge answer, is widened on the stack: nothing to allocate.
    if (utf8.size() <= kShortText && isAscii(utf8)) {
        JSChar units[kShortText];
        for (size_t i = 0; i < utf8.size(); ++i)
            units[i] = static_cast<unsigned char>(utf8[i]);
        m_string = JSStringCreateWithCharacters(units, utf8.size());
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

std::optional<std::string_view> asciiBytes(JSStringRef string, std::span<char> bytes)
{
    size_t length = string ? JSStringGetLength(string) : 0;
    if (!string || length >= bytes.size())
        return std::nullopt;
    // One ASCII byte per code unit is the only result taken: a wider character, a lone surrogate
    // (replaced or dropped by the engine's UTF-8 writer) or a text cut short all show otherwise.
    size_t written = JSStringGetUTF8CString(string, bytes.data(), length + 1);
    if (written != length + 1)
        return std::nullopt;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return std::nullopt;
    }
    return std::string_view(bytes.data(), length);
}

std::optional<std::u16string_view> asciiUnits(JSStringRef string, std::span<char16_t> units)
{
    constexpr size_t kLongest = 64;
    char bytes[kLongest + 1];
    auto ascii = asciiBytes(string, std::span<char>(bytes, std::min(units.size(), kLongest) + 1));
    if (!ascii)
        return std::nullopt;
    for (size_t i = 0; i < ascii->size(); ++i)
        units[i] = static_cast<char16_t>((*ascii)[i]);
    return std::u16string_view(units.data(), ascii->size());
}

std::u16string String::toUTF16() const
{
    char16_t shortUnits[64];
    if (auto ascii = asciiUnits(m_string, shortUnits))
        return std::u16string(*ascii);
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

size_t sliceEnd(std::string_view utf8, size_t at)
{
    size_t end = std::min(utf8.size(), at + kSliceBytes);
    // Back to the first byte of the character the cut would split (never to the slice's start).
    size_t cut = end;
    while (cut > at && cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut > at ? cut : end;
}

} // namespace jsc
