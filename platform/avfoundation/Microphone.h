// The device's microphone: what it hears is an audio file (decoded with FFmpeg and resampled to the
// rate and channel count a recorder asks for), repeated for as long as a recording lasts, or
// silence when no file is set. It hears nothing (silence) until the shared audio session's record
// permission is granted. Recorders pull its samples at the pace of the dispatch clock, so a test on
// the virtual clock records exactly the samples of the time it advanced.
//
// shellapp's --microphone option (and tests) set the file.
#pragma once

#include "platform/base/ErrorOr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace av {

class Microphone final {
public:
    static Microphone& shared();

    // The file whose sound the microphone hears; "" for silence. The file is decoded on first use
    // at each format; a file that cannot be decoded is refused here (and the last good one kept).
    ErrorOr<void> setSourceFile(std::string path);
    std::string sourceFile() const;

    // Fills `out` (interleaved frames) with what the microphone heard from frame `fromFrame` of a
    // recording at `sampleRate` Hz with `channels` channels.
    void read(uint32_t sampleRate, int channels, uint64_t fromFrame, std::span<int16_t> out);

private:
    Microphone() = default;
    std::shared_ptr<const std::vector<int16_t>> samplesFor(uint32_t sampleRate, int channels);

    mutable std::mutex m_lock;
    std::string m_path;
    std::map<std::pair<uint32_t, int>, std::shared_ptr<const std::vector<int16_t>>> m_decoded;
};

} // namespace av
