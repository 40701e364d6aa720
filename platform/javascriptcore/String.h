// JavaScript strings are UTF-16 code units and may hold lone surrogates. The UTF-16 path keeps every
// unit as it is; the UTF-8 path is for OS boundaries and turns a lone surrogate (or malformed UTF-8
// on the way in) into U+FFFD.
#pragma once

#include <JavaScriptCore/JSStringRef.h>

#include <cstddef>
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

} // namespace jsc
