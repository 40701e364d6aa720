// The gallery's picked-photo roads over a pick of 20 camera photos (4032 × 3024), one photo after
// the other as the plug-in writes them: each photo's data read, turned into what is stored and
// written. The compressed road (the 1080 rule, JPEG at quality 0.5) stands beside `vipsthumbnail` to
// the same size at Q=50 over the same 20 files; the HEIC originals (JPEG of the picture, its
// orientation as the tag) beside `vips copy x.heic x.jpg` for each. The photos are made once per run
// with the ffmpeg program, the HEIC files from them with vips.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "plugins/capture/PGGalleryPhotoData.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kGalleryBenchPick = 20;

class GalleryBench final {
public:
    static GalleryBench& shared()
    {
        static GalleryBench instance;
        return instance;
    }

    const std::string& folder() const { return m_folder.path(); }

    std::optional<std::vector<std::string>> jpegs()
    {
        std::string dir = m_folder.path() + "/jpeg";
        std::filesystem::create_directories(dir);
        return bench::cameraPhotos(dir, kGalleryBenchPick);
    }

    // The same pictures as HEIC, made from the first JPEG once and copied.
    std::optional<std::vector<std::string>> heics()
    {
        namespace fs = std::filesystem;
        auto sources = jpegs();
        if (!sources)
            return std::nullopt;
        std::string dir = m_folder.path() + "/heic";
        fs::create_directories(dir);
        std::string first = dir + "/photo0.heic";
        if (!fs::exists(first) && !bench::runTool({ "vips", "copy", sources->front(), first }).ok)
            return std::nullopt;
        std::vector<std::string> paths { first };
        for (int i = 1; i < kGalleryBenchPick; ++i) {
            std::string path = dir + "/photo" + std::to_string(i) + ".heic";
            if (!fs::exists(path))
                fs::copy_file(first, path);
            paths.push_back(path);
        }
        return paths;
    }

    std::string outDir(const char* name) const
    {
        std::string dir = m_folder.path() + "/" + name;
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    GalleryBench() = default;
    TemporaryFolder m_folder;
};

// One photo as the plug-in stores it; the stored picture's width, 0 when nothing was written.
size_t galleryBenchStore(const std::string& source, const std::string& out, bool heif)
{
    auto data = NSData::dataWithContentsOfFile(source);
    auto stored = heif ? PGGalleryPhotoData::heifAsJPEG(data)
                       : PGGalleryPhotoData::compressedData(data, PGGalleryKeepData::No);
    if (!stored || !stored->writeToFile(out, WriteMode::InPlace))
        return 0;
    auto header = cg::readImageHeader(stored->bytes());
    return header.ok() ? header.value().width : 0;
}

void galleryBenchOurs(benchmark::State& state, bool heif, size_t width)
{
    auto& shared = GalleryBench::shared();
    auto photos = heif ? shared.heics() : shared.jpegs();
    if (!photos) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    std::string out = shared.outDir(heif ? "ours-heic" : "ours-compressed");
    for (auto _ : state) {
        for (size_t i = 0; i < photos->size(); ++i) {
            if (galleryBenchStore((*photos)[i], out + "/" + std::to_string(i) + ".jpg", heif) != width) {
                state.SkipWithError("a photo was not stored at its size");
                return;
            }
        }
    }
}

void GalleryCompressedPick(benchmark::State& state)
{
    galleryBenchOurs(state, false, 1440);
}

void VipsThumbnailGalleryPick(benchmark::State& state)
{
    auto& shared = GalleryBench::shared();
    auto photos = shared.jpegs();
    if (!photos) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    std::vector<std::string> command { "vipsthumbnail" };
    command.insert(command.end(), photos->begin(), photos->end());
    for (const char* argument : { "--size", "1440", "-o" })
        command.push_back(argument);
    command.push_back(shared.outDir("theirs-compressed") + "/%s.jpg[Q=50]");
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

void GalleryHEICOriginalPick(benchmark::State& state)
{
    galleryBenchOurs(state, true, 4032);
}

void VipsCopyHEICPick(benchmark::State& state)
{
    auto& shared = GalleryBench::shared();
    auto photos = shared.heics();
    if (!photos) {
        state.SkipWithError("the photos could not be made");
        return;
    }
    std::string out = shared.outDir("theirs-heic");
    for (auto _ : state) {
        for (size_t i = 0; i < photos->size(); ++i) {
            if (!bench::runTool({ "vips", "copy", (*photos)[i], out + "/" + std::to_string(i) + ".jpg" })
                     .ok) {
                state.SkipWithError("vips copy failed");
                return;
            }
        }
    }
}

} // namespace

BENCHMARK(GalleryCompressedPick)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailGalleryPick)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GalleryHEICOriginalPick)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsCopyHEICPick)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios galleryRatios {
    { "GalleryCompressedPick", "VipsThumbnailGalleryPick", 1.5 },
    { "GalleryHEICOriginalPick", "VipsCopyHEICPick", 1.5 },
};

} // namespace
