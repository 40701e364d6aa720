// Core Image beside libvips, in the same run: CIGaussianBlur with radius 10 over a 4000 x 3000
// picture, from a bitmap in memory to a bitmap of the blurred extent, beside
// `vips gaussblur in.v out.v 10` over the same picture in libvips' own uncompressed format (the
// tool's start and its reading and writing are in its figure; the decoding of a compressed file is
// in neither). Both use every core.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIContext.h"
#include "platform/coreimage/CIFilter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kWidth = 4000;
constexpr size_t kHeight = 3000;

const std::string& benchFolder()
{
    static const std::string path = [] {
        auto folder = fs::temp_directory_path() / ("coreimage-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder.string();
    }();
    return path;
}

// The picture both sides blur: ffmpeg's test pattern with an alpha band, as RGBA in vips' format,
// and the same pixels as a bitmap.
struct Picture {
    std::string vipsFile;
    rt::Ref<CGImage> bitmap;
};

const Picture& picture()
{
    static const Picture made = [] {
        Picture p;
        std::string png = benchFolder() + "/in.png";
        p.vipsFile = benchFolder() + "/in.v";
        bench::runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
            "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight), "-frames:v", "1",
            "-pix_fmt", "rgba", "-y", png });
        bench::runTool({ "vips", "copy", png, p.vipsFile });
        std::error_code error;
        auto size = fs::file_size(png, error);
        if (error)
            return p;
        std::vector<uint8_t> bytes(size);
        FILE* file = std::fopen(png.c_str(), "rb");
        if (!file)
            return p;
        size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        if (read == bytes.size())
            if (auto decoded = cg::decodeImage(bytes))
                p.bitmap = decoded->bitmap;
        return p;
    }();
    return made;
}

void CIGaussianBlur10(benchmark::State& state)
{
    const auto& p = picture();
    if (!p.bitmap) {
        state.SkipWithError("cannot make the picture");
        return;
    }
    auto context = CIContext::context();
    double cpu = 0;
    for (auto _ : state) {
        double before = bench::processCPUSeconds();
        // A new image each time: an image keeps what it rendered.
        auto filter = CIFilter::filterWithName("CIGaussianBlur");
        filter->setInputImage(CIImage::imageWithCGImage(p.bitmap.get()).get());
        filter->setValueForKey(NSNumber::numberWithDouble(10), kCIInputRadiusKey);
        auto output = filter->outputImage();
        auto blurred = context->createCGImage(output.get(), output->extent());
        if (!blurred || blurred->width() != kWidth) {
            state.SkipWithError("the blur failed");
            return;
        }
        benchmark::DoNotOptimize(blurred->bytes().data());
        cpu += bench::processCPUSeconds() - before;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void VipsGaussblur10(benchmark::State& state)
{
    const auto& p = picture();
    if (!fs::exists(p.vipsFile)) {
        state.SkipWithError("cannot make the picture");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        auto run = bench::runTool({ "vips", "gaussblur", p.vipsFile, benchFolder() + "/out.v", "10" });
        if (!run.ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

BENCHMARK(CIGaussianBlur10)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsGaussblur10)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios coreImageRatios {
    { "CIGaussianBlur10", "VipsGaussblur10", 1.5 },
};
