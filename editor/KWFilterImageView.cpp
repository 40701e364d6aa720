#include "editor/KWFilterImageView.h"

void KWFilterImageView::setFilter(rt::Id filter)
{
    m_filter = std::move(filter);
    setNeedsDisplay();
}

RT_IMPLEMENT(KWFilterImageView)
{
    cls.property<&KWFilterImageView::filter, &KWFilterImageView::setFilter>("filter", rt::Ownership::Strong);
}
