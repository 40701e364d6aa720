// Text items beside their peer, in the same run: the images of 1,000 text items, each measured,
// its line backgrounds drawn from the text bar's layout data and its text drawn over them, beside
// drawing the same texts over the same backgrounds (rounded rectangles per line joined by fillets,
// stroked and filled), at the same size and scale, with direct pango and cairo calls.
#include "bench/Ratio.h"
#include "editor/KWCGContextDrawTextBackground.h"
#include "editor/KWStickerItem.h"
#include "editor/KWTextViewBackgroundLayoutManager.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UIScreen.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <numbers>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace {

constexpr int kTextItemCount = 1000;
constexpr double kTextItemScreenWidth = 375, kTextItemScale = 2, kTextItemFontSize = 35;
constexpr double kTextItemInset = 8, kTextItemPadding = 5, kTextItemRadius = 0.18;

std::u16string benchTextItemText(int i)
{
    static const char16_t* words[]
        = { u"Hello", u"good times", u"周末快乐", u"see you soon", u"wow", u"A day out" };
    std::u16string text = words[i % 6];
    if (i % 3 == 0)
        text += u"\n";
    else
        text += u" ";
    text += words[(i / 6) % 6];
    return text;
}

// The texts as the text bar hands them over: laid out in the bar's container, their backgrounds
// collected once, the layout data and used rectangle kept.
struct TextItemScene {
    std::vector<rt::Ref<KWText>> texts;

    TextItemScene()
    {
        UIScreen::setMainScreen({ kTextItemScreenWidth, 812 }, kTextItemScale, {});
        auto font = UIFont::systemFontOfSize(kTextItemFontSize);
        const double containerWidth = kTextItemScreenWidth - 2 * kTextItemInset;
        for (int i = 0; i < kTextItemCount; ++i) {
            auto attributes = NSMutableDictionary::dictionary();
            attributes->setObject(font, NSFontAttributeName);
            attributes->setObject(
                i % 2 ? UIColor::whiteColor() : UIColor::blackColor(), NSForegroundColorAttributeName);
            auto string = rt::make<NSAttributedString>(benchTextItemText(i), attributes->copy());
            auto manager = rt::make<KWTextViewBackgroundLayoutManager>();
            auto container = rt::make<NSTextContainer>(CGSize { containerWidth, 0 });
            manager->addTextContainer(container);
            manager->setType(KWTextBackgroundTypeFill);
            manager->setUsedColor(UIColor::colorWithRed(0.2 + 0.0005 * i, 0.5, 0.9, 1));
            manager->setText(string, {});
            UIGraphicsBeginImageContextWithOptions({ 1, 1 }, ImageOpacity::Transparent, 1);
            manager->drawBackgroundForGlyphRange(NSRange { 0, string->length() }, {});
            UIGraphicsEndImageContext();
            texts.push_back(rt::make<KWText>(
                string, manager->layoutData(), manager->usedRectForTextContainer(container.get())));
        }
    }
    ~TextItemScene() { UIScreen::resetForTests(); }
};

void TextItemImages(benchmark::State& state)
{
    TextItemScene scene;
    for (auto _ : state) {
        for (const auto& text : scene.texts) {
            auto item = rt::make<KWStickerItem>()->init();
            item->setText(text);
            auto image = item->displayImage();
            if (!image) {
                state.SkipWithError("a text item has no image");
                return;
            }
            benchmark::DoNotOptimize(image.get());
        }
    }
}
BENCHMARK(TextItemImages)->Unit(benchmark::kMillisecond);

void benchTextItemRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// A concave fillet: an arc, a second arc as its own sub-path, a line on.
void benchTextItemFillet(cairo_t* cr, bool increasing, double x1, double y1, double a1, double b1, double x2,
    double y2, double a2, double b2, double r, double toX, double toY)
{
    auto arc = increasing ? cairo_arc : cairo_arc_negative;
    cairo_new_sub_path(cr);
    arc(cr, x1, y1, r, a1, b1);
    cairo_new_sub_path(cr);
    arc(cr, x2, y2, r, a2, b2);
    cairo_line_to(cr, toX, toY);
}

// The same background the item draws: a rounded rectangle per line, fillets where a line juts out
// beyond its neighbour, squared corners where their edges meet; stroked, then filled.
void benchTextItemBackground(cairo_t* cr, const std::vector<CGRect>& lines)
{
    constexpr double pi = std::numbers::pi;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double x = lines[i].origin.x, y = lines[i].origin.y, h = lines[i].size.height;
        const double r = h * kTextItemRadius, cx2 = x + lines[i].size.width;
        benchTextItemRoundedRect(cr, x, y, lines[i].size.width, h, r);
        if (i == 0)
            continue;
        const double bx = lines[i - 1].origin.x, bx2 = bx + lines[i - 1].size.width;
        const double by2 = lines[i - 1].origin.y + lines[i - 1].size.height;
        if (x - bx >= 2 * r)
            benchTextItemFillet(
                cr, true, x - r, y + r, 3 * pi / 2, 2 * pi, x + r, y + r, pi, 3 * pi / 2, r, x - r, y);
        if (x == bx) {
            cairo_move_to(cr, x, y - r);
            cairo_line_to(cr, x, y + r);
            cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
            cairo_arc(cr, x + r, y - r, r, pi / 2, pi);
        }
        if (bx2 - cx2 >= 2 * r)
            benchTextItemFillet(
                cr, false, cx2 + r, y + r, 3 * pi / 2, pi, cx2 - r, y + r, 0, -pi / 2, r, cx2 + r, y);
        if (bx2 == cx2) {
            cairo_move_to(cr, cx2, y - r);
            cairo_line_to(cr, cx2, y + r);
            cairo_arc_negative(cr, cx2 - r, y + r, r, 0, -pi / 2);
            cairo_arc_negative(cr, cx2 - r, y - r, r, pi / 2, 0);
        }
        if (bx - x >= 2 * r)
            benchTextItemFillet(
                cr, false, bx - r, by2 - r, pi / 2, 0, bx + r, by2 - r, pi, pi / 2, r, bx - r, by2);
        if (cx2 - bx2 >= 2 * r)
            benchTextItemFillet(
                cr, true, bx2 + r, by2 - r, pi / 2, pi, bx2 - r, by2 - r, 0, pi / 2, r, bx2 + r, by2);
    }
    cairo_set_line_width(cr, 1);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void TextItemImagesDirectCairoPango(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (int i = 0; i < kTextItemCount; ++i) {
        auto text = NSString::stringWithUTF16(benchTextItemText(i));
        texts.push_back(text->utf8());
    }
    const double wrapWidth = kTextItemScreenWidth - 2 * kTextItemInset - 2 * kTextItemPadding;
    auto* measuring = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    auto* measuringContext = cairo_create(measuring);
    auto* layout = pango_cairo_create_layout(measuringContext);
    // The toolkit's text settings, so that both sides draw the same glyphs at the same places:
    // no hinting, unhinted metrics, grey antialiasing, unrounded positions.
    auto* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_layout_get_context(layout), FALSE);
    pango_layout_context_changed(layout);
    auto* font = pango_font_description_from_string("DejaVu Sans 35px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, int(wrapWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    for (auto _ : state) {
        int i = 0;
        for (const auto& text : texts) {
            pango_layout_set_text(layout, text.c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            const double width = double(logical.width) / PANGO_SCALE + 2 * kTextItemPadding;
            const double height = double(logical.height) / PANGO_SCALE;
            auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                int(std::ceil((width + 2 * kTextItemInset) * kTextItemScale)),
                int(std::ceil((height + 2 * kTextItemInset) * kTextItemScale)));
            auto* cr = cairo_create(surface);
            cairo_scale(cr, kTextItemScale, kTextItemScale);
            cairo_translate(cr, kTextItemInset, kTextItemInset);
            std::vector<CGRect> lines;
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            do {
                PangoRectangle line;
                pango_layout_iter_get_line_extents(iter, nullptr, &line);
                lines.push_back({ { 0, double(line.y) / PANGO_SCALE },
                    { double(line.width) / PANGO_SCALE + 2 * kTextItemPadding,
                        double(line.height) / PANGO_SCALE } });
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
            cairo_set_source_rgba(cr, 0.2 + 0.0005 * i, 0.5, 0.9, 1);
            benchTextItemBackground(cr, lines);
            double shade = i % 2 ? 1 : 0;
            cairo_set_source_rgba(cr, shade, shade, shade, 1);
            cairo_move_to(cr, kTextItemPadding, 0);
            pango_cairo_show_layout(cr, layout);
            cairo_destroy(cr);
            cairo_surface_flush(surface);
            benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
            cairo_surface_destroy(surface);
            ++i;
        }
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(measuringContext);
    cairo_surface_destroy(measuring);
}
BENCHMARK(TextItemImagesDirectCairoPango)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Ratios textItemRatios {
    { bench::cpuTime("TextItemImages"), bench::cpuTime("TextItemImagesDirectCairoPango"), 1.5 },
};
