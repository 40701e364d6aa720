// Decodes arbitrary bytes under every label the decoder knows (and some it does not), as a whole
// buffer and as a typed array's window, through the platform's numbered encodings and through
// iconv with small output chunks; then encodes what came out. Byte 0 places the window. Nothing
// may crash; UTF-8 decoding must be stable (encoding the text and decoding it again gives the text
// again) and a window must decode like the same bytes on their own.
#include "foundation/binary/TypedArrays.h"
#include "foundation/stdlib/TextDecoder.h"
#include "foundation/stdlib/TextEncoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace zyl;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    auto buffer = ArrayBuffer::make(static_cast<long>(size));
    if (size)
        std::memcpy(buffer->buffer(), data, size);
    long offset = size ? data[0] % (size + 1) : 0;
    auto window
        = Uint8Array::make(buffer, NumberValue(offset), NumberValue(static_cast<long>(size) - offset));
    require(window != nullptr);
    for (const char16_t* label : { u"utf8", u"UTF-8", u"gbk", u"GB2312", u"latin1", u"" }) {
        auto decoder = TextDecoder::make(String(label));
        String whole = decoder->decode(buffer);
        String part = decoder->decode(rt::Ref<TypedArray>(window));
        if (auto encoding = KivTextDecoderImpl::encodingForLabel(label))
            require(part == decode(bytes.subspan(static_cast<size_t>(offset)), *encoding));
        (void)whole;
    }
    String text = decode(bytes, TextDecoderSupportEncoding::utf8);
    auto encoded = TextEncoder::make()->encode(text);
    std::span<const uint8_t> again(encoded->buffer()->buffer(), static_cast<size_t>(encoded->byteLength()));
    require(decode(again, TextDecoderSupportEncoding::utf8) == text);
    for (NSStringEncoding encoding :
        { NSUTF8StringEncoding, NSASCIIStringEncoding, NSISOLatin1StringEncoding, NSUnicodeStringEncoding,
            NSUTF16LittleEndianStringEncoding, NSUTF32StringEncoding, NSShiftJISStringEncoding,
            CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000),
            CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingBig5) })
        decode(bytes, encoding);
    size_t chunk = size ? 1 + data[size - 1] % 16 : 4;
    auto small = iconvConvert(bytes, "GB18030", chunk);
    auto large = iconvConvert(bytes, "GB18030", 4096);
    if (small && large && chunk >= 4)
        require(*small == *large);
    return 0;
}
