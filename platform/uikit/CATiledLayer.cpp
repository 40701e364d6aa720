#include "platform/uikit/CATiledLayer.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/UIMainThreadCheck.h"

#include <cmath>

void CATiledLayer::setTileSize(CGSize size)
{
    UIMainThreadCheck mainThreadCheck("-[CATiledLayer setTileSize:]");
    if (std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1)
        m_tileSize = size;
}

void CATiledLayer::drawInContext(CGContext& context)
{
    drawThroughDelegate(context, context.getClipBoundingBox());
}

std::vector<CGRect> CATiledLayer::tilesInRect(CGRect rect) const
{
    const CGRect b = bounds();
    const CGRect wanted = CGRectIntersection(CGRectStandardize(rect), b);
    if (CGRectIsNull(wanted) || CGRectIsEmpty(wanted) || b.size.width <= 0 || b.size.height <= 0)
        return {};
    const double width = m_tileSize.width / contentsScale();
    const double height = m_tileSize.height / contentsScale();
    // Whole tiles from the bounds' corner: the first and last column and row the rectangle meets.
    auto span = [](double from, double to, double origin, double step) {
        double first = std::floor((from - origin) / step);
        double last = std::ceil((to - origin) / step) - 1;
        return std::pair { first, std::max(first, last) };
    };
    auto [firstColumn, lastColumn] = span(CGRectGetMinX(wanted), CGRectGetMaxX(wanted), b.origin.x, width);
    auto [firstRow, lastRow] = span(CGRectGetMinY(wanted), CGRectGetMaxY(wanted), b.origin.y, height);
    if ((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) > kMaximumTiles)
        return {};
    std::vector<CGRect> tiles;
    for (double row = firstRow; row <= lastRow; ++row) {
        for (double column = firstColumn; column <= lastColumn; ++column) {
            CGRect tile { { b.origin.x + column * width, b.origin.y + row * height }, { width, height } };
            tile = CGRectIntersection(tile, b);
            if (!CGRectIsNull(tile) && !CGRectIsEmpty(tile))
                tiles.push_back(tile);
        }
    }
    return tiles;
}

namespace {
rt::Ref<CATiledLayer> makeTiledLayer(rt::Class*)
{
    return CATiledLayer::layer();
}
double defaultFadeDuration(rt::Class*)
{
    return 0.25;
}
} // namespace

RT_IMPLEMENT(CATiledLayer)
{
    cls.classMethod<&makeTiledLayer>("layer");
    cls.classMethod<&defaultFadeDuration>("fadeDuration");
    cls.property<&CATiledLayer::tileSize, &CATiledLayer::setTileSize>("tileSize");
}
