// Core Image's context: what turns an image's recipe into pixels. There is one renderer (floats on
// the processor) and no colour management: whatever colour spaces the options name, values pass
// through unconverted. The options are kept so callers can read back what they asked for.
#pragma once

#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include "platform/coregraphics/CGContext.h"
class CVPixelBuffer;
class NSData;
class NSDictionary;

inline constexpr const char* kCIContextWorkingColorSpace = "working_color_space";
inline constexpr const char* kCIContextOutputColorSpace = "output_color_space";
inline constexpr const char* kCIContextUseSoftwareRenderer = "software_renderer";
// JPEGRepresentationOfImage: reads the quality (0–1) under this key.
inline constexpr const char* kCGImageDestinationLossyCompressionQuality
    = "kCGImageDestinationLossyCompressionQuality";

class CIContext final : public rt::Object {
    RT_CLASS(CIContext, rt::Object)
public:
    // The quality JPEGRepresentationOfImage: writes without one in its options.
    static constexpr double kDefaultJPEGQuality = 0.75;

    static rt::Ref<CIContext> context();
    static rt::Ref<CIContext> contextWithOptions(const NSDictionary* options);
    // A context that draws into a Core Graphics context (drawImage).
    static rt::Ref<CIContext> contextWithCGContext(CGContext* context, const NSDictionary* options);

    // The options as given (an empty dictionary for none).
    rt::Ref<NSDictionary> options() const { return m_options; }
    ::CGContext* CGContext() const { return m_cgContext.get(); }

    // The image's pixels in `rect` (y-up, its pixel cover) as a bitmap; nothing for no image, an
    // empty, infinite or non-finite rectangle, or one past the bitmap limits.
    rt::Ref<CGImage> createCGImage(const CIImage* image, CGRect fromRect) const;
    // Writes the image's pixels over (0, 0, width, height) into the buffer in its own layout
    // ('BGRA' premultiplied, 4:2:0 in its range, transparent parts as black). False when nothing
    // could be written.
    bool render(const CIImage* image, CVPixelBuffer* buffer) const;
    // The same for the pixels of `bounds`, whose size must be the buffer's.
    bool render(const CIImage* image, CVPixelBuffer* buffer, CGRect bounds) const;
    // Draws the image's `fromRect` into `inRect` of the Core Graphics context this context was made
    // with (scaled to fit); nothing happens without one or when fromRect renders nothing.
    void drawImage(const CIImage* image, CGRect inRect, CGRect fromRect) const;
    // A JPEG of the image's whole extent; nothing for an image without finite pixels. The colour
    // space is not used; the quality comes from the options (kDefaultJPEGQuality without).
    rt::Ref<NSData> JPEGRepresentationOfImage(
        const CIImage* image, const rt::Object* colorSpace, const NSDictionary* options) const;

private:
    rt::Ref<NSDictionary> m_options;
    rt::Ref<::CGContext> m_cgContext;
};
