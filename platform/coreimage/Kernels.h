// The filters that look at neighbours: Gaussian blur and pixellation.
#pragma once

#include "platform/coreimage/ImageNode.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace ci {

// Radii beyond this blur as this. The input a blur takes in reaches 3.5σ beyond the pixels it
// writes on every side, so a small rectangle of a wide blur needs the square of that; a picture
// blurred this much is already a smooth wash.
inline constexpr double kMaximumBlurSigma = 100;

// The Gaussian of standard deviation `sigma` in pixels, the input transparent outside its
// extent, the output cut to that extent. A sigma below 0.05 (or not a number) leaves the pixels
// as they are. Blurs of blurs that their extent does not cut where a rendering reaches are
// rendered as the one blur they make together (σ² adds up).
NodeRef makeBlurNode(NodeRef input, double sigma);

// The weights the blur uses: e^(−k² / 2σ²) for k in [−r, r], r = ⌈3.5σ⌉, summing to 1.
std::vector<float> gaussianWeights(double sigma);

// Blocks of `scale` pixels whose edges lie at center + k × scale, each the mean of the input's
// pixels (those whose centres fall in it, transparent ones counted) over the part of the block
// inside the extent; the extent stays the input's. Scales below 1 (or not numbers) count as 1.
// A block whose part inside the extent passes the bitmap limits cannot be averaged: rendering it
// gives nothing.
NodeRef makePixellateNode(NodeRef input, CGPoint center, double scale);

// Runs body(begin, end) over [0, count) in slices on up to eight threads. Several slices a thread
// share uneven work out evenly; one a thread suits bodies that set up something dear per slice.
void parallelFor(
    size_t count, const std::function<void(size_t begin, size_t end)>& body, size_t slicesPerThread = 4);

// parallelFor over rows of `rowPixels` pixels each; pictures too small to repay starting threads
// (under kParallelRowsMinimumPixels) are done on the caller's thread.
inline constexpr size_t kParallelRowsMinimumPixels = 512 * 512;
void parallelRows(size_t rows, size_t rowPixels, const std::function<void(size_t begin, size_t end)>& body);

} // namespace ci
