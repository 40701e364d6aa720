#include "editor/KWTextViewBackgroundLayoutManager.h"

KWTextViewBackgroundLayoutManager::KWTextViewBackgroundLayoutManager() = default;
KWTextViewBackgroundLayoutManager::~KWTextViewBackgroundLayoutManager() = default;

void KWTextViewBackgroundLayoutManager::setRadius(double radius)
{
    m_radius = radius;
}

rt::Ref<NSArray> KWTextViewBackgroundLayoutManager::allUsedRects() const
{
    return nullptr;
}

rt::Ref<NSDictionary> KWTextViewBackgroundLayoutManager::layoutData() const
{
    return nullptr;
}

void KWTextViewBackgroundLayoutManager::setLayoutData(const NSDictionary*) { }

void KWTextViewBackgroundLayoutManager::drawBackgroundForGlyphRange(NSRange range, CGPoint origin)
{
    NSLayoutManager::drawBackgroundForGlyphRange(range, origin);
}

void KWTextViewBackgroundLayoutManager::preProccess() { }

void KWTextViewBackgroundLayoutManager::processRectIndex(long) { }

void KWTextViewBackgroundLayoutManager::setAllRectArray(std::vector<CGRect> rects)
{
    m_allRectArray = std::move(rects);
}

void KWTextViewBackgroundLayoutManager::collectAllRects() { }

void KWTextViewBackgroundLayoutManager::storeRect(size_t, CGRect) { }

RT_IMPLEMENT(KWTextViewBackgroundLayoutManager) { }
