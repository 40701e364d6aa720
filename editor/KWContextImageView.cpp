#include "editor/KWContextImageView.h"

#include "platform/base/NSDictionary.h"

KWContextImageView::KWContextImageView()
{
    commonInit();
}

KWContextImageView::KWContextImageView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

void KWContextImageView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
}

void KWContextImageView::setContextType(long type)
{
    if (type == m_contextType)
        return;
    unloadContext();
    m_contextType = type;
}

bool KWContextImageView::loadContextIfNeeded()
{
    if (m_context)
        return true;
    // Every type draws through the plain surface here, rendered by a default context.
    m_context = CIContext::context();
    m_surface = rt::make<UIView>(bounds());
    m_surface->setUserInteractionEnabled(false);
    insertSubviewAtIndex(m_surface, 0);
    return true;
}

void KWContextImageView::unloadContext()
{
    if (m_surface)
        m_surface->removeFromSuperview();
    m_surface = nullptr;
    m_context = nullptr;
}

void KWContextImageView::setCIImage(rt::Ref<::CIImage> image)
{
    m_ciImage = std::move(image);
    if (m_ciImage)
        loadContextIfNeeded();
    setNeedsDisplay();
}

void KWContextImageView::setImageByUIImage(const rt::Ref<UIImage>& image)
{
    rt::Ref<CGImage> bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap) {
        setCIImage(nullptr);
        return;
    }
    rt::Ref<::CIImage> picture = ::CIImage::imageWithCGImage(bitmap.get());
    if (picture)
        m_preferredTransform
            = picture->imageTransformForOrientation(cg::exifFromOrientation(image->imageOrientation()));
    setCIImage(picture);
}

rt::Ref<::CIImage> KWContextImageView::renderedCIImage() const
{
    if (!m_ciImage)
        return nullptr;
    return m_ciImage->imageByApplyingTransform(m_preferredTransform);
}

rt::Ref<CGImage> KWContextImageView::newRenderedCGImageInCIImage(const rt::Ref<::CIImage>& image) const
{
    if (!image)
        return nullptr;
    rt::Ref<CIContext> context = m_context ? m_context : CIContext::context();
    return context->createCGImage(image.get(), image->extent());
}

rt::Ref<UIImage> KWContextImageView::renderedUIImageInCIImage(const rt::Ref<::CIImage>& image) const
{
    rt::Ref<CGImage> bitmap = newRenderedCGImageInCIImage(image);
    if (!bitmap)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(bitmap, 1, UIImageOrientationUp);
}

rt::Ref<CGImage> KWContextImageView::newRenderedCGImage() const
{
    return newRenderedCGImageInCIImage(renderedCIImage());
}

rt::Ref<UIImage> KWContextImageView::renderedUIImage() const
{
    return renderedUIImageInCIImage(renderedCIImage());
}

void KWContextImageView::setNeedsDisplay()
{
    if (m_surface)
        m_surface->layer()->setContents(newRenderedCGImage());
}

void KWContextImageView::layoutSubviews()
{
    if (m_surface)
        m_surface->setFrame(bounds());
}

RT_IMPLEMENT(KWContextImageView)
{
    cls.property<&KWContextImageView::contextType, &KWContextImageView::setContextType>("contextType");
    cls.property<&KWContextImageView::CIImage, &KWContextImageView::setCIImage>(
        "CIImage", rt::Ownership::Strong);
    cls.method<&KWContextImageView::setImageByUIImage>("setImageByUIImage:");
    cls.method<&KWContextImageView::renderedUIImage>("renderedUIImage");
    cls.method<&KWContextImageView::renderedUIImageInCIImage>("renderedUIImageInCIImage:");
    cls.method<&KWContextImageView::setNeedsDisplay>("setNeedsDisplay");
}
