// The drawing layer's replay beside direct cairo: 500 pen tracks (red, 5 points wide, 40 points
// each, wandering over a 750 × 1000 canvas) given to a new draw view as its edit data and the view
// rendered, beside stroking the same smoothed curves (a quadratic curve to each midpoint, round
// caps and joins) into a cairo surface of the same size.
#include "bench/Ratio.h"
#include "editor/KWBrush.h"
#include "editor/KWDrawView.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kDrawViewBenchTracks = 500;
constexpr int kDrawViewBenchPoints = 40;
constexpr double kDrawViewBenchWidth = 750;
constexpr double kDrawViewBenchHeight = 1000;
constexpr double kDrawViewBenchLineWidth = 5;

// The finger paths: a fixed pseudo-random walk per track, the same every run.
const std::vector<std::vector<CGPoint>>& drawViewBenchPaths()
{
    static const std::vector<std::vector<CGPoint>> paths = [] {
        std::vector<std::vector<CGPoint>> all;
        uint32_t state = 56;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / static_cast<double>(1u << 24);
        };
        for (int t = 0; t < kDrawViewBenchTracks; ++t) {
            std::vector<CGPoint> path;
            CGPoint p { next() * kDrawViewBenchWidth, next() * kDrawViewBenchHeight };
            for (int i = 0; i < kDrawViewBenchPoints; ++i) {
                path.push_back(p);
                p.x = std::clamp(p.x + (next() - 0.5) * 40, 0.0, kDrawViewBenchWidth);
                p.y = std::clamp(p.y + (next() - 0.5) * 40, 0.0, kDrawViewBenchHeight);
            }
            all.push_back(std::move(path));
        }
        return all;
    }();
    return paths;
}

// The edit data of the 500 strokes, drawn once with a pen as a finger would.
rt::Ref<NSDictionary> drawViewBenchData()
{
    std::vector<rt::Id> tracks;
    auto pen = rt::make<KWPaintBrush>();
    pen->setLineColor(UIColor::redColor());
    pen->setLineWidth(kDrawViewBenchLineWidth);
    for (const auto& path : drawViewBenchPaths()) {
        pen->createDrawLayerWithPoint(path.front());
        for (size_t i = 1; i < path.size(); ++i)
            pen->addPoint(path[i]);
        if (auto track = pen->allTracks())
            tracks.push_back(track);
    }
    return NSDictionary::dictionary(
        { { NSString::string(kKWDrawViewDataKey), rt::make<NSArray>(std::move(tracks)) } });
}

void KWDrawViewReplayRender(benchmark::State& state)
{
    auto data = drawViewBenchData();
    auto context = CGContext::makeBitmap(static_cast<size_t>(kDrawViewBenchWidth),
        static_cast<size_t>(kDrawViewBenchHeight), CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    CGRect bounds { { 0, 0 }, { kDrawViewBenchWidth, kDrawViewBenchHeight } };
    for (auto _ : state) {
        auto view = rt::make<KWDrawView>(bounds);
        view->setData(data);
        if (view->count() != kDrawViewBenchTracks) {
            state.SkipWithError("the tracks did not replay");
            return;
        }
        context->clearRect(bounds);
        view->layer()->renderInContext(*context);
    }
}

void DrawViewDirectCairo(benchmark::State& state)
{
    const auto& paths = drawViewBenchPaths();
    auto* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(kDrawViewBenchWidth), static_cast<int>(kDrawViewBenchHeight));
    auto* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_set_line_width(cr, kDrawViewBenchLineWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const auto& path : paths) {
            // The pen's smoothing: from each point, a quadratic curve to the midpoint of it and the next,
            // as the cubic cairo draws.
            CGPoint current = path.front();
            cairo_move_to(cr, current.x, current.y);
            for (size_t i = 1; i < path.size(); ++i) {
                CGPoint control = path[i - 1];
                CGPoint end { (path[i - 1].x + path[i].x) / 2, (path[i - 1].y + path[i].y) / 2 };
                cairo_curve_to(cr, current.x + 2.0 / 3 * (control.x - current.x),
                    current.y + 2.0 / 3 * (control.y - current.y), end.x + 2.0 / 3 * (control.x - end.x),
                    end.y + 2.0 / 3 * (control.y - end.y), end.x, end.y);
                current = end;
            }
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(KWDrawViewReplayRender)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawViewDirectCairo)->Unit(benchmark::kMillisecond);

namespace {

const bench::Ratios drawViewRatios {
    { "KWDrawViewReplayRender", "DrawViewDirectCairo", 2 },
};

} // namespace
