// Conversion between WAV files and AMR-NB files (the single-channel storage format, "#!AMR\n" and
// frames back to back), frame by frame over opencore-amr: 160 samples of 16-bit mono 8000 Hz make
// one 20 ms frame, encoded at 12.2 kbit/s (32 bytes with its header byte) with discontinuous
// transmission off.
//
// The WAV reader walks the RIFF chunks by their declared (even-padded) sizes, wherever the format
// and data chunks sit, and reads only the data chunk's samples. A WAV that is not 16-bit mono
// 8000 Hz is resampled first. The WAV writer writes a 48-byte header (a 20-byte format block).
// Routines answer frame counts, 0 for any failure; they hold no state and run on any thread.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace voice {

// What a WAV's format chunk says, and where its data chunk is.
struct WavFormat {
    uint16_t formatTag { 0 };
    uint16_t channels { 0 };
    uint32_t sampleRate { 0 };
    uint16_t bitsPerSample { 0 };
    // Bytes of samples from the stream's position after the walk (never past the end of the file).
    uint64_t dataSize { 0 };
};

// Walks the chunks of a RIFF/WAVE stream up to the first sample of its data chunk; nothing when the
// stream is no WAV, has no format chunk before its data, or has no data chunk.
std::optional<WavFormat> walkWavChunks(std::FILE* in);

// Bytes of an AMR-NB storage frame of this header byte, the header included.
int amrFrameSize(uint8_t header);

// The stream forms of the file routines below (the fuzz and bench targets use them on memory).
int wavStreamToAmrStream(std::FILE* in, std::FILE* out);
// `out` must be seekable: its header is rewritten with the final count.
int amrStreamToWavStream(std::FILE* in, std::FILE* out);

// Number of frames encoded; 0 when a file cannot be opened or the source holds no readable samples.
int wavFileToAmrFile(const std::string& wavPath, const std::string& amrPath);
// Number of frames written; 0 when the source cannot be opened or lacks the magic, or the target
// cannot be written.
int amrFileToWavFile(const std::string& amrPath, const std::string& wavPath);

} // namespace voice

class VoiceConverter final : public rt::Object {
    RT_CLASS(VoiceConverter, rt::Object)
public:
    // YES when at least one frame was converted. Paths are UTF-8.
    static bool amrToWav(const NSString* amrPath, const NSString* wavSavePath);
    static bool wavToAmr(const NSString* wavPath, const NSString* amrSavePath);
};
