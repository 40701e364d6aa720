// Draws layer trees (and so view trees) into a context. Per layer: its shadow, background with its
// corner radius, then (clipped to that shape when it masks to its bounds) contents, its own drawing
// (a view's drawRect:, clipped to the view's bounds; a free layer's drawInContext:, which asks its
// delegate; a tiled layer's, tile by tile, see CATiledLayer.h), its sublayers
// back to front (by zPosition, then order) through their transforms; the border on top, inside the
// bounds. Opacity applies to the layer and its sublayers as one picture; the mask layer's alpha
// cuts that picture, which then casts the shadow (or shadowPath does): the shadow is that alpha,
// blurred by a Gaussian of sigma shadowRadius / 2, moved by shadowOffset and painted in
// shadowColor at shadowOpacity.
#pragma once

#include "platform/base/Geometry.h"

class CALayer;
class CATiledLayer;
class CGContext;
class UIView;

class UIViewRenderer final {
public:
    // Draws `view`'s tree in its bounds' coordinates (its position and transform left out) with
    // the bounds origin at the context's current origin.
    static void drawLayerTree(UIView& view, CGContext& context);
    // The same for any layer.
    static void drawLayerTree(CALayer& layer, CGContext& context);
    // Draws `view`'s tree scaled from its bounds into `rect` of the context's user space.
    static void drawHierarchyInRect(UIView& view, CGContext& context, CGRect rect);

private:
    // Draws `layer` as its superlayer sees it: placed and transformed.
    static void drawSublayer(CALayer& layer, CGContext& context);
    static void drawLayer(CALayer& layer, CGContext& context);
    // What the layer shows without shadow, opacity and mask.
    static void drawBody(CALayer& layer, UIView* view, CGContext& context);
    // The layer's own drawing (drawInContext:) with the context current for UIKit drawing.
    static void drawOwn(CALayer& layer, CGContext& context);
    // A tiled layer's own drawing: each tile the context's clip meets, through a bitmap of its own.
    static void drawTiles(CATiledLayer& layer, CGContext& context);
};
