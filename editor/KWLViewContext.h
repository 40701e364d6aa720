// Cuts a large image into tiles and draws them for a tiled layer (it is the layer's delegate).
// The cutting runs on a private operation queue one operation at a time; a new image abandons a
// cutting that has not delivered yet, and only the latest one's tiles reach the main thread.
#pragma once

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/NSOperation.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class KWLViewContext final : public rt::Object {
    RT_CLASS(KWLViewContext, rt::Object)
public:
    KWLViewContext();
    ~KWLViewContext() override;

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Row by row from the top.
    const std::vector<rt::Ref<UIImage>>& images() const { return m_images; }
    const rt::Ref<NSOperationQueue>& queue() const { return m_queue; }
    // In whole pixels (rounded down); 256 × 256 at first. A side that is not a finite number of at
    // least one pixel is refused (the size stays). A cut that would give more than kMaximumTiles
    // tiles doubles the sides until it does not, and the tiles' size becomes the tile size.
    CGSize tileSize() const { return m_tileSize; }
    void setTileSize(CGSize size);
    // (0, 0, pixel width, pixel height) of the image last cut.
    CGRect imageBounds() const { return m_imageBounds; }

    // Cuts the image's bitmap on the queue, then on the main thread takes the tiles and calls
    // `completion`; the cutting waiting or running before is abandoned (its completion never
    // runs). An image without a bitmap gives no tiles.
    void configurationcontextWithImage(const rt::Ref<UIImage>& image, std::function<void()> completion);
    // Draws the tile the request's clip box stands for into it; nothing for a box outside the grid.
    void drawLayer(const rt::Ref<CALayer>& layer, const rt::Ref<CGContext>& context);

    // The tile grid of a bitmap of `width` × `height` pixels cut by `tile` (whole pixels): (x, y,
    // w, h) of each tile, row by row; the edge tiles are cut to the bitmap. Nothing when a side or
    // the tile is empty or the grid would hold more than kMaximumTiles.
    static std::vector<CGRect> tileRects(size_t width, size_t height, CGSize tile);
    // `tile` with both sides doubled until the bitmap takes at most kMaximumTiles of them.
    static CGSize boundedTileSize(size_t width, size_t height, CGSize tile);
    static constexpr size_t kMaximumTiles = 65536;

private:
    int m_rows { 0 };
    int m_columns { 0 };
    std::vector<rt::Ref<UIImage>> m_images;
    rt::Ref<NSOperationQueue> m_queue;
    CGSize m_tileSize { 256, 256 };
    CGRect m_imageBounds {};
    // The cutting whose tiles are wanted; an older one that finishes delivers nothing.
    unsigned long m_generation { 0 };
    // Tells the cutting under way to stop early.
    std::shared_ptr<std::atomic<bool>> m_abandonCurrent;
};
