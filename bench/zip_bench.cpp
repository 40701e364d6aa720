// The zip plug-in beside the command line tools doing the same work, in the same run:
//   - packing a folder of 1,000 files and 200 MB (compressible text) with compress, beside
//     `zip -r -q`, and unpacking the archive with decompress, beside `unzip -q -o`;
//   - compressImage of a 24-megapixel JPEG to half width at quality 80, beside `vips resize`;
//   - compressVideo "medium" of a 20-second 1080p clip, beside the ffmpeg program with the same
//     settings (half size, 30 frames a second, 1500 kbit/s, libx264, AAC).
// Each row reports its time, its CPU time (all threads; the fairer figure on a shared machine) and
// its peak resident size: for the plug-in the rise of this process's high-water mark over where it
// stood before the row, for the tools the child's own peak. The
// inputs are made once per run in a temporary folder (the clip and the photo with the ffmpeg
// program), so the first row of each kind also pays for nothing but its own work.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "plugins/services/PGZip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr size_t kFileBytes = 200 * 1000;

class ZipBench final {
public:
    static ZipBench& shared()
    {
        static ZipBench instance;
        return instance;
    }

    const std::string& doc() const { return m_doc; }

    // 1,000 files of 200 kB of text-like bytes in ten folders (made on first use).
    const std::string& folder()
    {
        if (!m_folderMade) {
            uint64_t state = 0x9E3779B97F4A7C15ull;
            static constexpr const char* kWords[] = { "zip ", "archive ", "folder ", "page ", "script ",
                "plug-in ", "answer ", "image ", "video ", "\n", "1234 ", "CJK-中文 " };
            for (int i = 0; i < kFiles; ++i) {
                fs::path file = fs::path(m_doc) / "tree" / ("d" + std::to_string(i % 10))
                    / ("f" + std::to_string(i) + ".txt");
                fs::create_directories(file.parent_path());
                std::string text;
                text.reserve(kFileBytes + 16);
                while (text.size() < kFileBytes) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    text += kWords[state % std::size(kWords)];
                    if (state % 7 == 0)
                        text += std::to_string(state % 100000);
                }
                text.resize(kFileBytes);
                std::ofstream(file, std::ios::binary) << text;
            }
            m_folderMade = true;
        }
        return m_folder;
    }

    // A 6000 x 4000 JPEG, made with the ffmpeg program on first use.
    std::optional<std::string> photo()
    {
        std::string path = m_doc + "/photo.jpg";
        if (!fs::exists(path)
            && !bench::runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=6000x4000",
                                   "-frames:v", "1", "-q:v", "3", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

    // A 20-second 1920 x 1080 clip at 30 frames a second with sound, made on first use.
    std::optional<std::string> clip()
    {
        std::string path = m_doc + "/clip.mp4";
        if (!fs::exists(path)
            && !bench::runTool(
                { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset",
                    "veryfast", "-b:v", "8M", "-c:a", "aac", "-shortest", "-y", path })
                    .ok)
            return std::nullopt;
        return path;
    }

    // A script call to the plug-in; the answer's JSON once it came.
    std::string call(const char* method, const std::string& argumentsJSON)
    {
        std::string callbackId = "zip" + std::to_string(++m_calls);
        std::string arguments = argumentsJSON;
        size_t at = arguments.find("\"@\"");
        arguments.replace(at, 3, "\"" + callbackId + "\"");
        std::string answer;
        std::mutex lock;
        setAnswerObserver([&](const std::string&, const std::string& id, const std::string& json) {
            if (id != callbackId)
                return;
            std::lock_guard guard(lock);
            answer = json;
            dsp::stopMainLoop();
        });
        auto parsed = NSJSONSerialization::JSONObjectWithData(arguments);
        m_plugin->execMethod(
            PGMethod::method(nsstr("Zip"), nsstr(method), rt::dynamicCast<NSArray>(parsed.value()), nullptr));
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (!answer.empty())
                    break;
            }
            dsp::runMainLoop();
        }
        setAnswerObserver(nullptr);
        return answer;
    }

    ~ZipBench()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

private:
    ZipBench()
    {
        char pattern[] = "/tmp/zip-bench-XXXXXX";
        m_root = ::mkdtemp(pattern);
        std::string previousHome = paths::homeDirectory();
        paths::setHomeDirectory(m_root + "/data");
        auto app = rt::make<QNDCoreAppContext>();
        app->appInfo()->m_id = "zipbench";
        app->appInfo()->m_wwwPath = m_root + "/app";
        app->appInfo()->m_documentPath = m_doc = m_root + "/doc";
        app->appInfo()->m_tmpPath = m_root + "/tmp";
        fs::create_directories(m_root + "/app");
        fs::create_directories(m_doc);
        m_folder = m_doc + "/tree";
        m_app = app;
        m_plugin = rt::make<PGZip>();
        m_plugin->initWithWebView(nullptr, m_app.get());
        paths::setHomeDirectory(previousHome);
    }

    std::string m_root;
    std::string m_doc;
    std::string m_folder;
    bool m_folderMade { false };
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<PGZip> m_plugin;
    int m_calls { 0 };
};

bool succeeded(const std::string& answer)
{
    return answer.starts_with("{\"status\":1");
}

// Runs `work` as the row's iterations, reporting the rise of this process's peak resident size.
template <class Work> void pluginRow(benchmark::State& state, uint64_t bytes, Work work)
{
    long start = bench::statusKilobytes("VmRSS:");
    bench::resetPeakResident();
    double cpu = 0;
    for (auto _ : state) {
        double before = bench::processCPUSeconds();
        bool ok = work(state);
        cpu += bench::processCPUSeconds() - before;
        if (!ok)
            return;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    if (bytes)
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peak_rise_MB"] = static_cast<double>(bench::statusKilobytes("VmHWM:") - start) / 1024.0;
}

// Runs a tool as the row's iterations, reporting its peak resident size.
template <class Prepare>
void toolRow(benchmark::State& state, uint64_t bytes, const std::vector<std::string>& command,
    const std::string& directory, Prepare prepare)
{
    long peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        auto run = bench::runTool(command, directory);
        if (!run.ok) {
            state.SkipWithError("the tool failed");
            return;
        }
        peak = std::max(peak, run.peakKilobytes);
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    if (bytes)
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

constexpr uint64_t kTreeBytes = static_cast<uint64_t>(kFiles) * kFileBytes;

void ZipCompressFolder(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    bench.folder();
    std::string archive = bench.doc() + "/ours.zip";
    pluginRow(state, kTreeBytes, [&](benchmark::State& s) {
        s.PauseTiming();
        fs::remove(archive);
        s.ResumeTiming();
        if (!succeeded(bench.call("compress", R"(["_doc/tree", "_doc/ours.zip", "@"])"))) {
            s.SkipWithError("compress failed");
            return false;
        }
        return true;
    });
}

void ZipCommand(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    std::string archive = bench.doc() + "/theirs.zip";
    toolRow(
        state, kTreeBytes, { "zip", "-r", "-q", archive, "." }, bench.folder(), [&] { fs::remove(archive); });
}

void ZipDecompress(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    bench.folder();
    if (!fs::exists(bench.doc() + "/ours.zip")
        && !succeeded(bench.call("compress", R"(["_doc/tree", "_doc/ours.zip", "@"])"))) {
        state.SkipWithError("compress failed");
        return;
    }
    pluginRow(state, kTreeBytes, [&](benchmark::State& s) {
        s.PauseTiming();
        fs::remove_all(bench.doc() + "/unpacked");
        s.ResumeTiming();
        if (!succeeded(bench.call("decompress", R"(["_doc/ours.zip", "_doc/unpacked", "@"])"))) {
            s.SkipWithError("decompress failed");
            return false;
        }
        return true;
    });
}

void UnzipCommand(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    std::string archive = bench.doc() + "/ours.zip";
    std::string target = bench.doc() + "/unzipped";
    bench.folder();
    if (!fs::exists(archive)
        && !succeeded(bench.call("compress", R"(["_doc/tree", "_doc/ours.zip", "@"])"))) {
        state.SkipWithError("compress failed");
        return;
    }
    toolRow(state, kTreeBytes, { "unzip", "-q", "-o", archive, "-d", target }, {},
        [&] { fs::remove_all(target); });
}

void CompressImage24MP(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    if (!bench.photo()) {
        state.SkipWithError("cannot make the photo");
        return;
    }
    pluginRow(state, 0, [&](benchmark::State& s) {
        auto answer = bench.call("compressImage",
            R"([{"src":"_doc/photo.jpg","dst":"_doc/half.jpg","overwrite":true,"width":"50%","quality":80}, "@"])");
        if (!succeeded(answer)) {
            s.SkipWithError("compressImage failed");
            return false;
        }
        return true;
    });
}

void VipsResize(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    auto photo = bench.photo();
    if (!photo) {
        state.SkipWithError("cannot make the photo");
        return;
    }
    toolRow(state, 0, { "vips", "resize", *photo, bench.doc() + "/vips-half.jpg[Q=80]", "0.5" }, {}, [] {});
}

void CompressVideoMedium(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    if (!bench.clip()) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    pluginRow(state, 0, [&](benchmark::State& s) {
        s.PauseTiming();
        fs::remove(bench.doc() + "/medium.mp4");
        s.ResumeTiming();
        auto answer = bench.call("compressVideo",
            R"([{"src":"_doc/clip.mp4","quality":"medium","filename":"_doc/medium.mp4"}, "@"])");
        if (!succeeded(answer)) {
            s.SkipWithError("compressVideo failed");
            return false;
        }
        return true;
    });
}

void FfmpegMedium(benchmark::State& state)
{
    auto& bench = ZipBench::shared();
    auto clip = bench.clip();
    if (!clip) {
        state.SkipWithError("cannot make the clip");
        return;
    }
    toolRow(state, 0,
        { "ffmpeg", "-v", "error", "-y", "-i", *clip, "-vf", "scale=960:540", "-r", "30", "-c:v", "libx264",
            "-b:v", "1500k", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart",
            bench.doc() + "/ffmpeg-medium.mp4" },
        {}, [] {});
}

BENCHMARK(ZipCompressFolder)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ZipCommand)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ZipDecompress)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UnzipCommand)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompressImage24MP)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsResize)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompressVideoMedium)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegMedium)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// The image is also held to the tool's peak memory: the plug-in's rise over where the process stood
// against the tool's own peak.
const bench::Ratios zipRatios {
    { "ZipCompressFolder", "ZipCommand", 1.2 },
    { "ZipDecompress", "UnzipCommand", 1.2 },
    { "CompressImage24MP", "VipsResize", 2 },
    { bench::counter("CompressImage24MP", "peak_rise_MB"), bench::counter("VipsResize", "peak_MB"), 2 },
    { "CompressVideoMedium", "FfmpegMedium", 1.15 },
};
