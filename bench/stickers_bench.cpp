// The sticker library's downloads and decoding beside the programs that do the same work: 200
// images from a 127.0.0.1 server through the download manager (five at a time, nothing cached)
// beside `curl --parallel --parallel-max 5` of the same URLs, and the first frame of a 4000 × 3000
// JPEG decoded to 1000 × 750 beside `vipsthumbnail` at that size.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/unopened/stickers/KWDownloadManager.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/base/NSData.h"
#include "platform/base/Paths.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/LocalServer_test.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kStickerCount = 200;
constexpr size_t kStickerBytes = 30000;

class StickersBench final {
public:
    static StickersBench& shared()
    {
        static StickersBench instance;
        return instance;
    }

    std::vector<std::string> urls(int round) const
    {
        std::vector<std::string> list;
        for (int k = 0; k < kStickerCount; ++k)
            list.push_back(
                m_server.url("/sticker/" + std::to_string(round) + "/" + std::to_string(k) + ".png"));
        return list;
    }
    const std::string& folder() const { return m_folder.path(); }
    std::optional<std::string> photo()
    {
        std::string path = m_folder / "photo.jpg";
        if (!bench::noisyPhotoJPEG(path, 4000, 3000, 90))
            return std::nullopt;
        return path;
    }

private:
    StickersBench()
    {
        m_server.server().Get(R"(/sticker/.*)", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "image/png");
        });
    }
    TemporaryFolder m_folder;
    LocalServer m_server;
    std::string m_body = std::string(kStickerBytes, 's');
};

void StickerManagerDownload200(benchmark::State& state)
{
    auto& bench = StickersBench::shared();
    paths::setHomeDirectory(bench.folder());
    auto manager = rt::make<KWDownloadManager>();
    manager->setCacheData(false);
    int round = 0;
    for (auto _ : state) {
        int answered = 0;
        int failed = 0;
        for (const auto& url : bench.urls(round++)) {
            manager->kw_downloadURL(NSURL::URLWithString(url), nullptr,
                [&](rt::Ref<NSData> data, rt::Ref<NSError>, rt::Ref<NSURL>) {
                    ++answered;
                    failed += !data || data->length() != kStickerBytes;
                });
        }
        bool done = dsp::runUntil(
            dsp::Clock::now() + std::chrono::minutes(2), [&] { return answered == kStickerCount; });
        if (!done || failed) {
            state.SkipWithError("not every sticker came");
            break;
        }
    }
    manager = nullptr;
    dsp::runUntilIdle();
    paths::setHomeDirectory("");
}

void CurlParallelDownload200(benchmark::State& state)
{
    auto& bench = StickersBench::shared();
    int round = 1000;
    for (auto _ : state) {
        std::vector<std::string> arguments { "curl", "--silent", "--no-progress-meter", "--fail",
            "--parallel", "--parallel-max", "5" };
        for (const auto& url : bench.urls(round++)) {
            arguments.push_back(url);
            arguments.push_back("--output");
            arguments.push_back("/dev/null");
        }
        if (!bench::runTool(arguments).ok) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}

void StickerDecodeJPEGTo1000(benchmark::State& state)
{
    auto path = StickersBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    for (auto _ : state) {
        auto image = dataDecodedImageWithSize(NSData::dataWithContentsOfFile(*path).get(), { 1000, 750 }, 1);
        if (!image || image->CGImage()->width() != 1000 || image->CGImage()->height() != 750) {
            state.SkipWithError("the photo did not decode");
            return;
        }
    }
}

void VipsThumbnailJPEGTo1000(benchmark::State& state)
{
    auto path = StickersBench::shared().photo();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    std::string out = StickersBench::shared().folder() + "/thumbnail.v";
    for (auto _ : state) {
        if (!bench::runTool({ "vipsthumbnail", *path, "--size", "1000x750", "-o", out }).ok) {
            state.SkipWithError("vipsthumbnail failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(StickerManagerDownload200)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CurlParallelDownload200)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StickerDecodeJPEGTo1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsThumbnailJPEGTo1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios stickersRatios {
    { "StickerManagerDownload200", "CurlParallelDownload200", 1.3 },
    { "StickerDecodeJPEGTo1000", "VipsThumbnailJPEGTo1000", 1.5 },
};

} // namespace
