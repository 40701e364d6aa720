// The icon font the picker's glyph buttons draw with: a free font file shipped in the main bundle
// (resources/JZIconFont.ttf, DejaVu Sans) holding a close mark and two arrows. Pages load it with
// H5CoreTool::dynamicLoadFont(iconFontPath()) and draw the codes below in the family it answers.
#pragma once

#include "platform/runtime/Declare.h"

#include <string>

// The glyphs: a multiplication sign for close, single angle quotation marks for the arrows.
inline constexpr const char* kJZIconTextCodeClose = "\u00d7";
inline constexpr const char* kJZIconTextCodeForward = "\u203a";
inline constexpr const char* kJZIconTextCodeBack = "\u2039";

class JZIconFont final : public rt::Object {
    RT_CLASS(JZIconFont, rt::Object)
public:
    // The font file's path in the main bundle; empty when the bundle lacks it.
    static std::string iconFontPath();
};
