// Arbitrary codewords through the QR bit-stream parser. Byte 0 chooses the version (-1 to 42, so
// some lie outside 1 to 40); byte 1 the error-correction level (0 to 4, 4 being none), the charset
// flag (bit 7) and a character-set hint (bit 6). The rest is the data. Nothing may crash; a decode
// answers either a result or an error; a result keeps the codewords, holds well-formed UTF-8 and no
// more byte-segment bytes than there were codewords; the same input decodes the same way twice.
#include "platform/base/Unicode.h"
#include "plugins/capture/ScanQRBitStreamParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void qrBitstreamRequire(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int version = data[0] % 44 - 1;
    const auto level = static_cast<ScanECLevel>(data[1] % 5);
    const bool autoDecodeCharset = (data[1] & 0x80) != 0;
    ScanDecodeHints hints;
    if (data[1] & 0x40)
        hints.characterSet = "SHIFT_JIS";
    std::span<const uint8_t> codewords(data + 2, size - 2);

    std::string error;
    auto result = ScanQRBitStreamParser::decode(codewords, version, level, hints, &error, autoDecodeCharset);
    qrBitstreamRequire(result.has_value() == error.empty());
    if (!result)
        return 0;
    qrBitstreamRequire(version >= 1 && version <= 40);
    qrBitstreamRequire(
        std::equal(result->rawBytes.begin(), result->rawBytes.end(), codewords.begin(), codewords.end()));
    qrBitstreamRequire(unicode::utf8ToUtf16(result->text).has_value());
    size_t segmentBytes = 0;
    for (const auto& segment : result->byteSegments)
        segmentBytes += segment.size();
    qrBitstreamRequire(segmentBytes <= codewords.size());
    qrBitstreamRequire(result->ecLevel.has_value() == (level != static_cast<ScanECLevel>(4)));

    auto again = ScanQRBitStreamParser::decode(codewords, version, level, hints, nullptr, autoDecodeCharset);
    qrBitstreamRequire(again && again->text == result->text && again->byteSegments == result->byteSegments);
    return 0;
}
