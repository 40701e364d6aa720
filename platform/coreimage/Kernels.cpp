#include "platform/coreimage/Kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace ci {

namespace {

// Set on the threads of a parallelFor while they run its slices: work shared out again inside a
// slice (a colour node over a bitmap node, rendered band by band) stays on that thread, since every
// processor is busy with the other slices already and each call would start threads of its own.
thread_local bool t_inParallelWork = false;

} // namespace

void parallelFor(
    size_t count, const std::function<void(size_t begin, size_t end)>& body, size_t slicesPerThread)
{
    if (count == 0)
        return;
    size_t threads = std::min<size_t>({ std::max(1u, std::thread::hardware_concurrency()), 8, count });
    if (threads <= 1 || t_inParallelWork) {
        body(0, count);
        return;
    }
    size_t slices = std::min(count, threads * std::max<size_t>(slicesPerThread, 1));
    std::atomic<size_t> next { 0 };
    // The first exception of any slice (memory running out, say) stops the rest and is raised
    // again here, on the caller's thread, instead of ending the process.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&] {
        bool outer = std::exchange(t_inParallelWork, true);
        try {
            for (size_t slice; (slice = next.fetch_add(1)) < slices;)
                body(count * slice / slices, count * (slice + 1) / slices);
            t_inParallelWork = outer;
        } catch (...) {
            t_inParallelWork = outer;
            next = slices;
            std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the work.
    }
    worker();
    for (auto& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

void parallelRows(size_t rows, size_t rowPixels, const std::function<void(size_t begin, size_t end)>& body)
{
    if (rows == 0)
        return;
    // Threads are started for each call and their stacks unmapped after: for a picture the size of
    // a phone preview (375 × 211 pixels) that cost more than the pixels, many times over on a busy
    // machine, so pictures up to 512 × 512 stay on the caller's thread.
    if (rowPixels == 0 || rows * rowPixels < kParallelRowsMinimumPixels) {
        body(0, rows);
        return;
    }
    parallelFor(rows, body);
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

// The blur's inner loops, kept plain so that they vectorise; with GCC on x86-64 they are also built
// for processors with AVX2 and FMA, picked when the library loads.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ZYL_BLUR_CLONES __attribute__((target_clones("arch=haswell", "default")))
#else
#define ZYL_BLUR_CLONES
#endif

// target[t] = weight × source[t].
ZYL_BLUR_CLONES void scaleInto(
    float* __restrict target, const float* __restrict source, float weight, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        target[t] = weight * source[t];
}

// target[t] += weight × (before[t] + after[t]): the weights are symmetric, so one multiplication
// serves both taps at the same distance.
ZYL_BLUR_CLONES void accumulatePair(float* __restrict target, const float* __restrict before,
    const float* __restrict after, float weight, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        target[t] += weight * (before[t] + after[t]);
}

ZYL_BLUR_CLONES void accumulate(
    float* __restrict target, const float* __restrict source, float weight, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        target[t] += weight * source[t];
}

// Adds `count` pixels (four floats each) from `source` to four running channel totals.
void addPixels(double* sums, const float* source, size_t count)
{
    for (size_t k = 0; k < count; ++k, source += 4)
        for (int c = 0; c < 4; ++c)
            sums[c] += source[c];
}

class BlurNode final : public ImageNode {
public:
    BlurNode(NodeRef input, double sigma)
        : ImageNode(input->extent(), true)
        , m_input(std::move(input))
        , m_sigma(sigma)
        , m_step(m_sigma > kExactBlurSigma ? static_cast<size_t>(std::ceil(m_sigma / kReducedBlurSigma)) : 1)
        , m_weights(gaussianWeights(m_sigma / static_cast<double>(m_step)))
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
        // Blurs of blurs share their extent. Where that does not cut the chain between them (the
        // rectangle with all their reaches lies inside it), they are one blur of the first input,
        // whose variance is the sum of theirs: one margin, not one per blur.
        const BlurNode* innermost = this;
        double variance = m_sigma * m_sigma;
        double reaches = 3.5 * m_sigma;
        while (auto* inner = dynamic_cast<const BlurNode*>(innermost->m_input.get())) {
            innermost = inner;
            variance += inner->m_sigma * inner->m_sigma;
            reaches += 3.5 * inner->m_sigma;
        }
        if (innermost != this) {
            PixelRect reached = expanded(target, static_cast<size_t>(std::ceil(reaches)) + 2);
            if (!cover || intersect(reached, *cover) == reached)
                return BlurNode(innermost->m_input, std::sqrt(variance)).renderInto(out);
        }
        if (m_step > 1)
            return renderReduced(out, target, cover);
        // An input that reaches far itself would render its own margins again for every band
        // (and its input for every band of those, and so on down a chain): it is rendered once,
        // over all the bands need, and the bands read from that.
        std::optional<Raster> whole;
        if (m_input->reachesFar()) {
            PixelRect needed = expanded(target, (m_weights.size() - 1) / 2);
            if (cover)
                needed = intersect(needed, *cover);
            whole = m_input->render(needed);
            if (!whole)
                return false;
        }
        // Bands of rows, each on its own: the input's rows the band needs with the margin, blurred
        // along the rows, then down the columns into the band. Only a band's worth of floats is
        // held at once per thread, and it stays in cache between the two passes.
        size_t bands = (target.height + kBandRows - 1) / kBandRows;
        std::atomic<bool> failed { false };
        parallelFor(
            bands,
            [&](size_t begin, size_t end) {
                // One pair of rasters for all the bands of this slice: fresh memory is dear.
                Scratch scratch;
                for (size_t band = begin; band < end && !failed; ++band) {
                    size_t first = band * kBandRows;
                    PixelRect rows { target.x, target.y + static_cast<long long>(first), target.width,
                        std::min(kBandRows, target.height - first) };
                    if (!blurBand(rows, cover, out, scratch, whole ? &*whole : nullptr))
                        failed = true;
                }
            },
            1);
        return !failed;
    }

private:
    static constexpr size_t kBandRows = 256;
    // Up to this sigma every pixel takes in every input pixel its weights reach. Beyond it the
    // work per pixel would grow with the radius: the input is averaged in square blocks of
    // sigma / kReducedBlurSigma pixels or fewer, those are blurred, and the pixels are read
    // between them. A block's average and the reading between add a few thousandths of sigma to
    // the spread, and every pixel costs the same whatever the radius.
    static constexpr double kExactBlurSigma = 16;
    static constexpr double kReducedBlurSigma = 8;

    // The block (of m_step pixels) whose centre is the last at or before pixel i's centre.
    long long blockBefore(long long i) const
    {
        auto step = static_cast<long long>(m_step);
        // Centres at step·b + step/2; pixel centres at i + 1/2: b ≤ (2i + 1 − step) / 2step.
        return floorDiv(2 * i + 1 - step, 2 * step);
    }
    static long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    bool renderReduced(Raster& out, PixelRect target, const std::optional<PixelRect>& cover) const
    {
        auto step = static_cast<long long>(m_step);
        auto reach = static_cast<long long>((m_weights.size() - 1) / 2);
        // The blocks the target reads between, with the blocks their blur takes in.
        long long bx0 = blockBefore(target.x) - reach;
        long long bx1 = blockBefore(target.maxX() - 1) + 1 + reach;
        long long by0 = blockBefore(target.y) - reach;
        long long by1 = blockBefore(target.maxY() - 1) + 1 + reach;
        PixelRect blocks { bx0, by0, static_cast<size_t>(bx1 - bx0 + 1), static_cast<size_t>(by1 - by0 + 1) };
        PixelRect needed { bx0 * step, by0 * step, blocks.width * m_step, blocks.height * m_step };
        if (cover)
            needed = intersect(needed, *cover);
        if (needed.empty())
            return true;
        auto source = m_input->render(needed);
        if (!source)
            return false;
        if (std::all_of(source->pixels.data(), source->pixels.data() + source->pixels.size(),
                [](float v) { return v == 0; }))
            return true;
        // Each block's average (transparent outside the input's pixels), then blurred along the
        // rows and down the columns.
        auto averages = Raster::make(blocks);
        auto across = Raster::make(blocks);
        if (!averages || !across)
            return false;
        double area = static_cast<double>(m_step * m_step);
        parallelRows(blocks.height, blocks.width * m_step, [&](size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r) {
                long long by = blocks.maxY() - 1 - static_cast<long long>(r);
                long long y0 = std::max(by * step, needed.y);
                long long y1 = std::min(by * step + step, needed.maxY());
                float* row = averages->row(r);
                for (long long bx = blocks.x; bx < blocks.maxX(); ++bx, row += 4) {
                    long long x0 = std::max(bx * step, needed.x);
                    long long x1 = std::min(bx * step + step, needed.maxX());
                    double sums[4] = { 0, 0, 0, 0 };
                    for (long long j = y0; j < y1 && x0 < x1; ++j)
                        addPixels(sums, source->at(x0, j), static_cast<size_t>(x1 - x0));
                    for (int c = 0; c < 4; ++c)
                        row[c] = static_cast<float>(sums[c] / area);
                }
            }
        });
        source.reset();
        blurRows(*averages, *across, static_cast<size_t>(reach));
        auto blurred = Raster::make(blocks);
        if (!blurred)
            return false;
        PixelRect inner { blocks.x, blocks.y + reach, blocks.width,
            blocks.height - 2 * static_cast<size_t>(reach) };
        blurColumns(*across, *blurred, inner, static_cast<size_t>(reach));
        // Each pixel read between the four block centres around its own.
        parallelRows(target.height, target.width, [&](size_t begin, size_t end) {
            for (long long j = target.y + static_cast<long long>(begin);
                 j < target.y + static_cast<long long>(end); ++j) {
                long long b = blockBefore(j);
                double v = (static_cast<double>(j) + 0.5
                               - (static_cast<double>(b) + 0.5) * static_cast<double>(step))
                    / static_cast<double>(step);
                float* pixel = out.at(target.x, j);
                for (long long i = target.x; i < target.maxX(); ++i, pixel += 4) {
                    long long a = blockBefore(i);
                    double u = (static_cast<double>(i) + 0.5
                                   - (static_cast<double>(a) + 0.5) * static_cast<double>(step))
                        / static_cast<double>(step);
                    const float* p00 = blurred->at(a, b);
                    const float* p10 = blurred->at(a + 1, b);
                    const float* p01 = blurred->at(a, b + 1);
                    const float* p11 = blurred->at(a + 1, b + 1);
                    for (int c = 0; c < 4; ++c) {
                        double lower = p00[c] * (1 - u) + p10[c] * u;
                        double upper = p01[c] * (1 - u) + p11[c] * u;
                        pixel[c] = static_cast<float>(lower * (1 - v) + upper * v);
                    }
                }
            }
        });
        return true;
    }

    struct Scratch {
        std::optional<Raster> source;
        std::optional<Raster> horizontal;
    };

    // A raster of `rect` in `slot`, reusing its memory when it is large enough; transparent when
    // `cleared`.
    static Raster* scratchRaster(std::optional<Raster>& slot, PixelRect rect, bool cleared)
    {
        size_t floats = rect.width * rect.height * 4;
        if (!slot || slot->pixels.size() < floats) {
            slot.reset();
            slot = Raster::make(rect);
            return slot ? &*slot : nullptr;
        }
        slot->rect = rect;
        if (cleared)
            std::fill_n(slot->pixels.data(), floats, 0.0f);
        return &*slot;
    }

    // `whole`: the input already rendered over every band's rows with their margins.
    bool blurBand(PixelRect rows, const std::optional<PixelRect>& cover, Raster& out, Scratch& scratch,
        const Raster* whole) const
    {
        size_t reach = (m_weights.size() - 1) / 2;
        PixelRect work = expanded(rows, reach);
        if (cover)
            work = intersect(work, *cover);
        if (work.empty())
            return true;
        const Raster* source = whole;
        if (!source) {
            Raster* fresh = scratchRaster(scratch.source, work, true);
            if (!fresh || !m_input->renderInto(*fresh))
                return false;
            source = fresh;
        }
        // Nothing to spread: the band stays as transparent as it arrived. A transparent stretch
        // of a hugely enlarged picture, blurred again and again, otherwise costs every tap of
        // every pass over every pixel the blurs reach, to add zeros.
        size_t floats = work.width * work.height * 4;
        const float* first = source->at(work.x, work.maxY() - 1);
        if (std::all_of(first, first + floats, [](float v) { return v == 0; }))
            return true;
        // Every float of the horizontal raster is written before it is read.
        Raster* horizontal
            = scratchRaster(scratch.horizontal, { rows.x, work.y, rows.width, work.height }, false);
        if (!horizontal)
            return false;
        blurRows(*source, *horizontal, reach);
        blurColumns(*horizontal, out, rows, reach);
        return true;
    }

    void blurRows(const Raster& source, Raster& horizontal, size_t reach) const
    {
        const PixelRect& h = horizontal.rect;
        size_t paddedWidth = (h.width + 2 * reach) * 4;
        long long paddedStart = h.x - static_cast<long long>(reach);
        long long from = std::max(paddedStart, source.rect.x);
        long long to = std::min(h.maxX() + static_cast<long long>(reach), source.rect.maxX());
        std::vector<float> padded(paddedWidth, 0.0f);
        for (size_t r = 0; r < h.height; ++r) {
            // The source holds every row of the horizontal raster, and may hold more.
            const float* sourceRow = source.at(source.rect.x, h.maxY() - 1 - static_cast<long long>(r));
            float* outRow = horizontal.row(r);
            size_t count = h.width * 4;
            // A transparent row blurs to a transparent row.
            const float* rowBegin = to > from ? sourceRow + (from - source.rect.x) * 4 : sourceRow;
            size_t rowFloats = to > from ? static_cast<size_t>(to - from) * 4 : 0;
            if (std::all_of(rowBegin, rowBegin + rowFloats, [](float v) { return v == 0; })) {
                std::fill_n(outRow, count, 0.0f);
                continue;
            }
            std::copy_n(rowBegin, rowFloats, padded.data() + (from - paddedStart) * 4);
            const float* middle = padded.data() + reach * 4;
            scaleInto(outRow, middle, m_weights[reach], count);
            for (size_t d = 1; d <= reach; ++d)
                accumulatePair(outRow, middle - d * 4, middle + d * 4, m_weights[reach + d], count);
        }
    }

    void blurColumns(const Raster& horizontal, Raster& out, PixelRect rows, size_t reach) const
    {
        constexpr size_t kStrip = 512; // floats: 128 pixels, so a strip of every weight's row stays in cache
        size_t rowFloats = rows.width * 4;
        const PixelRect& h = horizontal.rect;
        float sum[kStrip];
        for (size_t offset = 0; offset < rowFloats; offset += kStrip) {
            size_t count = std::min(kStrip, rowFloats - offset);
            for (long long j = rows.y; j < rows.maxY(); ++j) {
                // Row j itself always lies in the horizontal raster; the rows beyond it on either
                // side may not (the input's extent ends there), and count as transparent.
                scaleInto(sum, horizontal.at(rows.x, j) + offset, m_weights[reach], count);
                for (size_t d = 1; d <= reach; ++d) {
                    auto distance = static_cast<long long>(d);
                    bool below = j - distance >= h.y;
                    bool above = j + distance < h.maxY();
                    float weight = m_weights[reach + d];
                    if (below && above)
                        accumulatePair(sum, horizontal.at(rows.x, j - distance) + offset,
                            horizontal.at(rows.x, j + distance) + offset, weight, count);
                    else if (below)
                        accumulate(sum, horizontal.at(rows.x, j - distance) + offset, weight, count);
                    else if (above)
                        accumulate(sum, horizontal.at(rows.x, j + distance) + offset, weight, count);
                }
                std::copy_n(sum, count, out.at(rows.x, j) + offset);
            }
        }
    }

    NodeRef m_input;
    double m_sigma;
    // The side of the blocks the input is averaged in first: 1 for none.
    size_t m_step;
    // The weights over pixels, or over blocks.
    std::vector<float> m_weights;
};

class PixellateNode final : public ImageNode {
public:
    PixellateNode(NodeRef input, CGPoint center, double scale)
        : ImageNode(input->extent(), true)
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
    return std::make_shared<BlurNode>(std::move(input), std::min(sigma, kMaximumBlurSigma));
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
