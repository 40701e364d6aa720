// Drawing views and bitmaps beside their peers, in the same run:
// - a 4000 x 3000 PNG loaded into a bitmap and saved as JPEG at quality 50 (what the plug-in's
//   `load` and `save` run on the engine's queue), beside `vips copy in.png out.jpg[Q=50]`;
// - a draw list of 500 rectangles and 500 texts drawn into a drawing view and painted (and painted
//   again), beside the same drawn with direct cairo and pango calls.
#include "bench/Ratio.h"
#include "bench/ToolRun.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/kivbase/PGNativeView.h"
#include "shell/PGBitmapObj.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <filesystem>
#include <pango/pangocairo.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The picture both sides read, made once with ffmpeg.
const std::string& bigPNG()
{
    static const std::string path = [] {
        auto folder = fs::temp_directory_path() / ("drawing-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        auto file = (folder / "in.png").string();
        bench::runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=4000x3000", "-frames:v",
            "1", "-y", file });
        return file;
    }();
    return path;
}

void BitmapLoadSaveJPEG(benchmark::State& state)
{
    auto& input = bigPNG();
    auto output = fs::path(input).parent_path() / "ours.jpg";
    double cpu = 0;
    for (auto _ : state) {
        double before = bench::processCPUSeconds();
        auto bitmap = rt::make<PGBitmapObj>();
        auto read = PGBitmapObj::readFile(input);
        bitmap->applyRead(read);
        long code
            = bitmap->saveToFile(output.string(), true, PGBitmapFormat::JPEG, 0.5, std::nullopt, nullptr);
        cpu += bench::processCPUSeconds() - before;
        if (read.code != 0 || code != 0)
            state.SkipWithError("load or save failed");
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu / state.iterations());
}
BENCHMARK(BitmapLoadSaveJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BitmapVipsCopyJPEG(benchmark::State& state)
{
    auto& input = bigPNG();
    auto output = (fs::path(input).parent_path() / "vips.jpg").string() + "[Q=50]";
    double cpu = 0;
    for (auto _ : state) {
        auto run = bench::runTool({ "vips", "copy", input, output });
        cpu += run.cpuSeconds;
        if (!run.ok)
            state.SkipWithError("vips failed");
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu / state.iterations());
}
BENCHMARK(BitmapVipsCopyJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kPairs = 500;

CGRect cell(int i)
{
    return CGRect { { static_cast<double>((i % 10) * 37), static_cast<double>((i / 10) * 16) }, { 35, 14 } };
}

rt::Ref<NSDictionary> position(CGRect rect)
{
    auto number = [](double v) { return rt::Id(NSNumber::numberWithDouble(v)); };
    return NSDictionary::dictionary(
        { { nsstr("left"), number(rect.origin.x) }, { nsstr("top"), number(rect.origin.y) },
            { nsstr("width"), number(rect.size.width) }, { nsstr("height"), number(rect.size.height) } });
}

// The draw list's elements drawn into a fresh view (styles read, fonts chosen) and painted once.
void DrawListFirstPaint(benchmark::State& state)
{
    auto styles = NSDictionary::dictionary(
        { { nsstr("size"), NSNumber::numberWithDouble(12) }, { nsstr("color"), nsstr("#222222") } });
    std::vector<rt::Ref<NSDictionary>> positions;
    std::vector<rt::Ref<NSString>> texts;
    for (int i = 0; i < kPairs; ++i) {
        positions.push_back(position(cell(i)));
        texts.push_back(nsstr("Item " + std::to_string(i)));
    }
    auto even = nsstr("#ffe0cc");
    auto odd = nsstr("#cce0ff");
    auto context = CGContext::makeBitmap(375, 812, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    for (auto _ : state) {
        auto view = rt::make<PGNativeView>();
        view->setFrame(CGRect { { 0, 0 }, { 375, 812 } });
        for (int i = 0; i < kPairs; ++i) {
            view->drawRectFillColor(positions[i].get(), (i % 2 ? odd : even).get(), nullptr);
            view->drawText(texts[i].get(), false, positions[i].get(), styles.get(), nullptr);
        }
        view->paintElements(*context, view->bounds());
    }
}
BENCHMARK(DrawListFirstPaint)->Unit(benchmark::kMillisecond);

// The same view painted again (the window renders it once a frame).
void DrawListRepaint(benchmark::State& state)
{
    auto view = rt::make<PGNativeView>();
    view->setFrame(CGRect { { 0, 0 }, { 375, 812 } });
    auto styles = NSDictionary::dictionary(
        { { nsstr("size"), NSNumber::numberWithDouble(12) }, { nsstr("color"), nsstr("#222222") } });
    for (int i = 0; i < kPairs; ++i) {
        auto rect = position(cell(i));
        view->drawRectFillColor(rect.get(), nsstr(i % 2 ? "#cce0ff" : "#ffe0cc").get(), nullptr);
        view->drawText(nsstr("Item " + std::to_string(i)).get(), false, rect.get(), styles.get(), nullptr);
    }
    auto context = CGContext::makeBitmap(375, 812, CGContextOrigin::TopLeft, 1, ImageOpacity::Opaque);
    for (auto _ : state)
        view->paintElements(*context, view->bounds());
}
BENCHMARK(DrawListRepaint)->Unit(benchmark::kMillisecond);

void DrawDirectCairoPango(benchmark::State& state)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 375, 812);
    auto* cr = cairo_create(surface);
    auto* layout = pango_cairo_create_layout(cr);
    auto* font = pango_font_description_from_string("DejaVu Sans 12px");
    pango_layout_set_font_description(layout, font);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            CGRect r = cell(i);
            cairo_save(cr);
            if (i % 2)
                cairo_set_source_rgb(cr, 0.8, 0.88, 1);
            else
                cairo_set_source_rgb(cr, 1, 0.88, 0.8);
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_fill(cr);
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_clip(cr);
            cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
            auto text = "Item " + std::to_string(i);
            pango_layout_set_width(layout, static_cast<int>(r.size.width * PANGO_SCALE));
            pango_layout_set_text(layout, text.c_str(), -1);
            cairo_move_to(cr, r.origin.x, r.origin.y);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(DrawDirectCairoPango)->Unit(benchmark::kMillisecond);

} // namespace

// A repaint is shown beside the direct drawing for scale.
const bench::Ratios drawingRatios {
    { "BitmapLoadSaveJPEG", "BitmapVipsCopyJPEG", 1.3 },
    { "DrawListFirstPaint", "DrawDirectCairoPango", 1.5 },
    { "DrawListRepaint", "DrawDirectCairoPango", bench::noTarget },
};
