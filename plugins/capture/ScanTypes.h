// What the barcode pieces exchange, independent of the reading library: its format enumeration,
// decode hints, its result and the QR decoder's result. The one adapter over the reading library
// (ScanCapture's decoding side) converts to and from these.
#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The reading library's symbologies, in its order; 17 names none.
enum class ScanReaderFormat : int32_t {
    Aztec = 0,
    Codabar = 1,
    Code39 = 2,
    Code93 = 3,
    Code128 = 4,
    DataMatrix = 5,
    EAN8 = 6,
    EAN13 = 7,
    ITF = 8,
    MaxiCode = 9,
    PDF417 = 10,
    QRCode = 11,
    RSS14 = 12,
    RSSExpanded = 13,
    UPCA = 14,
    UPCE = 15,
    UPCEANExtension = 16,
    None = 17,
};

// The hint record: the formats to look for (an empty list tries every format) and, when a caller
// knows it, the character encoding of byte segments (an IANA name such as "UTF-8").
struct ScanDecodeHints {
    std::vector<ScanReaderFormat> possibleFormats;
    std::optional<std::string> characterSet;
};

// One symbol read: its text (with the charset marker and name when the charset flag asked for
// them), the raw bytes (none from the system detector), the result points and the format.
struct ScanResult {
    std::string text;
    std::vector<uint8_t> rawBytes;
    std::vector<CGPoint> resultPoints;
    ScanReaderFormat format { ScanReaderFormat::None };
};

// Error-correction levels of a QR symbol.
enum class ScanECLevel : int { L = 0, M = 1, Q = 2, H = 3 };

// What the QR bit-stream parser makes of one symbol's corrected data bytes.
struct ScanDecoderResult {
    std::vector<uint8_t> rawBytes;
    std::string text;
    std::vector<std::vector<uint8_t>> byteSegments;
    std::optional<std::string> ecLevel;
    int structuredAppendSequenceNumber { -1 };
    int structuredAppendParity { -1 };
};

// The charset marker the byte-segment decoder puts between a text and its detected charset name.
inline constexpr std::string_view kScanCharsetMarker = "JZKIV:J:Z:K:I:VV:I:K:Z:J:VKIZJ";
