// UIKit's font: a face of the fixed font library (see FontLibrary.h) at a point size, with the
// metrics UIKit code reads. The system font is DejaVu Sans (its bold for the bold and semibold
// weights, its oblique for italics); characters it lacks, CJK among them, fall back to WenQuanYi
// Micro Hei. Names are the faces' PostScript names ("DejaVuSans", "DejaVuSans-Bold").
#pragma once

#include "platform/coregraphics/FontLibrary.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>
#include <vector>

class NSArray;
class NSCoder;
class NSString;

typedef struct _PangoFontDescription PangoFontDescription;

// The platform's weight scale (regular 0, bold 0.4).
inline constexpr double UIFontWeightUltraLight = -0.8;
inline constexpr double UIFontWeightThin = -0.6;
inline constexpr double UIFontWeightLight = -0.4;
inline constexpr double UIFontWeightRegular = 0;
inline constexpr double UIFontWeightMedium = 0.23;
inline constexpr double UIFontWeightSemibold = 0.3;
inline constexpr double UIFontWeightBold = 0.4;
inline constexpr double UIFontWeightHeavy = 0.56;
inline constexpr double UIFontWeightBlack = 0.62;

class UIFont final : public rt::Object {
    RT_CLASS(UIFont, rt::Object)
public:
    // Sizes that are not positive and finite count as 12 points, the platform's default.
    UIFont(cg::FontFace face, double pointSize, std::string features);
    // The system font at 12 points (what alloc makes for the keyed unarchiver).
    UIFont();

    static rt::Ref<UIFont> systemFontOfSize(double size);
    static rt::Ref<UIFont> boldSystemFontOfSize(double size);
    static rt::Ref<UIFont> italicSystemFontOfSize(double size);
    // Semibold and heavier weights draw bold; lighter ones regular.
    static rt::Ref<UIFont> systemFontOfSizeWeight(double size, double weight);
    // The system font with tabular (same-width) digits.
    static rt::Ref<UIFont> monospacedDigitSystemFontOfSize(double size, double weight);
    // A font by PostScript or family name; nothing for a name the library does not hold.
    static rt::Ref<UIFont> fontWithName(std::string_view name, double size);
    static rt::Ref<UIFont> fontWithNameSize(const rt::Ref<NSString>& name, double size);
    // Adds the fonts of a file for later fontWithName: calls; the family names it brought.
    static std::vector<std::string> registerFontFile(std::string_view path);

    // The same face at another size.
    rt::Ref<UIFont> fontWithSize(double size) const;

    double pointSize() const { return m_pointSize; }
    const std::string& fontName() const { return m_fontName; }
    const std::string& familyName() const { return m_face.family; }
    const cg::FontFace& face() const { return m_face; }
    // OpenType features applied when drawing ("tnum=1"), or empty.
    const std::string& features() const { return m_features; }
    // Above the baseline (positive) and below it (negative), as on the platform.
    double ascender() const { return m_ascender; }
    double descender() const { return m_descender; }
    // Space between lines beyond ascender and descender.
    double leading() const { return m_leading; }
    // ascender − descender + leading: the distance from one baseline to the next.
    double lineHeight() const { return m_ascender - m_descender + m_leading; }
    double capHeight() const { return m_capHeight; }
    double xHeight() const { return m_xHeight; }

    // A new pango description of this font with the fallback families (caller frees it).
    PangoFontDescription* newPangoDescription() const;

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // "<UIFont> font-family: \"DejaVu Sans\"; font-weight: bold; font-style: normal; font-size: 12.00pt"
    std::string describe() const override;

    // Keyed coding: "UIFontName" (the PostScript name), "UIFontPointSize" and "UIFontFeatures";
    // "UIFontBold" and "UIFontItalic" pick the system face when the name is unknown here. Reading
    // answers another font object, or nothing for a size that is not finite or above kMaxCodedSize.
    static constexpr double kMaxCodedSize = 10000;
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    void loadMetrics();

    cg::FontFace m_face;
    double m_pointSize { 12 };
    std::string m_features;
    std::string m_fontName;
    double m_ascender { 0 };
    double m_descender { 0 };
    double m_leading { 0 };
    double m_capHeight { 0 };
    double m_xHeight { 0 };
};
