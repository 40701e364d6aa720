// The live mp3 encoder of the audio plug-in: LAME (variable bit rate, mode 4) over the samples of a
// CAF file that a recorder is still writing from byte 4096, in blocks of 8192 frames once more than
// a block waits, then, after the recording's stop, what is left; flushed, tagged and closed.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace pgaudio {

struct Mp3Job {
    std::string cafPath;
    std::string mp3Path;
    int sampleRate { 8000 };
    int channels { 1 };
    // Set when the recording has stopped: the file is complete.
    const std::atomic<bool>* stopped { nullptr };
    // Set when the recording was abandoned: the encoder ends without finishing the mp3.
    const std::atomic<bool>* abandoned { nullptr };
    // Waits a moment for the file to grow (or for a stop); timed on the dispatch clock.
    std::function<void()> waitForMore;
};

struct Mp3Outcome {
    // The mp3 was written whole (flushed, tagged, closed).
    bool ok { false };
    // The encoder created the mp3 file (so it may delete it on failure).
    bool madeTarget { false };
};

// Blocking: runs until the recording stops (or is abandoned) and the file is encoded.
Mp3Outcome encodeGrowingCaf(const Mp3Job& job);

} // namespace pgaudio
