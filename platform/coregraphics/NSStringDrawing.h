// Attributed text as UIKit draws it: the attribute names and value classes (paragraph style,
// shadow), and measuring and drawing of attributed and plain strings through cg::TextLayout.
//
// Attributes read: "NSFont" (UIFont), "NSColor" (UIColor, the foreground), "NSBackgroundColor",
// "NSParagraphStyle" (alignment, line break mode, line spacing; the first character's style rules
// the whole text, since layout is by one paragraph style), "NSKern" (points between characters),
// "NSUnderline", "NSUnderlineColor", "NSStrikethrough" (style numbers) and "NSShadow". Others are kept and
// ignored. Text without a font is the system font at 12 points, without a colour black, as on the platform.
#pragma once

#include "platform/base/NSAttributedString.h"
#include "platform/coregraphics/TextLayout.h"

#include <memory>

class NSCoder;
class NSDictionary;
class NSString;
#include "platform/coregraphics/UIColor.h"

inline constexpr const char* NSFontAttributeName = "NSFont";
inline constexpr const char* NSForegroundColorAttributeName = "NSColor";
inline constexpr const char* NSBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* NSParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* NSKernAttributeName = "NSKern";
inline constexpr const char* NSUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* NSUnderlineColorAttributeName = "NSUnderlineColor";
inline constexpr const char* NSStrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr const char* NSShadowAttributeName = "NSShadow";

enum NSUnderlineStyle : long {
    NSUnderlineStyleNone = 0,
    NSUnderlineStyleSingle = 1,
    NSUnderlineStyleThick = 2,
    NSUnderlineStyleDouble = 9,
};

// Options of boundingRectWithSize:options:.
inline constexpr unsigned long NSStringDrawingTruncatesLastVisibleLine = 1 << 5;
inline constexpr unsigned long NSStringDrawingUsesLineFragmentOrigin = 1 << 0;
inline constexpr unsigned long NSStringDrawingUsesFontLeading = 1 << 1;

class NSParagraphStyle : public rt::Object {
    RT_CLASS(NSParagraphStyle, rt::Object)
public:
    static rt::Ref<NSParagraphStyle> defaultParagraphStyle();

    NSTextAlignment alignment() const { return m_alignment; }
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    double lineSpacing() const { return m_lineSpacing; }
    rt::Ref<class NSMutableParagraphStyle> mutableCopy() const;
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override
    {
        return static_cast<size_t>(m_alignment) * 31 + static_cast<size_t>(m_lineBreakMode);
    }

    // Keyed coding: "NSAlignment", "NSLineBreakMode" and "NSLineSpacing". Reading takes unknown
    // numbers as the defaults, and answers nothing for a spacing that is not finite or above
    // kMaxCodedLineSpacing.
    static constexpr double kMaxCodedLineSpacing = 10000;
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

protected:
    NSTextAlignment m_alignment { NSTextAlignmentNatural };
    NSLineBreakMode m_lineBreakMode { NSLineBreakByWordWrapping };
    double m_lineSpacing { 0 };
};

class NSMutableParagraphStyle final : public NSParagraphStyle {
    RT_CLASS(NSMutableParagraphStyle, NSParagraphStyle)
public:
    // Values outside the platform's lists fall back to natural alignment and word wrapping.
    void setAlignment(long alignment);
    void setLineBreakMode(long mode);
    // Negative or not finite counts as 0.
    void setLineSpacing(double spacing);
};

class NSShadow final : public rt::Object {
    RT_CLASS(NSShadow, rt::Object)
public:
    // No offset... as on the platform: offset (0, -3), no blur, black at a third.
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset) { m_shadowOffset = offset; }
    double shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(double radius) { m_shadowBlurRadius = radius > 0 ? radius : 0; }
    // Nothing means black at a third.
    rt::Ref<UIColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(const rt::Ref<UIColor>& color) { m_shadowColor = color; }
    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override { return 7; }

private:
    CGSize m_shadowOffset { 0, -3 };
    double m_shadowBlurRadius { 0 };
    rt::Ref<UIColor> m_shadowColor;
};

namespace cg {

// Attributed text ready for TextLayout: the style from the first character's paragraph style and
// `base` (what a label or field supplies for missing attributes), and one run per attribute run.
struct AttributedLayoutInput final {
    TextStyle style;
    std::vector<TextRun> runs;
};
AttributedLayoutInput layoutInputFor(const NSAttributedString& text, TextStyle base = {});
// The run of one attribute dictionary (location and length left 0).
TextRun runFor(const NSDictionary& attributes);

// Lays attributed text out within `maxWidth` (unlimited: one line per paragraph).
std::unique_ptr<TextLayout> layOut(const NSAttributedString& text, double maxWidth, TextStyle base = {});

// boundingRectWithSize:options:context: — the size of the text within `size` (width for wrapping;
// lines that do not fit the height are dropped unless the text has one line), fractional as on
// the platform; origin zero.
CGRect boundingRect(const NSAttributedString& text, CGSize size, unsigned long options);
// size: on one line per paragraph.
CGSize attributedSize(const NSAttributedString& text);
void drawAttributedInRect(CGContext& context, const NSAttributedString& text, CGRect rect);
void drawAttributedAtPoint(CGContext& context, const NSAttributedString& text, CGPoint point);

} // namespace cg
