// The editing tools' image filters on a 4000 × 3000 photo, beside the vips programs doing the same
// arithmetic on the same pixels in libvips' own format (four bands of bytes, read from and written
// to .v files, which cost no coding): a colour matrix beside `vips recomb` followed by `vips
// linear` for the offsets, and three effects beside the vips operation closest to each (`invert`,
// a luma `recomb`, `colourspace` to linear light). The filter bar's previews (the twelve effects
// on a thumbnail) are shown for scale. Our side starts from the decoded picture in memory, as
// the editor holds it.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/KWFilterEffects.h"
#include "editor/unopened/filters/KWColorMatrixImageForType.h"
#include "platform/base/NSData.h"
#include "platform/base/TemporaryFolder_test.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr int kUnopenedFiltersWidth = 4000;
constexpr int kUnopenedFiltersHeight = 3000;
constexpr int kUnopenedFiltersPreviewWidth = 300;
constexpr int kUnopenedFiltersPreviewHeight = 225;

class UnopenedFiltersBench final {
public:
    static UnopenedFiltersBench& shared()
    {
        static UnopenedFiltersBench instance;
        return instance;
    }

    std::string path(const std::string& name) const { return m_folder / name; }

    // The photo decoded, made once per run.
    rt::Ref<UIImage> photo()
    {
        if (!m_photo
            && bench::noisyPhotoJPEG(path("photo.jpg"), kUnopenedFiltersWidth, kUnopenedFiltersHeight, 90))
            m_photo = UIImage::imageWithData(NSData::dataWithContentsOfFile(path("photo.jpg")));
        return m_photo;
    }
    // The same pixels with an opaque alpha band, in libvips' format.
    std::optional<std::string> vipsPhoto()
    {
        std::string out = path("photo.v");
        if (!m_vipsReady) {
            m_vipsReady
                = photo() && bench::runTool({ "vips", "bandjoin_const", path("photo.jpg"), out, "255" }).ok;
        }
        return m_vipsReady ? std::optional(out) : std::nullopt;
    }
    rt::Ref<UIImage> preview()
    {
        if (!m_preview
            && bench::noisyPhotoJPEG(
                path("preview.jpg"), kUnopenedFiltersPreviewWidth, kUnopenedFiltersPreviewHeight, 90))
            m_preview = UIImage::imageWithData(NSData::dataWithContentsOfFile(path("preview.jpg")));
        return m_preview;
    }
    std::optional<std::string> vipsPreview()
    {
        std::string out = path("preview.v");
        if (!m_vipsPreviewReady) {
            m_vipsPreviewReady = preview()
                && bench::runTool({ "vips", "bandjoin_const", path("preview.jpg"), out, "255" }).ok;
        }
        return m_vipsPreviewReady ? std::optional(out) : std::nullopt;
    }

private:
    UnopenedFiltersBench() = default;
    TemporaryFolder m_folder;
    rt::Ref<UIImage> m_photo;
    rt::Ref<UIImage> m_preview;
    bool m_vipsReady { false };
    bool m_vipsPreviewReady { false };
};

// A vips matrix file of rows × columns.
std::string unopenedFiltersMatrixFile(
    const std::string& name, int rows, int columns, const float* values, int stride)
{
    std::string file = UnopenedFiltersBench::shared().path(name);
    std::ofstream out(file);
    out << columns << " " << rows << "\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            out << values[r * stride + c] << (c + 1 < columns ? " " : "\n");
    }
    return file;
}

void KWColorMatrixImage(benchmark::State& state)
{
    auto photo = UnopenedFiltersBench::shared().photo();
    if (!photo) {
        state.SkipWithError("ffmpeg could not make the photo");
        return;
    }
    long type = state.range(0);
    for (auto _ : state) {
        auto out = KWColorMatrixImageForType(photo, type);
        if (!out || out->CGImage()->width() != kUnopenedFiltersWidth) {
            state.SkipWithError("the matrix gave no picture");
            return;
        }
        benchmark::DoNotOptimize(out->CGImage()->bytes().data());
    }
}

// The 4 × 4 weights through `recomb`, then the offsets through `linear` back to bytes.
void VipsRecombLinear(benchmark::State& state)
{
    auto photo = UnopenedFiltersBench::shared().vipsPhoto();
    const KWColorMatrix* matrix = KWColorMatrixForType(state.range(0));
    if (!photo || !matrix) {
        state.SkipWithError("vips could not take the photo");
        return;
    }
    auto& bench = UnopenedFiltersBench::shared();
    std::string weights = unopenedFiltersMatrixFile("weights.mat", 4, 4, matrix->data(), 5);
    // A leading space keeps a negative first offset from reading as an option.
    std::ostringstream offsets;
    for (int row = 0; row < 4; ++row)
        offsets << " " << (*matrix)[size_t(row * 5 + 4)];
    std::string combined = bench.path("combined.v");
    std::string out = bench.path("matrix.v");
    for (auto _ : state) {
        bool ok = bench::runTool({ "vips", "recomb", *photo, combined, weights }).ok
            && bench::runTool({ "vips", "linear", combined, out, "1 1 1 1", offsets.str(), "--uchar" }).ok;
        if (!ok) {
            state.SkipWithError("a vips step failed");
            return;
        }
    }
}

void KWFilterEffectImage(benchmark::State& state)
{
    auto photo = UnopenedFiltersBench::shared().photo();
    if (!photo) {
        state.SkipWithError("ffmpeg could not make the photo");
        return;
    }
    long type = state.range(0);
    for (auto _ : state) {
        auto out = KWFilterImageForType(photo, type);
        if (!out || out == photo || out->CGImage()->width() != kUnopenedFiltersWidth) {
            state.SkipWithError("the effect gave no picture");
            return;
        }
        benchmark::DoNotOptimize(out->CGImage()->bytes().data());
    }
}

// The vips operation closest to each effect measured: invert (11), a luma recomb (5), and sRGB to
// linear light (10).
void VipsEffect(benchmark::State& state)
{
    auto photo = UnopenedFiltersBench::shared().vipsPhoto();
    if (!photo) {
        state.SkipWithError("vips could not take the photo");
        return;
    }
    auto& bench = UnopenedFiltersBench::shared();
    std::string out = bench.path("effect.v");
    const float luma[] { 0.299f, 0.587f, 0.114f, 0, 0.299f, 0.587f, 0.114f, 0, 0.299f, 0.587f, 0.114f, 0, 0,
        0, 0, 1 };
    std::string lumaFile = unopenedFiltersMatrixFile("luma.mat", 4, 4, luma, 4);
    std::vector<std::string> command;
    switch (state.range(0)) {
    case 11:
        command = { "vips", "invert", *photo, out };
        break;
    case 5:
        command = { "vips", "recomb", *photo, out, lumaFile };
        break;
    default:
        command = { "vips", "colourspace", *photo, out, "scrgb" };
        break;
    }
    for (auto _ : state) {
        if (!bench::runTool(command).ok) {
            state.SkipWithError("vips failed");
            return;
        }
    }
}

void KWFilterPreviews(benchmark::State& state)
{
    auto preview = UnopenedFiltersBench::shared().preview();
    if (!preview) {
        state.SkipWithError("ffmpeg could not make the thumbnail");
        return;
    }
    for (auto _ : state) {
        for (long type = kKWFilterFirstEffectType; type <= kKWFilterLastEffectType; ++type)
            benchmark::DoNotOptimize(KWFilterImageForType(preview, type).get());
    }
}

void VipsPreviewInverts(benchmark::State& state)
{
    auto preview = UnopenedFiltersBench::shared().vipsPreview();
    if (!preview) {
        state.SkipWithError("vips could not take the thumbnail");
        return;
    }
    std::string out = UnopenedFiltersBench::shared().path("preview-out.v");
    for (auto _ : state) {
        for (long type = kKWFilterFirstEffectType; type <= kKWFilterLastEffectType; ++type) {
            if (!bench::runTool({ "vips", "invert", *preview, out }).ok) {
                state.SkipWithError("vips failed");
                return;
            }
        }
    }
}

} // namespace

BENCHMARK(KWColorMatrixImage)
    ->Arg(1)
    ->Arg(10)
    ->Arg(17)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VipsRecombLinear)
    ->Arg(1)
    ->Arg(10)
    ->Arg(17)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KWFilterEffectImage)
    ->Arg(5)
    ->Arg(10)
    ->Arg(11)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(VipsEffect)->Arg(5)->Arg(10)->Arg(11)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KWFilterPreviews)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsPreviewInverts)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios unopenedFiltersRatios {
    { "KWColorMatrixImage/1", "VipsRecombLinear/1", 1 },
    { "KWColorMatrixImage/10", "VipsRecombLinear/10", 1 },
    { "KWColorMatrixImage/17", "VipsRecombLinear/17", 1 },
    { "KWFilterEffectImage/5", "VipsEffect/5", 1.5 },
    { "KWFilterEffectImage/10", "VipsEffect/10", 1.5 },
    { "KWFilterEffectImage/11", "VipsEffect/11", 1.5 },
    { "KWFilterPreviews", "VipsPreviewInverts", bench::noTarget },
};

} // namespace
