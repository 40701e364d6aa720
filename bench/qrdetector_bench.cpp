// The QR detector beside `zbarimg`, in the same run: 200 camera-sized frames (640 x 480 PNG files,
// most holding one code, every tenth none) read from their files and searched for QR codes, by our
// detector and by one `zbarimg` process over all of them with every other symbology off. Both sides
// decode the files themselves, so the pair compares whole passes.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIDetector.h"
#include "platform/coreimage/CIImage.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <qrencode.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kQRFrames = 200;
constexpr size_t kQRFrameWidth = 640;
constexpr size_t kQRFrameHeight = 480;

// Frame i's code says "frame i", at a place and module size that change from frame to frame.
std::string qrFrameMessage(size_t i)
{
    return "frame " + std::to_string(i);
}

bool qrFrameHasCode(size_t i)
{
    return i % 10 != 9;
}

rt::Ref<CGImage> drawQRFrame(size_t i)
{
    // Light grey paper with a faint gradient, as a lit page in front of a camera would be.
    std::vector<uint8_t> pixels(kQRFrameWidth * kQRFrameHeight * 4);
    for (size_t y = 0; y < kQRFrameHeight; ++y) {
        for (size_t x = 0; x < kQRFrameWidth; ++x) {
            const auto level = static_cast<uint8_t>(200 + (x + y + i) % 40);
            uint8_t* pixel = pixels.data() + (y * kQRFrameWidth + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
    }
    if (qrFrameHasCode(i)) {
        QRcode* code = QRcode_encodeString(qrFrameMessage(i).c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        const size_t side = static_cast<size_t>(code->width);
        const size_t module = 3 + i % 4;
        const size_t left = 40 + (i * 37) % (kQRFrameWidth - 80 - side * module);
        const size_t top = 40 + (i * 53) % (kQRFrameHeight - 80 - side * module);
        for (size_t my = 0; my < side; ++my)
            for (size_t mx = 0; mx < side; ++mx)
                if (code->data[my * side + mx] & 1)
                    for (size_t dy = 0; dy < module; ++dy)
                        for (size_t dx = 0; dx < module; ++dx) {
                            uint8_t* pixel = pixels.data()
                                + ((top + my * module + dy) * kQRFrameWidth + left + mx * module + dx) * 4;
                            pixel[0] = pixel[1] = pixel[2] = 20;
                        }
        QRcode_free(code);
    }
    return CGImage::create(kQRFrameWidth, kQRFrameHeight, std::move(pixels), ImageOpacity::Opaque, true);
}

// The frames' files, written once for the run.
const std::vector<std::string>& qrFrameFiles()
{
    static const std::vector<std::string> files = [] {
        auto folder = fs::temp_directory_path() / ("qr-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i < kQRFrames; ++i) {
            auto path = (folder / ("frame" + std::to_string(i) + ".png")).string();
            if (!cg::writePNG(*drawQRFrame(i), path).ok())
                return std::vector<std::string> {};
            paths.push_back(path);
        }
        return paths;
    }();
    return files;
}

std::vector<uint8_t> readQRFrameFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Codes found in all frames; a pass that finds another number than the frames hold has failed.
size_t expectedQRCodes()
{
    size_t count = 0;
    for (size_t i = 0; i < kQRFrames; ++i)
        count += qrFrameHasCode(i);
    return count;
}

void QRDetectorFrames(benchmark::State& state)
{
    const auto& files = qrFrameFiles();
    if (files.empty()) {
        state.SkipWithError("frames could not be written");
        return;
    }
    auto options = NSDictionary::dictionary({ { nsstr(CIDetectorAccuracy), nsstr(CIDetectorAccuracyHigh) } });
    auto type = nsstr(CIDetectorTypeQRCode);
    for (auto _ : state) {
        size_t found = 0;
        // As the still-image scan does it: each frame decoded into an image, a new detector for it.
        for (const auto& file : files) {
            auto image = CIImage::imageWithBytes(readQRFrameFile(file));
            auto detector = CIDetector::detectorOfType(type.get(), nullptr, options.get());
            if (image && detector)
                found += detector->featuresInImage(image.get())->count();
        }
        if (found != expectedQRCodes())
            state.SkipWithError("the detector missed codes");
    }
}
BENCHMARK(QRDetectorFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void QRZbarimgFrames(benchmark::State& state)
{
    const auto& files = qrFrameFiles();
    if (files.empty()) {
        state.SkipWithError("frames could not be written");
        return;
    }
    std::vector<std::string> arguments { "zbarimg", "-q", "--nodbus", "-Sdisable", "-Sqrcode.enable" };
    arguments.insert(arguments.end(), files.begin(), files.end());
    for (auto _ : state) {
        auto run = bench::runTool(arguments);
        // zbarimg ends with status 4 when some image held no code, which every tenth frame does.
        const auto lines = static_cast<size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
        if (lines != expectedQRCodes())
            state.SkipWithError("zbarimg missed codes or did not run");
    }
}
BENCHMARK(QRZbarimgFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const bench::Ratios qrDetectorRatios {
    { "QRDetectorFrames", "QRZbarimgFrames", 1.2 },
};

} // namespace
