#include "plugins/capture/ScanLuminance.h"

#include <algorithm>

ScanLuminance ScanLuminance::fromImage(const CGImage& image)
{
    ScanLuminance result;
    result.width = image.width();
    result.height = image.height();
    result.pixels.resize(result.width * result.height);
    auto bytes = image.bytes();
    for (size_t y = 0; y < result.height; ++y) {
        const uint8_t* row = bytes.data() + y * image.bytesPerRow();
        uint8_t* out = result.pixels.data() + y * result.width;
        for (size_t x = 0; x < result.width; ++x) {
            // Premultiplied B, G, R, A in memory: over white, a premultiplied component plus the
            // missing coverage is the straight colour blended on white.
            const uint8_t* p = row + x * 4;
            unsigned white = 255u - p[3];
            unsigned b = p[0] + white, g = p[1] + white, r = p[2] + white;
            out[x] = uint8_t((r * 306 + g * 601 + b * 117 + 512) >> 10);
        }
    }
    return result;
}

ScanLuminance ScanLuminance::inverted() const
{
    ScanLuminance result = *this;
    for (auto& level : result.pixels)
        level = uint8_t(255 - level);
    return result;
}

rt::Ref<CGImage> ScanLuminance::image() const
{
    if (empty() || pixels.size() < width * height)
        return nullptr;
    auto bytes = cg::bitmapByteCount(width, height);
    if (!bytes)
        return nullptr;
    std::vector<uint8_t> argb(*bytes);
    for (size_t i = 0; i < width * height; ++i) {
        uint8_t level = pixels[i];
        argb[i * 4] = level;
        argb[i * 4 + 1] = level;
        argb[i * 4 + 2] = level;
        argb[i * 4 + 3] = 255;
    }
    return CGImage::create(width, height, std::move(argb), ImageOpacity::Opaque, true);
}

namespace {

constexpr size_t kBlock = 8;
constexpr size_t kMinimumSide = 5 * kBlock;
// Blocks whose levels spread less than this are taken as flat.
constexpr int kMinimumSpread = 24;

ScanLuminance globalThreshold(const ScanLuminance& source)
{
    ScanLuminance result = source;
    unsigned long long sum = 0;
    for (uint8_t level : source.pixels)
        sum += level;
    auto mean = source.pixels.empty() ? 0 : unsigned(sum / source.pixels.size());
    for (auto& level : result.pixels)
        level = level < mean ? 0 : 255;
    return result;
}

} // namespace

ScanLuminance scanHybridBinarize(const ScanLuminance& source)
{
    if (source.empty() || source.pixels.size() < source.width * source.height)
        return {};
    if (source.width < kMinimumSide || source.height < kMinimumSide)
        return globalThreshold(source);
    size_t blocksX = (source.width + kBlock - 1) / kBlock;
    size_t blocksY = (source.height + kBlock - 1) / kBlock;
    // Each block's threshold: its mean, or for a flat block a guess from its neighbours above and
    // to the left, so that a flat light block next to dark ones stays light.
    std::vector<int> blockLevel(blocksX * blocksY);
    for (size_t by = 0; by < blocksY; ++by) {
        for (size_t bx = 0; bx < blocksX; ++bx) {
            size_t x0 = std::min(bx * kBlock, source.width - kBlock);
            size_t y0 = std::min(by * kBlock, source.height - kBlock);
            int sum = 0, low = 255, high = 0;
            for (size_t y = y0; y < y0 + kBlock; ++y) {
                const uint8_t* row = source.pixels.data() + y * source.width;
                for (size_t x = x0; x < x0 + kBlock; ++x) {
                    int level = row[x];
                    sum += level;
                    low = std::min(low, level);
                    high = std::max(high, level);
                }
            }
            int average = sum / int(kBlock * kBlock);
            if (high - low <= kMinimumSpread) {
                average = low / 2;
                if (by > 0 && bx > 0) {
                    int neighbours
                        = (blockLevel[(by - 1) * blocksX + bx] + 2 * blockLevel[by * blocksX + bx - 1]
                              + blockLevel[(by - 1) * blocksX + bx - 1])
                        / 4;
                    if (low < neighbours)
                        average = neighbours;
                }
            }
            blockLevel[by * blocksX + bx] = average;
        }
    }
    ScanLuminance result;
    result.width = source.width;
    result.height = source.height;
    result.pixels.resize(source.pixels.size());
    for (size_t by = 0; by < blocksY; ++by) {
        size_t top = std::clamp<size_t>(by, 2, blocksY - 3);
        for (size_t bx = 0; bx < blocksX; ++bx) {
            size_t left = std::clamp<size_t>(bx, 2, blocksX - 3);
            int sum = 0;
            for (size_t y = top - 2; y <= top + 2; ++y)
                for (size_t x = left - 2; x <= left + 2; ++x)
                    sum += blockLevel[y * blocksX + x];
            int threshold = sum / 25;
            size_t y0 = by * kBlock, x0 = bx * kBlock;
            for (size_t y = y0; y < std::min(y0 + kBlock, source.height); ++y) {
                for (size_t x = x0; x < std::min(x0 + kBlock, source.width); ++x) {
                    size_t i = y * source.width + x;
                    result.pixels[i] = source.pixels[i] <= threshold ? 0 : 255;
                }
            }
        }
    }
    return result;
}
