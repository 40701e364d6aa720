#include "platform/coregraphics/UIFont.h"

#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <hb-ot.h>
#include <map>
#include <pango/pangocairo.h>
#include <tuple>

namespace {

double saneSize(double size)
{
    return std::isfinite(size) && size > 0 ? size : 12.0;
}

cg::FontFace systemFace(int weight, cg::FontSlant slant)
{
    return { cg::kSystemFontFamily, weight, slant };
}

int weightFor(double uiWeight)
{
    return uiWeight >= UIFontWeightSemibold ? 700 : 400;
}

// The family list a face is drawn with: its own family first, then the fallbacks.
std::string familyList(const std::string& family)
{
    if (family == cg::kSystemFontFamily)
        return cg::kFallbackFamilies;
    return family + "," + cg::kFallbackFamilies;
}

// What a face at a size measures, read from the font files.
struct FontMetrics final {
    std::string fontName;
    double ascender { 0 };
    double descender { 0 };
    double leading { 0 };
    double capHeight { 0 };
    double xHeight { 0 };
};

// Takes the description (its family alone: metrics are the face's own, not the fallbacks'); hold
// the library's lock.
FontMetrics readFontMetrics(
    cg::FontLibrary& library, PangoFontDescription* description, const std::string& family, double pointSize)
{
    FontMetrics result;
    PangoFont* font = pango_context_load_font(library.context(), description);
    pango_font_description_free(description);
    if (!font) {
        result.fontName = family;
        return result;
    }
    PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
    double ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
    double descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
    double height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
    pango_font_metrics_unref(metrics);
    result.ascender = ascent;
    result.descender = -descent;
    result.leading = std::max(0.0, height - ascent - descent);

    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
    // A font at the face's own scale reads positions in font units.
    hb_font_t* unscaled = hb_font_create(face);
    double unitsPerEm = hb_face_get_upem(face);
    // Faces without the values in their OS/2 table get them from the glyphs "H" and "x".
    hb_position_t position = 0;
    hb_ot_metrics_get_position_with_fallback(unscaled, HB_OT_METRICS_TAG_CAP_HEIGHT, &position);
    result.capHeight = position / unitsPerEm * pointSize;
    hb_ot_metrics_get_position_with_fallback(unscaled, HB_OT_METRICS_TAG_X_HEIGHT, &position);
    result.xHeight = position / unitsPerEm * pointSize;
    hb_font_destroy(unscaled);
    char name[256] = {};
    unsigned length = sizeof name;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) > 0)
        result.fontName = name;
    else
        result.fontName = family;
    g_object_unref(font);
    return result;
}

struct FontMetricsKey final {
    std::string family;
    int weight;
    cg::FontSlant slant;
    double pointSize;
    bool operator<(const FontMetricsKey& other) const
    {
        return std::tie(family, weight, slant, pointSize)
            < std::tie(other.family, other.weight, other.slant, other.pointSize);
    }
};

// Fonts are made all the time (every label starts with one, every alert makes a few) while the
// faces and sizes in use are few, and reading a face's metrics loads and shapes from its file.
// Emptied when a font file is registered (a family may then resolve to another file), and when
// it grows past its limit (sizes from a continuous animation, say).
struct FontMetricsCache final {
    std::map<FontMetricsKey, FontMetrics> entries;
    unsigned long generation { 0 };
};
constexpr size_t kFontMetricsCacheLimit = 256;

FontMetricsCache& fontMetricsCache()
{
    // Never destroyed, like the library it reads.
    static auto* cache = new FontMetricsCache;
    return *cache;
}

} // namespace

UIFont::UIFont(cg::FontFace face, double pointSize, std::string features)
    : m_face { std::move(face) }
    , m_pointSize { saneSize(pointSize) }
    , m_features { std::move(features) }
{
    loadMetrics();
}

UIFont::UIFont()
    : UIFont(systemFace(400, cg::FontSlant::Upright), 12, "")
{
}

rt::Ref<UIFont> UIFont::systemFontOfSize(double size)
{
    return rt::make<UIFont>(systemFace(400, cg::FontSlant::Upright), size, "");
}

rt::Ref<UIFont> UIFont::boldSystemFontOfSize(double size)
{
    return rt::make<UIFont>(systemFace(700, cg::FontSlant::Upright), size, "");
}

rt::Ref<UIFont> UIFont::italicSystemFontOfSize(double size)
{
    return rt::make<UIFont>(systemFace(400, cg::FontSlant::Italic), size, "");
}

rt::Ref<UIFont> UIFont::systemFontOfSizeWeight(double size, double weight)
{
    return rt::make<UIFont>(systemFace(weightFor(weight), cg::FontSlant::Upright), size, "");
}

rt::Ref<UIFont> UIFont::monospacedDigitSystemFontOfSize(double size, double weight)
{
    return rt::make<UIFont>(systemFace(weightFor(weight), cg::FontSlant::Upright), size, "tnum=1");
}

rt::Ref<UIFont> UIFont::fontWithName(std::string_view name, double size)
{
    auto face = cg::FontLibrary::shared().findFace(name);
    return face ? rt::make<UIFont>(*face, size, "") : nullptr;
}

rt::Ref<UIFont> UIFont::fontWithNameSize(const rt::Ref<NSString>& name, double size)
{
    return name ? fontWithName(name->utf8(), size) : nullptr;
}

std::vector<std::string> UIFont::registerFontFile(std::string_view path)
{
    return cg::FontLibrary::shared().registerFontFile(path);
}

rt::Ref<UIFont> UIFont::fontWithSize(double size) const
{
    return rt::make<UIFont>(m_face, size, m_features);
}

PangoFontDescription* UIFont::newPangoDescription() const
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, familyList(m_face.family).c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(m_face.weight));
    pango_font_description_set_style(
        description, m_face.slant == cg::FontSlant::Italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, m_pointSize * PANGO_SCALE);
    return description;
}

void UIFont::loadMetrics()
{
    auto& library = cg::FontLibrary::shared();
    std::lock_guard guard(library.lock());
    auto& cache = fontMetricsCache();
    if (cache.generation != library.generation() || cache.entries.size() >= kFontMetricsCacheLimit) {
        cache.entries.clear();
        cache.generation = library.generation();
    }
    FontMetricsKey key { m_face.family, m_face.weight, m_face.slant, m_pointSize };
    auto found = cache.entries.find(key);
    if (found == cache.entries.end()) {
        PangoFontDescription* description = newPangoDescription();
        pango_font_description_set_family(description, m_face.family.c_str());
        found
            = cache.entries
                  .emplace(std::move(key), readFontMetrics(library, description, m_face.family, m_pointSize))
                  .first;
    }
    const FontMetrics& metrics = found->second;
    m_fontName = metrics.fontName;
    m_ascender = metrics.ascender;
    m_descender = metrics.descender;
    m_leading = metrics.leading;
    m_capHeight = metrics.capHeight;
    m_xHeight = metrics.xHeight;
}

bool UIFont::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* font = dynamic_cast<const UIFont*>(other);
    return font && font->m_fontName == m_fontName && font->m_face.family == m_face.family
        && font->m_pointSize == m_pointSize && font->m_features == m_features;
}

size_t UIFont::hash() const
{
    return std::hash<std::string> {}(m_fontName) ^ std::hash<double> {}(m_pointSize);
}

std::string UIFont::describe() const
{
    char size[32];
    std::snprintf(size, sizeof size, "%.2fpt", m_pointSize);
    return "<UIFont> font-family: \"" + m_face.family
        + "\"; font-weight: " + (m_face.weight >= 600 ? "bold" : "normal") + "; font-style: "
        + (m_face.slant == cg::FontSlant::Italic ? "italic" : "normal") + "; font-size: " + size;
}

void UIFont::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeObject(NSString::string(m_fontName).get(), "UIFontName");
    archiver->encodeDouble(m_pointSize, "UIFontPointSize");
    if (!m_features.empty())
        archiver->encodeObject(NSString::string(m_features).get(), "UIFontFeatures");
    archiver->encodeBool(m_face.weight >= 700, "UIFontBold");
    archiver->encodeBool(m_face.slant == cg::FontSlant::Italic, "UIFontItalic");
}

rt::Id UIFont::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    double size = reader->decodeDouble("UIFontPointSize");
    if (!std::isfinite(size) || size > kMaxCodedSize)
        return nullptr;
    auto name = rt::dynamicCast<NSString>(reader->decodeObject("UIFontName"));
    auto features = rt::dynamicCast<NSString>(reader->decodeObject("UIFontFeatures"));
    std::optional<cg::FontFace> face;
    if (name)
        face = cg::FontLibrary::shared().findFace(name->utf8());
    if (!face) {
        // A font of another machine: the system face of the same weight and slant stands in.
        face = systemFace(reader->decodeBool("UIFontBold") ? 700 : 400,
            reader->decodeBool("UIFontItalic") ? cg::FontSlant::Italic : cg::FontSlant::Upright);
    }
    // Features are a short list ("tnum=1"); anything long is no list of ours.
    std::string featureList = features && features->utf8().size() <= 256 ? features->utf8() : std::string();
    return rt::make<UIFont>(*face, size, std::move(featureList));
}

RT_IMPLEMENT(UIFont)
{
    cls.method<&UIFont::encodeWithCoder>("encodeWithCoder:").method<&UIFont::initWithCoder>("initWithCoder:");
    cls.classMethod<&UIFont::systemFontOfSize>("systemFontOfSize:");
    cls.classMethod<&UIFont::boldSystemFontOfSize>("boldSystemFontOfSize:");
    cls.classMethod<&UIFont::italicSystemFontOfSize>("italicSystemFontOfSize:");
    cls.classMethod<&UIFont::systemFontOfSizeWeight>("systemFontOfSize:weight:");
    cls.classMethod<&UIFont::monospacedDigitSystemFontOfSize>("monospacedDigitSystemFontOfSize:weight:");
    cls.classMethod<&UIFont::fontWithNameSize>("fontWithName:size:");
    cls.method<&UIFont::pointSize>("pointSize");
    cls.method<&UIFont::fontName>("fontName");
    cls.method<&UIFont::familyName>("familyName");
    cls.method<&UIFont::lineHeight>("lineHeight");
    cls.method<&UIFont::ascender>("ascender");
    cls.method<&UIFont::descender>("descender");
    cls.method<&UIFont::leading>("leading");
    cls.method<&UIFont::capHeight>("capHeight");
    cls.method<&UIFont::xHeight>("xHeight");
    cls.method<&UIFont::fontWithSize>("fontWithSize:");
}
