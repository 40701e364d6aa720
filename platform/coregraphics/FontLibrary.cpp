#include "platform/coregraphics/FontLibrary.h"

#include "platform/base/NSLog.h"

#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <set>
#include <sys/stat.h>

namespace cg {

namespace {

constexpr const char* kPinnedFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
};

bool isFile(const char* path)
{
    struct stat info { };
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<FontFace> faceOf(FcPattern* pattern)
{
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return std::nullopt;
    FontFace face;
    face.family = reinterpret_cast<const char*>(family);
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) == FcResultMatch)
        face.weight = FcWeightToOpenType(weight);
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(pattern, FC_SLANT, 0, &slant) == FcResultMatch && slant != FC_SLANT_ROMAN)
        face.slant = FontSlant::Italic;
    return face;
}

// The fonts of the configuration whose `object` property equals `value`.
std::vector<FontFace> listFaces(FcConfig* config, const char* object, std::string_view value)
{
    std::string text(value);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(text.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    std::vector<FontFace> faces;
    for (int i = 0; set && i < set->nfont; ++i) {
        if (auto face = faceOf(set->fonts[i]))
            faces.push_back(*face);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

} // namespace

FontLibrary& FontLibrary::shared()
{
    // Never destroyed: text may still be drawn by threads that outlive static destruction.
    static FontLibrary* library = new FontLibrary();
    return *library;
}

FontLibrary::FontLibrary()
{
    // pango loads the default configuration on a thread of its own when its first font map is made;
    // loading it here first leaves that thread nothing to do, so it cannot still be loading when the
    // teardown at exit frees the configuration under it.
    FcInit();
    m_config = FcConfigCreate();
    for (const char* file : kPinnedFiles) {
        if (!isFile(file) || !FcConfigAppFontAddFile(m_config, reinterpret_cast<const FcChar8*>(file)))
            m_missing.emplace_back(file);
    }
    if (!m_missing.empty())
        NSLog("text: pinned font files are missing (install fonts-dejavu-core and fonts-wqy-microhei); "
              "text will measure differently");

    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), m_config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m_fontMap), 72);

    m_context = pango_font_map_create_context(m_fontMap);
    pango_cairo_context_set_resolution(m_context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    pango_context_set_language(m_context, pango_language_from_string("en"));
    pango_context_set_base_dir(m_context, PANGO_DIRECTION_LTR);
}

std::optional<FontFace> FontLibrary::findFace(std::string_view name)
{
    std::lock_guard guard(m_lock);
    if (name.empty())
        return std::nullopt;
    auto byPostScript = listFaces(m_config, FC_POSTSCRIPT_NAME, name);
    if (!byPostScript.empty())
        return byPostScript.front();
    auto byFamily = listFaces(m_config, FC_FAMILY, name);
    if (byFamily.empty())
        return std::nullopt;
    // A family name means its regular upright face, or the one nearest to it.
    const FontFace* best = &byFamily.front();
    for (const FontFace& face : byFamily) {
        auto distance = [](const FontFace& f) {
            return std::abs(f.weight - 400) + (f.slant == FontSlant::Italic ? 1000 : 0);
        };
        if (distance(face) < distance(*best))
            best = &face;
    }
    FontFace face = *best;
    face.family = std::string(name);
    return face;
}

std::vector<std::string> FontLibrary::registerFontFile(std::string_view path)
{
    std::lock_guard guard(m_lock);
    std::string file(path);
    std::vector<std::string> families;
    if (!isFile(file.c_str()))
        return families;
    // The families the file holds, read before it joins the configuration.
    FcFontSet* set = FcFontSetCreate();
    if (FcFileScan(set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue)) {
        std::set<std::string> seen;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family
                && seen.insert(reinterpret_cast<const char*>(family)).second)
                families.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    FcFontSetDestroy(set);
    if (families.empty() || !FcConfigAppFontAddFile(m_config, reinterpret_cast<const FcChar8*>(file.c_str())))
        return {};
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(m_fontMap));
    ++m_generation;
    return families;
}

} // namespace cg

#if defined(__SANITIZE_ADDRESS__)
#define FONT_LIBRARY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FONT_LIBRARY_UNDER_ASAN 1
#endif
#endif
#if defined(FONT_LIBRARY_UNDER_ASAN)
// fontconfig keeps its caches through offsets rather than pointers, so the leak checker cannot see
// that the library's objects are still reachable. Taking the library apart at exit races pango's
// configuration thread, so its allocations are left to the process's end instead and not counted.
// The HEVC encoder behind HEIC writing keeps one allocation of its own until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libx265.so\n";
}
#endif
