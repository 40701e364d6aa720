#include "plugins/capture/ScanStringUtils.h"

#include "platform/base/NSStringEncoding.h"
#include "platform/base/Unicode.h"

#include <atomic>
#include <iostream>
#include <uchardet/uchardet.h>
#include <vector>

namespace {

// What the byte walk concludes: an encoding when the bytes settle it, and which encodings remain
// possible when they don't.
struct ScanByteAnalysis {
    std::optional<std::string> decided;
    bool canBeISO88591 { true };
    bool canBeShiftJIS { true };
    bool canBeUTF8 { true };
};

ScanByteAnalysis scanAnalyseBytes(std::span<const uint8_t> bytes, const ScanDecodeHints& hints)
{
    ScanByteAnalysis analysis;
    if (hints.characterSet && !hints.characterSet->empty()) {
        analysis.decided = *hints.characterSet;
        return analysis;
    }
    const size_t length = bytes.size();
    constexpr bool assumeShiftJIS
        = kScanSystemEncoding == kScanEncodingShiftJIS || kScanSystemEncoding == kScanEncodingEUCJP;
    const bool utf8bom = length > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;

    int utf8BytesLeft = 0;
    size_t utf2BytesChars = 0;
    size_t utf3BytesChars = 0;
    size_t utf4BytesChars = 0;
    int sjisBytesLeft = 0;
    size_t sjisKatakanaChars = 0;
    size_t sjisCurKatakanaWordLength = 0;
    size_t sjisCurDoubleBytesWordLength = 0;
    size_t sjisMaxKatakanaWordLength = 0;
    size_t sjisMaxDoubleBytesWordLength = 0;
    size_t isoHighOther = 0;
    bool& canBeUTF8 = analysis.canBeUTF8;
    bool& canBeISO88591 = analysis.canBeISO88591;
    bool& canBeShiftJIS = analysis.canBeShiftJIS;

    for (size_t i = 0; i < length && (canBeISO88591 || canBeShiftJIS || canBeUTF8); ++i) {
        const uint8_t value = bytes[i];

        if (canBeUTF8) {
            if (utf8BytesLeft > 0) {
                // Any byte with the top bit counts as a continuation here.
                if ((value & 0x80) == 0)
                    canBeUTF8 = false;
                else
                    --utf8BytesLeft;
            } else if ((value & 0x80) != 0) {
                if ((value & 0x40) == 0) {
                    canBeUTF8 = false;
                } else {
                    ++utf8BytesLeft;
                    if ((value & 0x20) == 0) {
                        ++utf2BytesChars;
                    } else {
                        ++utf8BytesLeft;
                        if ((value & 0x10) == 0) {
                            ++utf3BytesChars;
                        } else {
                            ++utf8BytesLeft;
                            if ((value & 0x08) == 0)
                                ++utf4BytesChars;
                            else
                                canBeUTF8 = false;
                        }
                    }
                }
            }
        }

        if (canBeISO88591) {
            if (value > 0x7F && value < 0xA0)
                canBeISO88591 = false;
            else if (value > 0x9F && (value < 0xC0 || value == 0xD7 || value == 0xF7))
                ++isoHighOther;
        }

        if (canBeShiftJIS) {
            if (sjisBytesLeft > 0) {
                if (value < 0x40 || value == 0x7F || value > 0xFC)
                    canBeShiftJIS = false;
                else
                    --sjisBytesLeft;
            } else if (value == 0x80 || value == 0xA0 || value > 0xEF) {
                canBeShiftJIS = false;
            } else if (value > 0xA0 && value < 0xE0) {
                ++sjisKatakanaChars;
                sjisCurDoubleBytesWordLength = 0;
                ++sjisCurKatakanaWordLength;
                if (sjisCurKatakanaWordLength > sjisMaxKatakanaWordLength)
                    sjisMaxKatakanaWordLength = sjisCurKatakanaWordLength;
            } else if (value > 0x7F) {
                ++sjisBytesLeft;
                sjisCurKatakanaWordLength = 0;
                ++sjisCurDoubleBytesWordLength;
                if (sjisCurDoubleBytesWordLength > sjisMaxDoubleBytesWordLength)
                    sjisMaxDoubleBytesWordLength = sjisCurDoubleBytesWordLength;
            } else {
                sjisCurKatakanaWordLength = 0;
                sjisCurDoubleBytesWordLength = 0;
            }
        }
    }

    if (canBeUTF8 && utf8BytesLeft > 0)
        canBeUTF8 = false;
    if (canBeShiftJIS && sjisBytesLeft > 0)
        canBeShiftJIS = false;

    if (canBeUTF8 && (utf8bom || utf2BytesChars + utf3BytesChars + utf4BytesChars > 0)) {
        analysis.decided = std::string(kScanEncodingUTF8);
        return analysis;
    }
    if (canBeShiftJIS
        && (assumeShiftJIS || sjisMaxKatakanaWordLength >= 3 || sjisMaxDoubleBytesWordLength >= 3)) {
        analysis.decided = std::string(kScanEncodingShiftJIS);
        return analysis;
    }
    if (canBeISO88591 && canBeShiftJIS) {
        const bool shiftJIS
            = (sjisMaxKatakanaWordLength == 2 && sjisKatakanaChars == 2) || isoHighOther * 10 >= length;
        analysis.decided = std::string(shiftJIS ? kScanEncodingShiftJIS : kScanEncodingISOLatin1);
    }
    return analysis;
}

const ScanCharsetDetectorCalls kScanUchardetCalls {
    [] { return static_cast<void*>(uchardet_new()); },
    [](void* detector, const char* data, size_t length) {
        return uchardet_handle_data(static_cast<uchardet_t>(detector), data, length);
    },
    [](void* detector) { uchardet_data_end(static_cast<uchardet_t>(detector)); },
    [](void* detector) { return uchardet_get_charset(static_cast<uchardet_t>(detector)); },
    [](void* detector) { uchardet_delete(static_cast<uchardet_t>(detector)); },
};

// Capture loops decode on queues of their own, so the calls are swapped atomically.
std::atomic<const ScanCharsetDetectorCalls*> g_scanDetectorCalls { &kScanUchardetCalls };

// The detector's name for the bytes' charset; empty when it has none.
std::string scanDetectCharset(std::span<const uint8_t> bytes)
{
    const ScanCharsetDetectorCalls* calls = g_scanDetectorCalls.load();
    void* detector = calls->create();
    if (!detector)
        return {};
    if (calls->handleData(
            detector, bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data()), bytes.size())
        != 0)
        std::cout << "barcode分析编码失败！" << std::endl;
    calls->dataEnd(detector);
    const char* name = calls->charset(detector);
    std::string charsetName = name ? name : "";
    calls->destroy(detector);
    return charsetName;
}

} // namespace

std::string ScanStringUtils::guessEncoding(std::span<const uint8_t> bytes, const ScanDecodeHints& hints)
{
    ScanByteAnalysis analysis = scanAnalyseBytes(bytes, hints);
    if (analysis.decided)
        return *analysis.decided;
    if (analysis.canBeISO88591)
        return std::string(kScanEncodingISOLatin1);
    if (analysis.canBeShiftJIS)
        return std::string(kScanEncodingShiftJIS);
    if (analysis.canBeUTF8)
        return std::string(kScanEncodingUTF8);
    return std::string(kScanSystemEncoding);
}

std::string ScanStringUtils::uchardetGuessEncoding(std::span<const uint8_t> bytes,
    const ScanDecodeHints& hints, bool autoDecodeCharset, std::string& charset)
{
    ScanByteAnalysis analysis = scanAnalyseBytes(bytes, hints);
    if (analysis.decided)
        return *analysis.decided;

    const std::string name = scanDetectCharset(bytes);
    struct Verdict {
        std::string_view contained;
        std::string_view encoding;
        std::string_view charsetName;
    };
    static constexpr Verdict kVerdicts[] = {
        { "GB18030", kScanEncodingGB18030, "GB2312" },
        { "HZ-GB-2312", kScanEncodingHZGB2312, "" },
        { "BIG5", kScanEncodingBig5, "BIG5" },
        { "UTF-8", kScanEncodingUTF8, "UTF-8" },
        { "ISO", kScanEncodingISOLatin1, "" },
        { "SHIFT_JIS", kScanEncodingShiftJIS, "" },
    };
    for (const Verdict& verdict : kVerdicts) {
        if (name.find(verdict.contained) == std::string::npos)
            continue;
        if (autoDecodeCharset)
            charset += verdict.charsetName;
        return std::string(verdict.encoding);
    }
    return std::string(kScanSystemEncoding);
}

std::optional<std::string> ScanStringUtils::decode(std::span<const uint8_t> bytes, std::string_view encoding)
{
    if (encoding == kScanEncodingUTF8) {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!unicode::utf8ToUtf16(text))
            return std::nullopt;
        return std::string(text);
    }
    if (encoding == kScanEncodingHZGB2312)
        return decodeHZ(bytes);
    const std::string charset(encoding);
    auto text = NSStringDecodeStrictCharset(bytes, charset.c_str());
    if (!text)
        return std::nullopt;
    std::string utf8;
    if (!unicode::utf16ToUtf8Strict(*text, utf8))
        return std::nullopt;
    return utf8;
}

std::optional<std::string> ScanStringUtils::decodeHZ(std::span<const uint8_t> bytes)
{
    // Rewritten as GB 2312 in eight bits, which GB 18030 contains, then decoded as that.
    std::vector<uint8_t> gb;
    gb.reserve(bytes.size());
    bool inGB = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0x80)
            return std::nullopt;
        const bool hasNext = i + 1 < bytes.size();
        const uint8_t next = hasNext ? bytes[i + 1] : 0;
        if (inGB) {
            if (byte == '~' && hasNext && next == '}') {
                inGB = false;
                ++i;
                continue;
            }
            if (byte < 0x21 || byte > 0x7E || !hasNext || next < 0x21 || next > 0x7E)
                return std::nullopt;
            gb.push_back(byte | 0x80);
            gb.push_back(next | 0x80);
            ++i;
            continue;
        }
        if (byte != '~') {
            gb.push_back(byte);
            continue;
        }
        if (!hasNext)
            return std::nullopt;
        if (next == '~')
            gb.push_back('~');
        else if (next == '{')
            inGB = true;
        else if (next != '\n')
            return std::nullopt;
        ++i;
    }
    return decode(gb, kScanEncodingGB18030);
}

void ScanStringUtils::setCharsetDetectorCalls(const ScanCharsetDetectorCalls* calls)
{
    g_scanDetectorCalls.store(calls ? calls : &kScanUchardetCalls);
}
