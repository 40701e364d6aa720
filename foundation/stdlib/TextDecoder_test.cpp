// The text codecs: labels, UTF-8 with replacement, GB 18030 with its iconv road and messages, the
// typed array's own window, and the encoder's bytes.
#include "foundation/binary/TypedArrays.h"
#include "foundation/stdlib/TextDecoder.h"
#include "foundation/stdlib/TextEncoder.h"

#include <gtest/gtest.h>

using namespace zyl;

namespace {

rt::Ref<ArrayBuffer> bufferOf(std::string_view bytes)
{
    auto buffer = ArrayBuffer::make(static_cast<long>(bytes.size()));
    std::memcpy(buffer->buffer(), bytes.data(), bytes.size());
    return buffer;
}

std::span<const uint8_t> span(std::string_view bytes)
{
    return { reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() };
}

const String kEINVAL = u"iconv failed errno= Incomplete input sequence (EINVAL)";
const String kEILSEQ = u"iconv failed errno= Illegal byte sequence (EILSEQ)";

TEST(TextDecoder, Labels)
{
    EXPECT_EQ(TextDecoder::make()->encoding(), u"utf8");
    EXPECT_EQ(TextDecoder::make(u"UTF-8")->decode(bufferOf("\xE4\xB8\xAD")), u"中");
    EXPECT_EQ(TextDecoder::make(u"GbK")->decode(bufferOf("\xD6\xD0")), u"中");
    EXPECT_EQ(TextDecoder::make(u"latin1")->decode(bufferOf("abc")), u"iOS 暂不支持文本编码格式：latin1");
    EXPECT_EQ(TextDecoder::make(u"Latin1")->decode(bufferOf("")), u"iOS 暂不支持文本编码格式：Latin1");
    auto decoder = TextDecoder::make();
    decoder->setEncoding(u"gb2312");
    EXPECT_EQ(decoder->decode(bufferOf("\xD6\xD0")), u"中");
    EXPECT_EQ(textDecoderSupportEncoding(u"utf-8"), TextDecoderSupportEncoding::utf_8);
    EXPECT_EQ(textDecoderSupportEncoding(u"UTF-8"), std::nullopt); // exact, case counts
    EXPECT_EQ(rawValue(TextDecoderSupportEncoding::gb2312), u"gb2312");
}

TEST(TextDecoder, UTF8ReplacesEachIllFormedPart)
{
    struct Case {
        std::string_view bytes;
        String text;
    } cases[] = {
        { "\xE4\xB8\xAD", u"中" },
        { "\xFF", u"\uFFFD" },
        { "\xEF\xBB\xBFx", u"\uFEFFx" }, // the byte-order mark stays
        { "\xE4\xB8", u"\uFFFD" }, // one replacement for a cut-off character
        { "\xE4\xB8x", u"\uFFFDx" },
        { "\xC0\x80", u"\uFFFD\uFFFD" }, // overlong
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // an encoded surrogate
        { "\xF0\x9F\x98\x80", u"😀" },
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // above U+10FFFF
        { std::string_view("a\0b", 3), String(u"a\0b", 3) },
        { "0123456789abcdef\xC3\xA9", u"0123456789abcdefé" },
        { "", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(span(c.bytes), TextDecoderSupportEncoding::utf8), c.text);
}

TEST(TextDecoder, GB18030AndIconvMessages)
{
    auto gbk = [](std::string_view bytes) { return decode(span(bytes), TextDecoderSupportEncoding::gbk); };
    EXPECT_EQ(gbk("\xD6\xD0\xCE\xC4"), u"中文");
    EXPECT_EQ(gbk("\x81\x30\x81\x30"), u"\u0080"); // four-byte form
    EXPECT_EQ(gbk("\x81"), kEINVAL); // a lead byte with nothing after it
    EXPECT_EQ(gbk("a\xFF"), kEILSEQ);
    EXPECT_EQ(gbk(""), u"");
    EXPECT_EQ(decode(span(""), TextDecoderSupportEncoding::utf8), u"");
    // Long input goes through iconv in 4096-byte chunks.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "\xD6\xD0";
    EXPECT_EQ(iconvConvert(span(many), "GB18030", 4096)->size(), 5000u);
    EXPECT_EQ(iconvConvert(span(many + "\x81"), "GB18030", 4096), kEINVAL); // earlier text dropped
    EXPECT_EQ(iconvConvert(span("x"), "NO-SUCH-CHARSET", 4096), std::nullopt);
}

TEST(TextDecoder, PlatformEncodingNumbers)
{
    EXPECT_EQ(decode(span("caf\xE9"), NSISOLatin1StringEncoding), u"café");
    EXPECT_EQ(decode(span("caf\xE9"), NSUTF8StringEncoding), std::nullopt);
    EXPECT_EQ(decode(span("caf\xE9"), NSASCIIStringEncoding), std::nullopt);
    EXPECT_EQ(decode(span(std::string_view("\x00"
                                           "a",
                         2)),
                  NSUTF16BigEndianStringEncoding),
        u"a");
    EXPECT_EQ(
        decode(span("\xD6\xD0"), CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingGB_18030_2000)),
        u"中");
    EXPECT_EQ(decode(span("x"), NSStringEncoding(0xFFFFFFFF)), std::nullopt);
}

TEST(TextDecoder, TypedArrayDecodesItsOwnWindow)
{
    auto buffer = bufferOf("ab\xE4\xB8");
    auto window = Uint8Array::make(buffer, NumberValue(2L), NumberValue(2L));
    ASSERT_TRUE(window);
    EXPECT_EQ(TextDecoder::make()->decode(rt::Ref<TypedArray>(window)), u"\uFFFD");
    auto ascii = Uint8Array::make(buffer, NumberValue(0L), NumberValue(2L));
    EXPECT_EQ(TextDecoder::make()->decode(rt::Ref<TypedArray>(ascii)), u"ab");
    EXPECT_EQ(TextDecoder::make()->decode(buffer), u"ab\uFFFD");
}

TEST(TextEncoder, WritesUTF8)
{
    auto bytes = [](const rt::Ref<Uint8Array>& array) {
        std::string out;
        for (long i = 0; i < array->byteLength(); ++i)
            out += static_cast<char>(array->buffer()->buffer()[array->byteOffset() + i]);
        return out;
    };
    EXPECT_EQ(TextEncoder::make()->encode(std::nullopt)->byteLength(), 0);
    EXPECT_EQ(bytes(TextEncoder::make()->encode(String(u"中"))), "\xE4\xB8\xAD");
    EXPECT_EQ(bytes(TextEncoder::make()->encode(String(u"a\xD800"
                                                       u"b"))),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(bytes(TextEncoder::make()->encode(String(u"😀"))), "\xF0\x9F\x98\x80");
    String saved = KivTextEncoderImpl::encoding();
    EXPECT_EQ(saved, u"utf-8");
    KivTextEncoderImpl::setEncoding(u"gbk");
    auto encoder = TextEncoder::make();
    EXPECT_EQ(encoder->encoding(), u"gbk");
    EXPECT_EQ(bytes(encoder->encode(String(u"中"))), "\xE4\xB8\xAD"); // UTF-8 whatever the label
    KivTextEncoderImpl::setEncoding(saved);
}

} // namespace
