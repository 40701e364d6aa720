// The QR data bit stream turned into text: every mode of the standard, with the charset of byte
// segments guessed (see ScanStringUtils) when no ECI names one.
#pragma once

#include "plugins/capture/ScanTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads a byte sequence as bits, most significant first.
class ScanBitSource final {
public:
    explicit ScanBitSource(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    // The bits not read yet.
    size_t available() const { return m_bytes.size() * 8 - m_position; }
    // The next `count` bits (1 to 32) as a number; nothing, and nothing consumed, when fewer remain
    // or the count is out of range.
    std::optional<uint32_t> readBits(int count);

private:
    std::span<const uint8_t> m_bytes;
    size_t m_position { 0 };
};

class ScanQRBitStreamParser final {
public:
    // The text of a symbol of `version` (1 to 40) at `ecLevel` from its corrected data bytes;
    // nothing, with `error` set to the reason, when the stream is malformed. With
    // `autoDecodeCharset` the charset marker and the detected charset name follow the text.
    static std::optional<ScanDecoderResult> decode(std::span<const uint8_t> bytes, int version,
        ScanECLevel ecLevel, const ScanDecodeHints& hints, std::string* error, bool autoDecodeCharset);

    // The segment decoders: each appends its text (UTF-8) to `result` and answers false for a
    // malformed segment.
    static bool decodeNumericSegment(ScanBitSource& bits, std::string& result, int count);
    static bool decodeAlphanumericSegment(
        ScanBitSource& bits, std::string& result, int count, bool fc1InEffect);
    // `currentCharacterSetECI` is the iconv name of the ECI character set in force, if any;
    // `charset` is the symbol's charset text, which the detector may extend.
    static bool decodeByteSegment(ScanBitSource& bits, std::string& result, int count,
        const std::optional<std::string>& currentCharacterSetECI,
        std::vector<std::vector<uint8_t>>& byteSegments, const ScanDecodeHints& hints, bool autoDecodeCharset,
        std::string& charset);
    static bool decodeKanjiSegment(ScanBitSource& bits, std::string& result, int count);
    static bool decodeHanziSegment(ScanBitSource& bits, std::string& result, int count);

    // An ECI designator's value; -1 for a malformed one.
    static int parseECIValue(ScanBitSource& bits);
    // The character set (its iconv name) an ECI value designates; nothing for an unassigned value.
    static std::optional<std::string_view> characterSetForECI(int value);
    // The alphanumeric table's character for a value; U+FFFF past its end.
    static char32_t toAlphaNumericChar(int value);
};
