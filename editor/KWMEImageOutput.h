// The editor's image output: data writers (animated GIF, single images such as JPEG) and the
// bitmap functions (a decoded, upright and optionally rescaled copy of a bitmap). Everything here
// is free of shared state and may run on any thread; untrusted sizes, orientations and frame
// lists give nothing rather than a crash or an unbounded allocation.
#pragma once

#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIImage.h"

#include <string_view>

class NSArray;
class NSError;

// The writers' error domain; every writer error has code -1.
inline constexpr std::string_view KWMEImageOutputErrorDomain = "kiv.mediaediting.imageoutput";

// Data writers. Each answers immutable data, or nothing; where an error out-parameter is given it
// receives the reason of a failure (nothing is stored on success or for a missing image).
// A frame shown in an orientation other than up is written upright (GIF) or with that orientation
// tagged (JPEG), so the data shows what the image shows.
//
// A GIF holds at most cg::kMaximumImageFrames frames of one upright size; other frame lists give
// nothing (and the error).

// KWMEGIFRepresentationWithDuration(image, 0, nullptr, 0).
rt::Ref<NSData> KWMEGIFRepresentation(const rt::Ref<UIImage>& image);
// The frames of an animated image, each shown for `duration` ÷ frames seconds (the image's own
// duration when `duration` is not positive), looping `loopCount` times (0: for ever). Nothing for a
// still image.
rt::Ref<NSData> KWMEGIFRepresentationWithDuration(
    const rt::Ref<UIImage>& image, unsigned loopCount, rt::Ref<NSError>* error, double duration);
// The same with frame k shown for durations[k] seconds (an entry that is no number counts as 0);
// nothing, and the error, when the counts differ.
rt::Ref<NSData> KWMEGIFRepresentationWithDurations(const rt::Ref<UIImage>& image,
    const rt::Ref<NSArray>& durations, unsigned loopCount, rt::Ref<NSError>* error);
// The image's bitmap as one image of `type` ("public.jpeg", "public.png" ...), at the type's
// default quality.
rt::Ref<NSData> KWMEImageRepresentationOfType(
    const rt::Ref<UIImage>& image, std::string_view type, rt::Ref<NSError>* error);
// KWMEImageRepresentationOfType(image, kUTTypeJPEG, nullptr): quality cg::kDefaultLossyQuality.
rt::Ref<NSData> KWMEJPEGRepresentation(const rt::Ref<UIImage>& image);

// Bitmap functions.

// The picture of `bitmap` shown in `orientation` (UIImageOrientation's numbers 0 to 7; any other
// counts as up), drawn upright into a new bitmap: at its own upright size when the target is not
// positive in both directions, else scaled by one factor (the larger of target ÷ upright size for
// `mode` 2, fill; the smaller for any other mode, fit) and rounded to whole pixels. A fill is cut
// to the target (its sides rounded, at least one pixel), keeping the picture's middle, so the
// bitmap is never larger than what the target shows. The bitmap keeps alpha (premultiplied first) when the
// source has any, else skips it; 32-bit little-endian. Nothing for no bitmap, an empty one, or a size no
// bitmap can take.
rt::Ref<CGImage> KWMECreateOrientedScaledCGImage(
    const rt::Ref<CGImage>& bitmap, unsigned mode, unsigned orientation, double width, double height);
// A decoded copy at the bitmap's own size: mode 1, orientation up, no target.
rt::Ref<CGImage> KWMECreateDecodedCGImage(const rt::Ref<CGImage>& bitmap);
// KWMECreateDecodedCGImage of the bitmap of an image with fewer than two frames; nothing for an
// animated image, nothing or an image without a bitmap.
rt::Ref<CGImage> KWMECreateDecodedCGImageFromImage(const rt::Ref<UIImage>& image);
// A new image over the decoded bitmap with the source's scale and orientation (the pixels are not
// turned); the image itself when there is nothing to decode (animated, no bitmap).
rt::Ref<UIImage> KWMEDecodedImage(const rt::Ref<UIImage>& image);
