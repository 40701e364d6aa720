#include "plugins/capture/ScanQRBitStreamParser.h"

// Replaced by the parser itself; until then no stream is understood.
std::optional<ScanDecoderResult> ScanQRBitStreamParser::decode(
    std::span<const uint8_t>, int, ScanECLevel, const ScanDecodeHints&, std::string* error, bool)
{
    if (error)
        *error = "the QR parser is not built yet";
    return std::nullopt;
}
