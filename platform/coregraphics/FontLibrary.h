// The one set of fonts all text is measured and drawn with, fixed so that measurements are the
// same on every machine: DejaVu Sans (book, bold, oblique, bold oblique), DejaVu Sans Mono and
// WenQuanYi Micro Hei for CJK, read from their files (fonts-dejavu-core, fonts-wqy-microhei)
// into a private fontconfig configuration, so installed or user fonts never take part. Sizes are
// in points at 72 per inch (one point per user unit); hinting is off and glyph positions are not
// rounded, so widths scale exactly and do not depend on the context's scale.
//
// pango's font maps are not thread-safe: every pango call made with these objects holds lock().
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _FcConfig FcConfig;

namespace cg {

// The family the system font is drawn with, and the families every font falls back to.
inline constexpr const char* kSystemFontFamily = "DejaVu Sans";
inline constexpr const char* kFallbackFamilies = "DejaVu Sans,WenQuanYi Micro Hei";

enum class FontSlant : uint8_t { Upright, Italic };

// A face the library can draw: family, weight (100 to 900, 400 regular, 700 bold) and slant.
struct FontFace final {
    std::string family;
    int weight { 400 };
    FontSlant slant { FontSlant::Upright };
};

class FontLibrary final {
public:
    static FontLibrary& shared();

    std::recursive_mutex& lock() { return m_lock; }
    // The measuring context every layout is made in (hold lock()).
    PangoContext* context() const { return m_context; }

    // The face named by a PostScript name ("DejaVuSans-Bold") or a family name ("DejaVu Sans",
    // its regular face); nothing for a font the library does not hold.
    std::optional<FontFace> findFace(std::string_view name);
    // Adds the fonts of a file (as an app registers fonts it ships); the families it brought,
    // empty when the file holds no font.
    std::vector<std::string> registerFontFile(std::string_view path);
    // The pinned font files that could not be found (empty on a machine set up as documented).
    const std::vector<std::string>& missingFiles() const { return m_missing; }
    // Counts the font files registered since start (hold lock()): what was read from the fonts
    // before a change may no longer hold after it.
    unsigned long generation() const { return m_generation; }

    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

private:
    FontLibrary();
    ~FontLibrary() = default;

    std::recursive_mutex m_lock;
    FcConfig* m_config { nullptr };
    PangoFontMap* m_fontMap { nullptr };
    PangoContext* m_context { nullptr };
    std::vector<std::string> m_missing;
    unsigned long m_generation { 0 };
};

} // namespace cg
