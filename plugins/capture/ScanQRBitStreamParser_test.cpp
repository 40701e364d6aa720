#include "plugins/capture/ScanQRBitStreamParser.h"
#include "plugins/capture/ScanStringUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a data bit stream, most significant bit first; the last byte is padded with zeros.
class BitWriter {
public:
    BitWriter& bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_bitCount % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bitCount % 8));
            ++m_bitCount;
        }
        return *this;
    }
    BitWriter& mode(uint32_t indicator) { return bits(indicator, 4); }
    BitWriter& numeric(std::string_view digits, int countBits = 10)
    {
        mode(0x1).bits(static_cast<uint32_t>(digits.size()), countBits);
        size_t i = 0;
        for (; i + 3 <= digits.size(); i += 3)
            bits(static_cast<uint32_t>(std::stoi(std::string(digits.substr(i, 3)))), 10);
        if (digits.size() - i == 2)
            bits(static_cast<uint32_t>(std::stoi(std::string(digits.substr(i, 2)))), 7);
        else if (digits.size() - i == 1)
            bits(static_cast<uint32_t>(digits[i] - '0'), 4);
        return *this;
    }
    BitWriter& alphanumeric(std::string_view text, int countBits = 9)
    {
        static constexpr std::string_view kTable = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
        mode(0x2).bits(static_cast<uint32_t>(text.size()), countBits);
        size_t i = 0;
        for (; i + 2 <= text.size(); i += 2)
            bits(static_cast<uint32_t>(kTable.find(text[i]) * 45 + kTable.find(text[i + 1])), 11);
        if (i < text.size())
            bits(static_cast<uint32_t>(kTable.find(text[i])), 6);
        return *this;
    }
    BitWriter& byteSegment(std::string_view bytes, int countBits = 8)
    {
        mode(0x4).bits(static_cast<uint32_t>(bytes.size()), countBits);
        for (char byte : bytes)
            bits(static_cast<uint8_t>(byte), 8);
        return *this;
    }
    // Shift_JIS double-byte codes, as the Kanji mode packs them.
    BitWriter& kanji(std::initializer_list<uint32_t> codes, int countBits = 8)
    {
        mode(0x8).bits(static_cast<uint32_t>(codes.size()), countBits);
        for (uint32_t code : codes) {
            const uint32_t offset = code - (code < 0xE040 ? 0x8140 : 0xC140);
            bits((offset >> 8) * 0xC0 + (offset & 0xFF), 13);
        }
        return *this;
    }
    // GB 2312 double-byte codes, as the Hanzi mode packs them.
    BitWriter& hanzi(uint32_t subset, std::initializer_list<uint32_t> codes, int countBits = 8)
    {
        mode(0xD).bits(subset, 4).bits(static_cast<uint32_t>(codes.size()), countBits);
        for (uint32_t code : codes) {
            const uint32_t offset = code - (code < 0xB0A1 ? 0xA1A1 : 0xA6A1);
            bits((offset >> 8) * 0x60 + (offset & 0xFF), 13);
        }
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t bitCount() const { return m_bitCount; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bitCount { 0 };
};

// A detector that names every input GB18030, so that the charset text's growth is deterministic.
const ScanCharsetDetectorCalls kNamesGB18030 {
    [] { return static_cast<void*>(new int(0)); },
    [](void*, const char*, size_t) { return 0; },
    [](void*) {},
    [](void*) { return "GB18030"; },
    [](void* detector) { delete static_cast<int*>(detector); },
};

class ScanQRBitStreamParserTest : public ::testing::Test {
protected:
    void TearDown() override { ScanStringUtils::setCharsetDetectorCalls(nullptr); }

    static std::optional<ScanDecoderResult> parse(
        const BitWriter& writer, int version = 1, bool autoDecodeCharset = false, ScanDecodeHints hints = {})
    {
        std::string error;
        auto result = ScanQRBitStreamParser::decode(
            writer.bytes(), version, ScanECLevel::M, hints, &error, autoDecodeCharset);
        EXPECT_EQ(result.has_value(), error.empty()) << error;
        return result;
    }
    static std::string text(const BitWriter& writer, int version = 1, bool autoDecodeCharset = false)
    {
        auto result = parse(writer, version, autoDecodeCharset);
        return result ? result->text : "<failed>";
    }
};

TEST_F(ScanQRBitStreamParserTest, EveryModeDecodes)
{
    struct Case {
        const char* name;
        BitWriter stream;
        std::string expected;
    };
    const Case cases[] = {
        { "numeric, groups and a pair", BitWriter().numeric("01234567"), "01234567" },
        { "numeric, a single digit", BitWriter().numeric("9"), "9" },
        { "alphanumeric", BitWriter().alphanumeric("AC-42 $%*+./:"), "AC-42 $%*+./:" },
        { "byte, ASCII", BitWriter().byteSegment("hello"), "hello" },
        { "byte, UTF-8", BitWriter().byteSegment("\xE4\xBD\xA0\xE5\xA5\xBD"), "你好" },
        { "Kanji", BitWriter().kanji({ 0x935F, 0xE4AA }), "点茗" },
        { "Hanzi, both GB 2312 ranges", BitWriter().hanzi(1, { 0xD6D0, 0xCEC4, 0xA1A2 }), "中文、" },
        { "segments in a row",
            BitWriter().numeric("12").alphanumeric("AB").byteSegment("c").kanji({ 0x935F }), "12ABc点" },
        { "empty stream", BitWriter(), "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.stream), c.expected) << c.name;
}

TEST_F(ScanQRBitStreamParserTest, ResultCarriesRawBytesLevelAndSegments)
{
    BitWriter stream;
    stream.byteSegment("ab").numeric("1").byteSegment("c");
    auto result = parse(stream);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rawBytes, stream.bytes());
    EXPECT_EQ(result->ecLevel, "M");
    EXPECT_EQ(result->byteSegments, (std::vector<std::vector<uint8_t>> { { 'a', 'b' }, { 'c' } }));
    EXPECT_EQ(result->structuredAppendSequenceNumber, -1);
    EXPECT_EQ(result->structuredAppendParity, -1);

    auto numericOnly = parse(BitWriter().numeric("1"));
    ASSERT_TRUE(numericOnly);
    EXPECT_TRUE(numericOnly->byteSegments.empty());
}

TEST_F(ScanQRBitStreamParserTest, FNC1RewritesPercentSignsOfLaterAlphanumericSegments)
{
    struct Case {
        BitWriter stream;
        std::string expected;
    };
    const Case cases[] = {
        { BitWriter().mode(0x5).alphanumeric("A%B"),
            "A\x1D"
            "B" },
        { BitWriter().mode(0x5).alphanumeric("A%%B"), "A%B" },
        { BitWriter().mode(0x9).alphanumeric("%%%"), "%\x1D" },
        // Only the segment's own characters are rewritten, and only once FNC1 is in effect.
        { BitWriter().alphanumeric("A%").mode(0x5).alphanumeric("%B"),
            "A%\x1D"
            "B" },
        { BitWriter().alphanumeric("A%B"), "A%B" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.stream), c.expected);
}

TEST_F(ScanQRBitStreamParserTest, ECISwitchesTheCharacterSetOfLaterByteSegments)
{
    // 0xE9 alone is Latin-1 to the guess, Cyrillic under windows-1251 (ECI 22).
    EXPECT_EQ(text(BitWriter().byteSegment("\xE9t\xE9")), "été");
    EXPECT_EQ(text(BitWriter().byteSegment("\xE9").mode(0x7).bits(22, 8).byteSegment("\xE9t\xE9")), "éйtй");
    // A two-byte designator: 170 is ASCII, in which 0xE9 is no text; the segment still counts.
    auto ascii
        = parse(BitWriter().mode(0x7).bits(0x80, 8).bits(170, 8).byteSegment("\xE9").byteSegment("ok"));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->text, "ok");
    EXPECT_EQ(ascii->byteSegments.size(), 2u);
    // UTF-16BE (25), whose bytes no guess would choose.
    EXPECT_EQ(
        text(BitWriter().mode(0x7).bits(25, 8).byteSegment(std::string_view("\x00h\x4E\x2D", 4))), "h中");
}

TEST_F(ScanQRBitStreamParserTest, ECIByteSegmentsAddNoCharsetNameButCarryAnEarlierOne)
{
    ScanStringUtils::setCharsetDetectorCalls(&kNamesGB18030);
    const std::string marker(kScanCharsetMarker);
    // "中国" in GB 2312: not UTF-8 and, with 0xFA, not Shift_JIS, so the detector decides.
    // Under ECI the detector is not asked: no name, no marker, and bytes that are no UTF-8 add nothing.
    EXPECT_EQ(text(BitWriter().mode(0x7).bits(26, 8).byteSegment("\xD6\xD0\xB9\xFA"), 1, true), "");
    EXPECT_EQ(text(BitWriter().mode(0x7).bits(29, 8).byteSegment("\xD6\xD0\xB9\xFA"), 1, true), "中国");
    EXPECT_EQ(
        text(BitWriter().byteSegment("\xD6\xD0\xB9\xFA").mode(0x7).bits(26, 8).byteSegment("ok"), 1, true),
        "中国" + marker + "GB2312" + "ok" + marker + "GB2312");
}

TEST_F(ScanQRBitStreamParserTest, ByteSegmentsShareTheSymbolsCharsetText)
{
    ScanStringUtils::setCharsetDetectorCalls(&kNamesGB18030);
    const std::string marker(kScanCharsetMarker);
    BitWriter twoSegments;
    twoSegments.byteSegment("\xD6\xD0\xB9\xFA").byteSegment("\xD6\xD0\xB9\xFA");
    EXPECT_EQ(text(twoSegments, 1, true), "中国" + marker + "GB2312" + "中国" + marker + "GB2312GB2312");
    // Without the flag the guess alone decides (Latin-1 here) and no marker is written.
    EXPECT_EQ(text(twoSegments, 1, false), "ÖÐ¹úÖÐ¹ú");
    // A segment the analysis settles adds no name.
    EXPECT_EQ(text(BitWriter().byteSegment("plain"), 1, true), "plain");
}

TEST_F(ScanQRBitStreamParserTest, DetectedCharsetFollowsTheMarker)
{
    // "欢迎使用中国扫码工具" in GB 2312, with uchardet itself.
    BitWriter stream;
    stream.byteSegment("\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3\xD6\xD0\xB9\xFA\xC9\xA8\xC2\xEB\xB9\xA4\xBE\xDF");
    EXPECT_EQ(text(stream, 1, true), "欢迎使用中国扫码工具" + std::string(kScanCharsetMarker) + "GB2312");
}

TEST_F(ScanQRBitStreamParserTest, StructuredAppendHeaderIsRead)
{
    auto result = parse(BitWriter().mode(0x3).bits(0x21, 8).bits(0x5A, 8).numeric("7"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->structuredAppendSequenceNumber, 0x21);
    EXPECT_EQ(result->structuredAppendParity, 0x5A);
    EXPECT_EQ(result->text, "7");
    // Eight bits of header and nothing more.
    EXPECT_FALSE(parse(BitWriter().mode(0x3).bits(0x21, 8)));
}

TEST_F(ScanQRBitStreamParserTest, HanziSubsetsOtherThanGB2312AreSkipped)
{
    // The count of subset 2 is read and the data left for the next mode indicators.
    EXPECT_EQ(text(BitWriter().mode(0xD).bits(2, 4).bits(5, 8).numeric("7")), "7");
    // Subset 1 with too few bits fails.
    EXPECT_FALSE(parse(BitWriter().mode(0xD).bits(1, 4).bits(2, 8).bits(0, 13)));
}

TEST_F(ScanQRBitStreamParserTest, TerminatesWhenFewerThanFourBitsRemain)
{
    // 21 bits of numeric segment; the three left over are ones, which would be no mode.
    BitWriter stream;
    stream.numeric("12").bits(0x7, 3);
    ASSERT_EQ(stream.bitCount(), 24u);
    EXPECT_EQ(text(stream), "12");
}

TEST_F(ScanQRBitStreamParserTest, MalformedStreamsFail)
{
    struct Case {
        const char* name;
        BitWriter stream;
    };
    const Case cases[] = {
        { "unknown mode 6", BitWriter().mode(0x6).bits(0, 12) },
        { "unknown mode 15", BitWriter().numeric("1").mode(0xF).bits(0, 4) },
        { "unassigned ECI 14", BitWriter().mode(0x7).bits(14, 8).byteSegment("a") },
        { "ECI designator 111xxxxx", BitWriter().mode(0x7).bits(0xE0, 8).bits(0, 24) },
        { "ECI designator cut short", BitWriter().mode(0x7).bits(0xC0, 8) },
        { "numeric group of 1000 or more", BitWriter().mode(0x1).bits(3, 10).bits(1000, 10) },
        { "numeric pair of 100 or more", BitWriter().mode(0x1).bits(2, 10).bits(100, 7) },
        { "numeric digit of 10 or more", BitWriter().mode(0x1).bits(1, 10).bits(10, 4) },
        { "numeric count beyond the stream", BitWriter().mode(0x1).bits(1023, 10).bits(123, 10) },
        { "alphanumeric count beyond the stream", BitWriter().mode(0x2).bits(5, 9).bits(0, 11) },
        { "byte count beyond the stream", BitWriter().mode(0x4).bits(255, 8).bits('a', 8) },
        { "Kanji count beyond the stream", BitWriter().mode(0x8).bits(2, 8).bits(0, 13) },
        { "character count cut short", BitWriter().mode(0x4).bits(0, 4) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parse(c.stream)) << c.name;
}

TEST_F(ScanQRBitStreamParserTest, VersionsOutsideOneToFortyFail)
{
    BitWriter stream;
    stream.numeric("1");
    for (int version : { -1, 0, 41, 1000 })
        EXPECT_FALSE(parse(stream, version)) << version;
    EXPECT_TRUE(parse(stream, 1));
    EXPECT_TRUE(parse(BitWriter().numeric("1", 14), 40));
}

TEST_F(ScanQRBitStreamParserTest, CharacterCountWidthsFollowTheVersion)
{
    struct Case {
        int version;
        int numericBits;
        int alphanumericBits;
        int byteBits;
        int kanjiBits;
    };
    const Case cases[] = {
        { 9, 10, 9, 8, 8 },
        { 10, 12, 11, 16, 10 },
        { 26, 12, 11, 16, 10 },
        { 27, 14, 13, 16, 12 },
    };
    for (const Case& c : cases) {
        BitWriter stream;
        stream.numeric("123", c.numericBits)
            .alphanumeric("AB", c.alphanumericBits)
            .byteSegment("c", c.byteBits)
            .kanji({ 0x935F }, c.kanjiBits)
            .hanzi(1, { 0xD6D0 }, c.kanjiBits);
        EXPECT_EQ(text(stream, c.version), "123ABc点中") << "version " << c.version;
    }
}

TEST_F(ScanQRBitStreamParserTest, UndecodableDoubleBytesAddNothing)
{
    // 0x1FFF packs Shift_JIS EB FF, whose trail byte is no Shift_JIS.
    EXPECT_EQ(text(BitWriter().mode(0x8).bits(1, 8).bits(0x1FFF, 13).numeric("5")), "5");
}

TEST(ScanQRBitStreamParser, ParsesECIValues)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int value;
    };
    const Case cases[] = {
        { { 0x1A }, 26 },
        { { 0x7F }, 127 },
        { { 0x80, 0xAA }, 170 },
        { { 0xBF, 0xFF }, 0x3FFF },
        { { 0xC0, 0x12, 0x34 }, 0x1234 },
        { { 0xDF, 0xFF, 0xFF }, 0x1FFFFF },
        { { 0xE0, 0x00, 0x00 }, -1 },
        { { 0x80 }, -1 },
        { {}, -1 },
    };
    for (const Case& c : cases) {
        ScanBitSource bits(c.bytes);
        EXPECT_EQ(ScanQRBitStreamParser::parseECIValue(bits), c.value);
    }
}

TEST(ScanQRBitStreamParser, AlphanumericValuesPastTheTableAreU_FFFF)
{
    EXPECT_EQ(ScanQRBitStreamParser::toAlphaNumericChar(0), U'0');
    EXPECT_EQ(ScanQRBitStreamParser::toAlphaNumericChar(44), U':');
    EXPECT_EQ(ScanQRBitStreamParser::toAlphaNumericChar(45), U'\uFFFF');
    // 2047 = 45 × 45 + 22: the pair's first value is past the table.
    std::string result;
    BitWriter stream;
    stream.bits(2047, 11);
    ScanBitSource bits(stream.bytes());
    ASSERT_TRUE(ScanQRBitStreamParser::decodeAlphanumericSegment(bits, result, 2, false));
    EXPECT_EQ(result, "\uFFFFM");
}

TEST(ScanBitSource, RefusesReadsBeyondItsBits)
{
    const uint8_t bytes[] = { 0xA5, 0x0F };
    ScanBitSource bits(bytes);
    EXPECT_EQ(bits.readBits(3), 0x5u);
    EXPECT_EQ(bits.available(), 13u);
    EXPECT_EQ(bits.readBits(14), std::nullopt);
    EXPECT_EQ(bits.readBits(0), std::nullopt);
    EXPECT_EQ(bits.readBits(33), std::nullopt);
    EXPECT_EQ(bits.readBits(13), 0x050Fu);
    EXPECT_EQ(bits.available(), 0u);
}

} // namespace
