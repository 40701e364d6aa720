// The charset of a QR byte segment that no ECI designator names. QR byte segments carry bare bytes;
// which text they hold is guessed from the bytes themselves, and with the charset flag the doubtful
// cases go to the uchardet detector, whose verdict also becomes the charset name the page is told.
//
// Encodings are named as iconv names them, so a hint's IANA name and an ECI character set are used
// as they are. HZ-GB-2312, which glibc's iconv lacks, is decoded here.
#pragma once

#include "plugins/capture/ScanTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kScanEncodingUTF8 = "UTF-8";
inline constexpr std::string_view kScanEncodingISOLatin1 = "ISO-8859-1";
inline constexpr std::string_view kScanEncodingShiftJIS = "SHIFT_JIS";
inline constexpr std::string_view kScanEncodingEUCJP = "EUC-JP";
inline constexpr std::string_view kScanEncodingGB18030 = "GB18030";
inline constexpr std::string_view kScanEncodingHZGB2312 = "HZ-GB-2312";
inline constexpr std::string_view kScanEncodingBig5 = "BIG5";
// The encoding of bytes nothing else accounts for: the system's own, Mac OS Roman.
inline constexpr std::string_view kScanSystemEncoding = "MACINTOSH";

// The charset detector's C interface, as the calls uchardet offers. Tests put a detector of their
// own in its place to see how a refused or an unusual answer is handled.
struct ScanCharsetDetectorCalls {
    void* (*create)();
    // 0 when the detector took the data.
    int (*handleData)(void* detector, const char* data, size_t length);
    void (*dataEnd)(void* detector);
    const char* (*charset)(void* detector);
    void (*destroy)(void* detector);
};

class ScanStringUtils final {
public:
    // The encoding of a byte segment from its bytes alone (or the hints' character set).
    static std::string guessEncoding(std::span<const uint8_t> bytes, const ScanDecodeHints& hints);
    // The same, with what the byte analysis leaves undecided handed to the charset detector; with
    // `autoDecodeCharset` the charset name a GB 18030, Big5 or UTF-8 verdict stands for is appended
    // to `charset`, the symbol's charset text.
    static std::string uchardetGuessEncoding(std::span<const uint8_t> bytes, const ScanDecodeHints& hints,
        bool autoDecodeCharset, std::string& charset);

    // `bytes` in `encoding` as UTF-8; nothing when the encoding is unknown or any part of the bytes
    // is not a text in it.
    static std::optional<std::string> decode(std::span<const uint8_t> bytes, std::string_view encoding);
    // HZ-GB-2312 (ASCII with "~{" … "~}" runs of GB 2312 in seven bits, "~~" for a tilde and "~"
    // before a line break to join lines) as UTF-8; nothing for anything else.
    static std::optional<std::string> decodeHZ(std::span<const uint8_t> bytes);

    // The detector calls in use; nullptr puts uchardet back.
    static void setCharsetDetectorCalls(const ScanCharsetDetectorCalls* calls);
};
