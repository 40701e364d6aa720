#include "plugins/capture/ScanStringUtils.h"

#include <gtest/gtest.h>

#include <span>

namespace {

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

// "欢迎使用中国扫码工具" in GB 2312: katakana-like bytes, then 0xFA, which no Shift_JIS text holds.
constexpr std::string_view kGB2312
    = "\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3\xD6\xD0\xB9\xFA\xC9\xA8\xC2\xEB\xB9\xA4\xBE\xDF";
// "這是一個測試條碼" in Big5.
constexpr std::string_view kBig5 = "\xB3\x6F\xAC\x4F\xA4\x40\xAD\xD3\xB4\xFA\xB8\xD5\xB1\xF8\xBD\x58";

TEST(ScanStringUtils, GuessesFromTheBytes)
{
    struct Case {
        const char* name;
        std::string_view bytes;
        std::string_view plain; // guessEncoding
        std::string_view detected; // uchardetGuessEncoding, with the real detector
        std::string_view appended; // to the charset text, flag on
    };
    const Case cases[] = {
        { "ASCII", "hello", kScanEncodingISOLatin1, kScanEncodingISOLatin1, "" },
        { "empty", "", kScanEncodingShiftJIS, kScanEncodingShiftJIS, "" },
        { "UTF-8", "caf\xC3\xA9", kScanEncodingUTF8, kScanEncodingUTF8, "" },
        { "UTF-8 with a byte-order mark",
            "\xEF\xBB\xBF"
            "abc",
            kScanEncodingUTF8, kScanEncodingUTF8, "" },
        // A top-bit byte inside a sequence counts as a continuation, even 11xxxxxx.
        { "UTF-8 continuation that is a lead byte", "a\xC3\xC3", kScanEncodingUTF8, kScanEncodingUTF8, "" },
        { "Latin-1, one high sign in a long text", "Price: 10\xA3 only", kScanEncodingISOLatin1,
            kScanEncodingISOLatin1, "" },
        { "Latin-1 high signs, one in ten bytes or more",
            "\xB1"
            "5 \xB0",
            kScanEncodingShiftJIS, kScanEncodingShiftJIS, "" },
        { "Shift_JIS katakana run of three", "\xB1\xB2\xB3", kScanEncodingShiftJIS, kScanEncodingShiftJIS,
            "" },
        { "Shift_JIS katakana, two in all and in a row", "\xB1\xB2 and a long enough text",
            kScanEncodingShiftJIS, kScanEncodingShiftJIS, "" },
        { "Shift_JIS double bytes run of three", "\x93\xFA\x96\x7B\x8C\xEA", kScanEncodingShiftJIS,
            kScanEncodingShiftJIS, "" },
        { "GB 2312", kGB2312, kScanEncodingISOLatin1, kScanEncodingGB18030, "GB2312" },
        { "Big5", kBig5, kScanEncodingISOLatin1, kScanEncodingBig5, "BIG5" },
        { "nothing fits", "\x80\xFF", kScanSystemEncoding, kScanSystemEncoding, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanStringUtils::guessEncoding(bytesOf(c.bytes), {}), c.plain) << c.name;
        std::string charset;
        EXPECT_EQ(ScanStringUtils::uchardetGuessEncoding(bytesOf(c.bytes), {}, true, charset), c.detected)
            << c.name;
        EXPECT_EQ(charset, c.appended) << c.name;
    }
}

TEST(ScanStringUtils, HintsCharacterSetWins)
{
    ScanDecodeHints hints;
    hints.characterSet = "EUC-KR";
    std::string charset = "BIG5";
    EXPECT_EQ(ScanStringUtils::guessEncoding(bytesOf(kGB2312), hints), "EUC-KR");
    EXPECT_EQ(ScanStringUtils::uchardetGuessEncoding(bytesOf(kGB2312), hints, true, charset), "EUC-KR");
    EXPECT_EQ(charset, "BIG5");
}

TEST(ScanStringUtils, NamesAreAppendedOnlyWithTheFlag)
{
    std::string charset = "GB2312";
    EXPECT_EQ(
        ScanStringUtils::uchardetGuessEncoding(bytesOf(kGB2312), {}, false, charset), kScanEncodingGB18030);
    EXPECT_EQ(charset, "GB2312");
    EXPECT_EQ(
        ScanStringUtils::uchardetGuessEncoding(bytesOf(kGB2312), {}, true, charset), kScanEncodingGB18030);
    EXPECT_EQ(charset, "GB2312GB2312");
}

// A detector whose answers a test sets.
struct FakeDetector {
    static inline bool created = true;
    static inline int handleAnswer = 0;
    static inline const char* name = nullptr;
    static inline int alive = 0;

    static constexpr ScanCharsetDetectorCalls kCalls {
        []() -> void* {
            if (!created)
                return nullptr;
            ++alive;
            return &alive;
        },
        [](void*, const char*, size_t) { return handleAnswer; },
        [](void*) {},
        [](void*) { return name; },
        [](void*) { --alive; },
    };
};

class ScanStringUtilsDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDetector::created = true;
        FakeDetector::handleAnswer = 0;
        FakeDetector::name = nullptr;
        ScanStringUtils::setCharsetDetectorCalls(&FakeDetector::kCalls);
    }
    void TearDown() override
    {
        ScanStringUtils::setCharsetDetectorCalls(nullptr);
        EXPECT_EQ(FakeDetector::alive, 0);
    }
};

TEST_F(ScanStringUtilsDetectorTest, DetectorNamesMapByContainment)
{
    struct Case {
        const char* name;
        std::string_view encoding;
        std::string_view appended;
    };
    const Case cases[] = {
        { "GB18030", kScanEncodingGB18030, "GB2312" },
        { "x-GB18030-y", kScanEncodingGB18030, "GB2312" },
        { "HZ-GB-2312", kScanEncodingHZGB2312, "" },
        { "BIG5", kScanEncodingBig5, "BIG5" },
        { "UTF-8", kScanEncodingUTF8, "UTF-8" },
        { "ISO-8859-7", kScanEncodingISOLatin1, "" },
        { "ISO-2022-JP", kScanEncodingISOLatin1, "" },
        { "SHIFT_JIS", kScanEncodingShiftJIS, "" },
        { "big5", kScanSystemEncoding, "" },
        { "WINDOWS-1252", kScanSystemEncoding, "" },
        { "", kScanSystemEncoding, "" },
        { nullptr, kScanSystemEncoding, "" },
    };
    for (const Case& c : cases) {
        FakeDetector::name = c.name;
        std::string charset;
        EXPECT_EQ(ScanStringUtils::uchardetGuessEncoding(bytesOf(kGB2312), {}, true, charset), c.encoding)
            << (c.name ? c.name : "no name");
        EXPECT_EQ(charset, c.appended) << (c.name ? c.name : "no name");
    }
    FakeDetector::created = false;
    FakeDetector::name = "BIG5";
    std::string charset;
    EXPECT_EQ(
        ScanStringUtils::uchardetGuessEncoding(bytesOf(kGB2312), {}, true, charset), kScanSystemEncoding);
    EXPECT_EQ(charset, "");
}

TEST_F(ScanStringUtilsDetectorTest, RefusedDataPrintsALineAndTheAnswerStillCounts)
{
    FakeDetector::handleAnswer = 1;
    FakeDetector::name = "BIG5";
    std::string charset;
    testing::internal::CaptureStdout();
    const std::string encoding = ScanStringUtils::uchardetGuessEncoding(bytesOf(kBig5), {}, true, charset);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "barcode分析编码失败！\n");
    EXPECT_EQ(encoding, kScanEncodingBig5);
    EXPECT_EQ(charset, "BIG5");
}

TEST_F(ScanStringUtilsDetectorTest, SettledBytesNeverReachTheDetector)
{
    FakeDetector::name = "BIG5";
    for (std::string_view bytes : { std::string_view("hello"), std::string_view("caf\xC3\xA9"),
             std::string_view("\xB1\xB2\xB3"), std::string_view("\x93\xFA\x96\x7B\x8C\xEA") }) {
        std::string charset;
        EXPECT_NE(
            ScanStringUtils::uchardetGuessEncoding(bytesOf(bytes), {}, true, charset), kScanEncodingBig5);
        EXPECT_EQ(charset, "");
    }
}

TEST(ScanStringUtils, DecodesWholeTextsOnly)
{
    struct Case {
        std::string_view bytes;
        std::string_view encoding;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "caf\xC3\xA9", kScanEncodingUTF8, "café" },
        { "caf\xC3", kScanEncodingUTF8, std::nullopt },
        { "\xED\xA0\x80", kScanEncodingUTF8, std::nullopt }, // a surrogate
        { "caf\xE9", kScanEncodingISOLatin1, "café" },
        { "\xB1\x93\xFA", kScanEncodingShiftJIS, "ｱ日" },
        { "\x93", kScanEncodingShiftJIS, std::nullopt },
        { "\xC6\xFC\xCB\xDC", kScanEncodingEUCJP, "日本" },
        { "\xD6\xD0\xB9\xFA", kScanEncodingGB18030, "中国" },
        { "\xA4\xA4\xA4\xE5", kScanEncodingBig5, "中文" },
        { "\x8E\xA5", kScanSystemEncoding, "é•" },
        { "~{<:Ky2;S{#,NpJ)l6HK!#~}Bye.", kScanEncodingHZGB2312, "己所不欲，勿施於人。Bye." },
        { "abc", "NO-SUCH-CHARSET", std::nullopt },
        { "", kScanEncodingShiftJIS, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanStringUtils::decode(bytesOf(c.bytes), c.encoding), c.text)
            << c.encoding << " " << c.bytes;
}

TEST(ScanStringUtils, DecodesHZ)
{
    struct Case {
        std::string_view bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "plain ~~ tilde", "plain ~ tilde" },
        { "joined ~\nline", "joined line" },
        { "~{VPND~}", "中文" },
        { "~{VPND", "中文" }, // a run left open at the end
        { "~{VP~}~{ND~}", "中文" },
        { "~{VPN~}", std::nullopt }, // half a character
        { "~{VP\nND~}", std::nullopt },
        { "~x", std::nullopt },
        { "ends in ~", std::nullopt },
        { "eight bit \xD6\xD0", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanStringUtils::decodeHZ(bytesOf(c.bytes)), c.text) << c.bytes;
}

} // namespace
