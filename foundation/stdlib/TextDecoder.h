// The script's TextDecoder: bytes of a binary buffer to text, in UTF-8 or in GBK and GB2312 (both
// read as GB 18030), and the JavaScriptCore-facing base class `KivTextDecoder`.
//
// Nothing is thrown or logged: an unsupported label answers "iOS 暂不支持文本编码格式：" followed by
// the label, a GB 18030 text that not even iconv reads answers iconv's message (see
// `iconvConvert`), any other failure the empty text. Those texts are the decoder's result; callers
// tell them from decoded text only by their content.
#pragma once

#include "foundation/binary/ArrayBuffer.h"
#include "foundation/binary/TypedArray.h"
#include "foundation/core/JZZYLProxy.h"
#include "platform/base/NSStringEncoding.h"

#include <optional>
#include <span>

namespace zyl {

// The supported labels, backed by their texts; made from a text only by exact match.
enum class TextDecoderSupportEncoding : uint8_t { utf8, utf_8, gbk, gb2312 };
std::optional<TextDecoderSupportEncoding> textDecoderSupportEncoding(const String& rawValue);
String rawValue(TextDecoderSupportEncoding encoding);

// Data.decode(using:): UTF-8 with each ill-formed sequence (its maximal part) as U+FFFD and a
// byte-order mark kept as U+FEFF; GB 18030 strictly, else through iconv, else the empty text.
String decode(std::span<const uint8_t> data, TextDecoderSupportEncoding encoding);
// Data.decode(using:) with a platform encoding number: strictly, or nothing.
std::optional<String> decode(std::span<const uint8_t> data, NSStringEncoding encoding);

// The bytes from `charset` to UTF-8 through iconv, `chunk` output bytes at a time: the text, or for
// a conversion error "iconv failed errno= Incomplete input sequence (EINVAL)", "iconv failed errno=
// Illegal byte sequence (EILSEQ)" or "iconv failed with errno: N" as the text; nothing when the
// converter cannot be opened or its output is not UTF-8.
std::optional<String> iconvConvert(std::span<const uint8_t> data, const char* charset, size_t chunk);

// The text for a label nobody supports.
String unsupportedEncodingText(const String& label);

// Runtime name "KivTextDecoder"; JavaScript sees its class methods `decode::` and
// `decodeTypedArray::` (export protocol "KivTextDecoderExports") as `KivTextDecoder.decode(wrapper,
// label)` and `KivTextDecoder.decodeTypedArray(wrapper, label)`. The label is lowered to lower case
// ("utf8" when absent); a wrapper whose value is not an array buffer (a typed array) answers the
// empty text.
class KivTextDecoderImpl : public rt::Object {
    RT_CLASS_NAMED(KivTextDecoderImpl, "KivTextDecoder", rt::Object)
public:
    // The encoding a label chooses (any case), or nothing for a label nobody supports.
    static std::optional<TextDecoderSupportEncoding> encodingForLabel(const String& label);

    // The bytes of the script's ArrayBuffer.
    static String decode(const rt::Ref<ArrayBufferWrapper>& buffer, const std::optional<String>& label);
    // Exactly the bytes the script's typed array views.
    static String decodeTypedArray(
        const rt::Ref<TypedArrayWrapper>& array, const std::optional<String>& label);
};

class TextDecoder final : public KivTextDecoderImpl {
    RT_CLASS(TextDecoder, KivTextDecoderImpl)
public:
    // "utf8" when no label is given.
    explicit TextDecoder(std::optional<String> label = std::nullopt);
    static rt::Ref<TextDecoder> make(std::optional<String> label = std::nullopt);

    const String& encoding() const { return m_encoding; }
    void setEncoding(String encoding) { m_encoding = std::move(encoding); }

    // The buffer's bytes.
    String decode(const rt::Ref<ArrayBuffer>& buffer) const;
    // The bytes the typed array views (its window of the buffer, not the whole buffer).
    String decode(const rt::Ref<TypedArray>& array) const;

private:
    String decodeBytes(std::span<const uint8_t> bytes) const;
    String m_encoding { u"utf8" };
};

} // namespace zyl
