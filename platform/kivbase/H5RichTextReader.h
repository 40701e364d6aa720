// The engine's rich-text reader: a small HTML subset read into attributed text, for rich toasts and
// the drawing views' rich text. It stands alone: no page, no network, no images.
//
// Tags: b/strong, i/em, u, s/del/strike, br, p and div (a line break around them), a (underlined,
// blue), font (color, size in points or 1-7, face), span (style: color, background-color,
// font-size, font-weight, font-style, text-decoration). Other tags are skipped with their
// attributes, their text kept; unknown entities stay as written. A close tag without its open tag
// is ignored; one that closes an outer tag closes the inner ones too. Nesting is cut at 64 levels.
#pragma once

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

class H5RichTextReader final {
public:
    // `style` gives the defaults: "color" (CSS colour, default white), "fontSize" or "size"
    // (points, default 15), "family", "align" ("left", "center", "right").
    static rt::Ref<NSAttributedString> attributedString(const NSString* html, const NSDictionary* style);
};
