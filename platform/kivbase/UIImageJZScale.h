// The engine's image scaling (scaleToSize:size:): `image` drawn upright to fill exactly `size`
// points at scale 1, so the picture is `size` pixels whatever it was. The receiver only carries the
// message. Pixels are taken, not blended: the barcode scan grows a picture by one pixel a side, and
// blending there greys the narrow bars of a symbol until its check digit fails. Nothing for no
// image or a size the bitmap limits refuse (not finite, empty, too large).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"

class UIImageJZScale final {
public:
    static rt::Ref<UIImage> scaleToSize(const UIImage* receiver, const UIImage* image, CGSize size);
};
