// A camera showing a 10 s 1080p H.264 clip (300 frames), its frames made unpaced and handed as BGRA
// sample buffers to a capture session's delegate, beside
// `ffmpeg -i clip -f rawvideo -pix_fmt bgra -y /dev/null`, which decodes and converts the same
// frames, in the same run. Each iteration is the 300 frames: our rate at least 0.8× the tool's.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/avfoundation/AVCaptureDevice.h"
#include "platform/avfoundation/AVCaptureSession.h"
#include "platform/avfoundation/CameraSource.h"
#include "platform/dispatch/Semaphore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCaptureBenchFrames = 300;

class CaptureBenchClip final {
public:
    static CaptureBenchClip& shared()
    {
        static CaptureBenchClip instance;
        return instance;
    }

    // 10 s of testsrc2 at 1920 × 1080, 30 frames a second.
    std::optional<std::string> clip()
    {
        std::string path = m_folder + "/clip.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-t", "10",
                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

private:
    CaptureBenchClip()
    {
        std::string pattern = (fs::temp_directory_path() / "capture-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
    }
    ~CaptureBenchClip()
    {
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }
    std::string m_folder;
};

// Counts the frames and tells the bench when it has them all.
class CaptureBenchDelegate final : public rt::Object {
    RT_CLASS(CaptureBenchDelegate, rt::Object)
public:
    void didOutput(rt::Object*, rt::Object* buffer, rt::Object*)
    {
        auto* sample = dynamic_cast<CMSampleBuffer*>(buffer);
        if (!sample || !sample->imageBuffer() || sample->imageBuffer()->width() != 1920)
            wrong = true;
        if (++frames == kCaptureBenchFrames)
            done.signal();
    }
    std::atomic<uint64_t> frames { 0 };
    std::atomic<bool> wrong { false };
    dsp::Semaphore done;
};

RT_IMPLEMENT(CaptureBenchDelegate)
{
    cls.method<&CaptureBenchDelegate::didOutput>("captureOutput:didOutputSampleBuffer:fromConnection:");
}

void CaptureUnpaced1080p(benchmark::State& state)
{
    auto path = CaptureBenchClip::shared().clip();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    AVCaptureDevice::setCameraAuthorizationStatus(AVAuthorizationStatusAuthorized);
    av::CameraSource::setPacing(av::CameraPacing::Unpaced);
    if (!av::CameraSource::configure(av::CameraPosition::Back, *path)) {
        state.SkipWithError("the clip makes no camera");
        return;
    }
    auto device = AVCaptureDevice::defaultDeviceWithMediaType(nsstr(AVMediaTypeVideo).get());
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(device, nullptr);
    auto queue = dsp::Queue::serial("capture-bench");
    for (auto _ : state) {
        // A fresh camera each time, so every iteration reads the clip from its start.
        state.PauseTiming();
        (void)av::CameraSource::configure(av::CameraPosition::Back, *path);
        auto session = rt::make<AVCaptureSession>();
        session->addInput(input);
        auto output = rt::make<AVCaptureVideoDataOutput>();
        output->setAlwaysDiscardsLateVideoFrames(false);
        auto delegate = rt::make<CaptureBenchDelegate>();
        output->setSampleBufferDelegate(delegate, queue);
        session->addOutput(output);
        state.ResumeTiming();
        session->startRunning();
        delegate->done.wait();
        session->stopRunning();
        if (delegate->wrong) {
            state.SkipWithError("a frame that is no 1080p picture");
            break;
        }
    }
    state.counters["fps"] = benchmark::Counter(
        double(kCaptureBenchFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    av::CameraSource::resetForTests();
}

void FfmpegRawvideo1080p(benchmark::State& state)
{
    auto path = CaptureBenchClip::shared().clip();
    if (!path) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    for (auto _ : state) {
        auto run = bench::runTool({ "ffmpeg", "-v", "error", "-i", *path, "-f", "rawvideo", "-pix_fmt",
            "bgra", "-y", "/dev/null" });
        if (!run.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(
        double(kCaptureBenchFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(CaptureUnpaced1080p)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegRawvideo1080p)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// Time for the same 300 frames: within 1.25× is at least 0.8× the tool's frame rate.
const bench::Ratios captureRatios {
    { "CaptureUnpaced1080p", "FfmpegRawvideo1080p", 1.25 },
};

} // namespace
