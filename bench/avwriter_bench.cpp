// Writing movies beside the ffmpeg program doing the same work, in the same run:
//   - the export session's 960x540 preset of a 1080p clip, beside `ffmpeg -vf scale=960:540` with
//     the same settings (libx264 crf 23, AAC 128 kbit/s at 44.1 kHz stereo, faststart);
//   - the reader feeding the writer (pictures and sound pulled through the writer's inputs) at
//     7.9 Mbit/s, High profile, no B-frames, beside `ffmpeg -b:v 7900k -profile:v high -bf 0`.
// The clip (6 s of 1920 x 1080 at 30 frames a second with a tone) is made once per run with the
// ffmpeg program. Each row reports its time and its CPU time (all threads; for the tool, the
// child's): on a shared machine the CPU figure moves less.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/avfoundation/AVAssetExportSession.h"
#include "platform/avfoundation/AVAssetReader.h"
#include "platform/avfoundation/AVAssetWriter.h"
#include "platform/avfoundation/AVAudioSettings.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/AVVideoSettings.h"
#include "platform/base/NSNumber.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class WriterBench final {
public:
    static WriterBench& shared()
    {
        static WriterBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder; }

    std::optional<std::string> clip()
    {
        std::string path = m_folder + "/clip1080.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=6",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:v", "libx264", "-preset",
                    "veryfast", "-b:v", "8M", "-c:a", "aac", "-shortest", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

private:
    WriterBench()
    {
        m_folder = (fs::temp_directory_path() / ("avwriter-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_folder);
    }
    ~WriterBench() { fs::remove_all(m_folder); }
    std::string m_folder;
};

// Waits for a handler run on another thread.
class WriterWaiter {
public:
    void done()
    {
        std::lock_guard guard(m_lock);
        m_done = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_done; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done { false };
};

template <class Work> void writerOwnRow(benchmark::State& state, Work work)
{
    double cpu = 0;
    for (auto _ : state) {
        double before = bench::processCPUSeconds();
        bool ok = work(state);
        cpu += bench::processCPUSeconds() - before;
        if (!ok)
            return;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void writerToolRow(
    benchmark::State& state, const std::vector<std::string>& command, const std::string& output)
{
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
        auto run = bench::runTool(command);
        if (!run.ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void ExportSession960x540(benchmark::State& state)
{
    auto& bench = WriterBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/export.mp4";
    writerOwnRow(state, [&](benchmark::State& s) {
        s.PauseTiming();
        fs::remove(output);
        auto session = AVAssetExportSession::exportSessionWithAsset(
            AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(*clip)), AVAssetExportPreset960x540);
        session->setOutputURL(NSURL::fileURLWithPath(output));
        session->setOutputFileType(AVFileTypeMPEG4);
        session->setShouldOptimizeForNetworkUse(true);
        s.ResumeTiming();
        WriterWaiter waiter;
        session->exportAsynchronouslyWithCompletionHandler([&] { waiter.done(); });
        waiter.wait();
        if (session->status() != AVAssetExportSessionStatus::Completed) {
            s.SkipWithError("the export failed");
            return false;
        }
        return true;
    });
}

void FfmpegExport960x540(benchmark::State& state)
{
    auto& bench = WriterBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/ffmpeg-export.mp4";
    writerToolRow(state,
        { "ffmpeg", "-v", "error", "-y", "-i", *clip, "-vf", "scale=960:540", "-c:v", "libx264", "-crf", "23",
            "-profile:v", "high", "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2", "-movflags",
            "+faststart", output },
        output);
}

rt::Ref<NSDictionary> writerVideoSettings()
{
    auto compression = NSDictionary::dictionary({
        { nsstr(AVVideoAverageBitRateKey), NSNumber::numberWithInt(7'900'000) },
        { nsstr(AVVideoProfileLevelKey), nsstr(AVVideoProfileLevelH264HighAutoLevel) },
        { nsstr(AVVideoAllowFrameReorderingKey), NSNumber::numberWithBool(false) },
        { nsstr(AVVideoExpectedSourceFrameRateKey), NSNumber::numberWithInt(30) },
    });
    return NSDictionary::dictionary({
        { nsstr(AVVideoCodecKey), nsstr(AVVideoCodecH264) },
        { nsstr(AVVideoWidthKey), NSNumber::numberWithInt(1920) },
        { nsstr(AVVideoHeightKey), NSNumber::numberWithInt(1080) },
        { nsstr(AVVideoScalingModeKey), nsstr(AVVideoScalingModeResizeAspectFill) },
        { nsstr(AVVideoCompressionPropertiesKey), compression },
    });
}

rt::Ref<NSDictionary> writerAudioSettings()
{
    return NSDictionary::dictionary({
        { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatMPEG4AAC) },
        { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
        { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
        { nsstr(AVEncoderBitRateKey), NSNumber::numberWithInt(128000) },
    });
}

// One pass of the reader into the writer; false when something failed.
bool readerToWriter(const std::string& clip, const std::string& output)
{
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(clip));
    auto reader = AVAssetReader::assetReaderWithAsset(asset, nullptr);
    if (!reader)
        return false;
    auto videoTrack
        = rt::dynamicCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeVideo)->objectAtIndex(0));
    auto audioTrack
        = rt::dynamicCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeAudio)->objectAtIndex(0));
    auto videoOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(videoTrack,
        NSDictionary::dictionary({ { nsstr(kCVPixelBufferPixelFormatTypeKey),
            NSNumber::numberWithUnsignedInt(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange) } }));
    auto audioOutput = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(audioTrack,
        NSDictionary::dictionary({
            { nsstr(AVFormatIDKey), NSNumber::numberWithUnsignedInt(kAudioFormatLinearPCM) },
            { nsstr(AVSampleRateKey), NSNumber::numberWithInt(44100) },
            { nsstr(AVNumberOfChannelsKey), NSNumber::numberWithInt(2) },
            { nsstr(AVLinearPCMBitDepthKey), NSNumber::numberWithInt(16) },
        }));
    if (!videoOutput || !audioOutput)
        return false;
    reader->addOutput(videoOutput);
    reader->addOutput(audioOutput);
    auto writer = AVAssetWriter::assetWriterWithURL(NSURL::fileURLWithPath(output), AVFileTypeMPEG4);
    auto videoInput
        = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeVideo, writerVideoSettings());
    auto audioInput
        = AVAssetWriterInput::assetWriterInputWithMediaType(AVMediaTypeAudio, writerAudioSettings());
    writer->addInput(videoInput);
    writer->addInput(audioInput);
    writer->setShouldOptimizeForNetworkUse(true);
    if (!reader->startReading() || !writer->startWriting())
        return false;
    writer->startSessionAtSourceTime(kCMTimeZero);
    WriterWaiter videoDone;
    WriterWaiter audioDone;
    auto pump = [](AVAssetWriterInput* input, AVAssetReaderOutput* output, WriterWaiter* done) {
        return [input, output, done] {
            while (input->isReadyForMoreMediaData()) {
                auto sample = output->copyNextSampleBuffer();
                if (!sample || !input->appendSampleBuffer(sample.get())) {
                    input->markAsFinished();
                    done->done();
                    return;
                }
            }
        };
    };
    videoInput->requestMediaDataWhenReadyOnQueue(
        dsp::Queue::serial("bench video"), pump(videoInput.get(), videoOutput.get(), &videoDone));
    audioInput->requestMediaDataWhenReadyOnQueue(
        dsp::Queue::serial("bench audio"), pump(audioInput.get(), audioOutput.get(), &audioDone));
    videoDone.wait();
    audioDone.wait();
    WriterWaiter finished;
    writer->finishWritingWithCompletionHandler([&] { finished.done(); });
    finished.wait();
    return writer->status() == AVAssetWriterStatus::Completed;
}

void ReaderToWriter7900k(benchmark::State& state)
{
    auto& bench = WriterBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/written.mp4";
    writerOwnRow(state, [&](benchmark::State& s) {
        s.PauseTiming();
        fs::remove(output);
        s.ResumeTiming();
        if (!readerToWriter(*clip, output)) {
            s.SkipWithError("reading or writing failed");
            return false;
        }
        return true;
    });
}

void FfmpegReencode7900k(benchmark::State& state)
{
    auto& bench = WriterBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    std::string output = bench.folder() + "/ffmpeg-written.mp4";
    writerToolRow(state,
        { "ffmpeg", "-v", "error", "-y", "-i", *clip, "-c:v", "libx264", "-b:v", "7900k", "-profile:v",
            "high", "-bf", "0", "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2", "-movflags",
            "+faststart", output },
        output);
}

BENCHMARK(ExportSession960x540)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegExport960x540)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReaderToWriter7900k)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegReencode7900k)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios writerRatios {
    { "ExportSession960x540", "FfmpegExport960x540", 1.3 },
    { "ReaderToWriter7900k", "FfmpegReencode7900k", 1.3 },
};
