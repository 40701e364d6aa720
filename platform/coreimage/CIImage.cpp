#include "platform/coreimage/CIImage.h"

#include "platform/base/LargeBuffer.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CVPixelBuffer.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/Kernels.h"
#include "platform/coreimage/PixelConversion.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace ci {

namespace {

constexpr double kEdgeTolerance = 1e-6;

bool finiteRect(CGRect rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

} // namespace

namespace {

// Beyond this coordinates stop being whole numbers a long long holds with room to spare.
constexpr double kFar = 1e15;

// The pixels the rectangle touches, its sides clamped to ±kFar when `clamped`, refused beyond
// them otherwise.
std::optional<PixelRect> cover(CGRect rect, bool clamped)
{
    if (CGRectIsNull(rect) || CGRectIsInfinite(rect) || !finiteRect(rect))
        return std::nullopt;
    rect = CGRectStandardize(rect);
    double x0 = std::floor(rect.origin.x + kEdgeTolerance);
    double y0 = std::floor(rect.origin.y + kEdgeTolerance);
    double x1 = std::ceil(rect.origin.x + rect.size.width - kEdgeTolerance);
    double y1 = std::ceil(rect.origin.y + rect.size.height - kEdgeTolerance);
    if (clamped) {
        x0 = std::clamp(x0, -kFar, kFar);
        y0 = std::clamp(y0, -kFar, kFar);
        x1 = std::clamp(x1, -kFar, kFar);
        y1 = std::clamp(y1, -kFar, kFar);
    }
    if (!(x1 > x0) || !(y1 > y0) || std::fabs(x0) > kFar || std::fabs(y0) > kFar || std::fabs(x1) > kFar
        || std::fabs(y1) > kFar)
        return std::nullopt;
    return PixelRect { static_cast<long long>(x0), static_cast<long long>(y0), static_cast<size_t>(x1 - x0),
        static_cast<size_t>(y1 - y0) };
}

} // namespace

std::optional<PixelRect> pixelCover(CGRect rect)
{
    auto pixels = cover(rect, false);
    if (!pixels || !cg::bitmapByteCount(pixels->width, pixels->height))
        return std::nullopt;
    return pixels;
}

std::optional<Raster> Raster::make(PixelRect rect)
{
    if (rect.empty() || !cg::bitmapByteCount(rect.width, rect.height))
        return std::nullopt;
    auto pixels = FloatBuffer::zeroed(rect.width * rect.height * 4);
    if (!pixels)
        return std::nullopt;
    Raster raster;
    raster.rect = rect;
    raster.pixels = std::move(*pixels);
    return raster;
}

namespace {

// From this size on a buffer is mapped on its own (with huge pages when it is large enough) and
// kept in the pool when freed: filling fresh memory page by page costs more in page faults than
// the filling itself, and rendering in bands asks for buffers of the same sizes again and again.
constexpr size_t kMappedBytes = 512 * 1024;

struct BufferPool {
    std::mutex lock;
    std::vector<std::pair<float*, size_t>> buffers; // address, capacity in floats
    size_t bytes { 0 };
};

BufferPool& bufferPool()
{
    static auto* pool = new BufferPool; // left alive at exit: rasters may outlive static destruction
    return *pool;
}

} // namespace

std::optional<FloatBuffer> FloatBuffer::zeroed(size_t count)
{
    FloatBuffer buffer;
    if (count > SIZE_MAX / sizeof(float) / 2)
        return std::nullopt;
    size_t bytes = count * sizeof(float);
    if (bytes < kMappedBytes) {
        buffer.m_data = static_cast<float*>(std::calloc(count ? count : 1, sizeof(float)));
        if (!buffer.m_data)
            return std::nullopt;
        buffer.m_size = count;
        return buffer;
    }
    {
        // The smallest kept buffer that fits without wasting more than its own size.
        BufferPool& pool = bufferPool();
        std::lock_guard lock(pool.lock);
        auto best = pool.buffers.end();
        for (auto it = pool.buffers.begin(); it != pool.buffers.end(); ++it)
            if (it->second >= count && it->second <= 2 * count
                && (best == pool.buffers.end() || it->second < best->second))
                best = it;
        if (best != pool.buffers.end()) {
            buffer.m_data = best->first;
            buffer.m_capacity = best->second;
            pool.bytes -= best->second * sizeof(float);
            pool.buffers.erase(best);
        }
    }
    if (buffer.m_data) {
        std::fill_n(buffer.m_data, count, 0.0f);
    } else {
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return std::nullopt;
        largebuffer::adviseHugePages(mapped, bytes);
        buffer.m_data = static_cast<float*>(mapped);
        buffer.m_capacity = count;
    }
    buffer.m_size = count;
    return buffer;
}

size_t FloatBuffer::releasePool()
{
    std::vector<std::pair<float*, size_t>> buffers;
    {
        BufferPool& pool = bufferPool();
        std::lock_guard lock(pool.lock);
        buffers.swap(pool.buffers);
        pool.bytes = 0;
    }
    size_t released = 0;
    for (auto& [data, capacity] : buffers) {
        ::munmap(data, capacity * sizeof(float));
        released += capacity * sizeof(float);
    }
    return released;
}

FloatBuffer::~FloatBuffer()
{
    if (!m_capacity) {
        std::free(m_data);
        return;
    }
    size_t bytes = m_capacity * sizeof(float);
    {
        BufferPool& pool = bufferPool();
        std::lock_guard lock(pool.lock);
        if (pool.bytes + bytes <= kPooledBytes) {
            pool.buffers.emplace_back(m_data, m_capacity);
            pool.bytes += bytes;
            return;
        }
    }
    ::munmap(m_data, bytes);
}

PixelRect intersect(PixelRect a, PixelRect b)
{
    long long x0 = std::max(a.x, b.x);
    long long y0 = std::max(a.y, b.y);
    long long x1 = std::min(a.maxX(), b.maxX());
    long long y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0)
        return { x0, y0, 0, 0 };
    return { x0, y0, static_cast<size_t>(x1 - x0), static_cast<size_t>(y1 - y0) };
}

void copyPixels(const Raster& from, Raster& to)
{
    PixelRect common = intersect(from.rect, to.rect);
    if (common.empty())
        return;
    for (long long j = common.y; j < common.maxY(); ++j)
        std::copy_n(from.at(common.x, j), common.width * 4, to.at(common.x, j));
}

bool ImageNode::isInfinite() const
{
    return CGRectIsInfinite(m_extent);
}

bool ImageNode::isEmpty() const
{
    return !isInfinite() && CGRectIsEmpty(m_extent);
}

std::optional<PixelRect> ImageNode::extentCover() const
{
    if (isInfinite() || isEmpty())
        return std::nullopt;
    return cover(m_extent, true);
}

std::optional<Raster> ImageNode::render(PixelRect rect) const
{
    auto raster = Raster::make(rect);
    if (!raster || !renderInto(*raster))
        return std::nullopt;
    return raster;
}

namespace {

// Nothing at all.
class EmptyNode final : public ImageNode {
public:
    EmptyNode()
        : ImageNode(CGRectZero)
    {
    }
    bool renderInto(Raster&) const override { return true; }
};

class BitmapNode final : public ImageNode {
public:
    explicit BitmapNode(rt::Ref<CGImage> bitmap)
        : ImageNode(
            CGRectMake(0, 0, static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())))
        , m_bitmap(std::move(bitmap))
    {
    }

    bool renderInto(Raster& out) const override
    {
        PixelRect mine { 0, 0, m_bitmap->width(), m_bitmap->height() };
        PixelRect common = intersect(mine, out.rect);
        if (common.empty())
            return true;
        const auto& table = byteToFloat();
        auto bytes = m_bitmap->bytes();
        size_t stride = m_bitmap->bytesPerRow();
        parallelRows(common.height, common.width, [&](size_t begin, size_t end) {
            for (long long j = common.y + static_cast<long long>(begin);
                 j < common.y + static_cast<long long>(end); ++j) {
                size_t sourceRow = m_bitmap->height() - 1 - static_cast<size_t>(j);
                const uint8_t* source = bytes.data() + sourceRow * stride + static_cast<size_t>(common.x) * 4;
                float* target = out.at(common.x, j);
                for (size_t i = 0; i < common.width; ++i, source += 4, target += 4) {
                    // Bytes B, G, R, A in memory.
                    target[0] = table[source[2]];
                    target[1] = table[source[1]];
                    target[2] = table[source[0]];
                    target[3] = table[source[3]];
                }
            }
        });
        return true;
    }

    const CGImage* bitmap() const { return m_bitmap.get(); }

private:
    rt::Ref<CGImage> m_bitmap;
};

class ConstantNode final : public ImageNode {
public:
    explicit ConstantNode(std::array<float, 4> premultiplied)
        : ImageNode(CGRectInfinite)
        , m_color(premultiplied)
    {
    }
    bool renderInto(Raster& out) const override
    {
        for (size_t k = 0; k < out.pixels.size(); k += 4)
            std::copy(m_color.begin(), m_color.end(), out.pixels.data() + k);
        return true;
    }

private:
    std::array<float, 4> m_color;
};

CGRect transformedExtent(const ImageNode& input, CGAffineTransform t)
{
    if (input.isInfinite())
        return CGRectInfinite;
    if (input.isEmpty())
        return CGRectZero;
    return CGRectApplyAffineTransform(input.extent(), t);
}

class TransformNode final : public ImageNode {
public:
    TransformNode(NodeRef input, CGAffineTransform transform)
        : ImageNode(transformedExtent(*input, transform), input->reachesFar())
        , m_input(std::move(input))
        , m_transform(transform)
        , m_inverse(CGAffineTransformInvert(transform))
    {
    }
    const NodeRef& input() const { return m_input; }
    CGAffineTransform transform() const { return m_transform; }

    bool renderInto(Raster& out) const override
    {
        PixelRect target = out.rect;
        if (auto cover = extentCover())
            target = intersect(target, *cover);
        else if (!isInfinite())
            // A finite extent that touches no pixel (sent beyond the farthest one, or squeezed
            // thinner than the space between centres) leaves nothing to draw. The whole raster is
            // no target then: such a transform's inverse overflows, and what it would reach from
            // there is no rectangle at all.
            return true;
        if (target.empty())
            return true;
        // The source pixels the target's centres can reach, one more on each side for the
        // bilinear neighbours.
        CGRect targetRect = CGRectMake(static_cast<double>(target.x), static_cast<double>(target.y),
            static_cast<double>(target.width), static_cast<double>(target.height));
        CGRect reached = CGRectInset(CGRectApplyAffineTransform(targetRect, m_inverse), -1.5, -1.5);
        // Cut to the input first: a strong reduction reaches far more of the plane than the
        // input covers.
        if (!m_input->isInfinite()) {
            reached = CGRectIntersection(reached, CGRectInset(m_input->extent(), -1, -1));
            if (CGRectIsNull(reached) || CGRectIsEmpty(reached))
                return true;
        }
        auto needed = pixelCover(reached);
        if (!needed)
            return false;
        PixelRect sourceRect = *needed;
        if (auto inputCover = m_input->extentCover())
            sourceRect = intersect(sourceRect, *inputCover);
        if (sourceRect.empty())
            return true;
        // A bitmap is sampled where the target's pixels fall, not turned into floats whole first:
        // a video picture shown scaled down touches a small share of its pixels.
        if (const auto* bitmapNode = dynamic_cast<const BitmapNode*>(m_input.get())) {
            const CGImage& bitmap = *bitmapNode->bitmap();
            const auto& table = byteToFloat();
            auto bytes = bitmap.bytes();
            size_t stride = bitmap.bytesPerRow();
            size_t height = bitmap.height();
            // Bytes B, G, R, A in memory; rows stored top first.
            sampleInto(out, target, sourceRect, [&](long long i, long long j, float* rgba) {
                const uint8_t* p = bytes.data() + (height - 1 - static_cast<size_t>(j)) * stride
                    + static_cast<size_t>(i) * 4;
                rgba[0] = table[p[2]];
                rgba[1] = table[p[1]];
                rgba[2] = table[p[0]];
                rgba[3] = table[p[3]];
            });
            return true;
        }
        auto source = m_input->render(sourceRect);
        if (!source)
            return false;
        const Raster& s = *source;
        sampleInto(out, target, sourceRect, [&s](long long i, long long j, float* rgba) {
            const float* p = s.at(i, j);
            rgba[0] = p[0], rgba[1] = p[1], rgba[2] = p[2], rgba[3] = p[3];
        });
        return true;
    }

private:
    // Fills the target's pixels by bilinear sampling of the source pixels inside `source`
    // (transparent outside it); `fetch(i, j, rgba)` reads one of them whole.
    template <class Fetch>
    void sampleInto(Raster& out, PixelRect target, PixelRect source, const Fetch& fetch) const
    {
        auto pixelOf = [&](long long i, long long j, float* rgba) {
            if (i < source.x || j < source.y || i >= source.maxX() || j >= source.maxY())
                rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
            else
                fetch(i, j, rgba);
        };
        parallelRows(target.height, target.width, [&](size_t begin, size_t end) {
            for (long long j = target.y + static_cast<long long>(begin);
                 j < target.y + static_cast<long long>(end); ++j) {
                float* targetPixel = out.at(target.x, j);
                for (long long i = target.x; i < target.maxX(); ++i, targetPixel += 4) {
                    double px = static_cast<double>(i) + 0.5;
                    double py = static_cast<double>(j) + 0.5;
                    double u = m_inverse.a * px + m_inverse.c * py + m_inverse.tx - 0.5;
                    double v = m_inverse.b * px + m_inverse.d * py + m_inverse.ty - 0.5;
                    // Far outside the source (or not a number at all): no neighbour to blend, and
                    // no whole number to convert to.
                    if (!(u > static_cast<double>(source.x) - 2 && u < static_cast<double>(source.maxX()) + 1
                            && v > static_cast<double>(source.y) - 2
                            && v < static_cast<double>(source.maxY()) + 1))
                        continue;
                    double fu = std::floor(u);
                    double fv = std::floor(v);
                    auto i0 = static_cast<long long>(fu);
                    auto j0 = static_cast<long long>(fv);
                    auto wx = static_cast<float>(u - fu);
                    auto wy = static_cast<float>(v - fv);
                    float p00[4], p10[4], p01[4], p11[4];
                    pixelOf(i0, j0, p00);
                    pixelOf(i0 + 1, j0, p10);
                    pixelOf(i0, j0 + 1, p01);
                    pixelOf(i0 + 1, j0 + 1, p11);
                    for (int c = 0; c < 4; ++c) {
                        float bottom = p00[c] * (1 - wx) + p10[c] * wx;
                        float top = p01[c] * (1 - wx) + p11[c] * wx;
                        targetPixel[c] = bottom * (1 - wy) + top * wy;
                    }
                }
            }
        });
    }

    NodeRef m_input;
    CGAffineTransform m_transform;
    CGAffineTransform m_inverse;
};

// An exact move by whole pixels.
class ShiftNode final : public ImageNode {
public:
    ShiftNode(NodeRef input, long long dx, long long dy)
        : ImageNode(transformedExtent(*input,
                        CGAffineTransformMakeTranslation(static_cast<double>(dx), static_cast<double>(dy))),
            input->reachesFar())
        , m_input(std::move(input))
        , m_dx(dx)
        , m_dy(dy)
    {
    }
    const NodeRef& input() const { return m_input; }
    CGAffineTransform transform() const
    {
        return CGAffineTransformMakeTranslation(static_cast<double>(m_dx), static_cast<double>(m_dy));
    }
    bool renderInto(Raster& out) const override
    {
        Raster moved;
        moved.rect = out.rect;
        moved.rect.x -= m_dx;
        moved.rect.y -= m_dy;
        moved.pixels = std::move(out.pixels);
        bool done = m_input->renderInto(moved);
        out.pixels = std::move(moved.pixels);
        return done;
    }

private:
    NodeRef m_input;
    long long m_dx;
    long long m_dy;
};

class CropNode final : public ImageNode {
public:
    CropNode(NodeRef input, CGRect rect, CGRect extent)
        : ImageNode(extent, input->reachesFar())
        , m_input(std::move(input))
        , m_rect(rect)
    {
    }
    bool renderInto(Raster& out) const override
    {
        if (isEmpty())
            return true;
        PixelRect wanted = out.rect;
        if (auto cover = extentCover())
            wanted = intersect(wanted, *cover);
        if (wanted.empty())
            return true;
        auto inner = m_input->render(wanted);
        if (!inner)
            return false;
        bool everywhere = CGRectIsInfinite(m_rect);
        for (long long j = wanted.y; j < wanted.maxY(); ++j) {
            double cy = static_cast<double>(j) + 0.5;
            if (!everywhere && (cy < CGRectGetMinY(m_rect) || cy >= CGRectGetMaxY(m_rect)))
                continue;
            for (long long i = wanted.x; i < wanted.maxX(); ++i) {
                double cx = static_cast<double>(i) + 0.5;
                if (!everywhere && (cx < CGRectGetMinX(m_rect) || cx >= CGRectGetMaxX(m_rect)))
                    continue;
                std::copy_n(inner->at(i, j), 4, out.at(i, j));
            }
        }
        return true;
    }

private:
    NodeRef m_input;
    CGRect m_rect;
};

CGRect unionOfExtents(const ImageNode& a, const ImageNode& b)
{
    if (a.isInfinite() || b.isInfinite())
        return CGRectInfinite;
    if (a.isEmpty())
        return b.extent();
    if (b.isEmpty())
        return a.extent();
    return CGRectUnion(a.extent(), b.extent());
}

class OverNode final : public ImageNode {
public:
    OverNode(NodeRef top, NodeRef bottom)
        : ImageNode(unionOfExtents(*top, *bottom), top->reachesFar() || bottom->reachesFar())
        , m_top(std::move(top))
        , m_bottom(std::move(bottom))
    {
    }
    bool renderInto(Raster& out) const override
    {
        if (!m_bottom->renderInto(out))
            return false;
        PixelRect wanted = out.rect;
        if (auto cover = m_top->extentCover())
            wanted = intersect(wanted, *cover);
        else if (m_top->isEmpty())
            return true;
        if (wanted.empty())
            return true;
        auto top = m_top->render(wanted);
        if (!top)
            return false;
        for (long long j = wanted.y; j < wanted.maxY(); ++j) {
            const float* source = top->at(wanted.x, j);
            float* target = out.at(wanted.x, j);
            for (size_t i = 0; i < wanted.width; ++i, source += 4, target += 4) {
                float keep = 1 - source[3];
                for (int c = 0; c < 4; ++c)
                    target[c] = source[c] + target[c] * keep;
            }
        }
        return true;
    }

private:
    NodeRef m_top;
    NodeRef m_bottom;
};

class ColorNode final : public ImageNode {
public:
    ColorNode(NodeRef input, PixelFunction function)
        : ImageNode(input->extent(), input->reachesFar())
        , m_input(std::move(input))
        , m_function(std::move(function))
    {
    }
    bool renderInto(Raster& out) const override
    {
        if (!m_input->renderInto(out))
            return false;
        // Each pixel stands alone, so bands of rows go to several threads: a curve with a power
        // in it (the tone curves) costs far more than the rendering around it.
        parallelRows(out.rect.height, out.rect.width,
            [&](size_t begin, size_t end) { applyTo(out.row(begin), out.row(end)); });
        return true;
    }

private:
    void applyTo(float* pixel, float* end) const
    {
        for (; pixel != end; pixel += 4) {
            float alpha = pixel[3];
            if (alpha <= 0) {
                std::fill_n(pixel, 4, 0.0f);
                continue;
            }
            // Opaque pixels (all of a video frame's) need no division: it would give them back.
            if (alpha != 1.0f)
                for (int c = 0; c < 3; ++c)
                    pixel[c] /= alpha;
            m_function(pixel);
            alpha = std::clamp(pixel[3], 0.0f, 1.0f);
            pixel[3] = alpha;
            for (int c = 0; c < 3; ++c)
                pixel[c] *= alpha;
        }
    }

    NodeRef m_input;
    PixelFunction m_function;
};

const NodeRef& emptyNode()
{
    static const NodeRef node = std::make_shared<EmptyNode>();
    return node;
}

bool isWhole(double value)
{
    return std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15;
}

} // namespace

const CGImage* plainBitmapOf(const ImageNode& node)
{
    const auto* bitmapNode = dynamic_cast<const BitmapNode*>(&node);
    return bitmapNode ? bitmapNode->bitmap() : nullptr;
}

NodeRef makeColorNode(NodeRef input, PixelFunction function)
{
    return std::make_shared<ColorNode>(std::move(input), std::move(function));
}

} // namespace ci

using ci::NodeRef;

CIImage::CIImage()
    : m_node(ci::emptyNode())
{
}

CIImage::CIImage(std::shared_ptr<const ci::ImageNode> node)
    : m_node(node ? std::move(node) : ci::emptyNode())
{
}

CIImage::~CIImage() = default;

rt::Ref<CIImage> CIImage::imageWithCGImage(const CGImage* image)
{
    if (!image)
        return nullptr;
    return rt::make<CIImage>(std::make_shared<ci::BitmapNode>(rt::Ref<CGImage>(const_cast<CGImage*>(image))));
}

rt::Ref<CIImage> CIImage::imageWithCVPixelBuffer(const CVPixelBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    rt::Ref<CGImage> bitmap;
    try {
        bitmap = ci::bitmapOfPixelBuffer(*buffer);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!bitmap)
        return nullptr;
    return imageWithCGImage(bitmap.get());
}

rt::Ref<CIImage> CIImage::imageWithBytes(std::span<const uint8_t> bytes)
{
    auto decoded = cg::decodeImage(bytes);
    if (!decoded)
        return nullptr;
    return imageWithCGImage(decoded->bitmap.get());
}

rt::Ref<CIImage> CIImage::imageWithData(const NSData* data)
{
    if (!data)
        return nullptr;
    return imageWithBytes(data->bytes());
}

rt::Ref<CIImage> CIImage::imageWithColor(const CIColor* color)
{
    if (!color)
        return nullptr;
    auto alpha = static_cast<float>(std::clamp(color->alpha(), 0.0, 1.0));
    std::array<float, 4> premultiplied { static_cast<float>(color->red()) * alpha,
        static_cast<float>(color->green()) * alpha, static_cast<float>(color->blue()) * alpha, alpha };
    return rt::make<CIImage>(std::make_shared<ci::ConstantNode>(premultiplied));
}

rt::Ref<CIImage> CIImage::emptyImage()
{
    return rt::make<CIImage>();
}

CGRect CIImage::extent() const
{
    return m_node->extent();
}

bool CIImage::isInfinite() const
{
    return m_node->isInfinite();
}

bool CIImage::isEmpty() const
{
    return m_node->isEmpty();
}

namespace {

bool isInvertibleTransform(CGAffineTransform t)
{
    double values[] { t.a, t.b, t.c, t.d, t.tx, t.ty };
    double determinant = t.a * t.d - t.b * t.c;
    return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); })
        && determinant != 0 && std::isfinite(determinant);
}

// The node of `input` moved by `t` (invertible): the input itself, an exact shift or a resampling.
ci::NodeRef transformedNode(ci::NodeRef input, CGAffineTransform t)
{
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && ci::isWhole(t.tx) && ci::isWhole(t.ty)) {
        if (t.tx == 0 && t.ty == 0)
            return input;
        return std::make_shared<ci::ShiftNode>(
            std::move(input), static_cast<long long>(t.tx), static_cast<long long>(t.ty));
    }
    return std::make_shared<ci::TransformNode>(std::move(input), t);
}

} // namespace

rt::Ref<CIImage> CIImage::imageByApplyingTransform(CGAffineTransform t) const
{
    if (!isInvertibleTransform(t) || m_node->isEmpty())
        return emptyImage();
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0)
        return rt::Ref<CIImage>(const_cast<CIImage*>(this));
    // A transform of a transform is one transform of the first one's input, so that a recipe of any
    // number of moves renders with one step (each node renders its input by recursion, and 100,000
    // chained moves overflowed the stack) and resamples once, not once per move.
    ci::NodeRef input = m_node;
    CGAffineTransform combined = t;
    const ci::NodeRef* inner = nullptr;
    CGAffineTransform first;
    if (const auto* shift = dynamic_cast<const ci::ShiftNode*>(m_node.get())) {
        inner = &shift->input();
        first = shift->transform();
    } else if (const auto* transform = dynamic_cast<const ci::TransformNode*>(m_node.get())) {
        inner = &transform->input();
        first = transform->transform();
    }
    if (inner) {
        CGAffineTransform folded = CGAffineTransformConcat(first, t);
        if (isInvertibleTransform(folded)) {
            input = *inner;
            combined = folded;
        }
    }
    auto node = transformedNode(std::move(input), combined);
    if (node == m_node)
        return rt::Ref<CIImage>(const_cast<CIImage*>(this));
    return rt::make<CIImage>(std::move(node));
}

CGAffineTransform CIImage::imageTransformForOrientation(int orientation) const
{
    CGRect e = extent();
    if (isInfinite() || isEmpty())
        return CGAffineTransformIdentity;
    double x = e.origin.x, y = e.origin.y, w = e.size.width, h = e.size.height;
    // Each turns the stored picture upright (EXIF's meaning of the number) and then moves the
    // result back so that its extent starts where the original did.
    CGAffineTransform turn;
    switch (orientation) {
    case 2: // mirrored left–right
        turn = CGAffineTransformMake(-1, 0, 0, 1, 2 * x + w, 0);
        break;
    case 3: // turned half round
        turn = CGAffineTransformMake(-1, 0, 0, -1, 2 * x + w, 2 * y + h);
        break;
    case 4: // mirrored top–bottom
        turn = CGAffineTransformMake(1, 0, 0, -1, 0, 2 * y + h);
        break;
    case 5: // mirrored along the main diagonal: stored column j is displayed row j from the top
        turn = CGAffineTransformMake(0, -1, -1, 0, x + y + h, x + y + w);
        break;
    case 6: // stored turned a quarter anticlockwise: turn it clockwise
        turn = CGAffineTransformMake(0, -1, 1, 0, x - y, x + y + w);
        break;
    case 7: // mirrored along the other diagonal
        turn = CGAffineTransformMake(0, 1, 1, 0, x - y, y - x);
        break;
    case 8: // stored turned a quarter clockwise: turn it anticlockwise
        turn = CGAffineTransformMake(0, 1, -1, 0, x + y + h, y - x);
        break;
    default:
        return CGAffineTransformIdentity;
    }
    return turn;
}

rt::Ref<CIImage> CIImage::imageByApplyingOrientation(int orientation) const
{
    return imageByApplyingTransform(imageTransformForOrientation(orientation));
}

rt::Ref<CIImage> CIImage::imageByCroppingToRect(CGRect rect) const
{
    if (CGRectIsInfinite(rect))
        return rt::Ref<CIImage>(const_cast<CIImage*>(this));
    if (CGRectIsNull(rect) || !ci::finiteRect(rect) || CGRectIsEmpty(rect) || m_node->isEmpty())
        return emptyImage();
    rect = CGRectStandardize(rect);
    CGRect extent = isInfinite() ? rect : CGRectIntersection(m_node->extent(), rect);
    if (CGRectIsNull(extent) || CGRectIsEmpty(extent))
        return emptyImage();
    return rt::make<CIImage>(std::make_shared<ci::CropNode>(m_node, rect, extent));
}

rt::Ref<CIImage> CIImage::imageByCompositingOverImage(const CIImage* background) const
{
    if (!background || background->isEmpty())
        return rt::Ref<CIImage>(const_cast<CIImage*>(this));
    if (isEmpty())
        return rt::Ref<CIImage>(const_cast<CIImage*>(background));
    return rt::make<CIImage>(std::make_shared<ci::OverNode>(m_node, background->m_node));
}

std::shared_ptr<const ci::Raster> CIImage::render(CGRect rect) const
{
    // Memory running out on the way is an image that cannot be rendered, not an error to raise.
    try {
        return renderOrThrow(rect);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<const ci::Raster> CIImage::renderOrThrow(CGRect rect) const
{
    auto cover = ci::pixelCover(rect);
    if (!cover)
        return nullptr;
    auto whole = m_node->extentCover();
    if (!whole) {
        if (!m_node->isInfinite()) {
            auto blank = ci::Raster::make(*cover);
            return blank ? std::make_shared<const ci::Raster>(std::move(*blank)) : nullptr;
        }
        auto raster = m_node->render(*cover);
        return raster ? std::make_shared<const ci::Raster>(std::move(*raster)) : nullptr;
    }
    std::shared_ptr<const ci::Raster> kept;
    if (whole->width <= kMaximumKeptPixels && whole->height <= kMaximumKeptPixels / whole->width) {
        std::lock_guard lock(m_renderLock);
        if (!m_rendered) {
            if (auto raster = m_node->render(*whole))
                m_rendered = std::make_shared<const ci::Raster>(std::move(*raster));
        }
        kept = m_rendered;
    }
    if (!kept) {
        // The whole extent is too large to keep (or could not be held): render only what was asked.
        auto raster = m_node->render(*cover);
        return raster ? std::make_shared<const ci::Raster>(std::move(*raster)) : nullptr;
    }
    if (kept->rect == *cover)
        return kept;
    auto part = ci::Raster::make(*cover);
    if (!part)
        return nullptr;
    ci::copyPixels(*kept, *part);
    return std::make_shared<const ci::Raster>(std::move(*part));
}

bool CIImage::renderInBands(
    CGRect rect, const std::function<bool(const ci::Raster& band, size_t firstRow)>& sink) const
{
    try {
        auto cover = ci::pixelCover(rect);
        if (!cover)
            return false;
        bool kept = false;
        {
            std::lock_guard lock(m_renderLock);
            kept = m_rendered != nullptr;
        }
        // A recipe whose pixels reach far (a blur's margins, a pixellation's blocks) would render
        // what each band reaches again: it is rendered whole, as drawing it would.
        if (kept || isEmpty() || m_node->reachesFar()) {
            auto raster = renderOrThrow(rect);
            return raster && sink(*raster, 0);
        }
        std::atomic<bool> failed { false };
        ci::parallelRows(cover->height, cover->width, [&](size_t begin, size_t end) {
            if (failed)
                return;
            ci::PixelRect band { cover->x, cover->maxY() - static_cast<long long>(end), cover->width,
                end - begin };
            auto raster = m_node->render(band);
            if (!raster || !sink(*raster, begin))
                failed = true;
        });
        return !failed;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

rt::Ref<CGImage> CIImage::renderCGImage(CGRect rect) const
{
    auto raster = render(rect);
    if (!raster)
        return nullptr;
    try {
        return ci::bitmapOfRaster(*raster);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

RT_IMPLEMENT(CIImage)
{
    cls.classMethod<&CIImage::imageWithCGImage>("imageWithCGImage:");
    cls.classMethod<&CIImage::imageWithCVPixelBuffer>("imageWithCVPixelBuffer:");
    cls.classMethod<&CIImage::imageWithCVPixelBuffer>("imageWithCVImageBuffer:");
    cls.classMethod<&CIImage::imageWithData>("imageWithData:");
    cls.classMethod<&CIImage::imageWithColor>("imageWithColor:");
    cls.classMethod<&CIImage::emptyImage>("emptyImage");
    cls.method<&CIImage::extent>("extent");
    cls.method<&CIImage::imageByApplyingTransform>("imageByApplyingTransform:");
    cls.method<&CIImage::imageByApplyingOrientation>("imageByApplyingOrientation:");
    cls.method<&CIImage::imageTransformForOrientation>("imageTransformForOrientation:");
    cls.method<&CIImage::imageByCroppingToRect>("imageByCroppingToRect:");
    cls.method<&CIImage::imageByCompositingOverImage>("imageByCompositingOverImage:");
}
