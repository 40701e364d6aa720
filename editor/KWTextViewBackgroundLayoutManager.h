// The text bar's layout manager: it draws the coloured line backgrounds behind the glyphs and
// hands the line rectangles over as layout data, so that a text item can draw the same background
// later without a layout manager.
//
// The rectangles of the whole text are collected and aligned once and reused by the following
// drawing passes; a pass that starts at the first glyph makes the next pass collect them again.
// Alignment: where neighbouring lines' left (or right) edges differ by less than two corner radii,
// the inner edge moves out to the outer one, so the background shows one straight edge instead of
// a small step. Edges only ever move outwards, so a line's background always covers its text and
// the pass ends however the lines cross.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/NSLayoutManager.h"

#include <map>
#include <vector>

class KWTextViewBackgroundLayoutManager : public NSLayoutManager {
    RT_CLASS(KWTextViewBackgroundLayoutManager, NSLayoutManager)
public:
    KWTextViewBackgroundLayoutManager();
    ~KWTextViewBackgroundLayoutManager() override;

    // The highest line index up to which the alignment pass may spread.
    long maxIndex() const { return m_maxIndex; }
    void setMaxIndex(long index) { m_maxIndex = index; }
    // Background colour; none until set (drawn black with a white outline).
    const rt::Ref<UIColor>& usedColor() const { return m_usedColor; }
    void setUsedColor(rt::Ref<UIColor> color) { m_usedColor = std::move(color); }
    // 0 none, 2 filled background.
    long type() const { return m_type; }
    void setType(long type) { m_type = type; }
    // Corner radius as a fraction of the line height.
    double radius() const { return m_radius; }
    void setRadius(double radius);
    // Non-zero when the cached line rectangles must be rebuilt before the next pass.
    double isCleanAllRectArray() const { return m_cleanAllRectArray; }
    void setCleanAllRectArray(double clean) { m_cleanAllRectArray = clean; }

    // The rectangles of the lines of the current pass; of the whole text after alignment, top to
    // bottom (container coordinates).
    const std::vector<CGRect>& rectArray() const { return m_rectArray; }
    const std::vector<CGRect>& allRectArray() const { return m_allRectArray; }
    // A copy of allRectArray as rectangle values.
    rt::Ref<NSArray> allUsedRects() const;

    // The background description: type, radius, colour (when set), line rectangles, container size.
    rt::Ref<NSDictionary> layoutData() const;
    // Takes colour, radius and type from `data`; missing entries give none and 0.
    void setLayoutData(const NSDictionary* data);

    void drawBackgroundForGlyphRange(NSRange range, CGPoint origin) override;

    // The alignment pass over allRectArray, and its step for line `index` and the line above.
    void preProccess();
    void processRectIndex(long index);

    // Replaces the whole text's line rectangles (before an alignment pass of one's own).
    void setAllRectArray(std::vector<CGRect> rects);

private:
    void collectAllRects();

    long m_maxIndex { 0 };
    rt::Ref<UIColor> m_usedColor;
    long m_type { 0 };
    double m_radius { 0.18 };
    std::vector<CGRect> m_rectArray;
    std::vector<CGRect> m_allRectArray;
    // Line y → index in m_allRectArray.
    std::map<double, size_t> m_allRectDict;
    double m_cleanAllRectArray { 0 };
};
