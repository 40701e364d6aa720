// UIKit's current-context stack, one per thread: image contexts begun and ended around drawing
// code, and contexts pushed by renderers so that drawing code finds them through
// UIGraphicsGetCurrentContext. Image contexts are UIKit-style (origin top-left, y down, one unit
// per point) over a bitmap of ceil(size × scale) pixels.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/runtime/Object.h"

class UIImage;

// Pushes a new cleared image context; a scale of 0 means the main screen's. False (and nothing
// pushed, a developer-log line written) when the size is empty or beyond the bitmap limits.
bool UIGraphicsBeginImageContextWithOptions(CGSize size, ImageOpacity opacity, double scale);
// Transparent, at scale 1.
bool UIGraphicsBeginImageContext(CGSize size);
// The context on top of this thread's stack, or nothing.
CGContextRef UIGraphicsGetCurrentContext();
// A picture of the current image context (scale as begun, orientation Up); nothing when the top of
// the stack is not an image context.
rt::Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the current image context; does nothing when the top is not one.
void UIGraphicsEndImageContext();
// Makes `context` current until the matching pop.
void UIGraphicsPushContext(CGContextRef context);
// Pops a pushed context; does nothing when the top is an image context or the stack is empty.
void UIGraphicsPopContext();

namespace cg {

// The scale that "0" stands for in UIGraphicsBeginImageContextWithOptions; the UI toolkit sets
// it from its main screen (1 until then). Non-positive or non-finite values are ignored.
void setMainScreenScale(double scale);
double mainScreenScale();
// Pixels for a side of `points` at `scale`: rounded up, except that a side within a millionth of a
// whole number of pixels counts as that number (10 points at scale 3 may compute as 30.000000000000004).
double pixelsForPoints(double points, double scale);

} // namespace cg
