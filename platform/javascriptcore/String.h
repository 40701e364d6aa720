// JavaScript strings are UTF-16 code units and may hold lone surrogates. The UTF-16 path keeps every
// unit as it is; the UTF-8 path is for OS boundaries and turns a lone surrogate (or malformed UTF-8
// on the way in) into U+FFFD.
#pragma once

#include <JavaScriptCore/JSStringRef.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jsc {

// Owns one reference to a JSStringRef.
class String final {
public:
    String() = default;
    // Malformed UTF-8 becomes U+FFFD; embedded NULs are kept.
    explicit String(std::string_view utf8);
    // Every code unit is kept, lone surrogates included.
    explicit String(std::u16string_view utf16);
    // Takes over a reference the caller owns (a JSStringRef returned by a *Create* or *Copy* call).
    static String adopt(JSStringRef string);

    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String();

    // The underlying string, or null for a default-constructed String; owned by this object.
    JSStringRef ref() const { return m_string; }
    // Number of UTF-16 code units.
    size_t length() const;
    std::u16string toUTF16() const;
    std::string toUTF8() const;

private:
    JSStringRef m_string { nullptr };
};

// The code units of `string` when it is all ASCII and fits `units`, read without the 16-bit copy the
// engine makes of a one-byte string for its characters; nothing otherwise (read those with
// JSStringGetCharactersPtr). Short texts, mostly ASCII, are where that copy is most of the cost.
std::optional<std::u16string_view> asciiUnits(JSStringRef string, std::span<char16_t> units);

// The text of `string` as bytes in `bytes` when it is all ASCII and fits there (one byte short of the
// span, for the NUL the engine writes), read without the 16-bit copy the engine makes of a one-byte
// string for its characters; nothing otherwise. The bytes are then its UTF-8 as toUTF8 gives it.
std::optional<std::string_view> asciiBytes(JSStringRef string, std::span<char> bytes);

// The most bytes of UTF-8 that one slice of a long text holds.
constexpr size_t kSliceBytes = 256 * 1024;

// Where the slice of `utf8` that begins at `at` ends: at most kSliceBytes on, between characters.
// A long text enters the engine slice by slice, each String made and handed over before the next:
// the engine copies a text several times on its way in, which for one String of a large text
// means fresh memory several times its size, while a slice's copies are small and reused.
size_t sliceEnd(std::string_view utf8, size_t at);

} // namespace jsc
