// The live mp3 encoder of the audio plug-in: LAME (variable bit rate, mode 4) over the samples of a
// CAF file that a recorder is still writing from byte 4096, in blocks of 8192 frames once more than
// a block waits, then, after the recording's stop, what is left; flushed and tagged. The caller
// opens both files (and closes them): the encoder never opens a file by its name.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>

namespace pgaudio {

struct Mp3Job {
    // The CAF file being recorded, read from its start; the mp3, opened for writing and reading.
    std::FILE* caf { nullptr };
    std::FILE* mp3 { nullptr };
    int sampleRate { 8000 };
    int channels { 1 };
    // Set when the recording has stopped: the file is complete.
    const std::atomic<bool>* stopped { nullptr };
    // Set when the recording was abandoned: the encoder ends without finishing the mp3.
    const std::atomic<bool>* abandoned { nullptr };
    // Waits a moment for the file to grow (or for a stop); timed on the dispatch clock.
    std::function<void()> waitForMore;
};

// Blocking: runs until the recording stops (or is abandoned) and the file is encoded. True when
// the mp3 was written whole (flushed and tagged).
bool encodeGrowingCaf(const Mp3Job& job);

} // namespace pgaudio
