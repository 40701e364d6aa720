// The full editor's result of a 4000 × 3000 camera photo edited with 20 pen strokes, 10 texts and a
// mosaic area: the canvas rendered at the photo's size and handed back as a KWPhotoEdit (poster and
// JPEG data), beside `vips composite2` of an overlay of the same marks (a PNG made once per run)
// over the same photo and `jpegsave` of the result. The photo and the overlay are made once per run
// in a temporary folder.
#include "bench/PhotoFiles.h"
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "editor/KWBrush.h"
#include "editor/KWDrawView.h"
#include "editor/KWEditingView.h"
#include "editor/KWMEImageOutput.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWStickerItem.h"
#include "editor/KWText.h"
#include "editor/KWTipsGuideManager.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/base/TemporaryFolder_test.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/dispatch/MainLoop.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFullEditWidth = 4000;
constexpr int kFullEditHeight = 3000;
constexpr int kFullEditStrokes = 20;
constexpr int kFullEditTexts = 10;
constexpr double kFullEditCanvasWidth = 375;
constexpr double kFullEditCanvasHeight = 812;
constexpr double kFullEditPenWidth = 5;
constexpr double kFullEditMosaicWidth = 30;

// A stroke in fractions of the photo: a wave across it, a little lower each time.
std::vector<CGPoint> fullEditStrokePath(int index)
{
    std::vector<CGPoint> path;
    for (int i = 0; i <= 16; ++i) {
        double x = 0.05 + 0.9 * i / 16.0;
        double y = 0.04 + 0.045 * index + 0.02 * ((i % 4) - 1.5) / 1.5;
        path.push_back({ x, y });
    }
    return path;
}

// The mosaic area in fractions of the photo: one broad zigzag.
std::vector<CGPoint> fullEditMosaicPath()
{
    return { { 0.55, 0.55 }, { 0.85, 0.6 }, { 0.55, 0.65 }, { 0.85, 0.7 }, { 0.55, 0.75 }, { 0.85, 0.8 } };
}

rt::Ref<KWText> fullEditText(int index)
{
    std::string words = "Text " + std::to_string(index + 1);
    auto string = rt::make<NSAttributedString>(std::u16string(words.begin(), words.end()), nullptr);
    return rt::make<KWText>(string, nullptr, CGRect { { 0, 0 }, { 90, 40 } });
}

class PhotoEditFullBench final {
public:
    static PhotoEditFullBench& shared()
    {
        static PhotoEditFullBench instance;
        return instance;
    }

    std::optional<std::string> photoPath()
    {
        std::string path = m_folder / "photo.jpg";
        if (!bench::noisyPhotoJPEG(path, kFullEditWidth, kFullEditHeight, 90))
            return std::nullopt;
        return path;
    }

    // The marks alone, at the photo's size: the peer's overlay.
    std::optional<std::string> overlayPath()
    {
        std::string path = m_folder / "overlay.png";
        if (m_overlayMade)
            return path;
        auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFullEditWidth, kFullEditHeight);
        auto* cr = cairo_create(surface);
        const double scale = kFullEditWidth / kFullEditCanvasWidth;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_source_rgba(cr, 0.96, 0.71, 0.28, 1);
        cairo_set_line_width(cr, kFullEditPenWidth * scale);
        for (int s = 0; s < kFullEditStrokes; ++s) {
            auto path = fullEditStrokePath(s);
            cairo_move_to(cr, path[0].x * kFullEditWidth, path[0].y * kFullEditHeight);
            for (size_t i = 1; i < path.size(); ++i)
                cairo_line_to(cr, path[i].x * kFullEditWidth, path[i].y * kFullEditHeight);
            cairo_stroke(cr);
        }
        cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
        cairo_set_line_width(cr, kFullEditMosaicWidth * scale);
        auto mosaic = fullEditMosaicPath();
        cairo_move_to(cr, mosaic[0].x * kFullEditWidth, mosaic[0].y * kFullEditHeight);
        for (size_t i = 1; i < mosaic.size(); ++i)
            cairo_line_to(cr, mosaic[i].x * kFullEditWidth, mosaic[i].y * kFullEditHeight);
        cairo_stroke(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 24 * scale);
        for (int t = 0; t < kFullEditTexts; ++t) {
            std::string words = "Text " + std::to_string(t + 1);
            cairo_move_to(cr, (0.1 + 0.08 * t) * kFullEditWidth, (0.2 + 0.07 * t) * kFullEditHeight);
            cairo_show_text(cr, words.c_str());
        }
        cairo_destroy(cr);
        m_overlayMade = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return m_overlayMade ? std::optional<std::string>(path) : std::nullopt;
    }

    const std::string& folder() const { return m_folder.path(); }

private:
    PhotoEditFullBench() = default;
    TemporaryFolder m_folder;
    bool m_overlayMade { false };
};

// The view holding the canvas's layers: the end of its chain of executors.
UIView* fullEditLayerHolder(UIView* canvas)
{
    UIView* view = canvas;
    while (auto next = UIViewKWEditingProtocol::kw_protocolxecutor(view))
        view = next.get();
    return view;
}

// The edit as a user makes it: strokes, texts and the mosaic on a canvas of a phone's size.
rt::Ref<KWEditingView> fullEditCanvas(const rt::Ref<UIImage>& photo)
{
    // The texts would register the pinch tip in the user's caches folder.
    KWTipsGuideManager::turnOffForProcess();
    auto canvas
        = rt::make<KWEditingView>(CGRect { { 0, 0 }, { kFullEditCanvasWidth, kFullEditCanvasHeight } });
    canvas->setImage(photo, nullptr);
    UIView* holder = fullEditLayerHolder(canvas.get());
    auto draw = UIViewKWEditingProtocol::kw_drawView(holder);
    auto splash = UIViewKWEditingProtocol::kw_splashView(holder);
    if (!draw || !splash)
        return nullptr;
    const CGSize area = draw->bounds().size;
    auto at = [&area](CGPoint p) { return CGPoint { p.x * area.width, p.y * area.height }; };

    std::vector<rt::Id> tracks;
    auto pen = rt::make<KWPaintBrush>();
    pen->setLineColor(UIColor::colorWithRed(0.96, 0.71, 0.28, 1));
    pen->setLineWidth(kFullEditPenWidth);
    for (int s = 0; s < kFullEditStrokes; ++s) {
        auto path = fullEditStrokePath(s);
        pen->createDrawLayerWithPoint(at(path[0]));
        for (size_t i = 1; i < path.size(); ++i)
            pen->addPoint(at(path[i]));
        if (auto track = pen->allTracks())
            tracks.push_back(track);
    }
    draw->setData(NSDictionary::dictionary(
        { { NSString::string(kKWDrawViewDataKey), rt::make<NSArray>(std::move(tracks)) } }));

    // The mosaic's pattern first, as the tool bar's spinner waits for it.
    auto loaded = std::make_shared<bool>(false);
    KWMosaicBrush::loadBrushImage(photo, 15, area, true, [loaded](bool) { *loaded = true; });
    dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(2), [loaded] { return *loaded; });
    auto mosaic = rt::make<KWMosaicBrush>();
    mosaic->setLineWidth(kFullEditMosaicWidth);
    auto zigzag = fullEditMosaicPath();
    mosaic->createDrawLayerWithPoint(at(zigzag[0]));
    for (size_t i = 1; i < zigzag.size(); ++i)
        mosaic->addPoint(at(zigzag[i]));
    std::vector<rt::Id> splashTracks;
    if (auto track = mosaic->allTracks())
        splashTracks.push_back(track);
    splash->setData(NSDictionary::dictionary(
        { { NSString::string(kKWDrawViewDataKey), rt::make<NSArray>(std::move(splashTracks)) } }));

    for (int t = 0; t < kFullEditTexts; ++t) {
        auto item = rt::make<KWStickerItem>()->init();
        item->setText(fullEditText(t));
        UIViewKWEditingProtocol::createSticker(holder, rt::Id(item));
    }
    UIViewKWEditingProtocol::stickerDeactivated(holder);
    return canvas;
}

void KWPhotoEditFullResult(benchmark::State& state)
{
    auto path = PhotoEditFullBench::shared().photoPath();
    if (!path) {
        state.SkipWithError("libvips could not make the photo");
        return;
    }
    auto photo = KWMEDecodedImage(UIImage::imageWithData(NSData::dataWithContentsOfFile(*path)));
    auto canvas = photo ? fullEditCanvas(photo) : nullptr;
    if (!canvas) {
        state.SkipWithError("the canvas could not be made");
        return;
    }
    for (auto _ : state) {
        auto data = canvas->photoEditData();
        auto rendered = std::make_shared<rt::Ref<UIImage>>();
        auto done = std::make_shared<bool>(false);
        canvas->createEditImage([rendered, done](const rt::Ref<UIImage>& image) {
            *rendered = image;
            *done = true;
        });
        dsp::runUntil(dsp::Clock::now() + std::chrono::minutes(2), [done] { return *done; });
        auto edit = *rendered ? rt::make<KWPhotoEdit>()->initWithEditImageDurations(
                        photo, KWMEDecodedImage(*rendered), nullptr, data)
                              : nullptr;
        if (!data || !edit || !edit->editPreviewData() || !edit->editPosterImage()
            || edit->editPreviewImage()->CGImage()->width() != kFullEditWidth) {
            state.SkipWithError("the edit did not go through");
            return;
        }
        benchmark::DoNotOptimize(edit->editPreviewData()->length());
    }
}

void VipsComposite2JPEG(benchmark::State& state)
{
    auto path = PhotoEditFullBench::shared().photoPath();
    auto overlay = PhotoEditFullBench::shared().overlayPath();
    if (!path || !overlay) {
        state.SkipWithError("the photo or the overlay could not be made");
        return;
    }
    const std::string& folder = PhotoEditFullBench::shared().folder();
    std::string composed = folder + "/composed.v";
    std::string out = folder + "/theirs.jpg";
    for (auto _ : state) {
        bool ok = bench::runTool({ "vips", "composite2", *path, *overlay, composed, "over" }).ok
            && bench::runTool({ "vips", "jpegsave", composed, out, "--Q",
                                  std::to_string(static_cast<int>(cg::kDefaultLossyQuality * 100)) })
                   .ok;
        if (!ok) {
            state.SkipWithError("a vips step failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(KWPhotoEditFullResult)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VipsComposite2JPEG)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios photoEditFullRatios {
    { "KWPhotoEditFullResult", "VipsComposite2JPEG", 1.5 },
};

} // namespace
