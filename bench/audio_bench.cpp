// Audio codecs beside their peers, in the same run, on the same generated samples:
//   - the audio plug-in's live mp3 encoder over a stopped 10-minute 44.1 kHz stereo recording (a
//     CAF with its samples from byte 4096) beside `lame -V 4` on the same samples as a WAV file;
//   - amrToWav of 10 minutes of AMR beside `ffmpeg -i x.amr x.wav`;
//   - wavToAmr of 10 minutes of 8 kHz mono WAV beside a bare loop over opencore's encoder on the
//     same samples held in memory (the codec's own limit).
// The samples are a chord of tones with a little noise, so the encoders have something to do.
#include "bench/Ratio.h"
#include "platform/avfoundation/AVAudioRecorder.h"
#include "plugins/services/PGAudioMp3.h"
#include "plugins/services/VoiceConverter.h"

#include <benchmark/benchmark.h>

#include <opencore-amrnb/interf_enc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kSeconds = 600;

std::string le16(uint16_t v)
{
    return { char(v & 0xFF), char(v >> 8) };
}
std::string le32(uint32_t v)
{
    return { char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24) };
}

std::vector<int16_t> chord(uint32_t rate, int channels, int seconds)
{
    std::vector<int16_t> samples(size_t(rate) * size_t(seconds) * size_t(channels));
    uint32_t noise = 12345;
    for (size_t i = 0; i < samples.size() / size_t(channels); ++i) {
        double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        double v = 5000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 554.37 * t)
            + 2000 * std::sin(2 * M_PI * 659.25 * t) + double(int32_t(noise >> 16) - 32768) / 64;
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = int16_t(v * (c ? 0.8 : 1.0));
    }
    return samples;
}

std::string wavHeader(uint32_t rate, uint16_t channels, size_t dataBytes)
{
    uint16_t align = uint16_t(channels * 2);
    return "RIFF" + le32(uint32_t(36 + dataBytes)) + "WAVEfmt " + le32(16) + le16(1) + le16(channels)
        + le32(rate) + le32(rate * align) + le16(align) + le16(16) + "data" + le32(uint32_t(dataBytes));
}

class AudioFixtures final {
public:
    static AudioFixtures& shared()
    {
        static AudioFixtures fixtures;
        return fixtures;
    }
    ~AudioFixtures()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    const std::vector<int16_t>& voice() const { return m_voice; }

private:
    AudioFixtures()
    {
        char pattern[] = "/tmp/audio-bench-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        auto stereo = chord(44100, 2, kSeconds);
        size_t bytes = stereo.size() * 2;
        {
            // The recorder's CAF: whatever header, samples from byte 4096.
            std::ofstream caf(path("recording.caf"), std::ios::binary);
            caf << std::string(size_t(AVAudioRecorder::kCAFDataOffset), '\0');
            caf.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
            std::ofstream wav(path("recording.wav"), std::ios::binary);
            wav << wavHeader(44100, 2, bytes);
            wav.write(reinterpret_cast<const char*>(stereo.data()), std::streamsize(bytes));
        }
        m_voice = chord(8000, 1, kSeconds);
        std::ofstream wav(path("voice.wav"), std::ios::binary);
        wav << wavHeader(8000, 1, m_voice.size() * 2);
        wav.write(reinterpret_cast<const char*>(m_voice.data()), std::streamsize(m_voice.size() * 2));
        wav.close();
        voice::wavFileToAmrFile(path("voice.wav"), path("voice.amr"));
    }

    std::string m_folder;
    std::vector<int16_t> m_voice;
};

// Runs a command line tool to its end; false when it could not be run or failed.
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LiveMp3OfStoppedRecording(benchmark::State& state)
{
    auto& f = AudioFixtures::shared();
    std::atomic<bool> stopped { true }, abandoned { false };
    for (auto _ : state) {
        std::FILE* caf = std::fopen(f.path("recording.caf").c_str(), "rb");
        std::FILE* mp3 = std::fopen(f.path("live.mp3").c_str(), "wb+");
        bool ok
            = caf && mp3 && pgaudio::encodeGrowingCaf({ caf, mp3, 44100, 2, &stopped, &abandoned, [] {} });
        ok = (!mp3 || std::fclose(mp3) == 0) && ok;
        if (caf)
            std::fclose(caf);
        if (!ok)
            state.SkipWithError("the encoder failed");
    }
    state.counters["mp3_bytes"] = double(std::filesystem::file_size(f.path("live.mp3")));
}
BENCHMARK(BM_LiveMp3OfStoppedRecording)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

void BM_LameV4OnTheSamePCM(benchmark::State& state)
{
    auto& f = AudioFixtures::shared();
    for (auto _ : state) {
        if (!run({ "lame", "--quiet", "-V", "4", f.path("recording.wav"), f.path("lame.mp3") }))
            state.SkipWithError("lame could not be run");
    }
    state.counters["mp3_bytes"] = double(std::filesystem::file_size(f.path("lame.mp3")));
}
BENCHMARK(BM_LameV4OnTheSamePCM)->Iterations(2)->UseRealTime()->Unit(benchmark::kSecond);

void BM_AmrToWav(benchmark::State& state)
{
    auto& f = AudioFixtures::shared();
    for (auto _ : state) {
        if (voice::amrFileToWavFile(f.path("voice.amr"), f.path("ours.wav")) != kSeconds * 50)
            state.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_AmrToWav)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FfmpegAmrToWav(benchmark::State& state)
{
    auto& f = AudioFixtures::shared();
    for (auto _ : state) {
        if (!run({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", f.path("voice.amr"),
                f.path("ffmpeg.wav") }))
            state.SkipWithError("ffmpeg could not be run");
    }
}
BENCHMARK(BM_FfmpegAmrToWav)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WavToAmr(benchmark::State& state)
{
    auto& f = AudioFixtures::shared();
    for (auto _ : state) {
        if (voice::wavFileToAmrFile(f.path("voice.wav"), f.path("ours.amr")) != kSeconds * 50)
            state.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_WavToAmr)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The codec's limit: the same samples encoded from memory into memory, nothing else.
void BM_OpencoreEncoderLoopInMemory(benchmark::State& state)
{
    auto& samples = AudioFixtures::shared().voice();
    std::vector<unsigned char> out(samples.size() / 160 * 32);
    for (auto _ : state) {
        void* encoder = Encoder_Interface_init(0);
        size_t at = 0;
        short frame[160];
        for (size_t i = 0; i + 160 <= samples.size(); i += 160) {
            std::memcpy(frame, samples.data() + i, sizeof frame);
            at += size_t(Encoder_Interface_Encode(encoder, MR122, frame, out.data() + at, 0));
        }
        Encoder_Interface_exit(encoder);
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_OpencoreEncoderLoopInMemory)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios audioRatios {
    { "BM_LiveMp3OfStoppedRecording", "BM_LameV4OnTheSamePCM", 1.2 },
    { "BM_AmrToWav", "BM_FfmpegAmrToWav", 1.5 },
    { "BM_WavToAmr", "BM_OpencoreEncoderLoopInMemory", 1.1 },
};
