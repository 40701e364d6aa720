// File digests: the file plug-in's getFileInfo (MD5 and SHA-1, streamed on the concurrent
// background queue, answered on the main thread) beside md5sum and sha1sum on the same generated
// file in the same run. Each run reports its throughput and its peak resident size: for the plug-in
// the process's high-water mark during the run and how far it rose above where it started, for
// the command line tools the child's own peak. The file size is the benchmark's argument: 64 MiB
// for a quick look, 1 GiB for the figure that counts (--benchmark_filter=/1073741824).
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/kivbase/QNDCoreAppContext.h"
#include "plugins/services/PGFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// A plug-in over an application of its own whose documents hold the generated files.
class DigestBench final {
public:
    static DigestBench& shared()
    {
        static DigestBench instance;
        return instance;
    }

    // The path of a file of `size` bytes of pseudo-random data, made on first use, written in
    // chunks so that making it never holds it whole either.
    const std::string& fileOfSize(int64_t size)
    {
        auto found = m_files.find(size);
        if (found != m_files.end())
            return found->second;
        std::string path = m_doc + "/data-" + std::to_string(size) + ".bin";
        std::ofstream out(path, std::ios::binary);
        std::vector<uint64_t> chunk(1 << 17);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int64_t written = 0; written < size;) {
            for (auto& word : chunk) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                word = state;
            }
            auto step
                = std::min<int64_t>(size - written, static_cast<int64_t>(chunk.size() * sizeof(uint64_t)));
            out.write(reinterpret_cast<const char*>(chunk.data()), step);
            written += step;
        }
        return m_files.emplace(size, path).first->second;
    }

    // getFileInfo through the plug-in, as a page would call it; the digest, or nothing.
    std::optional<std::string> getFileInfo(const std::string& path, const char* algorithm)
    {
        std::string pagePath = "_doc/" + std::filesystem::path(path).filename().string();
        auto options = NSDictionary::dictionary(
            { { nsstr("filePath"), nsstr(pagePath) }, { nsstr("digestAlgorithm"), nsstr(algorithm) } });
        std::string callbackId = "digest" + std::to_string(++m_calls);
        std::string answer;
        setAnswerObserver([&](const std::string&, const std::string& id, const std::string& json) {
            if (id != callbackId)
                return;
            answer = json;
            dsp::stopMainLoop();
        });
        m_plugin->execMethod(PGMethod::method(
            nsstr("File"), nsstr("getFileInfo"), NSArray::array({ nsstr(callbackId), options }), nullptr));
        dsp::runMainLoop();
        setAnswerObserver(nullptr);
        size_t at = answer.find("\"digest\":\"");
        if (at == std::string::npos)
            return std::nullopt;
        return answer.substr(at + 10, answer.find('"', at + 10) - at - 10);
    }

    ~DigestBench()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    DigestBench()
    {
        char pattern[] = "/tmp/file-bench-XXXXXX";
        m_root = ::mkdtemp(pattern);
        std::string previousHome = paths::homeDirectory();
        paths::setHomeDirectory(m_root + "/data");
        auto app = rt::make<QNDCoreAppContext>();
        app->appInfo()->m_id = "filebench";
        app->appInfo()->m_wwwPath = m_root + "/app";
        app->appInfo()->m_documentPath = m_doc = m_root + "/doc";
        std::filesystem::create_directories(m_root + "/app");
        m_app = app;
        m_plugin = rt::make<PGFile>();
        m_plugin->initWithWebView(nullptr, m_app.get());
        // Other benchmarks of this program keep their own home.
        paths::setHomeDirectory(previousHome);
    }

    std::string m_root;
    std::string m_doc;
    rt::Ref<QNDCoreAppContext> m_app;
    rt::Ref<PGFile> m_plugin;
    std::map<int64_t, std::string> m_files;
    int m_calls { 0 };
};

using bench::resetPeakResident;
using bench::statusKilobytes;
using bench::ToolRun;

void pluginDigest(benchmark::State& state, const char* algorithm, const char* peer)
{
    auto& bench = DigestBench::shared();
    const std::string& path = bench.fileOfSize(state.range(0));
    // The peer's answer on the same file is the reference the plug-in must match.
    ToolRun reference = bench::runTool({ peer, path });
    if (!reference.ok) {
        state.SkipWithError("the reference tool could not run");
        return;
    }
    long startKilobytes = statusKilobytes("VmRSS:");
    resetPeakResident();
    for (auto _ : state) {
        auto digest = bench.getFileInfo(path, algorithm);
        if (!digest || !reference.output.starts_with(*digest)) {
            state.SkipWithError("the digest differs from the reference tool's");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MB"] = static_cast<double>(statusKilobytes("VmHWM:")) / 1024.0;
    state.counters["rss_rise_MB"] = static_cast<double>(statusKilobytes("VmHWM:") - startKilobytes) / 1024.0;
}

void toolDigest(benchmark::State& state, const char* tool)
{
    const std::string& path = DigestBench::shared().fileOfSize(state.range(0));
    long peak = 0;
    for (auto _ : state) {
        ToolRun run = bench::runTool({ tool, path });
        if (!run.ok) {
            state.SkipWithError("the tool could not run");
            return;
        }
        peak = std::max(peak, run.peakKilobytes);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}

void GetFileInfoMD5(benchmark::State& state)
{
    pluginDigest(state, "md5", "md5sum");
}
void Md5sum(benchmark::State& state)
{
    toolDigest(state, "md5sum");
}
void GetFileInfoSHA1(benchmark::State& state)
{
    pluginDigest(state, "sha1", "sha1sum");
}
void Sha1sum(benchmark::State& state)
{
    toolDigest(state, "sha1sum");
}

// Every run reads the file from a warm page cache: it was just written, and each plug-in run reads
// it through the reference tool first.
#define FILE_DIGEST_BENCH(name)                                                                              \
    BENCHMARK(name)->Arg(64 << 20)->Arg(int64_t { 1 } << 30)->UseRealTime()->Unit(benchmark::kMillisecond)
FILE_DIGEST_BENCH(GetFileInfoMD5);
FILE_DIGEST_BENCH(Md5sum);
FILE_DIGEST_BENCH(GetFileInfoSHA1);
FILE_DIGEST_BENCH(Sha1sum);

} // namespace

// Within 10% of the tools; the 64 MiB pairs are the quick look, the 1 GiB ones the figure that counts.
const bench::Ratios fileRatios {
    { "GetFileInfoMD5/67108864", "Md5sum/67108864", 1.1 },
    { "GetFileInfoMD5/1073741824", "Md5sum/1073741824", 1.1 },
    { "GetFileInfoSHA1/67108864", "Sha1sum/67108864", 1.1 },
    { "GetFileInfoSHA1/1073741824", "Sha1sum/1073741824", 1.1 },
};
