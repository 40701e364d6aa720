// Draws view trees into a context: each view's layer (background with its corner radius, contents,
// the view's own drawing, clipping when it masks to its bounds, border on top), its subviews back
// to front through their transforms, and opacity as one group per view.
#pragma once

#include "platform/base/Geometry.h"

class CGContext;
class UIView;

class UIViewRenderer final {
public:
    // Draws `view`'s tree in its bounds' coordinates (its position and transform left out) with
    // the bounds origin at the context's current origin.
    static void drawLayerTree(UIView& view, CGContext& context);
    // Draws `view`'s tree scaled from its bounds into `rect` of the context's user space.
    static void drawHierarchyInRect(UIView& view, CGContext& context, CGRect rect);

private:
    // Draws `view` as its superview sees it: moved to its centre and transformed.
    static void drawSubview(UIView& view, CGContext& context);
    static void drawLayer(UIView& view, CGContext& context);
};
