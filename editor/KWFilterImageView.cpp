#include "editor/KWFilterImageView.h"

void KWFilterImageView::setFilter(rt::Ref<KWFilter> filter)
{
    m_filter = std::move(filter);
    setNeedsDisplay();
}

rt::Ref<::CIImage> KWFilterImageView::renderedCIImageInRect(CGRect rect)
{
    rt::Ref<::CIImage> image = KWContextImageView::renderedCIImageInRect(rect);
    if (image && m_filter)
        return m_filter->imageByProcessingImage(image, CIImageTime());
    return image;
}

RT_IMPLEMENT(KWFilterImageView)
{
    cls.property<&KWFilterImageView::filter, &KWFilterImageView::setFilter>("filter", rt::Ownership::Strong);
}
