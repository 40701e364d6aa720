#include "platform/coreimage/CIContext.h"

#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/PixelConversion.h"

#include <new>

rt::Ref<CIContext> CIContext::context()
{
    return contextWithOptions(nullptr);
}

rt::Ref<CIContext> CIContext::contextWithOptions(const NSDictionary* options)
{
    auto context = rt::make<CIContext>();
    context->m_options
        = options ? rt::Ref<NSDictionary>(const_cast<NSDictionary*>(options)) : NSDictionary::dictionary({});
    return context;
}

rt::Ref<CIContext> CIContext::contextWithCGContext(::CGContext* cgContext, const NSDictionary* options)
{
    auto context = contextWithOptions(options);
    context->m_cgContext = cgContext;
    return context;
}

rt::Ref<CGImage> CIContext::createCGImage(const CIImage* image, CGRect fromRect) const
{
    if (!image)
        return nullptr;
    return image->renderCGImage(fromRect);
}

bool CIContext::render(const CIImage* image, CVPixelBuffer* buffer) const
{
    if (!buffer)
        return false;
    return render(image, buffer,
        CGRectMake(0, 0, static_cast<double>(buffer->width()), static_cast<double>(buffer->height())));
}

bool CIContext::render(const CIImage* image, CVPixelBuffer* buffer, CGRect bounds) const
{
    if (!image || !buffer)
        return false;
    try {
        return ci::writeImageToPixelBuffer(*image, bounds, *buffer);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CIContext::drawImage(const CIImage* image, CGRect inRect, CGRect fromRect) const
{
    if (!image || !m_cgContext)
        return;
    auto bitmap = image->renderCGImage(fromRect);
    if (!bitmap)
        return;
    m_cgContext->drawImage(inRect, bitmap.get());
}

rt::Ref<NSData> CIContext::JPEGRepresentationOfImage(
    const CIImage* image, const rt::Object*, const NSDictionary* options) const
{
    if (!image || image->isInfinite() || image->isEmpty())
        return nullptr;
    auto bitmap = image->renderCGImage(image->extent());
    if (!bitmap)
        return nullptr;
    double quality = kDefaultJPEGQuality;
    if (options)
        if (auto number
            = rt::dynamicCast<NSNumber>(options->objectForKey(kCGImageDestinationLossyCompressionQuality)))
            quality = number->doubleValue();
    auto bytes = cg::encodeJPEG(*bitmap, quality);
    if (!bytes)
        return nullptr;
    return NSData::dataWithBytes(*bytes);
}

namespace {

rt::Ref<CGImage> createImageFromRect(const CIContext* context, rt::Ref<CIImage> image, CGRect rect)
{
    return context->createCGImage(image.get(), rect);
}

void renderToPixelBuffer(const CIContext* context, rt::Ref<CIImage> image, CVPixelBuffer* buffer)
{
    context->render(image.get(), buffer);
}

void drawImageInRect(const CIContext* context, rt::Ref<CIImage> image, CGRect inRect, CGRect fromRect)
{
    context->drawImage(image.get(), inRect, fromRect);
}

rt::Ref<NSData> jpegOfImage(
    const CIContext* context, rt::Ref<CIImage> image, rt::Id colorSpace, rt::Ref<NSDictionary> options)
{
    return context->JPEGRepresentationOfImage(image.get(), colorSpace.get(), options.get());
}

} // namespace

RT_IMPLEMENT(CIContext)
{
    cls.classMethod<&CIContext::context>("context");
    cls.classMethod<&CIContext::contextWithOptions>("contextWithOptions:");
    cls.method<&CIContext::options>("options");
    cls.method<&createImageFromRect>("createCGImage:fromRect:");
    cls.method<&renderToPixelBuffer>("render:toCVPixelBuffer:");
    cls.method<&drawImageInRect>("drawImage:inRect:fromRect:");
    cls.method<&jpegOfImage>("JPEGRepresentationOfImage:colorSpace:options:");
}
