// The QR data bit stream turned into text: every mode of the standard, with the charset of byte
// segments guessed (see ScanStringUtils) when no ECI names one.
#pragma once

#include "plugins/capture/ScanTypes.h"

#include <optional>
#include <span>
#include <string>

class ScanQRBitStreamParser final {
public:
    // The text of a symbol of `version` (1 to 40) at `ecLevel` from its corrected data bytes;
    // nothing, with `error` set to the reason, when the stream is malformed. With
    // `autoDecodeCharset` the charset marker and the detected charset name follow the text.
    static std::optional<ScanDecoderResult> decode(std::span<const uint8_t> bytes, int version,
        ScanECLevel ecLevel, const ScanDecodeHints& hints, std::string* error, bool autoDecodeCharset);
};
