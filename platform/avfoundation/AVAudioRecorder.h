// A recorder of the microphone (see Microphone) into a file, at the pace of the dispatch clock.
// The file's kind comes from the settings and the URL's extension:
//   - linear PCM (the default format) into ".wav": a 44-byte RIFF header whose sizes are fixed at
//     stop;
//   - linear PCM into ".caf": samples from byte 4096 (the header area is padded with a free chunk),
//     the data size left open (-1) while recording and fixed at stop, so a reader can follow the
//     file while it grows;
//   - MPEG-4 AAC into ".aac": FFmpeg's AAC encoder, ADTS frames.
// Samples are 16-bit signed little-endian; other PCM settings, rates outside 8000-192000 Hz and
// channel counts other than 1 and 2 are refused when the recorder is made (OSStatus 'fmt?').
//
// The clock is read on a timer every 20 ms while recording; pause and stop first take the samples
// up to that moment, so a test on the virtual clock gets exactly the samples of the time it advanced.
#pragma once

#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/dispatch/Clock.h"
#include "platform/runtime/Declare.h"

#include <memory>
#include <mutex>
#include <string_view>

enum : long {
    AVAudioQualityMin = 0,
    AVAudioQualityLow = 0x20,
    AVAudioQualityMedium = 0x40,
    AVAudioQualityHigh = 0x60,
    AVAudioQualityMax = 0x7F,
};

namespace avrecord {
class Sink;
}
namespace dsp {
class TimerSource;
}

class AVAudioRecorder final : public rt::Object {
    RT_CLASS(AVAudioRecorder, rt::Object)
public:
    AVAudioRecorder() = default;
    ~AVAudioRecorder() override;

    // initWithURL:settings:error:; nothing (and the error) for settings it cannot record.
    static rt::Ref<AVAudioRecorder> initWithURL(
        const rt::Ref<NSURL>& url, const NSDictionary* settings, rt::Ref<NSError>* error = nullptr);

    const rt::Ref<NSURL>& url() const { return m_url; }
    // Creates the file with its header; false when it cannot be written.
    bool prepareToRecord();
    // Starts or resumes; false when the file cannot be made.
    bool record();
    void pause();
    // Takes the last samples, finishes the file (sizes, encoder flush) and closes it.
    void stop();
    bool isRecording() const;
    // Seconds recorded so far.
    double currentTime() const;

    // The header size of a CAF file this recorder writes: where its samples begin.
    static constexpr long kCAFDataOffset = 4096;

private:
    // Writes the microphone's samples up to the clock's present.
    void captureUntilNow();
    void captureTo(uint64_t frames);
    uint64_t framesDue() const;

    mutable std::mutex m_lock;
    rt::Ref<NSURL> m_url;
    std::unique_ptr<avrecord::Sink> m_sink;
    std::unique_ptr<dsp::TimerSource> m_timer;
    uint32_t m_rate { 0 };
    int m_channels { 0 };
    bool m_recording { false };
    bool m_finished { false };
    uint64_t m_framesWritten { 0 };
    dsp::Clock::duration m_recordedBefore { 0 };
    dsp::Clock::time_point m_resumedAt {};
};
