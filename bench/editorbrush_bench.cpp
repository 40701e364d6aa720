// The splash brushes' loaders for a 1170 × 1560 canvas (a phone photo fitted to the editing view),
// beside the vips programs doing the same filtering: `vips shrink` then `zoom` by 15 for the
// mosaic, `vips gaussblur` sigma 5 for the blur. The photo is made once per run with libvips; the
// loaders take it decoded, as the editor holds it, and vips reads it in its own uncompressed
// format, so neither side pays for decoding.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kEditorBrushWidth = 1170;
constexpr int kEditorBrushHeight = 1560;

class EditorBrushBench final {
public:
    static EditorBrushBench& shared()
    {
        static EditorBrushBench instance;
        return instance;
    }

    // The photo as a JPEG and in vips' own format, made once.
    std::optional<std::string> vipsPhoto()
    {
        std::string jpeg = m_folder / "canvas.jpg";
        std::string raw = m_folder / "canvas.v";
        if (!bench::noisyPhotoJPEG(jpeg, kEditorBrushWidth, kEditorBrushHeight, 90))
            return std::nullopt;
        if (!std::filesystem::exists(raw) && !bench::runTool({ "vips", "copy", jpeg, raw }).ok)
            return std::nullopt;
        return raw;
    }
    rt::Ref<UIImage> photo()
    {
        if (!m_photo && vipsPhoto())
            m_photo = UIImage::imageWithData(NSData::dataWithContentsOfFile(m_folder / "canvas.jpg"));
        // Decoded once, as the editor's image is by the time the loaders run.
        if (m_photo)
            m_photo->CGImage();
        return m_photo;
    }
    const std::string& folder() const { return m_folder.path(); }

private:
    EditorBrushBench() = default;
    TemporaryFolder m_folder;
    rt::Ref<UIImage> m_photo;
};

// Runs one load to its completion on the main loop.
bool editorBrushLoad(const std::function<void(KWBrushLoadCompletion)>& load)
{
    // Shared with the completion: a load that outlives the wait must not write to this frame.
    struct Answer final {
        bool done { false };
        bool success { false };
    };
    auto answer = std::make_shared<Answer>();
    load([answer](bool made) {
        answer->done = true;
        answer->success = made;
    });
    dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(2), [answer] { return answer->done; });
    return answer->done && answer->success;
}

// Runs one loader per iteration on the shared photo at the canvas size, then empties the cache.
template <typename Brush> void editorBrushLoadRows(benchmark::State& state, double level, const char* failure)
{
    auto photo = EditorBrushBench::shared().photo();
    if (!photo) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    for (auto _ : state) {
        bool ok = editorBrushLoad([&](KWBrushLoadCompletion done) {
            Brush::loadBrushImage(
                photo, level, CGSize { kEditorBrushWidth, kEditorBrushHeight }, false, std::move(done));
        });
        if (!ok) {
            state.SkipWithError(failure);
            return;
        }
    }
    KWBrushCache::free();
}

void KWMosaicBrushLoad1170x1560(benchmark::State& state)
{
    editorBrushLoadRows<KWMosaicBrush>(state, 15, "the mosaic colour was not made");
}

void KWBlurryBrushLoad1170x1560(benchmark::State& state)
{
    editorBrushLoadRows<KWBlurryBrush>(state, 5, "the blur colour was not made");
}

void VipsShrinkZoom15(benchmark::State& state)
{
    auto raw = EditorBrushBench::shared().vipsPhoto();
    if (!raw) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    const std::string& folder = EditorBrushBench::shared().folder();
    std::string small = folder + "/small.v";
    std::string blocks = folder + "/blocks.v";
    for (auto _ : state) {
        bool ok = bench::runTool({ "vips", "shrink", *raw, small, "15", "15" }).ok
            && bench::runTool({ "vips", "zoom", small, blocks, "15", "15" }).ok;
        if (!ok) {
            state.SkipWithError("a vips step failed");
            return;
        }
    }
}

void VipsGaussblur5(benchmark::State& state)
{
    auto raw = EditorBrushBench::shared().vipsPhoto();
    if (!raw) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    std::string blurred = EditorBrushBench::shared().folder() + "/blurred.v";
    for (auto _ : state) {
        if (!bench::runTool({ "vips", "gaussblur", *raw, blurred, "5" }).ok) {
            state.SkipWithError("vips gaussblur failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(KWMosaicBrushLoad1170x1560)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsShrinkZoom15)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KWBlurryBrushLoad1170x1560)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsGaussblur5)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios editorBrushRatios {
    { "KWMosaicBrushLoad1170x1560", "VipsShrinkZoom15", 1.5 },
    { "KWBlurryBrushLoad1170x1560", "VipsGaussblur5", 1.5 },
};

} // namespace
