// The filters that look at neighbours: Gaussian blur and pixellation.
#pragma once

#include "platform/coreimage/ImageNode.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace ci {

// Radii beyond this blur as this: every pixel already takes in a 4,000-pixel neighbourhood, and
// the margin a larger one needs would be rendered for nothing.
inline constexpr double kMaximumBlurSigma = 1000;

// The Gaussian of standard deviation `sigma` in pixels, the input transparent outside its
// extent, the output cut to that extent. A sigma below 0.05 (or not a number) leaves the pixels
// as they are.
NodeRef makeBlurNode(NodeRef input, double sigma);

// The weights the blur uses: e^(−k² / 2σ²) for k in [−r, r], r = ⌈3.5σ⌉, summing to 1.
std::vector<float> gaussianWeights(double sigma);

// Blocks of `scale` pixels whose edges lie at center + k × scale, each the mean of the input's
// pixels (those whose centres fall in it, transparent ones counted) over the part of the block
// inside the extent; the extent stays the input's. Scales below 1 (or not numbers) count as 1.
NodeRef makePixellateNode(NodeRef input, CGPoint center, double scale);

// Runs body(begin, end) over [0, count) in a few slices on their own threads.
void parallelFor(size_t count, const std::function<void(size_t begin, size_t end)>& body);

} // namespace ci
