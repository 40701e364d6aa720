// A player's scrolling-comment layer beside its peer, in the same run: one refresh of the layer
// (every comment placed for the play time, then the layer drawn into a bitmap) with 200 comments
// on screen in a player 1080 points wide, beside drawing the same 200 texts at the same places in
// the same font and colours with direct pango and cairo calls.
#include "bench/Ratio.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/UIView.h"
#include "plugins/video/H5DanmakuManager.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <chrono>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace {

constexpr int kCommentCount = 200;
constexpr double kCommentPlayerWidth = 1080, kCommentPlayerHeight = 608;

std::string benchCommentText(int i)
{
    static const char* words[] = { "nice", "what a goal", "again!", "弹幕 test", "look at that", "ha" };
    return std::string(words[i % 6]) + " #" + std::to_string(i);
}

rt::Ref<UIColor> benchCommentColor(int i)
{
    switch (i % 3) {
    case 0:
        return UIColor::whiteColor();
    case 1:
        return UIColor::colorWithRed(1, 0.25, 0.25, 1);
    default:
        return UIColor::colorWithRed(1, 0.9, 0.3, 1);
    }
}

// A layer over a 1080 × 608 host with 200 comments on screen, on the virtual clock.
struct CommentScene {
    dsp::VirtualClockScope clock;
    rt::Ref<UIView> host { rt::make<UIView>() };
    rt::Ref<H5DanmakuManager> manager;

    CommentScene()
    {
        host->setFrame({ {}, { kCommentPlayerWidth, kCommentPlayerHeight } });
        manager = H5DanmakuManager::initWithView(host.get());
        manager->prepareDanmakus();
        manager->play();
        // Sent at play time 0, spread over the 4 s before 0.6 s: all on screen at 0.6 s.
        for (int i = 0; i < kCommentCount; ++i)
            manager->sendDanmaku(benchCommentText(i), benchCommentColor(i), -0.02 * i);
        manager->danmakuView()->waitUntilMeasured();
        dsp::runUntilIdle();
        dsp::advance(std::chrono::milliseconds(600));
    }
    ~CommentScene() { manager->destroy(); }
};

void CommentLayerRefresh(benchmark::State& state)
{
    CommentScene scene;
    auto overlay = scene.manager->danmakuView();
    if (overlay->shown().size() != size_t(kCommentCount)) {
        state.SkipWithError("not every comment is on screen");
        return;
    }
    auto context = CGContext::makeBitmap(size_t(kCommentPlayerWidth), size_t(kCommentPlayerHeight),
        CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
    for (auto _ : state) {
        context->clearRect(overlay->bounds());
        overlay->refresh();
        overlay->layer()->renderInContext(*context);
    }
}
BENCHMARK(CommentLayerRefresh)->Unit(benchmark::kMillisecond);

void CommentTextsDirectCairoPango(benchmark::State& state)
{
    // The places the layer gives the same comments.
    struct Placed {
        std::string text;
        CGRect frame;
        std::array<double, 4> rgba;
    };
    std::vector<Placed> placed;
    {
        CommentScene scene;
        for (auto& shown : scene.manager->danmakuView()->shown()) {
            auto* model = dynamic_cast<DemoDanmakuModel*>(shown.comment.get());
            placed.push_back({ model->text, shown.cell->frame(), model->textColor->CGColor().rgba() });
        }
    }
    if (placed.size() != size_t(kCommentCount)) {
        state.SkipWithError("not every comment is on screen");
        return;
    }
    auto* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(kCommentPlayerWidth), int(kCommentPlayerHeight));
    auto* cr = cairo_create(surface);
    auto* layout = pango_cairo_create_layout(cr);
    auto* font = pango_font_description_from_string("DejaVu Sans 20px");
    pango_layout_set_font_description(layout, font);
    for (auto _ : state) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        for (auto& p : placed) {
            cairo_save(cr);
            cairo_rectangle(cr, p.frame.origin.x, p.frame.origin.y, p.frame.size.width, p.frame.size.height);
            cairo_clip(cr);
            cairo_set_source_rgba(cr, p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
            pango_layout_set_text(layout, p.text.c_str(), -1);
            int width = 0, height = 0;
            pango_layout_get_size(layout, &width, &height);
            cairo_move_to(cr, p.frame.origin.x,
                p.frame.origin.y + (p.frame.size.height - double(height) / PANGO_SCALE) / 2);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CommentTextsDirectCairoPango)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios commentRatios {
    { bench::cpuTime("CommentLayerRefresh"), bench::cpuTime("CommentTextsDirectCairoPango"), 1.5 },
};
