// The editor's view category UIView (KWME): frame shorthands, snapshots, colour at a point, corner
// radius and shadow paths.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIView.h"

class UIViewKWME final {
public:
    // The view's hierarchy in `frame` of its bounds (the whole bounds for the zero rectangle), at
    // the main screen's scale.
    static rt::Ref<UIImage> KWME_captureImageAtFrame(UIView& view, CGRect frame);
};
