// The one file that speaks to zxing-cpp. Its text API is taken in UTF-8.
#define ZX_USE_UTF8 1

#include "plugins/capture/ScanQRBitStreamParser.h"
#include "plugins/capture/ScanReader.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <array>
#include <climits>

namespace {

using ZXing::BarcodeFormat;

struct FormatPair {
    ScanReaderFormat ours;
    BarcodeFormat theirs;
};

// Every format of ours the library reads. The UPC/EAN extension is no symbol of its own there
// (an add-on read with its EAN), so it has no row and a hint naming only it finds nothing.
constexpr std::array kFormats {
    FormatPair { ScanReaderFormat::Aztec, BarcodeFormat::Aztec },
    FormatPair { ScanReaderFormat::Codabar, BarcodeFormat::Codabar },
    FormatPair { ScanReaderFormat::Code39, BarcodeFormat::Code39 },
    FormatPair { ScanReaderFormat::Code93, BarcodeFormat::Code93 },
    FormatPair { ScanReaderFormat::Code128, BarcodeFormat::Code128 },
    FormatPair { ScanReaderFormat::DataMatrix, BarcodeFormat::DataMatrix },
    FormatPair { ScanReaderFormat::EAN8, BarcodeFormat::EAN8 },
    FormatPair { ScanReaderFormat::EAN13, BarcodeFormat::EAN13 },
    FormatPair { ScanReaderFormat::ITF, BarcodeFormat::ITF },
    FormatPair { ScanReaderFormat::MaxiCode, BarcodeFormat::MaxiCode },
    FormatPair { ScanReaderFormat::PDF417, BarcodeFormat::PDF417 },
    FormatPair { ScanReaderFormat::QRCode, BarcodeFormat::QRCode },
    FormatPair { ScanReaderFormat::RSS14, BarcodeFormat::DataBar },
    FormatPair { ScanReaderFormat::RSSExpanded, BarcodeFormat::DataBarExpanded },
    FormatPair { ScanReaderFormat::UPCA, BarcodeFormat::UPCA },
    FormatPair { ScanReaderFormat::UPCE, BarcodeFormat::UPCE },
};

ScanReaderFormat ourFormat(BarcodeFormat format)
{
    for (const auto& pair : kFormats) {
        if (pair.theirs == format)
            return pair.ours;
    }
    return ScanReaderFormat::None;
}

ZXing::BarcodeFormats theirFormats(const std::vector<ScanReaderFormat>& formats)
{
    ZXing::BarcodeFormats result;
    for (const auto& pair : kFormats) {
        if (formats.empty() || std::find(formats.begin(), formats.end(), pair.ours) != formats.end())
            result |= pair.theirs;
    }
    return result;
}

std::optional<ScanECLevel> ecLevelNamed(const std::string& name)
{
    if (name == "L")
        return ScanECLevel::L;
    if (name == "M")
        return ScanECLevel::M;
    if (name == "Q")
        return ScanECLevel::Q;
    if (name == "H")
        return ScanECLevel::H;
    return std::nullopt;
}

std::string describe(const ZXing::Error& error)
{
    std::string text = error.type() == ZXing::Error::Checksum ? "ChecksumError" : "FormatError";
    if (!error.msg().empty())
        text += " (" + error.msg() + ")";
    return text;
}

// The corrected data codewords of a QR symbol. The library marks the accessor deprecated (its
// meaning differs between symbologies), but for QR it is exactly what the bit-stream parser takes.
const ZXing::ByteArray& qrDataCodewords(const ZXing::Result& result)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return result.rawBytes();
#pragma GCC diagnostic pop
}

class ZXingReader final : public ScanReader {
public:
    std::optional<ScanResult> decode(const ScanLuminance& luminance, const ScanDecodeHints& hints,
        std::string* error, bool autoDecodeCharset) override
    {
        if (error)
            error->clear();
        if (luminance.empty() || luminance.width > INT_MAX || luminance.height > INT_MAX
            || luminance.pixels.size() < luminance.width * luminance.height)
            return std::nullopt;
        auto formats = theirFormats(hints.possibleFormats);
        if (formats.empty())
            return std::nullopt;
        ZXing::DecodeHints options;
        options.setFormats(formats);
        options.setBinarizer(ZXing::Binarizer::LocalAverage);
        if (hints.characterSet)
            options.setCharacterSet(*hints.characterSet);
        ZXing::ImageView view(
            luminance.pixels.data(), int(luminance.width), int(luminance.height), ZXing::ImageFormat::Lum);
        // One symbol a call. Asked for several, the library compares each new linear symbol with
        // those it holds (found on another scale of a picture over 500 pixels, or a damaged one
        // read twice) through an assertion that holds only for symbols seen on one scan line, and
        // the system's build keeps its assertions: a clear EAN-13 photo aborted the process. With
        // one, it returns as soon as it holds a symbol and never compares. A damaged symbol may
        // come first and hide a sound one, so only its error is kept and the picture is read again
        // for sound symbols alone.
        options.setMaxNumberOfSymbols(1);
        options.setReturnErrors(true);
        std::string firstError;
        auto found = ZXing::ReadBarcode(view, options);
        if (found.error()) {
            firstError = describe(found.error());
            options.setReturnErrors(false);
            found = ZXing::ReadBarcode(view, options);
        }
        auto format = found.isValid() ? ourFormat(found.format()) : ScanReaderFormat::None;
        if (format != ScanReaderFormat::None) {
            ScanResult result;
            result.format = format;
            const auto& bytes = qrDataCodewords(found);
            result.rawBytes.assign(bytes.begin(), bytes.end());
            const auto& position = found.position();
            for (int corner = 0; corner < 4; ++corner)
                result.resultPoints.push_back(
                    CGPoint { double(position[corner].x), double(position[corner].y) });
            if (format == ScanReaderFormat::QRCode) {
                // The library's own QR text knows no charset flag: ours parses the codewords again.
                auto level = ecLevelNamed(found.ecLevel());
                int version = level ? scanQRVersionForDataCodewords(bytes.size(), *level) : 0;
                std::string parseError;
                std::optional<ScanDecoderResult> parsed;
                if (version > 0)
                    parsed = ScanQRBitStreamParser::decode(
                        result.rawBytes, version, *level, hints, &parseError, autoDecodeCharset);
                if (parsed) {
                    result.text = std::move(parsed->text);
                    return result;
                }
                if (firstError.empty())
                    firstError = parseError.empty() ? "FormatError" : "FormatError (" + parseError + ")";
            } else {
                result.text = found.text();
                return result;
            }
        }
        if (error)
            *error = firstError;
        return std::nullopt;
    }
};

// Data codewords of versions 1 to 40 at levels L, M, Q and H (ISO/IEC 18004, table 7).
constexpr std::array<std::array<uint16_t, 40>, 4> kDataCodewords { {
    { 19, 34, 55, 80, 108, 136, 156, 194, 232, 274, 324, 370, 428, 461, 523, 589, 647, 721, 795, 861, 932,
        1006, 1094, 1174, 1276, 1370, 1468, 1531, 1631, 1735, 1843, 1955, 2071, 2191, 2306, 2434, 2566, 2702,
        2812, 2956 },
    { 16, 28, 44, 64, 86, 108, 124, 154, 182, 216, 254, 290, 334, 365, 415, 453, 507, 563, 627, 669, 714, 782,
        860, 914, 1000, 1062, 1128, 1193, 1267, 1373, 1455, 1541, 1631, 1725, 1812, 1914, 1992, 2102, 2216,
        2334 },
    { 13, 22, 34, 48, 62, 76, 88, 110, 132, 154, 180, 206, 244, 261, 295, 325, 367, 397, 445, 485, 512, 568,
        614, 664, 718, 754, 808, 871, 911, 985, 1033, 1115, 1171, 1231, 1286, 1354, 1426, 1502, 1582, 1666 },
    { 9, 16, 26, 36, 46, 60, 66, 86, 100, 122, 140, 158, 180, 197, 223, 253, 283, 313, 341, 385, 406, 442,
        464, 514, 538, 596, 628, 661, 701, 745, 793, 845, 901, 961, 986, 1054, 1096, 1142, 1222, 1276 },
} };

} // namespace

int scanQRVersionForDataCodewords(size_t dataCodewords, ScanECLevel level)
{
    auto index = size_t(level);
    if (index >= kDataCodewords.size())
        return 0;
    const auto& counts = kDataCodewords[index];
    for (size_t version = 0; version < counts.size(); ++version) {
        if (counts[version] == dataCodewords)
            return int(version + 1);
    }
    return 0;
}

std::shared_ptr<ScanReader> ScanReader::multiFormat()
{
    return std::make_shared<ZXingReader>();
}
