// Drawing pieces shared by the text views, alerts and pickers: the platform's tint and placeholder
// colours, field borders, a line of text centred vertically, the caret.
#pragma once

#include "platform/coregraphics/TextLayout.h"
#include "platform/runtime/Declare.h"

#include <string>

class CGContext;
class NSAttributedString;
class UIColor;
class UIFont;

namespace ui {

// The platform's blue (0, 122, 255).
rt::Ref<UIColor> systemTintColor();
// The platform's red for destructive actions (255, 59, 48).
rt::Ref<UIColor> systemRedColor();
// Placeholder grey: black at 22 % over a hint of blue, as the platform's.
rt::Ref<UIColor> placeholderColor();
// Hairline separators (60, 60, 67 at 29 %).
rt::Ref<UIColor> separatorColor();

// Plain text in one font, colour and alignment as an attributed text.
rt::Ref<NSAttributedString> plainAttributedText(const std::u16string& text, const rt::Ref<UIFont>& font,
    const rt::Ref<UIColor>& color, NSTextAlignment alignment);

// The border of a text field's style (UITextBorderStyle) inside `bounds`.
void drawTextBorder(CGContext& context, CGRect bounds, long borderStyle);
// The layout's first line centred vertically in `rect`, shifted left by `scroll` (negative: right),
// cut to `rect`.
void drawCentredLine(CGContext& context, const cg::TextLayout& layout, CGRect rect, double scroll);
// A caret bar in the tint colour.
void drawCaret(CGContext& context, CGRect caret);
// Fills a rectangle, rounded when `radius` > 0.
void fillRect(CGContext& context, CGRect rect, const rt::Ref<UIColor>& color, double radius = 0);

} // namespace ui
