// The toolkit's lists under load.
//
// CollectionWindow: a 375 × 812 key window at scale 3 showing 60 collection cells, each a picture
// and a label, drawn frame after frame into one bitmap as a screen is redrawn; in the same run the
// same picture is drawn by direct cairo and pango calls into a bitmap of its own. Counters:
// toolkit_ms and direct_ms per frame and their ratio (target: toolkit under 16.7 ms and within
// 1.5 × direct). Making the bitmap and reading it back are left out of both.
//
// TableScroll: a table of 100,000 rows of 44 points in an 812-point window, scrolled one screen
// per step (every visible cell replaced: dequeued, filled by the data source, laid out). Counters:
// allocations per step in the first and the last thousand steps, and the objects left alive after
// the run beyond those before it (flat: the same per step, none piling up).
#include "bench/Ratio.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/FontLibrary.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewRendering.h"
#include "platform/uikit/UIWindow.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts allocations of the whole program while the table benchmark measures its steps. Only then:
// this program holds every benchmark, and two atomic additions on each allocation and free would
// weigh on the rows that allocate a lot. A sanitizer brings allocation functions of its own, which
// a replacement here would clash with (or be mismatched against): there nothing is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYL_BENCH_ALLOCATOR_OF_ITS_OWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZYL_BENCH_ALLOCATOR_OF_ITS_OWN 1
#endif
#endif
namespace {
std::atomic<bool> g_counting { false };
std::atomic<long> g_allocations { 0 };
std::atomic<long> g_frees { 0 };
} // namespace

#ifndef ZYL_BENCH_ALLOCATOR_OF_ITS_OWN
void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    if (p && g_counting.load(std::memory_order_relaxed))
        g_frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
#endif

namespace {

constexpr double kWidth = 375;
constexpr double kHeight = 812;
constexpr double kScale = 3;
constexpr long kCells = 60;
constexpr double kCellWidth = 71;
constexpr double kCellHeight = 60;
constexpr double kSpacing = 5;
constexpr double kImageSide = 36;

// A 72 × 72 pixel picture of two colours per cell index.
rt::Ref<CGImage> picture(long index)
{
    std::vector<uint8_t> pixels(72 * 72 * 4);
    for (size_t y = 0; y < 72; ++y) {
        for (size_t x = 0; x < 72; ++x) {
            uint8_t* p = &pixels[(y * 72 + x) * 4];
            bool first = (x / 12 + y / 12 + size_t(index)) % 2 == 0;
            p[0] = first ? 230 : uint8_t(40 + index * 3);
            p[1] = first ? uint8_t(80 + index * 2) : 160;
            p[2] = first ? 60 : 220;
            p[3] = 255;
        }
    }
    return CGImage::create(72, 72, std::move(pixels), ImageOpacity::Opaque);
}

std::string caption(long index)
{
    return "Item " + std::to_string(index);
}

// Where cell `index` lies: five columns, 12 rows, as the flow layout places them.
CGRect cellFrame(long index)
{
    double gap = (kWidth - 5 * kCellWidth) / 4;
    return CGRectMake(double(index % 5) * (kCellWidth + gap),
        4 + double(index / 5) * (kCellHeight + kSpacing), kCellWidth, kCellHeight);
}

class BenchCell final : public UICollectionViewCell {
    RT_CLASS_NAMED(BenchCell, "UIKitBenchCell", UICollectionViewCell)
public:
    BenchCell()
    {
        image = rt::make<UIImageView>();
        image->setContentMode(UIViewContentModeScaleToFill);
        contentView()->addSubview(image);
        label = rt::make<UILabel>();
        label->setFont(UIFont::systemFontOfSize(12));
        label->setTextAlignment(NSTextAlignmentCenter);
        contentView()->addSubview(label);
        setBackgroundColor(UIColor::colorWithWhite(0.93, 1));
    }
    rt::Ref<UIImageView> image;
    rt::Ref<UILabel> label;

protected:
    void layoutSubviews() override
    {
        UICollectionViewCell::layoutSubviews();
        image->setFrame(CGRectMake((kCellWidth - kImageSide) / 2, 4, kImageSide, kImageSide));
        label->setFrame(CGRectMake(0, 42, kCellWidth, 16));
    }
};

class BenchSource final : public rt::Object {
    RT_CLASS_NAMED(BenchSource, "UIKitBenchSource", rt::Object)
public:
    std::vector<rt::Ref<UIImage>> images;
    long items(UICollectionView*, long) { return kCells; }
    rt::Ref<UICollectionViewCell> item(UICollectionView* view, NSIndexPath* path)
    {
        auto cell = rt::dynamicCast<BenchCell>(
            view->dequeueReusableCellWithReuseIdentifier("cell", rt::Ref<NSIndexPath>(path)));
        cell->image->setImage(images[size_t(path->item())]);
        cell->label->setText(caption(path->item()));
        return cell;
    }
    long rows(UITableView*, long) { return 100'000; }
    rt::Ref<UITableViewCell> row(UITableView* table, NSIndexPath* path)
    {
        auto cell = table->dequeueReusableCellWithIdentifierForIndexPath("row", rt::Ref<NSIndexPath>(path));
        cell->textLabel()->setText(std::to_string(path->row()));
        return cell;
    }
};

} // namespace

RT_IMPLEMENT(BenchCell) { }
RT_IMPLEMENT(BenchSource)
{
    cls.method<&BenchSource::items>("collectionView:numberOfItemsInSection:");
    cls.method<&BenchSource::item>("collectionView:cellForItemAtIndexPath:");
    cls.method<&BenchSource::rows>("tableView:numberOfRowsInSection:");
    cls.method<&BenchSource::row>("tableView:cellForRowAtIndexPath:");
}

namespace {

// The same frame by hand: background, then per cell its grey box, its picture scaled into place
// and its centred caption.
void drawDirect(cairo_surface_t* surface, const std::vector<cairo_surface_t*>& pictures)
{
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    auto& library = cg::FontLibrary::shared();
    std::lock_guard guard(library.lock());
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12");
    for (long i = 0; i < kCells; ++i) {
        CGRect frame = cellFrame(i);
        cairo_save(cr);
        cairo_translate(cr, frame.origin.x, frame.origin.y);
        cairo_rectangle(cr, 0, 0, kCellWidth, kCellHeight);
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_translate(cr, (kCellWidth - kImageSide) / 2, 4);
        cairo_rectangle(cr, 0, 0, kImageSide, kImageSide);
        cairo_clip(cr);
        cairo_scale(cr, kImageSide / 72, kImageSide / 72);
        cairo_set_source_surface(cr, pictures[size_t(i)], 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        PangoLayout* layout = pango_layout_new(library.context());
        pango_layout_set_font_description(layout, font);
        std::string text = caption(i);
        pango_layout_set_text(layout, text.c_str(), -1);
        int textWidth = 0;
        int textHeight = 0;
        pango_layout_get_size(layout, &textWidth, &textHeight);
        double w = double(textWidth) / PANGO_SCALE;
        double h = double(textHeight) / PANGO_SCALE;
        cairo_move_to(cr, (kCellWidth - w) / 2, 42 + (16 - h) / 2);
        cairo_set_source_rgb(cr, 0, 0, 0);
        pango_cairo_update_context(cr, library.context());
        pango_layout_context_changed(layout);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_restore(cr);
    }
    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
}

double millisecondsOf(const std::function<void()>& body)
{
    auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void CollectionWindow(benchmark::State& state)
{
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
    auto layout = rt::make<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(kCellWidth, kCellHeight));
    layout->setMinimumLineSpacing(kSpacing);
    layout->setMinimumInteritemSpacing(0);
    layout->setSectionInset(UIEdgeInsetsMake(4, 0, 4, 0));
    auto view = rt::make<UICollectionView>(window->bounds(), layout);
    view->setBackgroundColor(UIColor::whiteColor());
    view->registerClassForCell(BenchCell::staticClass(), "cell");
    auto source = rt::make<BenchSource>();
    std::vector<cairo_surface_t*> pictures;
    std::vector<std::vector<uint8_t>> keep;
    for (long i = 0; i < kCells; ++i) {
        auto image = picture(i);
        source->images.push_back(UIImage::imageWithCGImage(image));
        // The direct drawing's own copy, premultiplied BGRA as cairo wants it.
        std::vector<uint8_t> bgra(72 * 72 * 4);
        for (size_t p = 0; p < 72 * 72; ++p) {
            auto px = image->pixelAt(p % 72, p / 72);
            bgra[p * 4 + 0] = px.b;
            bgra[p * 4 + 1] = px.g;
            bgra[p * 4 + 2] = px.r;
            bgra[p * 4 + 3] = px.a;
        }
        keep.push_back(std::move(bgra));
        pictures.push_back(cairo_image_surface_create_for_data(keep.back().data(), CAIRO_FORMAT_ARGB32, 72,
            72, cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 72)));
    }
    view->setDataSource(source);
    window->addSubview(view);
    view->reloadData();
    window->layoutIfNeeded();
    if (view->visibleCells().size() != size_t(kCells)) {
        state.SkipWithError("the window does not show all 60 cells");
        return;
    }
    cairo_surface_t* screen
        = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, kHeight), ImageOpacity::Opaque, kScale);
    double toolkit = 0;
    double direct = 0;
    for (auto _ : state) {
        toolkit += millisecondsOf([&] { window->drawViewHierarchyInRect(window->bounds(), false); });
        direct += millisecondsOf([&] { drawDirect(screen, pictures); });
    }
    UIGraphicsEndImageContext();
    cairo_surface_destroy(screen);
    double n = double(state.iterations());
    state.counters["toolkit_ms"] = toolkit / n;
    state.counters["direct_ms"] = direct / n;
    state.counters["ratio"] = toolkit / direct;
    for (auto* surface : pictures)
        cairo_surface_destroy(surface);
    UIApplication::resetForTests();
}
BENCHMARK(CollectionWindow)->Unit(benchmark::kMillisecond)->MinTime(2);

void TableScroll(benchmark::State& state)
{
    UIApplication::resetForTests();
    auto window = rt::make<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    window->makeKeyAndVisible();
    auto table = rt::make<UITableView>(window->bounds(), UITableViewStylePlain);
    table->registerClassForCell(UITableViewCell::staticClass(), "row");
    auto source = rt::make<BenchSource>();
    table->setDataSource(source);
    window->addSubview(table);
    table->reloadData();
    window->layoutIfNeeded();
    const double end = table->contentSize().height - kHeight;
    double y = 0;
    auto step = [&] {
        y += kHeight;
        if (y > end)
            y = 0;
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
    };
    // Warm the queues, then count a thousand steps at the start and at the end.
    for (int i = 0; i < 100; ++i)
        step();
    g_counting = true;
    long liveBefore = g_allocations.load() - g_frees.load();
    long allocations = g_allocations.load();
    for (int i = 0; i < 1000; ++i)
        step();
    double firstPerStep = double(g_allocations.load() - allocations) / 1000;
    long steps = 0;
    for (auto _ : state) {
        step();
        ++steps;
    }
    allocations = g_allocations.load();
    for (int i = 0; i < 1000; ++i)
        step();
    double lastPerStep = double(g_allocations.load() - allocations) / 1000;
    g_counting = false;
#ifdef ZYL_BENCH_ALLOCATOR_OF_ITS_OWN
    state.SetLabel("allocations not counted under a sanitizer");
#endif
    state.counters["allocs_per_step_first"] = firstPerStep;
    state.counters["allocs_per_step_last"] = lastPerStep;
    state.counters["live_growth"] = double(g_allocations.load() - g_frees.load() - liveBefore);
    state.counters["visible_rows"] = double(table->visibleCells().size());
    benchmark::DoNotOptimize(steps);
    UIApplication::resetForTests();
}
BENCHMARK(TableScroll)->Unit(benchmark::kMicrosecond);

} // namespace

// Both sides are timed inside the one row, frame by frame.
const bench::Ratios uikitRatios {
    { bench::counter("CollectionWindow", "toolkit_ms"), bench::counter("CollectionWindow", "direct_ms"),
        1.5 },
};
