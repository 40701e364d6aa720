#include "foundation/stdlib/TextEncoder.h"

#include "foundation/core/JZZYLProxy.h"
#include "platform/base/NSString.h"

#include <cstring>
#include <mutex>

namespace zyl {

namespace {

// The class property: one text for the process. Scripts may set it from any thread.
std::mutex& encodingLock()
{
    static std::mutex lock;
    return lock;
}

String& encodingValue()
{
    static String value = u"utf-8";
    return value;
}

} // namespace

String KivTextEncoderImpl::encoding()
{
    std::lock_guard guard(encodingLock());
    return encodingValue();
}

void KivTextEncoderImpl::setEncoding(const String& encoding)
{
    std::lock_guard guard(encodingLock());
    encodingValue() = encoding;
}

rt::Ref<JSValue> KivTextEncoderImpl::encode(const std::optional<String>& text)
{
    if (!text)
        return nullptr;
    auto array = TextEncoder::make()->encode(text);
    auto context = JZZYLProxy::getCurrentJSContext();
    auto value = array && context ? array->toJSValueIn(context.get()) : nullptr;
    return value;
}

TextEncoder::TextEncoder()
    : m_encoding { KivTextEncoderImpl::encoding() }
{
}

namespace {

// The UTF-8 length of a text, a lone surrogate counted as U+FFFD.
size_t utf8Length(std::u16string_view text)
{
    size_t n = text.size();
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Writes the UTF-8 of a text at `to` (utf8Length bytes); answers the end.
char* writeUTF8(std::u16string_view text, char* to)
{
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
                *to++ = static_cast<char>(0xF0 | (c >> 18));
                *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *to++ = static_cast<char>(0x80 | (c & 0x3F));
                continue;
            }
            c = 0xFFFD;
        }
        *to++ = static_cast<char>(0xE0 | (c >> 12));
        *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return to;
}

} // namespace

std::string encodeUTF8(std::u16string_view text)
{
    std::string out(utf8Length(text), '\0');
    writeUTF8(text, out.data());
    return out;
}

rt::Ref<Uint8Array> TextEncoder::encode(const std::optional<String>& text) const
{
    if (!text)
        return Uint8Array::make(0L);
    // Straight into the array's memory, not one number per byte.
    size_t length = utf8Length(*text);
    auto array = Uint8Array::make(static_cast<long>(length));
    if (array && length)
        writeUTF8(*text, reinterpret_cast<char*>(array->buffer()->buffer() + array->byteOffset()));
    return array;
}

} // namespace zyl

RT_IMPLEMENT(zyl::KivTextEncoderImpl)
{
    cls.classMethod<&zyl::KivTextEncoderImpl::encoding>("encoding");
    cls.classMethod<&zyl::KivTextEncoderImpl::setEncoding>("setEncoding:");
    cls.classMethod<&zyl::KivTextEncoderImpl::encode>("encode:");
    rt::Protocol* exports = rt::Protocol::named("KivTextEncoderExports");
    exports->addProtocol(rt::Protocol::named("JSExport"));
    for (const char* selector : { "encoding", "setEncoding:", "encode:" })
        exports->addMethod(
            { rt::sel(selector), cls.cls()->metaClass()->lookup(rt::sel(selector))->types(), true, false });
    cls.protocol("KivTextEncoderExports");
}

RT_IMPLEMENT(zyl::TextEncoder)
{
    (void)cls;
}
