// Text items beside their peer, in the same run: the images of 1,000 text items, each measured,
// its line backgrounds drawn from the text bar's layout data and its text drawn over them, beside
// drawing the same texts over rounded rectangles per line, at the same size and scale, with direct
// pango and cairo calls.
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
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            do {
                PangoRectangle line;
                pango_layout_iter_get_line_extents(iter, nullptr, &line);
                double h = double(line.height) / PANGO_SCALE;
                benchTextItemRoundedRect(cr, 0, double(line.y) / PANGO_SCALE,
                    double(line.width) / PANGO_SCALE + 2 * kTextItemPadding, h, h * kTextItemRadius);
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
            cairo_set_source_rgba(cr, 0.2 + 0.0005 * i, 0.5, 0.9, 1);
            cairo_fill(cr);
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
