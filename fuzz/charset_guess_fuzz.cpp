// Arbitrary bytes as a QR byte segment: both charset guesses and the decoding of the segment in
// what they chose. Byte 0 holds the charset flag (bit 0) and whether the hints name a character set
// (bit 1); the rest is the segment. Nothing may crash; each guess names one of the encodings the
// scanner knows; only the detector guess with the flag appends, and only a name from its table; a
// decoding that succeeds is well-formed UTF-8, and so is the HZ decoding of the same bytes.
#include "platform/base/Unicode.h"
#include "plugins/capture/ScanStringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void charsetGuessRequire(bool condition)
{
    if (!condition)
        std::abort();
}

bool charsetGuessKnown(std::string_view encoding)
{
    for (std::string_view known : { kScanEncodingUTF8, kScanEncodingISOLatin1, kScanEncodingShiftJIS,
             kScanEncodingGB18030, kScanEncodingHZGB2312, kScanEncodingBig5, kScanSystemEncoding })
        if (encoding == known)
            return true;
    return false;
}

void charsetGuessDecode(std::span<const uint8_t> bytes, std::string_view encoding)
{
    if (auto text = ScanStringUtils::decode(bytes, encoding))
        charsetGuessRequire(unicode::utf8ToUtf16(*text).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool autoDecodeCharset = (data[0] & 1) != 0;
    ScanDecodeHints hints;
    if (data[0] & 2)
        hints.characterSet = "BIG5";
    std::span<const uint8_t> bytes(data + 1, size - 1);

    const std::string plain = ScanStringUtils::guessEncoding(bytes, hints);
    std::string charset = "GB2312";
    const std::string detected
        = ScanStringUtils::uchardetGuessEncoding(bytes, hints, autoDecodeCharset, charset);
    charsetGuessRequire(charsetGuessKnown(plain) && charsetGuessKnown(detected));
    if (hints.characterSet)
        charsetGuessRequire(plain == "BIG5" && detected == "BIG5");
    if (autoDecodeCharset && !hints.characterSet)
        charsetGuessRequire(charset == "GB2312" || charset == "GB2312GB2312" || charset == "GB2312BIG5"
            || charset == "GB2312UTF-8");
    else
        charsetGuessRequire(charset == "GB2312");

    charsetGuessDecode(bytes, plain);
    charsetGuessDecode(bytes, detected);
    if (auto text = ScanStringUtils::decodeHZ(bytes))
        charsetGuessRequire(unicode::utf8ToUtf16(*text).has_value());
    return 0;
}
