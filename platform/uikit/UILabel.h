// A view that shows text in one font and colour, laid out and drawn through the fixed font library
// (cg::TextLayout), so its sizes are the same on every machine. The text is centred vertically in
// the bounds, as the platform's label does. Labels ignore touches by default.
#pragma once

#include "platform/base/NSAttributedString.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <string>
#include <string_view>

class NSString;
class UIColor;
class UIFont;

class UILabel : public UIView {
    RT_CLASS(UILabel, UIView)
public:
    UILabel();
    explicit UILabel(CGRect frame);

    const std::string& text() const { return m_text; }
    void setText(std::string_view utf8);
    // Nothing for an empty text, as the platform's label answers after being given an empty one.
    rt::Ref<NSString> textString() const;
    void setTextString(const rt::Ref<NSString>& text);
    // Attributed text: shown with its runs over the label's font, colour and alignment, which fill
    // in what its attributes leave out. Nothing when the label has no text; a plain text given
    // later replaces it. Setting one sets `text` to its characters.
    rt::Ref<NSAttributedString> attributedText() const;
    void setAttributedText(const rt::Ref<NSAttributedString>& text);

    // The system font at 17 points unless set; setting nothing restores it.
    rt::Ref<UIFont> font() const { return m_font; }
    void setFont(const rt::Ref<UIFont>& font);
    // Black unless set; setting nothing restores it.
    rt::Ref<UIColor> textColor() const { return m_textColor; }
    void setTextColor(const rt::Ref<UIColor>& color);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(long alignment);
    // 1 by default; 0 means as many lines as the text needs.
    long numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(long lines);
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(long mode);
    // Off by default. When on, a plain text too wide for the label (one line), or too long for its
    // lines and height (several), is drawn in a smaller size of the font that fits, down to
    // minimumScaleFactor of the size (a factor of 0 or less: down to kSmallestFittedFontSize).
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    // Held to [0, 1]; not a number counts as 0.
    void setMinimumScaleFactor(double factor);
    static constexpr double kSmallestFittedFontSize = 4;
    // The font the text is drawn in within `size`: `font` unless it has to shrink. The line count
    // is the label's unless given (textRectForBounds:limitedToNumberOfLines: gives its own).
    rt::Ref<UIFont> fontFittingSize(CGSize size) const;
    rt::Ref<UIFont> fontFittingSize(CGSize size, long numberOfLines) const;

    // The text's size rounded up to whole points: one line at its full width when the label
    // keeps to one line, else wrapped at the given width (none when it is not positive).
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    // Where the text lands inside `bounds` for at most numberOfLines lines.
    CGRect textRectForBounds(CGRect bounds, long numberOfLines) const;
    // Draws the text centred vertically in `rect`.
    virtual void drawTextInRect(CGRect rect);
    void drawRect(CGRect rect) override;
    // The label set, else the text.
    std::string accessibilityLabel() const override;

protected:
    cg::TextStyle style() const;
    // The text laid out within `width` in the given style (the attributed one when set).
    std::unique_ptr<cg::TextLayout> layOut(const cg::TextStyle& style, double width) const;

private:
    std::string m_text;
    rt::Ref<NSAttributedString> m_attributedText;
    rt::Ref<UIFont> m_font;
    rt::Ref<UIColor> m_textColor;
    NSTextAlignment m_textAlignment { NSTextAlignmentNatural };
    long m_numberOfLines { 1 };
    NSLineBreakMode m_lineBreakMode { NSLineBreakByTruncatingTail };
    bool m_adjustsFontSizeToFitWidth { false };
    double m_minimumScaleFactor { 0 };
};
