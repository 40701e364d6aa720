// The script's TextEncoder: text to a Uint8Array of UTF-8 bytes (a lone surrogate as U+FFFD), and
// the JavaScriptCore-facing base class `KivTextEncoder`, whose class property `encoding` (one text
// for the process, "utf-8" at first) each new encoder copies. The encoder writes UTF-8 whatever the
// property holds.
#pragma once

#include "foundation/binary/TypedArrays.h"
#include "platform/javascriptcore/JSContext.h"

#include <optional>

namespace zyl {

// Runtime name "KivTextEncoder"; JavaScript sees `KivTextEncoder.encode(text)` and the class
// property as the functions `KivTextEncoder.encoding()` and `KivTextEncoder.setEncoding(text)`
// (export protocol "KivTextEncoderExports").
class KivTextEncoderImpl : public rt::Object {
    RT_CLASS_NAMED(KivTextEncoderImpl, "KivTextEncoder", rt::Object)
public:
    static String encoding();
    static void setEncoding(const String& encoding);
    // A JavaScript Uint8Array of the text's UTF-8 bytes in the current page's context, sharing the
    // native array's memory; nothing (undefined to a script) for no text or without a page context.
    static rt::Ref<JSValue> encode(const std::optional<String>& text);
};

class TextEncoder final : public KivTextEncoderImpl {
    RT_CLASS(TextEncoder, KivTextEncoderImpl)
public:
    TextEncoder();
    static rt::Ref<TextEncoder> make() { return rt::make<TextEncoder>(); }
    const String& encoding() const { return m_encoding; }
    // An empty array for no text.
    rt::Ref<Uint8Array> encode(const std::optional<String>& text) const;

private:
    String m_encoding;
};

// The UTF-8 bytes of a text, a lone surrogate written as U+FFFD.
std::string encodeUTF8(std::u16string_view text);

} // namespace zyl
