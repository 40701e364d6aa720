#include "editor/KWContextImageView.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coreimage/ImageNode.h"
#include "platform/runtime/Class.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <cmath>

namespace {

bool kwContextIsWholeBitmap(const CIImage& image, CGRect rect)
{
    const CGImage* bitmap = ci::plainBitmapOf(*image.node());
    return bitmap
        && CGRectEqualToRect(rect,
            CGRectMake(0, 0, static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())));
}

} // namespace

KWContextImageView::KWContextImageView()
{
    commonInit();
}

KWContextImageView::KWContextImageView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

KWContextImageView::~KWContextImageView()
{
    // The surfaces go with this view's subviews.
    m_context = nullptr;
}

void KWContextImageView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
    m_preferredTransform = CGAffineTransformIdentity;
    m_sampleBufferHolder = rt::make<KWSampleBufferHolder>();
}

void KWContextImageView::setContextType(long type)
{
    if (type == m_contextType)
        return;
    setContext(nullptr);
    m_contextType = type;
}

bool KWContextImageView::loadContextIfNeeded()
{
    if (m_context)
        return true;
    long type = m_contextType == KWContextTypeAuto ? KWContext::suggestedContextType() : m_contextType;
    rt::Ref<NSDictionary> options;
    if (type == KWContextTypeCoreGraphics) {
        // Core Graphics draws only into the context of a drawing pass.
        CGContextRef current = UIGraphicsGetCurrentContext();
        if (!current)
            return false;
        options = NSDictionary::dictionary(
            { { NSString::string(kKWContextOptionsCGContextKey), rt::Id(current) } });
    }
    setContext(KWContext::contextWithType(type, options.get()));
    return true;
}

void KWContextImageView::unloadContext()
{
    if (auto large = m_largeImageView.lock())
        large->removeFromSuperview();
    if (auto plain = m_plainView.lock())
        plain->removeFromSuperview();
    m_largeImageView = rt::Weak<KWLView>();
    m_plainView = rt::Weak<UIView>();
    m_context = nullptr;
}

void KWContextImageView::setContext(const rt::Ref<KWContext>& context)
{
    unloadContext();
    if (context) {
        const CGRect own = bounds();
        switch (context->type()) {
        case KWContextTypeCoreGraphics:
            // This view's drawRect: draws.
            break;
        case KWContextTypeLargeImage: {
            auto large = rt::make<KWLView>(own);
            large->setUserInteractionEnabled(false);
            large->setTileSize(own.size);
            insertSubviewAtIndex(large, 0);
            m_largeImageView = large;
            placeLargeImageView();
            break;
        }
        case KWContextTypeDefault: {
            auto plain = rt::make<UIView>(own);
            plain->setUserInteractionEnabled(false);
            insertSubviewAtIndex(plain, 0);
            m_plainView = plain;
            break;
        }
        default:
            throw rt::Exception(
                "InvalidContext", KWContextUnsupportedTypeReason(context->type(), isa()->name()));
        }
    }
    m_context = context;
}

void KWContextImageView::setContentView(const rt::Ref<UIView>& view)
{
    m_contentView = view;
    setNeedsLayout();
    setNeedsDisplay();
}

void KWContextImageView::setCIImage(rt::Ref<::CIImage> image)
{
    m_ciImage = std::move(image);
    if (m_ciImage)
        loadContextIfNeeded();
    setNeedsDisplay();
}

CGAffineTransform KWContextImageView::preferredCIImageTransformFromUIImage(const UIImage& image)
{
    // Computed on the stored pixels, so that a picture of any scale turns about its own extent.
    rt::Ref<CGImage> bitmap = image.CGImage();
    rt::Ref<::CIImage> picture = bitmap ? ::CIImage::imageWithCGImage(bitmap.get()) : nullptr;
    if (!picture)
        return CGAffineTransformIdentity;
    return picture->imageTransformForOrientation(cg::exifFromOrientation(image.imageOrientation()));
}

void KWContextImageView::setImageByUIImage(const rt::Ref<UIImage>& image)
{
    rt::Ref<CGImage> bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap) {
        setCIImage(nullptr);
        return;
    }
    m_preferredTransform = preferredCIImageTransformFromUIImage(*image);
    setCIImage(::CIImage::imageWithCGImage(bitmap.get()));
}

void KWContextImageView::setImageBySampleBuffer(const rt::Ref<CMSampleBuffer>& buffer)
{
    m_sampleBufferHolder->setSampleBuffer(buffer);
    setNeedsDisplay();
}

void KWContextImageView::takeSampleBuffer()
{
    rt::Ref<CMSampleBuffer> buffer = m_sampleBufferHolder->sampleBuffer();
    if (!buffer)
        return;
    m_sampleBufferHolder->setSampleBuffer(nullptr);
    if (auto picture = ::CIImage::imageWithCVPixelBuffer(buffer->imageBuffer().get())) {
        m_ciImage = std::move(picture);
        loadContextIfNeeded();
    }
}

rt::Ref<::CIImage> KWContextImageView::scaleAndResizeCIImage(
    const rt::Ref<::CIImage>& image, CGRect rect) const
{
    if (!image || image->isEmpty() || image->isInfinite())
        return image;
    CGRect extent = image->extent();
    double sx = rect.size.width / extent.size.width;
    double sy = rect.size.height / extent.size.height;
    switch (contentMode()) {
    case UIViewContentModeScaleAspectFit:
        sx = sy = std::min(sx, sy);
        break;
    case UIViewContentModeScaleAspectFill:
        sx = sy = std::max(sx, sy);
        break;
    default:
        break;
    }
    // A rectangle without size or not a number leaves the picture as it is; so does a scale of 1
    // up to rounding, which would only resample the pixels.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0)
        return image;
    if (std::fabs(sx - 1) < 1e-9 && std::fabs(sy - 1) < 1e-9)
        return image;
    return image->imageByApplyingTransform(CGAffineTransformMakeScale(sx, sy));
}

CGRect KWContextImageView::scaleAndResizeDrawRect(CGRect rect, const rt::Ref<::CIImage>&) const
{
    // Only the OpenGL ES and Metal surfaces move the picture inside the rectangle.
    return rect;
}

rt::Ref<::CIImage> KWContextImageView::renderedCIImageInRect(CGRect rect)
{
    takeSampleBuffer();
    if (!m_ciImage)
        return nullptr;
    rt::Ref<::CIImage> image = m_ciImage->imageByApplyingTransform(m_preferredTransform);
    if (m_scaleAndResize)
        image = scaleAndResizeCIImage(image, rect);
    return image;
}

rt::Ref<::CIImage> KWContextImageView::renderedCIImage()
{
    takeSampleBuffer();
    if (!m_ciImage)
        return nullptr;
    return renderedCIImageInRect(CGRectApplyAffineTransform(m_ciImage->extent(), m_preferredTransform));
}

rt::Ref<CGImage> KWContextImageView::newRenderedCGImageInCIImage(const rt::Ref<::CIImage>& image)
{
    if (!image)
        return nullptr;
    CGRect extent = image->extent();
    // A picture that is its bitmap unchanged renders to that bitmap: bitmaps never change, and a
    // large image would otherwise pass through a raster of floats four times its size.
    if (kwContextIsWholeBitmap(*image, extent))
        return rt::Ref<CGImage>(const_cast<CGImage*>(ci::plainBitmapOf(*image->node())));
    rt::Ref<CIContext> context = loadContextIfNeeded() && m_context ? m_context->CIContext() : nullptr;
    if (!context)
        context = KWContext::contextWithSoftwareRenderer(false)->CIContext();
    return context->createCGImage(image.get(), extent);
}

rt::Ref<UIImage> KWContextImageView::renderedUIImageInCIImage(const rt::Ref<::CIImage>& image)
{
    rt::Ref<CGImage> bitmap = newRenderedCGImageInCIImage(image);
    if (!bitmap)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(bitmap, 1, UIImageOrientationUp);
}

rt::Ref<UIImage> KWContextImageView::renderedUIImageInRect(CGRect rect)
{
    return renderedUIImageInCIImage(renderedCIImageInRect(rect));
}

rt::Ref<CGImage> KWContextImageView::newRenderedCGImageInRect(CGRect rect)
{
    return newRenderedCGImageInCIImage(renderedCIImageInRect(rect));
}

rt::Ref<CGImage> KWContextImageView::newRenderedCGImage()
{
    return newRenderedCGImageInCIImage(renderedCIImage());
}

rt::Ref<UIImage> KWContextImageView::renderedUIImage()
{
    return renderedUIImageInCIImage(renderedCIImage());
}

void KWContextImageView::setNeedsDisplay()
{
    layer()->setNeedsDisplay();
    if (auto large = m_largeImageView.lock()) {
        // A picture of another size needs the view at that size before its tiles arrive.
        placeLargeImageView();
        large->setImage(renderedUIImage());
    }
    if (auto plain = m_plainView.lock())
        plain->layer()->setContents(newRenderedCGImage());
}

void KWContextImageView::drawRect(CGRect rect)
{
    if (!m_ciImage && !m_sampleBufferHolder->sampleBuffer())
        return;
    if (!loadContextIfNeeded() || !m_context || m_context->type() != KWContextTypeCoreGraphics)
        return;
    // A context given from outside may point at another bitmap: draw into this pass's.
    CGContextRef current = UIGraphicsGetCurrentContext();
    if (!current)
        return;
    if (m_context->CGContext().get() != current)
        setContext(KWContext::contextWithCGContext(rt::Ref<CGContext>(current)));
    if (rt::Ref<::CIImage> image = renderedCIImageInRect(rect)) {
        // Core Graphics lays a bitmap's top row at the rectangle's bottom in this y-down space, as
        // Core Image draws on the phone: flipped first, the picture shows upright. Only the drawing
        // is flipped; what the view renders out stays upright.
        image = image->imageByApplyingOrientation(4);
        m_context->CIContext()->drawImage(image.get(), rect, image->extent());
    }
    // The context holds the pass's bitmap: it goes with the pass, and the next pass makes its own.
    setContext(nullptr);
}

void KWContextImageView::placeLargeImageView()
{
    auto large = m_largeImageView.lock();
    if (!large)
        return;
    const CGRect own = bounds();
    // The tiles are laid in the picture's pixels: the view takes the picture's upright size as its
    // bounds and is scaled down (never up) into this view, centred.
    CGSize picture {};
    if (m_ciImage && !m_ciImage->isEmpty() && !m_ciImage->isInfinite())
        picture = CGRectApplyAffineTransform(m_ciImage->extent(), m_preferredTransform).size;
    double s = std::min({ own.size.width / picture.width, own.size.height / picture.height, 1.0 });
    large->setTransform(CGAffineTransformIdentity);
    if (!std::isfinite(s) || s <= 0) {
        large->setFrame(own);
        return;
    }
    large->setBounds(CGRectMake(0, 0, picture.width, picture.height));
    large->setCenter(CGPointMake(CGRectGetMidX(own), CGRectGetMidY(own)));
    large->setTransform(CGAffineTransformMakeScale(s, s));
}

void KWContextImageView::layoutSubviews()
{
    placeLargeImageView();
    if (auto plain = m_plainView.lock())
        plain->setFrame(bounds());
}

namespace {
void kwContextImageViewSetContext(KWContextImageView* view, rt::Ref<KWContext> context)
{
    view->setContext(context);
}
} // namespace

RT_IMPLEMENT(KWContextImageView)
{
    cls.property<&KWContextImageView::contextType, &KWContextImageView::setContextType>("contextType");
    cls.property<&KWContextImageView::scaleAndResizeCIImageAutomatically,
        &KWContextImageView::setScaleAndResizeCIImageAutomatically>("scaleAndResizeCIImageAutomatically");
    cls.method<&KWContextImageView::context>("context");
    cls.method<&kwContextImageViewSetContext>("setContext:");
    cls.method<&KWContextImageView::loadContextIfNeeded>("loadContextIfNeeded");
    cls.method<&KWContextImageView::unloadContext>("unloadContext");
    cls.property<&KWContextImageView::CIImage, &KWContextImageView::setCIImage>(
        "CIImage", rt::Ownership::Strong);
    cls.property<&KWContextImageView::CIImageTime, &KWContextImageView::setCIImageTime>("CIImageTime");
    cls.method<&KWContextImageView::setImageByUIImage>("setImageByUIImage:");
    cls.method<&KWContextImageView::setImageBySampleBuffer>("setImageBySampleBuffer:");
    cls.method<&KWContextImageView::renderedUIImage>("renderedUIImage");
    cls.method<&KWContextImageView::renderedCIImage>("renderedCIImage");
    cls.method<&KWContextImageView::renderedUIImageInRect>("renderedUIImageInRect:");
    cls.method<&KWContextImageView::renderedUIImageInCIImage>("renderedUIImageInCIImage:");
    cls.method<&KWContextImageView::setNeedsDisplay>("setNeedsDisplay");
}
