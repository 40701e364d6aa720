#include "platform/coregraphics/AlphaBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

// One pass of a box blur of `radius` over an 8-bit plane, along rows (step 1) or columns.
void boxBlurPass(
    uint8_t* plane, int width, int height, int stride, int radius, bool rows, std::vector<int>& line)
{
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const size_t step = rows ? 1 : size_t(stride);
    line.resize(size_t(length));
    const long long window = 2LL * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* start = plane + (rows ? size_t(l) * size_t(stride) : size_t(l));
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[size_t(i) * step];
        // Only the window's part inside the line counts, however wide the window.
        long long sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            start[size_t(i) * step] = uint8_t((sum + window / 2) / window);
            long long leaving = (long long)i - radius;
            long long entering = (long long)i + radius + 1;
            sum += (entering < length ? line[size_t(entering)] : 0)
                - (leaving >= 0 ? line[size_t(leaving)] : 0);
        }
    }
}

constexpr int kAlphaBlurPasses = 3;

// The box radius of each pass, or 0 when there is no blur to make.
int alphaBlurBoxRadius(double sigma)
{
    if (!std::isfinite(sigma) || sigma <= 0.25)
        return 0;
    double ideal = std::sqrt(12 * sigma * sigma / kAlphaBlurPasses + 1);
    return int(std::clamp(std::lround((ideal - 1) / 2), 1L, long(1 << 30)));
}

} // namespace

namespace cg {

int blurAlphaPlaneReach(double sigma)
{
    return int(std::min<long long>(
        (long long)kAlphaBlurPasses * alphaBlurBoxRadius(sigma), std::numeric_limits<int>::max()));
}

void blurAlphaPlane(uint8_t* data, int width, int height, int stride, double sigma)
{
    const int radius = alphaBlurBoxRadius(sigma);
    if (!data || width <= 0 || height <= 0 || stride < width || radius == 0)
        return;
    std::vector<int> line;
    for (int pass = 0; pass < kAlphaBlurPasses; ++pass) {
        boxBlurPass(data, width, height, stride, radius, true, line);
        boxBlurPass(data, width, height, stride, radius, false, line);
    }
}

} // namespace cg
