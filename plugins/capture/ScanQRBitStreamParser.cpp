#include "plugins/capture/ScanQRBitStreamParser.h"

#include "platform/base/Unicode.h"
#include "plugins/capture/ScanStringUtils.h"

namespace {

// Mode indicators (ISO/IEC 18004, with GB/T 18284's Hanzi mode).
enum class ScanQRMode : uint32_t {
    Terminator = 0x0,
    Numeric = 0x1,
    Alphanumeric = 0x2,
    StructuredAppend = 0x3,
    Byte = 0x4,
    FNC1FirstPosition = 0x5,
    ECI = 0x7,
    Kanji = 0x8,
    FNC1SecondPosition = 0x9,
    Hanzi = 0xD,
};

// The width of a mode's character count: versions 1 to 9, 10 to 26, 27 to 40.
int scanCharacterCountBits(ScanQRMode mode, int version)
{
    const int band = version <= 9 ? 0 : version <= 26 ? 1 : 2;
    static constexpr int kNumeric[] = { 10, 12, 14 };
    static constexpr int kAlphanumeric[] = { 9, 11, 13 };
    static constexpr int kByte[] = { 8, 16, 16 };
    static constexpr int kKanji[] = { 8, 10, 12 };
    switch (mode) {
    case ScanQRMode::Numeric:
        return kNumeric[band];
    case ScanQRMode::Alphanumeric:
        return kAlphanumeric[band];
    case ScanQRMode::Byte:
        return kByte[band];
    case ScanQRMode::Kanji:
    case ScanQRMode::Hanzi:
        return kKanji[band];
    default:
        return 0;
    }
}

constexpr int kScanGB2312Subset = 1;
constexpr size_t kScanResultCapacity = 50;

// A Kanji or Hanzi segment: `count` 13-bit values, each split by `rowLength` into a row and a
// column, moved into the character set's table by one of two offsets (`lowOffset` below
// `lowLimit`), written high byte first and read as `encoding`. Bytes that are no text add nothing.
bool scanDecodeDoubleByteSegment(ScanBitSource& bits, std::string& result, int count, uint32_t rowLength,
    uint32_t lowLimit, uint32_t lowOffset, uint32_t highOffset, std::string_view encoding)
{
    if (count < 0 || static_cast<size_t>(count) * 13 > bits.available())
        return false;
    std::vector<uint8_t> buffer;
    buffer.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const uint32_t twoBytes = *bits.readBits(13);
        uint32_t assembled = ((twoBytes / rowLength) << 8) | (twoBytes % rowLength);
        assembled += assembled < lowLimit ? lowOffset : highOffset;
        buffer.push_back(static_cast<uint8_t>(assembled >> 8));
        buffer.push_back(static_cast<uint8_t>(assembled & 0xFF));
    }
    if (auto text = ScanStringUtils::decode(buffer, encoding))
        result += *text;
    return true;
}

std::optional<std::string_view> scanECLevelName(ScanECLevel level)
{
    switch (level) {
    case ScanECLevel::L:
        return "L";
    case ScanECLevel::M:
        return "M";
    case ScanECLevel::Q:
        return "Q";
    case ScanECLevel::H:
        return "H";
    }
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> ScanBitSource::readBits(int count)
{
    if (count < 1 || count > 32 || static_cast<size_t>(count) > available())
        return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t byte = m_bytes[m_position / 8];
        const int bit = (byte >> (7 - m_position % 8)) & 1;
        value = (value << 1) | static_cast<uint32_t>(bit);
        ++m_position;
    }
    return value;
}

std::optional<ScanDecoderResult> ScanQRBitStreamParser::decode(std::span<const uint8_t> bytes, int version,
    ScanECLevel ecLevel, const ScanDecodeHints& hints, std::string* error, bool autoDecodeCharset)
{
    auto fail = [error](const char* reason) -> std::optional<ScanDecoderResult> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (version < 1 || version > 40)
        return fail("format error: no such QR version");

    ScanBitSource bits(bytes);
    std::string result;
    result.reserve(kScanResultCapacity);
    std::string charset;
    charset.reserve(kScanResultCapacity);
    std::vector<std::vector<uint8_t>> byteSegments;
    std::optional<std::string> currentCharacterSetECI;
    bool fc1InEffect = false;
    int symbolSequence = -1;
    int parityData = -1;

    while (true) {
        ScanQRMode mode = ScanQRMode::Terminator;
        if (bits.available() >= 4)
            mode = static_cast<ScanQRMode>(*bits.readBits(4));
        switch (mode) {
        case ScanQRMode::Terminator: {
            ScanDecoderResult decoded;
            decoded.rawBytes.assign(bytes.begin(), bytes.end());
            decoded.text = std::move(result);
            decoded.byteSegments = std::move(byteSegments);
            if (auto name = scanECLevelName(ecLevel))
                decoded.ecLevel = std::string(*name);
            decoded.structuredAppendSequenceNumber = symbolSequence;
            decoded.structuredAppendParity = parityData;
            return decoded;
        }
        case ScanQRMode::FNC1FirstPosition:
        case ScanQRMode::FNC1SecondPosition:
            fc1InEffect = true;
            break;
        case ScanQRMode::StructuredAppend:
            if (bits.available() < 16)
                return fail("format error: short structured-append header");
            symbolSequence = static_cast<int>(*bits.readBits(8));
            parityData = static_cast<int>(*bits.readBits(8));
            break;
        case ScanQRMode::ECI: {
            auto characterSet = characterSetForECI(parseECIValue(bits));
            if (!characterSet)
                return fail("format error: unknown ECI character set");
            currentCharacterSetECI = std::string(*characterSet);
            break;
        }
        case ScanQRMode::Hanzi: {
            auto subset = bits.readBits(4);
            auto count = bits.readBits(scanCharacterCountBits(mode, version));
            if (!subset || !count)
                return fail("format error: short Hanzi header");
            // Only GB 2312 is read; the data of another subset is taken for the next modes.
            if (*subset == kScanGB2312Subset && !decodeHanziSegment(bits, result, static_cast<int>(*count)))
                return fail("format error: bad Hanzi segment");
            break;
        }
        case ScanQRMode::Numeric:
        case ScanQRMode::Alphanumeric:
        case ScanQRMode::Byte:
        case ScanQRMode::Kanji: {
            auto countBits = bits.readBits(scanCharacterCountBits(mode, version));
            if (!countBits)
                return fail("format error: short character count");
            const int count = static_cast<int>(*countBits);
            bool ok = false;
            if (mode == ScanQRMode::Numeric)
                ok = decodeNumericSegment(bits, result, count);
            else if (mode == ScanQRMode::Alphanumeric)
                ok = decodeAlphanumericSegment(bits, result, count, fc1InEffect);
            else if (mode == ScanQRMode::Byte)
                ok = decodeByteSegment(bits, result, count, currentCharacterSetECI, byteSegments, hints,
                    autoDecodeCharset, charset);
            else
                ok = decodeKanjiSegment(bits, result, count);
            if (!ok)
                return fail("format error: bad segment");
            break;
        }
        default:
            return fail("format error: unknown mode");
        }
    }
}

bool ScanQRBitStreamParser::decodeNumericSegment(ScanBitSource& bits, std::string& result, int count)
{
    auto appendDigits = [&result](uint32_t value, int digits) {
        char text[3];
        for (int i = digits - 1; i >= 0; --i) {
            text[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        result.append(text, static_cast<size_t>(digits));
    };
    while (count >= 3) {
        if (bits.available() < 10)
            return false;
        const uint32_t threeDigits = *bits.readBits(10);
        if (threeDigits >= 1000)
            return false;
        appendDigits(threeDigits, 3);
        count -= 3;
    }
    if (count == 2) {
        if (bits.available() < 7)
            return false;
        const uint32_t twoDigits = *bits.readBits(7);
        if (twoDigits >= 100)
            return false;
        appendDigits(twoDigits, 2);
    } else if (count == 1) {
        if (bits.available() < 4)
            return false;
        const uint32_t digit = *bits.readBits(4);
        if (digit >= 10)
            return false;
        appendDigits(digit, 1);
    }
    return true;
}

bool ScanQRBitStreamParser::decodeAlphanumericSegment(
    ScanBitSource& bits, std::string& result, int count, bool fc1InEffect)
{
    const size_t start = result.size();
    while (count > 1) {
        if (bits.available() < 11)
            return false;
        const uint32_t nextTwoChars = *bits.readBits(11);
        unicode::appendUtf8(result, toAlphaNumericChar(static_cast<int>(nextTwoChars / 45)));
        unicode::appendUtf8(result, toAlphaNumericChar(static_cast<int>(nextTwoChars % 45)));
        count -= 2;
    }
    if (count == 1) {
        if (bits.available() < 6)
            return false;
        unicode::appendUtf8(result, toAlphaNumericChar(static_cast<int>(*bits.readBits(6))));
    }
    if (fc1InEffect) {
        // "%%" stands for "%", a single "%" for the group separator (GS1 data).
        std::string rewritten;
        rewritten.reserve(result.size() - start);
        for (size_t i = start; i < result.size(); ++i) {
            if (result[i] != '%') {
                rewritten.push_back(result[i]);
            } else if (i + 1 < result.size() && result[i + 1] == '%') {
                rewritten.push_back('%');
                ++i;
            } else {
                rewritten.push_back('\x1D');
            }
        }
        result.replace(start, std::string::npos, rewritten);
    }
    return true;
}

bool ScanQRBitStreamParser::decodeByteSegment(ScanBitSource& bits, std::string& result, int count,
    const std::optional<std::string>& currentCharacterSetECI, std::vector<std::vector<uint8_t>>& byteSegments,
    const ScanDecodeHints& hints, bool autoDecodeCharset, std::string& charset)
{
    if (count < 0 || static_cast<size_t>(count) * 8 > bits.available())
        return false;
    std::vector<uint8_t> readBytes(static_cast<size_t>(count));
    for (uint8_t& byte : readBytes)
        byte = static_cast<uint8_t>(*bits.readBits(8));

    std::string encoding;
    if (currentCharacterSetECI)
        encoding = *currentCharacterSetECI;
    else if (autoDecodeCharset)
        encoding = ScanStringUtils::uchardetGuessEncoding(readBytes, hints, true, charset);
    else
        encoding = ScanStringUtils::guessEncoding(readBytes, hints);

    // Bytes that are no text in the chosen encoding contribute nothing; the segment still counts.
    if (auto text = ScanStringUtils::decode(readBytes, encoding))
        result += *text;
    if (!charset.empty()) {
        result += kScanCharsetMarker;
        result += charset;
    }
    byteSegments.push_back(std::move(readBytes));
    return true;
}

bool ScanQRBitStreamParser::decodeKanjiSegment(ScanBitSource& bits, std::string& result, int count)
{
    return scanDecodeDoubleByteSegment(
        bits, result, count, 0xC0, 0x1F00, 0x8140, 0xC140, kScanEncodingShiftJIS);
}

bool ScanQRBitStreamParser::decodeHanziSegment(ScanBitSource& bits, std::string& result, int count)
{
    // The two ranges of GB 2312: A1A1-AAFE and B0A1-FAFE.
    return scanDecodeDoubleByteSegment(
        bits, result, count, 0x60, 0x0A00, 0xA1A1, 0xA6A1, kScanEncodingGB18030);
}

int ScanQRBitStreamParser::parseECIValue(ScanBitSource& bits)
{
    auto first = bits.readBits(8);
    if (!first)
        return -1;
    const uint32_t firstByte = *first;
    if ((firstByte & 0x80) == 0)
        return static_cast<int>(firstByte & 0x7F);
    if ((firstByte & 0xC0) == 0x80) {
        auto second = bits.readBits(8);
        if (!second)
            return -1;
        return static_cast<int>(((firstByte & 0x3F) << 8) | *second);
    }
    if ((firstByte & 0xE0) == 0xC0) {
        auto rest = bits.readBits(16);
        if (!rest)
            return -1;
        return static_cast<int>(((firstByte & 0x1F) << 16) | *rest);
    }
    return -1;
}

std::optional<std::string_view> ScanQRBitStreamParser::characterSetForECI(int value)
{
    switch (value) {
    case 0:
    case 2:
        return "CP437";
    case 1:
    case 3:
        return "ISO-8859-1";
    case 4:
        return "ISO-8859-2";
    case 5:
        return "ISO-8859-3";
    case 6:
        return "ISO-8859-4";
    case 7:
        return "ISO-8859-5";
    case 8:
        return "ISO-8859-6";
    case 9:
        return "ISO-8859-7";
    case 10:
        return "ISO-8859-8";
    case 11:
        return "ISO-8859-9";
    case 12:
        return "ISO-8859-10";
    case 13:
        return "ISO-8859-11";
    case 15:
        return "ISO-8859-13";
    case 16:
        return "ISO-8859-14";
    case 17:
        return "ISO-8859-15";
    case 18:
        return "ISO-8859-16";
    case 20:
        return "SHIFT_JIS";
    case 21:
        return "CP1250";
    case 22:
        return "CP1251";
    case 23:
        return "CP1252";
    case 24:
        return "CP1256";
    case 25:
        return "UTF-16BE";
    case 26:
        return "UTF-8";
    case 27:
    case 170:
        return "ASCII";
    case 28:
        return "BIG5";
    case 29:
        return "GB18030";
    case 30:
        return "EUC-KR";
    default:
        return std::nullopt;
    }
}

char32_t ScanQRBitStreamParser::toAlphaNumericChar(int value)
{
    static constexpr std::string_view kAlphanumericChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    if (value < 0 || static_cast<size_t>(value) >= kAlphanumericChars.size())
        return U'\uFFFF';
    return static_cast<char32_t>(kAlphanumericChars[static_cast<size_t>(value)]);
}
