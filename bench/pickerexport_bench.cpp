// The picker manager's video export, request to answer, beside the command-line tools doing the
// same work in the same run: a picked 20 s 1080p H.264/AAC library video
//   - copied (`cp`),
//   - compressed with the compressor's settings (`ffmpeg`: libx264 at 1.5 Mbit/s, 30 fps, AAC at
//     128 kbit/s, the index in front),
//   - and as a slow-motion video: rendered with the highest-quality preset's settings (`ffmpeg`:
//     x264 at constant quality 23, AAC 128 kbit/s 44.1 kHz stereo, the index in front), then `cp`.
// The clip is encoded once per run in a temporary folder; each row writes into a fresh folder.
#include "bench/LibraryAssets.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/photos/PHAsset.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class PickerExportBench final {
public:
    static PickerExportBench& shared()
    {
        static PickerExportBench instance;
        return instance;
    }

    std::optional<std::string> clip()
    {
        if (m_clipMade)
            return m_clip.empty() ? std::nullopt : std::optional(m_clip);
        m_clipMade = true;
        std::string path = m_folder / "clip.mp4";
        bool made
            = bench::runTool({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100", "-t", "20", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-b:v", "8M", "-c:a", "aac", "-b:a", "128k", path })
                  .ok;
        if (made)
            m_clip = path;
        return clip();
    }

    // The clip as a library video, plain or slow motion.
    rt::Ref<PHAsset> asset(bool slowMotion)
    {
        auto path = clip();
        if (!path)
            return nullptr;
        if (!m_ready || !bench::libraryHolds(m_plainID, *path) || !bench::libraryHolds(m_slowID, *path)) {
            photos::resetLibrary();
            photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
            for (bool slow : { false, true }) {
                photos::AssetRecord record;
                record.file = *path;
                record.originalFile = *path;
                record.filename = slow ? "SLOMO.MOV" : "IMG_0001.MOV";
                photos::probeAssetFile(record, false, false, false);
                if (slow)
                    record.mediaSubtypes |= PHAssetMediaSubtypeVideoHighFrameRate;
                (slow ? m_slowID : m_plainID) = photos::addAsset(record);
            }
            m_ready = true;
        }
        return PHAsset::fetchAssetsWithLocalIdentifiers({ slowMotion ? m_slowID : m_plainID }, nullptr)
            ->at<PHAsset>(0);
    }

    // Where the outputs go: a folder the page's "_documents/out/" names.
    static std::string outDir() { return paths::join(paths::documentsDirectory(), "out"); }
    // A fresh output folder; the previous row's files are gone.
    std::string freshOutput()
    {
        std::string out = outDir();
        fs::remove_all(out);
        fs::remove_all(paths::temporaryDirectory());
        paths::temporaryDirectory(); // made again, empty
        fs::create_directories(out);
        return out;
    }

    // Everything the rows write stays in the run's own folder (see PickerExportHome).
    std::string home() const { return m_folder / "home"; }

private:
    PickerExportBench() = default;
    TemporaryFolder m_folder;
    std::string m_clip;
    bool m_clipMade { false };
    bool m_ready { false };
    std::string m_plainID;
    std::string m_slowID;
};

// The run's home for one row, the previous one given back after it: the other benchmarks of this
// program keep their own, and this one's folder is gone at exit.
class PickerExportHome final {
public:
    PickerExportHome()
        : m_previous(paths::homeDirectory())
    {
        paths::setHomeDirectory(PickerExportBench::shared().home());
    }
    ~PickerExportHome() { paths::setHomeDirectory(m_previous); }
    PickerExportHome(const PickerExportHome&) = delete;
    PickerExportHome& operator=(const PickerExportHome&) = delete;

private:
    std::string m_previous;
};

void pickerExportRow(benchmark::State& state, bool slowMotion, bool compress)
{
    auto& bench = PickerExportBench::shared();
    auto asset = bench.asset(slowMotion);
    if (!asset) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    auto manager = JZQPImageManager::manager();
    for (auto _ : state) {
        state.PauseTiming();
        auto option = rt::make<PGGalleryOption>();
        bench.freshOutput();
        option->setSavePath(nsstr("_documents/out/"));
        option->setVideoCompress(compress);
        manager->setOption(option);
        state.ResumeTiming();
        struct Answer {
            std::mutex lock;
            bool done { false };
            bool good { false };
        };
        auto answer = std::make_shared<Answer>();
        manager->getVideoOutputPathWithAsset(
            asset.get(),
            [answer](NSString* path) {
                std::lock_guard guard(answer->lock);
                answer->done = true;
                answer->good = path && path->length() > 0;
            },
            [answer](NSString*, NSError*) {
                std::lock_guard guard(answer->lock);
                answer->done = true;
            });
        dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(10), [answer] {
            std::lock_guard guard(answer->lock);
            return answer->done;
        });
        std::lock_guard guard(answer->lock);
        if (!answer->good) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    manager->setOption(nullptr);
}

void toolRow(benchmark::State& state, const std::vector<std::vector<std::string>>& commands)
{
    auto& bench = PickerExportBench::shared();
    if (!bench.clip()) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.freshOutput();
        state.ResumeTiming();
        for (const auto& command : commands) {
            if (!bench::runTool(command).ok) {
                state.SkipWithError("the tool failed");
                return;
            }
        }
    }
}

std::string pickerExportOut(std::string_view name)
{
    return paths::join(PickerExportBench::outDir(), name);
}

void PickerExportCopy(benchmark::State& state)
{
    PickerExportHome home;
    pickerExportRow(state, false, false);
}

void CpPickedVideo(benchmark::State& state)
{
    PickerExportHome home;
    auto clip = PickerExportBench::shared().clip();
    toolRow(state, { { "cp", clip.value_or(""), pickerExportOut("IMG_0001_origin.mp4") } });
}

void PickerExportCompress(benchmark::State& state)
{
    PickerExportHome home;
    pickerExportRow(state, false, true);
}

void FfmpegCompressPickedVideo(benchmark::State& state)
{
    PickerExportHome home;
    auto clip = PickerExportBench::shared().clip();
    toolRow(state,
        { { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip.value_or(""), "-r", "30", "-c:v", "libx264",
            "-b:v", "1500k", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart",
            pickerExportOut("IMG_0001_compressMedium.mp4") } });
}

void PickerExportSlowMotion(benchmark::State& state)
{
    PickerExportHome home;
    pickerExportRow(state, true, false);
}

void FfmpegSlowMotionPickedVideo(benchmark::State& state)
{
    PickerExportHome home;
    auto clip = PickerExportBench::shared().clip();
    std::string rendered = paths::join(paths::temporaryDirectory(), "1video.mp4");
    toolRow(state,
        { { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip.value_or(""), "-c:v", "libx264",
              "-profile:v", "high", "-crf", "23", "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2",
              "-movflags", "+faststart", rendered },
            { "cp", rendered, pickerExportOut("SLOMO_origin.mp4") } });
}

} // namespace

BENCHMARK(PickerExportCopy)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CpPickedVideo)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickerExportCompress)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegCompressPickedVideo)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PickerExportSlowMotion)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegSlowMotionPickedVideo)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios pickerExportRatios {
    { "PickerExportCopy", "CpPickedVideo", 1.1 },
    { "PickerExportCompress", "FfmpegCompressPickedVideo", 1.25 },
    { "PickerExportSlowMotion", "FfmpegSlowMotionPickedVideo", 1.3 },
};

} // namespace
