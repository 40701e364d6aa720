// The decoder the capture loop and the still scan use: the reading library behind an interface,
// so that a test can put a reader of its own in the loop.
#pragma once

#include "plugins/capture/ScanLuminance.h"
#include "plugins/capture/ScanTypes.h"

#include <memory>
#include <optional>
#include <string>

class ScanReader {
public:
    virtual ~ScanReader() = default;
    // The first symbol of a format in `hints` (every format when the list is empty) found in
    // `luminance`; nothing otherwise, with `error` empty when nothing was found, or the reason a
    // symbol that was found could not be read (a format or checksum error). QR text goes through
    // ScanQRBitStreamParser with `autoDecodeCharset`.
    virtual std::optional<ScanResult> decode(const ScanLuminance& luminance, const ScanDecodeHints& hints,
        std::string* error, bool autoDecodeCharset)
        = 0;

    // The reading library's multi-format reader.
    static std::shared_ptr<ScanReader> multiFormat();
};

// The version (1 to 40) of a QR symbol with `dataCodewords` data codewords at `level`; 0 when no
// version has that count. At each level the counts grow with the version, so a count names one.
int scanQRVersionForDataCodewords(size_t dataCodewords, ScanECLevel level);
