#include "editor/KWTextViewBackgroundLayoutManager.h"

#include "editor/KWCGContextDrawTextBackground.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/UIGraphics.h"

#include <cmath>

KWTextViewBackgroundLayoutManager::KWTextViewBackgroundLayoutManager() = default;
KWTextViewBackgroundLayoutManager::~KWTextViewBackgroundLayoutManager() = default;

void KWTextViewBackgroundLayoutManager::setRadius(double radius)
{
    m_radius = std::isfinite(radius) ? radius : 0;
}

rt::Ref<NSArray> KWTextViewBackgroundLayoutManager::allUsedRects() const
{
    std::vector<rt::Id> values;
    values.reserve(m_allRectArray.size());
    for (const CGRect& rect : m_allRectArray)
        values.push_back(NSValue::valueWithCGRect(rect));
    return rt::make<NSArray>(std::move(values));
}

rt::Ref<NSDictionary> KWTextViewBackgroundLayoutManager::layoutData() const
{
    auto data = NSMutableDictionary::dictionary();
    data->setObject(NSNumber::numberWithLongLong(m_type), KWCGContextDrawTextBackgroundTypeName);
    data->setObject(NSNumber::numberWithDouble(m_radius), KWCGContextDrawTextBackgroundRadiusName);
    if (m_usedColor)
        data->setObject(m_usedColor, KWCGContextDrawTextBackgroundColorName);
    data->setObject(allUsedRects(), KWCGContextDrawTextBackgroundLineUsedRectsName);
    CGSize containerSize = textContainer() ? textContainer()->size() : CGSize {};
    data->setObject(
        NSValue::valueWithCGSize(containerSize), KWCGContextDrawTextBackgroundTextContainerSizeName);
    return data->copy();
}

void KWTextViewBackgroundLayoutManager::setLayoutData(const NSDictionary* data)
{
    auto entry = [data](const char* key) { return data ? data->objectForKey(key) : nullptr; };
    m_usedColor = rt::dynamicCast<UIColor>(entry(KWCGContextDrawTextBackgroundColorName));
    auto radius = rt::dynamicCast<NSNumber>(entry(KWCGContextDrawTextBackgroundRadiusName));
    setRadius(radius ? radius->floatValue() : 0);
    auto type = rt::dynamicCast<NSNumber>(entry(KWCGContextDrawTextBackgroundTypeName));
    m_type = type ? type->longValue() : 0;
}

void KWTextViewBackgroundLayoutManager::setAllRectArray(std::vector<CGRect> rects)
{
    m_allRectArray = std::move(rects);
    m_allRectDict.clear();
    for (size_t i = 0; i < m_allRectArray.size(); ++i)
        m_allRectDict.emplace(m_allRectArray[i].origin.y, i);
}

void KWTextViewBackgroundLayoutManager::collectAllRects()
{
    m_allRectArray.clear();
    m_allRectDict.clear();
    for (const LineFragment& fragment : lineFragments()) {
        // The empty line after a final line break holds no glyph and gets no background.
        if (fragment.glyphRange.length == 0)
            continue;
        double y = fragment.usedRect.origin.y;
        if (m_allRectDict.contains(y))
            continue;
        m_allRectDict.emplace(y, m_allRectArray.size());
        m_allRectArray.push_back(fragment.usedRect);
    }
}

void KWTextViewBackgroundLayoutManager::drawBackgroundForGlyphRange(NSRange range, CGPoint origin)
{
    NSLayoutManager::drawBackgroundForGlyphRange(range, origin);
    NSRange glyphs = glyphRangeForCharacterRange(characterRangeForGlyphRange(range));

    m_rectArray.clear();
    if (m_cleanAllRectArray != 0) {
        m_allRectArray.clear();
        m_allRectDict.clear();
    }
    m_cleanAllRectArray = glyphs.location == 0 ? 1 : 0;
    if (m_allRectArray.empty()) {
        collectAllRects();
        preProccess();
    }
    const size_t end = glyphs.location + glyphs.length;
    for (const LineFragment& fragment : lineFragments()) {
        const NSRange& own = fragment.glyphRange;
        if (own.length == 0 || own.location >= end || own.location + own.length <= glyphs.location)
            continue;
        auto found = m_allRectDict.find(fragment.usedRect.origin.y);
        if (found != m_allRectDict.end() && found->second < m_allRectArray.size())
            m_rectArray.push_back(m_allRectArray[found->second]);
    }

    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    context->saveGState();
    context->translateCTM(origin.x, origin.y);
    KWCGContextDrawTextBackgroundRects(*context, m_usedColor.get(), m_rectArray, m_type, m_radius);
    context->restoreGState();
}

void KWTextViewBackgroundLayoutManager::preProccess()
{
    m_maxIndex = 0;
    if (m_allRectArray.size() < 2)
        return;
    for (size_t i = 1; i < m_allRectArray.size(); ++i) {
        m_maxIndex = long(i);
        processRectIndex(long(i));
    }
}

void KWTextViewBackgroundLayoutManager::processRectIndex(long index)
{
    // A work list rather than recursion: a change to a line is carried to its other neighbour,
    // upwards or downwards, until nothing moves. Every change moves an edge outwards to an edge
    // another line already has, so the list runs dry.
    std::vector<long> pending { index };
    while (!pending.empty()) {
        const long i = pending.back();
        pending.pop_back();
        const long count = long(m_allRectArray.size());
        if (i < 1 || count < 2 || i > m_maxIndex || i >= count)
            continue;
        CGRect above = m_allRectArray[size_t(i - 1)];
        CGRect below = m_allRectArray[size_t(i)];
        const double t = 2 * m_radius * below.size.height;
        auto slightly = [t](double inner, double outer) {
            double d = inner - outer;
            return d > 0 && d < t;
        };
        double aboveLeft = above.origin.x, aboveRight = above.origin.x + above.size.width;
        double belowLeft = below.origin.x, belowRight = below.origin.x + below.size.width;
        bool aboveMoves = false, belowMoves = false;
        if (slightly(belowLeft, aboveLeft)) {
            belowLeft = aboveLeft;
            belowMoves = true;
        } else if (slightly(aboveLeft, belowLeft)) {
            aboveLeft = belowLeft;
            aboveMoves = true;
        }
        if (slightly(aboveRight, belowRight)) {
            belowRight = aboveRight;
            belowMoves = true;
        } else if (slightly(belowRight, aboveRight)) {
            aboveRight = belowRight;
            aboveMoves = true;
        }
        if (belowMoves) {
            m_allRectArray[size_t(i)]
                = { { belowLeft, below.origin.y }, { belowRight - belowLeft, below.size.height } };
            pending.push_back(i + 1);
        }
        if (aboveMoves) {
            m_allRectArray[size_t(i - 1)]
                = { { aboveLeft, above.origin.y }, { aboveRight - aboveLeft, above.size.height } };
            pending.push_back(i - 1);
        }
    }
}

RT_IMPLEMENT(KWTextViewBackgroundLayoutManager)
{
    cls.property<&KWTextViewBackgroundLayoutManager::layoutData,
        &KWTextViewBackgroundLayoutManager::setLayoutData>("layoutData");
    cls.method<&KWTextViewBackgroundLayoutManager::allUsedRects>("allUsedRects");
    cls.property<&KWTextViewBackgroundLayoutManager::type, &KWTextViewBackgroundLayoutManager::setType>(
        "type");
    cls.property<&KWTextViewBackgroundLayoutManager::radius, &KWTextViewBackgroundLayoutManager::setRadius>(
        "radius");
    cls.property<&KWTextViewBackgroundLayoutManager::usedColor,
        &KWTextViewBackgroundLayoutManager::setUsedColor>("usedColor");
    cls.method<&KWTextViewBackgroundLayoutManager::preProccess>("preProccess");
    cls.method<&KWTextViewBackgroundLayoutManager::processRectIndex>("processRectIndex:");
}
