// A layer whose own drawing is asked for tile by tile. The layer's area is cut into tiles of
// `tileSize` pixels of its contents (tileSize / contentsScale points), laid from the bounds'
// top-left corner; the renderer draws each tile that the picture needs into a bitmap of its own
// (contentsScale pixels to a point) and asks the layer's drawing (drawInContext:, and so the
// delegate's drawLayer:inContext:, or a view's drawRect: with the clip's box) once for it, with
// the clip set to the tile. Tiles at the right and bottom edges are cut to the bounds, so the
// clip box a drawing reads is always the part of the layer it must fill.
//
// Tiles here are drawn when the picture is made, complete, so they never fade in: fadeDuration is
// only answered, for code that reads it (0.25 s unless a subclass answers otherwise).
#pragma once

#include "platform/uikit/CALayer.h"

class CATiledLayer : public CALayer {
    RT_CLASS(CATiledLayer, CALayer)
public:
    CATiledLayer() = default;
    static rt::Ref<CATiledLayer> layer() { return rt::make<CATiledLayer>(); }

    // 256 × 256 pixels until set; a size with a side that is not a positive finite number of at
    // least one pixel is refused (the size stays as it was).
    CGSize tileSize() const { return m_tileSize; }
    void setTileSize(CGSize size);
    // Seconds a newly drawn tile would take to fade in.
    virtual double fadeDuration() const { return 0.25; }

    // The tiles covering `rect` (in the layer's coordinates), each cut to the bounds, row by row
    // from the top; nothing when the bounds are empty, or when more than kMaximumTiles would be
    // needed (tiny tiles over a large area would otherwise run without end).
    std::vector<CGRect> tilesInRect(CGRect rect) const;
    static constexpr double kMaximumTiles = 65536;

    // One tile's drawing: the delegate's, for the tile the context is clipped to.
    void drawInContext(CGContext& context) override;

private:
    CGSize m_tileSize { 256, 256 };
};
