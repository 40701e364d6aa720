#include "platform/coreimage/Kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace ci {

void parallelFor(size_t count, const std::function<void(size_t begin, size_t end)>& body)
{
    if (count == 0)
        return;
    size_t threads = std::min<size_t>({ std::max(1u, std::thread::hardware_concurrency()), 8, count });
    if (threads <= 1 || count < 16) {
        body(0, count);
        return;
    }
    // Slices smaller than the thread count would give leave threads waiting on the slowest one;
    // four slices a thread share the work out evenly without much bookkeeping.
    size_t slices = std::min(count, threads * 4);
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t slice; (slice = next.fetch_add(1)) < slices;)
            body(count * slice / slices, count * (slice + 1) / slices);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& thread : pool)
        thread.join();
}

std::vector<float> gaussianWeights(double sigma)
{
    sigma = std::min(sigma, kMaximumBlurSigma);
    auto reach = static_cast<size_t>(std::ceil(3.5 * sigma));
    std::vector<double> weights(2 * reach + 1);
    double sum = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        double d = static_cast<double>(k) - static_cast<double>(reach);
        weights[k] = std::exp(-d * d / (2 * sigma * sigma));
        sum += weights[k];
    }
    std::vector<float> normalised(weights.size());
    for (size_t k = 0; k < weights.size(); ++k)
        normalised[k] = static_cast<float>(weights[k] / sum);
    return normalised;
}

namespace {

PixelRect expanded(PixelRect rect, size_t by)
{
    auto margin = static_cast<long long>(by);
    return { rect.x - margin, rect.y - margin, rect.width + 2 * by, rect.height + 2 * by };
}

// target[t] += weight × source[t] for the strip; kept as a plain loop so that it vectorises.
inline void accumulate(float* __restrict target, const float* __restrict source, float weight, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        target[t] += weight * source[t];
}

class BlurNode final : public ImageNode {
public:
    BlurNode(NodeRef input, double sigma)
        : ImageNode(input->extent())
        , m_input(std::move(input))
        , m_weights(gaussianWeights(sigma))
    {
    }

    bool renderInto(Raster& out) const override
    {
        PixelRect target = out.rect;
        auto cover = extentCover();
        if (cover)
            target = intersect(target, *cover);
        if (target.empty())
            return true;
        size_t reach = (m_weights.size() - 1) / 2;
        PixelRect work = expanded(target, reach);
        if (cover)
            work = intersect(work, *cover);
        // Rows: all the source rows the target needs; columns: only the target's, the horizontal
        // pass reading the margin from the source.
        PixelRect sourceRect { work.x, work.y, work.width, work.height };
        auto source = m_input->render(sourceRect);
        if (!source)
            return false;
        auto horizontal = Raster::make({ target.x, work.y, target.width, work.height });
        if (!horizontal)
            return false;
        blurRows(*source, *horizontal, reach);
        blurColumns(*horizontal, out, target, reach);
        return true;
    }

private:
    void blurRows(const Raster& source, Raster& horizontal, size_t reach) const
    {
        const PixelRect& h = horizontal.rect;
        size_t paddedWidth = (h.width + 2 * reach) * 4;
        long long paddedStart = h.x - static_cast<long long>(reach);
        long long from = std::max(paddedStart, source.rect.x);
        long long to = std::min(h.maxX() + static_cast<long long>(reach), source.rect.maxX());
        parallelFor(h.height, [&](size_t begin, size_t end) {
            std::vector<float> padded(paddedWidth, 0.0f);
            for (size_t r = begin; r < end; ++r) {
                // Rows of the horizontal raster and the source share their y range.
                const float* sourceRow = source.row(r);
                if (to > from)
                    std::copy_n(sourceRow + (from - source.rect.x) * 4, (to - from) * 4,
                        padded.data() + (from - paddedStart) * 4);
                float* outRow = horizontal.row(r);
                size_t count = h.width * 4;
                for (size_t k = 0; k < m_weights.size(); ++k)
                    accumulate(outRow, padded.data() + k * 4, m_weights[k], count);
            }
        });
    }

    void blurColumns(const Raster& horizontal, Raster& out, PixelRect target, size_t reach) const
    {
        constexpr size_t kStrip = 512; // floats: 128 pixels, so a strip of every weight's row stays in cache
        size_t rowFloats = target.width * 4;
        size_t strips = (rowFloats + kStrip - 1) / kStrip;
        const PixelRect& h = horizontal.rect;
        parallelFor(strips, [&](size_t begin, size_t end) {
            float sum[kStrip];
            for (size_t strip = begin; strip < end; ++strip) {
                size_t offset = strip * kStrip;
                size_t count = std::min(kStrip, rowFloats - offset);
                for (long long j = target.y; j < target.maxY(); ++j) {
                    std::fill_n(sum, count, 0.0f);
                    for (size_t k = 0; k < m_weights.size(); ++k) {
                        long long y = j - static_cast<long long>(reach) + static_cast<long long>(k);
                        if (y < h.y || y >= h.maxY())
                            continue;
                        accumulate(sum, horizontal.at(target.x, y) + offset, m_weights[k], count);
                    }
                    std::copy_n(sum, count, out.at(target.x, j) + offset);
                }
            }
        });
    }

    NodeRef m_input;
    std::vector<float> m_weights;
};

class PixellateNode final : public ImageNode {
public:
    PixellateNode(NodeRef input, CGPoint center, double scale)
        : ImageNode(input->extent())
        , m_input(std::move(input))
        , m_center(center)
        , m_scale(scale)
    {
    }

    bool renderInto(Raster& out) const override
    {
        PixelRect target = out.rect;
        auto cover = extentCover();
        if (cover)
            target = intersect(target, *cover);
        if (target.empty())
            return true;
        // The blocks the target touches, whole, then only their part inside the extent.
        long long firstColumn = block(target.x, m_center.x);
        long long lastColumn = block(target.maxX() - 1, m_center.x);
        long long firstRow = block(target.y, m_center.y);
        long long lastRow = block(target.maxY() - 1, m_center.y);
        long long x0 = firstPixel(firstColumn, m_center.x);
        long long x1 = firstPixel(lastColumn + 1, m_center.x);
        long long y0 = firstPixel(firstRow, m_center.y);
        long long y1 = firstPixel(lastRow + 1, m_center.y);
        if (x1 <= x0 || y1 <= y0)
            return false;
        PixelRect needed { x0, y0, static_cast<size_t>(x1 - x0), static_cast<size_t>(y1 - y0) };
        if (cover)
            needed = intersect(needed, *cover);
        auto source = m_input->render(needed);
        if (!source)
            return false;
        size_t columns = static_cast<size_t>(lastColumn - firstColumn + 1);
        size_t rows = static_cast<size_t>(lastRow - firstRow + 1);
        if (columns > needed.width || rows > needed.height)
            return false;
        std::vector<double> sums(columns * rows * 4, 0.0);
        std::vector<size_t> counts(columns * rows, 0);
        for (long long j = needed.y; j < needed.maxY(); ++j) {
            size_t row = static_cast<size_t>(block(j, m_center.y) - firstRow);
            const float* pixel = source->at(needed.x, j);
            for (long long i = needed.x; i < needed.maxX(); ++i, pixel += 4) {
                size_t index = row * columns + static_cast<size_t>(block(i, m_center.x) - firstColumn);
                for (int c = 0; c < 4; ++c)
                    sums[index * 4 + c] += pixel[c];
                ++counts[index];
            }
        }
        for (long long j = target.y; j < target.maxY(); ++j) {
            size_t row = static_cast<size_t>(block(j, m_center.y) - firstRow);
            float* pixel = out.at(target.x, j);
            for (long long i = target.x; i < target.maxX(); ++i, pixel += 4) {
                size_t index = row * columns + static_cast<size_t>(block(i, m_center.x) - firstColumn);
                double n = static_cast<double>(std::max<size_t>(counts[index], 1));
                for (int c = 0; c < 4; ++c)
                    pixel[c] = static_cast<float>(sums[index * 4 + c] / n);
            }
        }
        return true;
    }

private:
    // The block whose half-open span holds the centre of pixel `i`.
    long long block(long long i, double center) const
    {
        return static_cast<long long>(std::floor((static_cast<double>(i) + 0.5 - center) / m_scale));
    }
    // The first pixel whose centre lies in block `b`.
    long long firstPixel(long long b, double center) const
    {
        return static_cast<long long>(std::ceil(center + static_cast<double>(b) * m_scale - 0.5));
    }

    NodeRef m_input;
    CGPoint m_center;
    double m_scale;
};

} // namespace

NodeRef makeBlurNode(NodeRef input, double sigma)
{
    if (!(sigma >= 0.05))
        return input;
    return std::make_shared<BlurNode>(std::move(input), sigma);
}

NodeRef makePixellateNode(NodeRef input, CGPoint center, double scale)
{
    // Below 1 every block would hold one pixel or none: the picture unchanged. Beyond the clamps
    // the blocks stop changing for any picture that can be rendered, and the block arithmetic
    // stays within whole numbers.
    if (!(scale >= 1))
        scale = 1;
    scale = std::min(scale, 1e9);
    if (!std::isfinite(center.x) || !std::isfinite(center.y))
        center = { 0, 0 };
    center.x = std::clamp(center.x, -1e12, 1e12);
    center.y = std::clamp(center.y, -1e12, 1e12);
    return std::make_shared<PixellateNode>(std::move(input), center, scale);
}

} // namespace ci
