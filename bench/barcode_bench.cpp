// The barcode still scan beside `ZXingReader` and `zbarimg`, in the same run: 200 camera-sized
// files (640 x 480 PNG, QR codes and EAN-13 symbols in turn at places and sizes that change, every
// tenth frame empty) scanned for QR and EAN-13 by our still scan (load, orientation, odd-side
// scaling, the reader with our QR parser, the system detector on frames with nothing), by one
// `ZXingReader` process and by one `zbarimg` process over all of them with the other symbologies
// off. Every side decodes the files itself, so each pair compares whole passes.
#define ZX_USE_UTF8 1

#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/ImageCodec.h"
#include "plugins/capture/ScanCapture.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <qrencode.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kBarcodeFrames = 200;
constexpr size_t kBarcodeWidth = 640;
constexpr size_t kBarcodeHeight = 480;

bool barcodeFrameHasCode(size_t i)
{
    return i % 10 != 9;
}

bool barcodeFrameIsQR(size_t i)
{
    return i % 2 == 0;
}

// Twelve digits from the frame number and the EAN-13 check digit.
std::string barcodeFrameDigits(size_t i)
{
    std::string digits = "400" + std::to_string(100000000 + i * 7919).substr(0, 9);
    int sum = 0;
    for (size_t k = 0; k < 12; ++k)
        sum += (digits[k] - '0') * (k % 2 ? 3 : 1);
    return digits + char('0' + (10 - sum % 10) % 10);
}

rt::Ref<CGImage> drawBarcodeFrame(size_t i)
{
    std::vector<uint8_t> pixels(kBarcodeWidth * kBarcodeHeight * 4);
    for (size_t y = 0; y < kBarcodeHeight; ++y) {
        for (size_t x = 0; x < kBarcodeWidth; ++x) {
            const auto level = static_cast<uint8_t>(200 + (x + y + i) % 40);
            uint8_t* pixel = pixels.data() + (y * kBarcodeWidth + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
    }
    auto ink = [&](size_t x, size_t y) {
        uint8_t* pixel = pixels.data() + (y * kBarcodeWidth + x) * 4;
        pixel[0] = pixel[1] = pixel[2] = 20;
    };
    if (barcodeFrameHasCode(i) && barcodeFrameIsQR(i)) {
        auto text = "frame " + std::to_string(i);
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        const size_t side = static_cast<size_t>(code->width);
        const size_t module = 3 + i % 4;
        const size_t left = 40 + (i * 37) % (kBarcodeWidth - 80 - side * module);
        const size_t top = 40 + (i * 53) % (kBarcodeHeight - 80 - side * module);
        for (size_t my = 0; my < side; ++my)
            for (size_t mx = 0; mx < side; ++mx)
                if (code->data[my * side + mx] & 1)
                    for (size_t dy = 0; dy < module; ++dy)
                        for (size_t dx = 0; dx < module; ++dx)
                            ink(left + mx * module + dx, top + my * module + dy);
        QRcode_free(code);
    } else if (barcodeFrameHasCode(i)) {
        const int width = int(200 + (i * 13) % 200), height = int(80 + (i * 7) % 100);
        auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13)
                          .setMargin(0)
                          .encode(barcodeFrameDigits(i), width, height);
        const size_t left = 40 + (i * 37) % (kBarcodeWidth - 80 - size_t(matrix.width()));
        const size_t top = 40 + (i * 53) % (kBarcodeHeight - 80 - size_t(matrix.height()));
        for (int y = 0; y < matrix.height(); ++y)
            for (int x = 0; x < matrix.width(); ++x)
                if (matrix.get(x, y))
                    ink(left + size_t(x), top + size_t(y));
    }
    return CGImage::create(kBarcodeWidth, kBarcodeHeight, std::move(pixels), ImageOpacity::Opaque, true);
}

const std::vector<std::string>& barcodeFrameFiles()
{
    static const std::vector<std::string> files = [] {
        auto folder = fs::temp_directory_path() / ("barcode-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i < kBarcodeFrames; ++i) {
            auto path = (folder / ("frame" + std::to_string(i) + ".png")).string();
            if (!cg::writePNG(*drawBarcodeFrame(i), path).ok())
                return std::vector<std::string> {};
            paths.push_back(path);
        }
        return paths;
    }();
    return files;
}

size_t expectedBarcodes()
{
    size_t count = 0;
    for (size_t i = 0; i < kBarcodeFrames; ++i)
        count += barcodeFrameHasCode(i);
    return count;
}

void BarcodeStillScanFrames(benchmark::State& state)
{
    const auto& files = barcodeFrameFiles();
    if (files.empty()) {
        state.SkipWithError("frames could not be written");
        return;
    }
    auto filters = NSArray::array({ NSNumber::numberWithInt(0), NSNumber::numberWithInt(1) });
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& file : files)
            found += ScanCapture::scanImageFile(file, filters, false).kind == ScanStillOutcome::Kind::Decoded;
        if (found != expectedBarcodes())
            state.SkipWithError("the still scan missed codes");
    }
}
BENCHMARK(BarcodeStillScanFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BarcodeZXingReaderFrames(benchmark::State& state)
{
    const auto& files = barcodeFrameFiles();
    if (files.empty()) {
        state.SkipWithError("frames could not be written");
        return;
    }
    std::vector<std::string> arguments { "ZXingReader", "-1", "-format", "QRCode,EAN13" };
    arguments.insert(arguments.end(), files.begin(), files.end());
    for (auto _ : state) {
        auto run = bench::runTool(arguments);
        // One line a file: the format and text, or "None".
        size_t found = 0;
        for (size_t at = 0; (at = run.output.find('\n', at)) != std::string::npos; ++at)
            ++found;
        for (size_t at = 0; (at = run.output.find(" None", at)) != std::string::npos; ++at)
            --found;
        if (found != expectedBarcodes())
            state.SkipWithError("ZXingReader missed codes or did not run");
    }
}
BENCHMARK(BarcodeZXingReaderFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BarcodeZbarimgFrames(benchmark::State& state)
{
    const auto& files = barcodeFrameFiles();
    if (files.empty()) {
        state.SkipWithError("frames could not be written");
        return;
    }
    std::vector<std::string> arguments { "zbarimg", "-q", "--nodbus", "-Sdisable", "-Sqrcode.enable",
        "-Sean13.enable" };
    arguments.insert(arguments.end(), files.begin(), files.end());
    for (auto _ : state) {
        auto run = bench::runTool(arguments);
        // zbarimg ends with status 4 when some image held no code, which every tenth frame does.
        const auto lines = static_cast<size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
        if (lines != expectedBarcodes())
            state.SkipWithError("zbarimg missed codes or did not run");
    }
}
BENCHMARK(BarcodeZbarimgFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const bench::Ratios barcodeRatios {
    { "BarcodeStillScanFrames", "BarcodeZXingReaderFrames", 1.5 },
    { "BarcodeStillScanFrames", "BarcodeZbarimgFrames", 1.5 },
};

} // namespace
