#include "editor/KWContext.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

rt::Ref<NSDictionary> KWContextDefaultOptions()
{
    rt::Id none(NSNull::null());
    return NSDictionary::dictionary({ { NSString::string(kCIContextWorkingColorSpace), none },
        { NSString::string(kCIContextOutputColorSpace), none } });
}

std::string KWContextUnsupportedTypeReason(long type, std::string_view className)
{
    return "Unsupported context type: " + std::to_string(type) + ". " + std::string(className)
        + " only supports CoreGraphics, EAGL and Metal";
}

namespace {

// The default options with software rendering off, for the large-image and default types.
rt::Ref<NSDictionary> kwContextHardwareOptions()
{
    auto options = KWContextDefaultOptions()->mutableCopy();
    options->setObject(NSNumber::numberWithBool(false), kCIContextUseSoftwareRenderer);
    return options;
}

} // namespace

long KWContext::suggestedContextType()
{
    if (supportsType(KWContextTypeEAGL))
        return KWContextTypeEAGL;
    if (supportsType(KWContextTypeCoreGraphics))
        return KWContextTypeCoreGraphics;
    return KWContextTypeDefault;
}

bool KWContext::supportsType(long type)
{
    switch (type) {
    case KWContextTypeAuto:
    case KWContextTypeCoreGraphics:
    case KWContextTypeLargeImage:
    case KWContextTypeDefault:
        return true;
    default:
        // Neither Metal devices nor OpenGL ES contexts exist here.
        return false;
    }
}

rt::Ref<KWContext> KWContext::contextWithSoftwareRenderer(bool softwareRenderer)
{
    auto context = rt::make<KWContext>();
    context->m_type = KWContextTypeDefault;
    auto options = KWContextDefaultOptions()->mutableCopy();
    options->setObject(NSNumber::numberWithBool(softwareRenderer), kCIContextUseSoftwareRenderer);
    context->m_ciContext = CIContext::contextWithOptions(options.get());
    return context;
}

rt::Ref<KWContext> KWContext::contextWithCGContext(const rt::Ref<::CGContext>& cgContext)
{
    auto context = rt::make<KWContext>();
    context->m_type = KWContextTypeCoreGraphics;
    context->m_cgContext = cgContext;
    context->m_ciContext = CIContext::contextWithCGContext(cgContext.get(), KWContextDefaultOptions().get());
    return context;
}

rt::Ref<KWContext> KWContext::contextForLargeImage()
{
    auto context = rt::make<KWContext>();
    context->m_type = KWContextTypeLargeImage;
    context->m_ciContext = CIContext::contextWithOptions(kwContextHardwareOptions().get());
    return context;
}

rt::Ref<KWContext> KWContext::contextWithType(long type, const NSDictionary* options)
{
    switch (type) {
    case KWContextTypeAuto:
        return contextWithType(suggestedContextType(), options);
    case KWContextTypeMetal:
        // There is no Metal device to find, in the options or the system.
        throw rt::Exception("Metal Error", "Metal is available on iOS 8 and A7 chips. Or higher.");
    case KWContextTypeCoreGraphics: {
        auto cgContext = options
            ? rt::dynamicCast<::CGContext>(options->objectForKey(kKWContextOptionsCGContextKey))
            : nullptr;
        if (!cgContext)
            throw rt::Exception("MissingCGContext",
                "KWContextTypeCoreGraphics needs to have a CGContext attached to the "
                "KWContextOptionsCGContextKey in the options");
        return contextWithCGContext(cgContext);
    }
    case KWContextTypeEAGL:
        // No OpenGL ES context can be made or drawn into here.
        throw rt::Exception("InvalidContext", KWContextUnsupportedTypeReason(type, staticClass()->name()));
    case KWContextTypeLargeImage:
        return contextForLargeImage();
    case KWContextTypeDefault: {
        auto context = contextWithSoftwareRenderer(false);
        return context;
    }
    default:
        throw rt::Exception("InvalidContextType", "Invalid context type " + std::to_string(type));
    }
}

namespace {
rt::Ref<KWContext> kwContextWithType(long type, rt::Ref<NSDictionary> options)
{
    return KWContext::contextWithType(type, options.get());
}
} // namespace

RT_IMPLEMENT(KWContext)
{
    cls.classMethod<&kwContextWithType>("contextWithType:options:");
    cls.classMethod<&KWContext::suggestedContextType>("suggestedContextType");
    cls.classMethod<&KWContext::supportsType>("supportsType:");
    cls.method<&KWContext::type>("type");
    cls.method<&KWContext::CIContext>("CIContext");
    cls.method<&KWContext::CGContext>("CGContext");
}
