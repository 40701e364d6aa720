// UIKit's image: a bitmap (CGImage, stored as decoded, never rotated), the scale that turns its
// pixels into points, and the orientation in which it is shown. As on the phone, a photo's EXIF
// orientation is recorded in imageOrientation, not applied to the pixels: `size` reports the
// displayed size (sides swapped for the quarter turns), drawInRect: draws it upright, JPEG
// representations keep the stored pixels and write the orientation tag, and PNG representations
// (which carry no orientation here) store the upright picture.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/runtime/Declare.h"

#include <string_view>
#include <vector>

class NSArray;
class NSCoder;
class NSData;
class NSString;

// How the stored pixels are turned to be seen; the values are the platform's. The EXIF number of
// each is in parentheses.
enum UIImageOrientation : long {
    UIImageOrientationUp = 0, // as stored (1)
    UIImageOrientationDown = 1, // turned half a turn (3)
    UIImageOrientationLeft = 2, // turned a quarter counter-clockwise (8)
    UIImageOrientationRight = 3, // turned a quarter clockwise (6)
    UIImageOrientationUpMirrored = 4, // mirrored left to right (2)
    UIImageOrientationDownMirrored = 5, // mirrored top to bottom (4)
    UIImageOrientationLeftMirrored = 6, // mirrored across the main diagonal (5)
    UIImageOrientationRightMirrored = 7, // mirrored across the other diagonal (7)
};

namespace cg {

// The orientation for an EXIF number; Up for anything outside 1 to 8.
UIImageOrientation orientationFromEXIF(int exif);
int exifFromOrientation(UIImageOrientation orientation);
// Whether the orientation shows the bitmap with width and height exchanged.
bool orientationSwapsSides(UIImageOrientation orientation);
// Maps a stored bitmap of width × height pixels (row 0 on top) onto its upright picture in the
// same y-down pixel space; the picture is height × width for the quarter turns.
CGAffineTransform orientationTransform(UIImageOrientation orientation, double width, double height);

} // namespace cg

class UIImage final : public rt::Object {
    RT_CLASS(UIImage, rt::Object)
public:
    UIImage() = default;
    // Nothing in `bitmap` makes an image without pixels (size zero).
    UIImage(rt::Ref<::CGImage> bitmap, double scale, UIImageOrientation orientation);

    // The decoded file; scale 2 or 3 when the file name ends in "@2x" or "@3x" before its
    // extension. Nothing when the file is missing, larger than 1 GiB, or not a readable image.
    static rt::Ref<UIImage> imageWithContentsOfFile(std::string_view path);
    static rt::Ref<UIImage> imageWithContentsOfFileName(const rt::Ref<NSString>& path);
    // The image of `name` in the main bundle ("player_play", "JZPGVideo.bundle/player_play",
    // "info@2x.png"): the screen's scale's file first (UIImageNamed.cpp), one object per name until
    // a memory warning. Nothing when there is none or the name would leave the bundle.
    static rt::Ref<UIImage> imageNamed(std::string_view name);
    static rt::Ref<UIImage> imageNamedString(const rt::Ref<NSString>& name);
    static rt::Ref<UIImage> imageWithData(const rt::Ref<NSData>& data);
    // A scale that is not positive and finite counts as 1.
    static rt::Ref<UIImage> imageWithDataScale(const rt::Ref<NSData>& data, double scale);
    static rt::Ref<UIImage> imageWithCGImage(rt::Ref<::CGImage> bitmap);
    static rt::Ref<UIImage> imageWithCGImageScaleOrientation(
        rt::Ref<::CGImage> bitmap, double scale, UIImageOrientation orientation);
    // An animated image: its frames in order and the time of one whole cycle; nothing without frames.
    static rt::Ref<UIImage> animatedImageWithImages(std::vector<rt::Ref<UIImage>> images, double duration);
    static rt::Ref<UIImage> animatedImageWithImagesArray(const rt::Ref<NSArray>& images, double duration);

    // The displayed size in points (pixels / scale, sides exchanged for quarter turns).
    CGSize size() const;
    double scale() const { return m_scale; }
    UIImageOrientation imageOrientation() const { return m_orientation; }
    // The stored bitmap (the first frame's for an animated image).
    rt::Ref<::CGImage> CGImage() const;
    // Frames of an animated image; empty for a still one.
    const std::vector<rt::Ref<UIImage>>& images() const { return m_images; }
    rt::Ref<NSArray> imagesArray() const;
    double duration() const { return m_duration; }
    // Frames in the file this image was decoded from (a GIF's frame count); 1 otherwise.
    size_t sourceFrameCount() const { return m_sourceFrameCount; }

    // Draws upright into `rect` of the current context (UIKit's y-down form), with normal blending
    // and full alpha; nothing without a current context.
    void drawInRect(CGRect rect) const;
    void drawInRectBlendModeAlpha(CGRect rect, CGBlendMode mode, double alpha) const;
    // Draws at its own size with its top-left corner at `point`.
    void drawAtPoint(CGPoint point) const;
    // Draws upright into `rect` of `context` with the context's current state.
    void drawInContext(CGContext& context, CGRect rect) const;

    // The picture with its orientation applied to the pixels (orientation Up, same scale).
    rt::Ref<UIImage> uprightImage() const;
    // The stored pixels inside `pixelRect` (row 0 on top, integral and cut to the bitmap), keeping
    // scale and orientation; nothing when no pixel is left.
    rt::Ref<UIImage> imageCroppedToBitmapRect(CGRect pixelRect) const;
    // The picture drawn upright to fill `size` points at `scale`; nothing when the size is refused.
    rt::Ref<UIImage> imageScaledToSize(CGSize size, double scale) const;
    // Same scale, orientation and bitmap pixels.
    bool hasSamePixelsAs(const UIImage& other) const;

    void setSourceFrameCount(size_t count) { m_sourceFrameCount = count; }

    // Keyed coding: the upright picture as PNG under "UIImageData" and the scale under
    // "UIImageScale" (an animated image keeps its first frame). Reading answers another image
    // object, or nothing when the data is no image.
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    rt::Ref<::CGImage> m_bitmap;
    double m_scale { 1 };
    UIImageOrientation m_orientation { UIImageOrientationUp };
    std::vector<rt::Ref<UIImage>> m_images;
    double m_duration { 0 };
    size_t m_sourceFrameCount { 1 };
};

// The image as JPEG at `quality` (0 to 1): the stored pixels with the orientation in EXIF. Nothing
// for nothing or an image without pixels.
rt::Ref<NSData> UIImageJPEGRepresentation(const UIImage* image, double quality);
// The upright picture as PNG. Nothing for nothing or an image without pixels.
rt::Ref<NSData> UIImagePNGRepresentation(const UIImage* image);
