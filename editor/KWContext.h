// The display context of the image views: a Core Image context made for one kind of drawing
// surface. This system has no Metal and no OpenGL ES, so the surfaces are a Core Graphics context
// (type 2, drawn in the view's drawRect:), a tiled large-image view (type 4) and a plain view whose
// layer takes the rendered bitmap (type 5). Asking for a surface that does not exist raises, as a
// missing prerequisite does; the editor asks only for 4 and 5.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coreimage/CIContext.h"
#include "platform/runtime/Declare.h"

#include <string>
#include <string_view>

enum KWContextType : long {
    KWContextTypeAuto = 0,
    KWContextTypeMetal = 1,
    KWContextTypeCoreGraphics = 2,
    KWContextTypeEAGL = 3,
    KWContextTypeLargeImage = 4,
    KWContextTypeDefault = 5,
};

// Option keys of contextWithType:options:.
inline constexpr std::string_view kKWContextOptionsCGContextKey = "CGContext";
inline constexpr std::string_view kKWContextOptionsEAGLContextKey = "EAGLContext";
inline constexpr std::string_view kKWContextOptionsMTLDeviceKey = "MTLDevice";

class KWContext final : public rt::Object {
    RT_CLASS(KWContext, rt::Object)
public:
    KWContext() = default;

    // A context of `type`. Raises rt::Exception "Metal Error" for Metal (no device here),
    // "InvalidContext" for OpenGL ES (no such surface here), "MissingCGContext" for Core Graphics
    // without a "CGContext" option, "InvalidContextType" for an unknown type. Auto is the
    // suggested type.
    static rt::Ref<KWContext> contextWithType(long type, const NSDictionary* options);
    // Core Graphics: the one surface of the platform's own that a view draws through.
    static long suggestedContextType();
    // Yes for auto, Core Graphics, large image and default; no for Metal, OpenGL ES and the rest.
    static bool supportsType(long type);

    // The default type (5) with its Core Image context.
    static rt::Ref<KWContext> contextWithSoftwareRenderer(bool softwareRenderer);
    // Type 2 over `context`, which this context and its Core Image context hold while they live:
    // a display view keeps such a context only for the drawing pass it was made in, so that no
    // pass's bitmap outlives its pass.
    static rt::Ref<KWContext> contextWithCGContext(const rt::Ref<CGContext>& context);
    // Type 4.
    static rt::Ref<KWContext> contextForLargeImage();

    long type() const { return m_type; }
    const rt::Ref<::CIContext>& CIContext() const { return m_ciContext; }
    const rt::Ref<::CGContext>& CGContext() const { return m_cgContext; }

private:
    long m_type { KWContextTypeDefault };
    rt::Ref<::CIContext> m_ciContext;
    rt::Ref<::CGContext> m_cgContext;
};

// The reason of the "InvalidContext" exception for a surface this system cannot show: the type and
// the name of the class that was asked for it.
std::string KWContextUnsupportedTypeReason(long type, std::string_view className);

// The options every Core Image context of the display views is made with: no colour management.
rt::Ref<NSDictionary> KWContextDefaultOptions();
