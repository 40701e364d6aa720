#include "platform/avfoundation/Microphone.h"

#include "platform/avfoundation/AVAudioSession.h"
#include "platform/avfoundation/AudioDecode.h"

#include <algorithm>

namespace av {

Microphone& Microphone::shared()
{
    static Microphone microphone;
    return microphone;
}

ErrorOr<void> Microphone::setSourceFile(std::string path)
{
    if (!path.empty()) {
        // Decoded once here, so a bad file is refused where it is named, not in the middle of a recording.
        auto pcm = avaudio::decodeAudio(path, 8000, 1);
        if (!pcm.ok())
            return Error { "the microphone cannot hear \"" + path
                + "\": " + pcm.error()->localizedDescription()->utf8() };
        if (pcm.value().samples.empty())
            return Error { "the microphone cannot hear \"" + path + "\": it holds no sound" };
    }
    std::lock_guard guard(m_lock);
    m_path = std::move(path);
    m_decoded.clear();
    return {};
}

std::string Microphone::sourceFile() const
{
    std::lock_guard guard(m_lock);
    return m_path;
}

std::shared_ptr<const std::vector<int16_t>> Microphone::samplesFor(uint32_t sampleRate, int channels)
{
    std::string path;
    {
        std::lock_guard guard(m_lock);
        if (m_path.empty())
            return nullptr;
        auto found = m_decoded.find({ sampleRate, channels });
        if (found != m_decoded.end())
            return found->second;
        path = m_path;
    }
    auto pcm = avaudio::decodeAudio(path, sampleRate, channels);
    auto samples = std::make_shared<const std::vector<int16_t>>(
        !pcm.ok() ? std::vector<int16_t>() : std::move(pcm.value().samples));
    std::lock_guard guard(m_lock);
    if (m_path != path)
        return nullptr;
    m_decoded[{ sampleRate, channels }] = samples;
    return samples;
}

void Microphone::read(uint32_t sampleRate, int channels, uint64_t fromFrame, std::span<int16_t> out)
{
    std::fill(out.begin(), out.end(), int16_t(0));
    if (channels < 1 || sampleRate == 0
        || AVAudioSession::sharedInstance()->recordPermission() != AVAudioSessionRecordPermissionGranted)
        return;
    auto samples = samplesFor(sampleRate, channels);
    if (!samples || samples->size() < size_t(channels))
        return;
    size_t sourceFrames = samples->size() / size_t(channels);
    size_t frames = out.size() / size_t(channels);
    size_t at = size_t(fromFrame % sourceFrames);
    for (size_t done = 0; done < frames;) {
        size_t run = std::min(frames - done, sourceFrames - at);
        std::copy_n(samples->data() + at * size_t(channels), run * size_t(channels),
            out.data() + done * size_t(channels));
        done += run;
        at = 0;
    }
}

} // namespace av
