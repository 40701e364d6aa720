#include "editor/KWLViewContext.h"

#include "platform/coregraphics/UIGraphics.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <cmath>
#include <memory>

KWLViewContext::KWLViewContext()
    : m_queue(rt::make<NSOperationQueue>())
{
    m_queue->setMaxConcurrentOperationCount(1);
}

KWLViewContext::~KWLViewContext()
{
    m_queue->cancelAllOperations();
}

void KWLViewContext::setTileSize(CGSize size)
{
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1)
        m_tileSize = CGSizeMake(std::floor(size.width), std::floor(size.height));
}

CGSize KWLViewContext::boundedTileSize(size_t width, size_t height, CGSize tile)
{
    if (width == 0 || height == 0)
        return tile;
    // At most 2 × 32 doublings: a bitmap side is far below 2^32 pixels.
    for (int i = 0; i < 64; ++i) {
        double count = std::ceil(double(width) / tile.width) * std::ceil(double(height) / tile.height);
        if (count <= double(kMaximumTiles))
            break;
        tile = CGSizeMake(tile.width * 2, tile.height * 2);
    }
    return tile;
}

std::vector<CGRect> KWLViewContext::tileRects(size_t width, size_t height, CGSize tile)
{
    if (width == 0 || height == 0 || !(tile.width >= 1) || !(tile.height >= 1) || !std::isfinite(tile.width)
        || !std::isfinite(tile.height))
        return {};
    const double tileWidth = std::floor(tile.width);
    const double tileHeight = std::floor(tile.height);
    const double columns = std::ceil(double(width) / tileWidth);
    const double rows = std::ceil(double(height) / tileHeight);
    if (columns * rows > double(kMaximumTiles))
        return {};
    std::vector<CGRect> rects;
    rects.reserve(size_t(columns * rows));
    for (double r = 0; r < rows; ++r) {
        for (double c = 0; c < columns; ++c) {
            double x = c * tileWidth;
            double y = r * tileHeight;
            rects.push_back(CGRectMake(
                x, y, std::min(tileWidth, double(width) - x), std::min(tileHeight, double(height) - y)));
        }
    }
    return rects;
}

void KWLViewContext::configurationcontextWithImage(
    const rt::Ref<UIImage>& image, std::function<void()> completion)
{
    // Whatever cutting is waiting or running is of no use any more: its tiles never arrive.
    m_queue->cancelAllOperations();
    if (m_abandonCurrent)
        m_abandonCurrent->store(true, std::memory_order_relaxed);
    const unsigned long generation = ++m_generation;
    rt::Ref<CGImage> bitmap = image ? image->CGImage() : nullptr;
    const CGSize tile
        = boundedTileSize(bitmap ? bitmap->width() : 0, bitmap ? bitmap->height() : 0, m_tileSize);
    rt::Weak<KWLViewContext> weak { rt::Ref<KWLViewContext>(this) };
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto operation = NSBlockOperation::blockOperationWithBlock(
        [bitmap, tile, weak, generation, abandoned, completion = std::move(completion)]() mutable {
            size_t width = bitmap ? bitmap->width() : 0;
            size_t height = bitmap ? bitmap->height() : 0;
            auto rects = tileRects(width, height, tile);
            std::vector<rt::Ref<UIImage>> tiles;
            tiles.reserve(rects.size());
            for (const CGRect& rect : rects) {
                if (abandoned->load(std::memory_order_relaxed))
                    return;
                auto part = CGImageCreateWithImageInRect(bitmap.get(), rect);
                tiles.push_back(part ? UIImage::imageWithCGImage(part) : nullptr);
            }
            int columns = rects.empty() ? 0 : int(std::ceil(double(width) / tile.width));
            int rows = rects.empty() ? 0 : int(std::ceil(double(height) / tile.height));
            CGRect bounds = CGRectMake(0, 0, double(width), double(height));
            dsp::Queue::main().async([weak, generation, tiles = std::move(tiles), rows, columns, bounds, tile,
                                         completion = std::move(completion)]() mutable {
                auto context = weak.lock();
                if (!context || context->m_generation != generation)
                    return;
                context->m_images = std::move(tiles);
                context->m_rows = rows;
                context->m_columns = columns;
                context->m_imageBounds = bounds;
                context->m_tileSize = tile;
                if (completion)
                    completion();
            });
        });
    m_abandonCurrent = abandoned;
    m_queue->addOperation(operation);
}

void KWLViewContext::drawLayer(const rt::Ref<CALayer>& layer, const rt::Ref<CGContext>& context)
{
    if (!layer || !context || m_images.empty())
        return;
    const CGRect clip = context->getClipBoundingBox();
    const double k = layer->contentsScale();
    const double column = std::round(clip.origin.x / (m_tileSize.width / k));
    const double row = std::round(clip.origin.y / (m_tileSize.height / k));
    if (!std::isfinite(column) || !std::isfinite(row) || column < 0 || row < 0 || row >= m_rows
        || column >= m_columns)
        return;
    const double index = column + row * m_columns;
    if (index >= double(m_images.size()))
        return;
    const auto& tile = m_images[size_t(index)];
    if (!tile)
        return;
    UIGraphicsPushContext(context.get());
    tile->drawInRect(clip);
    UIGraphicsPopContext();
}

RT_IMPLEMENT(KWLViewContext)
{
    cls.method<&KWLViewContext::drawLayer>("drawLayer:inContext:");
    cls.method<&KWLViewContext::rows>("rows");
    cls.method<&KWLViewContext::columns>("columns");
    cls.property<&KWLViewContext::tileSize, &KWLViewContext::setTileSize>("tileSize");
    cls.method<&KWLViewContext::imageBounds>("imageBounds");
}
