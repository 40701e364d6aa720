// Pictures of views: a view's tree drawn through cairo into a premultiplied ARGB32 bitmap, the
// phone's own pixel format, so that a person or a test can look at what a screen shows. Pending
// layout runs first. The picture has the view's bounds size in points; the view's own position and
// transform are left out (what it shows, not where it sits).
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/runtime/Object.h"

#include <string>

class UIImage;
class UIView;

// The view's tree as an image at `scale` pixels per point (0: the main screen's scale); nothing
// when the bounds are empty or too large for a bitmap.
rt::Ref<UIImage> UIViewRenderImage(UIView& view, double scale = 0);
// Renders as above and writes a PNG file, or says why it could not.
ErrorOr<void> UIViewWritePNG(UIView& view, const std::string& path, double scale = 0);
