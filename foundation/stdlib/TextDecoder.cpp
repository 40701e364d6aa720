#include "foundation/stdlib/TextDecoder.h"

#include "foundation/stdlib/String.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace zyl {

namespace {

constexpr NSStringEncoding kGB18030
    = CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000);

bool equalsIgnoringASCIICase(const String& a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        if (c != b[i])
            return false;
    }
    return true;
}

inline void appendCodePoint(char16_t*& out, uint32_t c)
{
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// UTF-8 to UTF-16, each ill-formed sequence's maximal part as one U+FFFD (as the Unicode standard
// recommends and the script's TextDecoder does). Runs of ASCII go eight bytes at a time.
String decodeUTF8(std::span<const uint8_t> bytes)
{
    String text;
    text.resize(bytes.size());
    char16_t* out = text.data();
    const uint8_t* s = bytes.data();
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = s[i + k];
            out += 8;
            i += 8;
        }
        if (i >= n)
            break;
        uint8_t b = s[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        int need;
        uint8_t low = 0x80, high = 0xBF;
        uint32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            *out++ = 0xFFFD;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            uint8_t lo = k == 0 ? low : 0x80;
            uint8_t hi = k == 0 ? high : 0xBF;
            if (j >= n || s[j] < lo || s[j] > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (s[j] & 0x3F);
        }
        if (complete)
            appendCodePoint(out, c);
        else
            *out++ = 0xFFFD;
        i = j;
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

String decodeGB18030(std::span<const uint8_t> bytes)
{
    // The platform's strict decoding and its byte-to-string creation are one road here.
    if (auto text = NSStringDecodeStrict(bytes, kGB18030))
        return std::move(*text);
    if (auto text = iconvConvert(bytes, "GB18030", 4096))
        return std::move(*text);
    return String();
}

} // namespace

std::optional<TextDecoderSupportEncoding> textDecoderSupportEncoding(const String& raw)
{
    if (raw == u"utf8")
        return TextDecoderSupportEncoding::utf8;
    if (raw == u"utf-8")
        return TextDecoderSupportEncoding::utf_8;
    if (raw == u"gbk")
        return TextDecoderSupportEncoding::gbk;
    if (raw == u"gb2312")
        return TextDecoderSupportEncoding::gb2312;
    return std::nullopt;
}

String rawValue(TextDecoderSupportEncoding encoding)
{
    switch (encoding) {
    case TextDecoderSupportEncoding::utf8:
        return u"utf8";
    case TextDecoderSupportEncoding::utf_8:
        return u"utf-8";
    case TextDecoderSupportEncoding::gbk:
        return u"gbk";
    case TextDecoderSupportEncoding::gb2312:
        return u"gb2312";
    }
    return String();
}

String decode(std::span<const uint8_t> data, TextDecoderSupportEncoding encoding)
{
    switch (encoding) {
    case TextDecoderSupportEncoding::utf8:
    case TextDecoderSupportEncoding::utf_8:
        return decodeUTF8(data);
    case TextDecoderSupportEncoding::gbk:
    case TextDecoderSupportEncoding::gb2312:
        return decodeGB18030(data);
    }
    return String();
}

std::optional<String> decode(std::span<const uint8_t> data, NSStringEncoding encoding)
{
    return NSStringDecodeStrict(data, encoding);
}

std::optional<String> iconvConvert(std::span<const uint8_t> data, const char* charset, size_t chunk)
{
    std::string input(reinterpret_cast<const char*>(data.data()), data.size());
    iconv_t converter = iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::optional<String> result = String();
    char* in = input.data();
    size_t inLeft = input.size();
    std::string buffer;
    while (inLeft > 0) {
        buffer.assign(chunk, '\0');
        char* to = buffer.data();
        size_t outLeft = chunk;
        size_t answer = iconv(converter, &in, &inLeft, &to, &outLeft);
        if (answer == static_cast<size_t>(-1) && errno != E2BIG) {
            int error = errno;
            if (error == EINVAL)
                result = u"iconv failed errno= Incomplete input sequence (EINVAL)";
            else if (error == EILSEQ)
                result = u"iconv failed errno= Illegal byte sequence (EILSEQ)";
            else
                result = u"iconv failed with errno: " + fromUTF8(std::to_string(error));
            break;
        }
        size_t written = chunk - outLeft;
        if (written == 0) {
            if (answer == static_cast<size_t>(-1) && chunk < 4)
                break; // a chunk too small for any character would never move on
            continue;
        }
        auto text = unicode::utf8ToUtf16(std::string_view(buffer.data(), written));
        if (!text) {
            result = std::nullopt;
            break;
        }
        *result += *text;
    }
    iconv_close(converter);
    return result;
}

String unsupportedEncodingText(const String& label)
{
    return u"iOS 暂不支持文本编码格式：" + label;
}

std::optional<TextDecoderSupportEncoding> KivTextDecoderImpl::encodingForLabel(const String& label)
{
    if (equalsIgnoringASCIICase(label, u"utf8"))
        return TextDecoderSupportEncoding::utf8;
    if (equalsIgnoringASCIICase(label, u"utf-8"))
        return TextDecoderSupportEncoding::utf_8;
    if (equalsIgnoringASCIICase(label, u"gbk"))
        return TextDecoderSupportEncoding::gbk;
    if (equalsIgnoringASCIICase(label, u"gb2312"))
        return TextDecoderSupportEncoding::gb2312;
    return std::nullopt;
}

namespace {

String decodeScriptBytes(std::span<const uint8_t> bytes, const std::optional<String>& label)
{
    if (bytes.empty())
        return String();
    String lowered = toLowerCase(label.value_or(u"utf8"));
    auto encoding = KivTextDecoderImpl::encodingForLabel(lowered);
    if (!encoding)
        return unsupportedEncodingText(lowered);
    return decode(bytes, *encoding);
}

} // namespace

String KivTextDecoderImpl::decode(
    const rt::Ref<ArrayBufferWrapper>& buffer, const std::optional<String>& label)
{
    auto value = buffer ? buffer->buffer() : nullptr;
    return decodeScriptBytes(value ? value->value().arrayBufferBytes() : std::span<uint8_t>(), label);
}

String KivTextDecoderImpl::decodeTypedArray(
    const rt::Ref<TypedArrayWrapper>& array, const std::optional<String>& label)
{
    auto value = array ? array->buffer() : nullptr;
    return decodeScriptBytes(value ? value->value().typedArrayBytes() : std::span<uint8_t>(), label);
}

TextDecoder::TextDecoder(std::optional<String> label)
    : m_encoding { label.value_or(u"utf8") }
{
}

rt::Ref<TextDecoder> TextDecoder::make(std::optional<String> label)
{
    return rt::make<TextDecoder>(std::move(label));
}

String TextDecoder::decodeBytes(std::span<const uint8_t> bytes) const
{
    auto encoding = encodingForLabel(m_encoding);
    if (!encoding)
        return unsupportedEncodingText(m_encoding);
    return zyl::decode(bytes, *encoding);
}

String TextDecoder::decode(const rt::Ref<ArrayBuffer>& buffer) const
{
    if (!buffer || !buffer->buffer())
        return decodeBytes({});
    return decodeBytes({ buffer->buffer(), static_cast<size_t>(buffer->length()) });
}

String TextDecoder::decode(const rt::Ref<TypedArray>& array) const
{
    if (!array || !array->buffer() || !array->buffer()->buffer())
        return decodeBytes({});
    // The window is the one its view reads elements through.
    const auto& buffer = array->buffer();
    long offset = array->byteOffset();
    long length = array->byteLength();
    if (const auto& view = array->view()) {
        offset = view->byteOffset().integerValue();
        length = view->byteLength().integerValue();
    }
    if (offset < 0 || length < 0 || offset > buffer->length() || length > buffer->length() - offset)
        return decodeBytes({});
    return decodeBytes({ buffer->buffer() + offset, static_cast<size_t>(length) });
}

} // namespace zyl

RT_IMPLEMENT(zyl::KivTextDecoderImpl)
{
    cls.classMethod<&zyl::KivTextDecoderImpl::decode>("decode::");
    cls.classMethod<&zyl::KivTextDecoderImpl::decodeTypedArray>("decodeTypedArray::");
    // What JavaScriptCore offers of the class.
    rt::Protocol* exports = rt::Protocol::named("KivTextDecoderExports");
    exports->addProtocol(rt::Protocol::named("JSExport"));
    for (const char* selector : { "decode::", "decodeTypedArray::" })
        exports->addMethod(
            { rt::sel(selector), cls.cls()->metaClass()->lookup(rt::sel(selector))->types(), true, false });
    cls.protocol("KivTextDecoderExports");
}

RT_IMPLEMENT(zyl::TextDecoder)
{
    cls.method<&zyl::TextDecoder::encoding>("encoding");
    cls.method<&zyl::TextDecoder::setEncoding>("setEncoding:");
}
