#include "platform/avfoundation/ReaderSources.h"

#include "platform/avfoundation/AVAudioMix.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AudioDecode.h"
#include "platform/base/NSDictionary.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace avread {

SampleSource::~SampleSource() = default;

namespace {

// Takes decoded 16-bit frames; false tells the decoder to stop.
using PCMSink = std::function<bool(const int16_t* samples, size_t frames)>;
// Runs a whole decode into the sink; the reason when it failed.
using PCMProducer = std::function<rt::Ref<NSError>(const PCMSink& sink)>;

// The audio decoders push their frames; outputs are pulled. The decoder runs on a thread of its own
// and waits whenever a few buffers are ready and not yet taken, so memory stays bounded however long
// the sound is, and a source let go early stops the decoder at its next frames.
class PushedAudioSource final : public SampleSource {
public:
    PushedAudioSource(PCMProducer producer, uint32_t sampleRate, int channels, CMAudioSampleFormat format,
        int64_t firstFrame)
        : m_rate(sampleRate)
        , m_channels(channels)
        , m_format(format)
        , m_nextFrame(firstFrame)
    {
        m_thread = std::thread([this, producer = std::move(producer)] { run(producer); });
    }

    ~PushedAudioSource() override
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    rt::Ref<CMSampleBuffer> next(rt::Ref<NSError>* error) override
    {
        std::vector<int16_t> chunk;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished; });
            if (m_ready.empty()) {
                if (error && m_error)
                    *error = m_error;
                return nullptr;
            }
            chunk = std::move(m_ready.front());
            m_ready.pop_front();
        }
        m_changed.notify_all();
        size_t frames = chunk.size() / size_t(m_channels);
        CMTime time = CMTimeMake(m_nextFrame, int32_t(m_rate));
        m_nextFrame += int64_t(frames);
        if (m_format == CMAudioSampleFormat::Int16)
            return CMSampleBuffer::makeWithAudio(chunk.data(), frames, m_rate, m_channels, time);
        std::vector<float> floats(chunk.size());
        for (size_t i = 0; i < chunk.size(); ++i)
            floats[i] = float(chunk[i]) / 32768.0f;
        return CMSampleBuffer::makeWithAudio(floats.data(), frames, m_rate, m_channels, time);
    }

private:
    static constexpr size_t kReadyBuffers = 4;

    void run(const PCMProducer& producer)
    {
        std::vector<int16_t> filling;
        const size_t chunkSamples = kFramesPerAudioBuffer * size_t(m_channels);
        filling.reserve(chunkSamples);
        auto hand = [&]() -> bool {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return m_ready.size() < kReadyBuffers || m_stop; });
            if (m_stop)
                return false;
            m_ready.push_back(std::move(filling));
            filling = {};
            filling.reserve(chunkSamples);
            m_changed.notify_all();
            return true;
        };
        rt::Ref<NSError> failure = producer([&](const int16_t* samples, size_t frames) {
            size_t count = frames * size_t(m_channels);
            while (count) {
                size_t take = std::min(count, chunkSamples - filling.size());
                filling.insert(filling.end(), samples, samples + take);
                samples += take;
                count -= take;
                if (filling.size() == chunkSamples && !hand())
                    return false;
            }
            std::lock_guard guard(m_lock);
            return !m_stop;
        });
        if (!failure && !filling.empty())
            hand();
        std::lock_guard guard(m_lock);
        m_error = failure;
        m_finished = true;
        m_changed.notify_all();
    }

    const uint32_t m_rate;
    const int m_channels;
    const CMAudioSampleFormat m_format;
    int64_t m_nextFrame;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::vector<int16_t>> m_ready;
    rt::Ref<NSError> m_error;
    bool m_finished { false };
    bool m_stop { false };
    std::thread m_thread;
};

} // namespace

} // namespace avread
