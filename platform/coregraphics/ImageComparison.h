// Comparing rendered bitmaps with stored expected PNGs, for rendering tests anywhere in the tree.
// Anti-aliased edges and text differ slightly between library versions, so a comparison allows a
// per-channel difference and a share of pixels beyond it. On a mismatch the actual picture (and a
// difference map: red where pixels differ) is written to the test output folder, the
// ZYL_TEST_OUTPUT_DIR environment variable or else the working directory, which is the test's
// build folder under CTest. With ZYL_UPDATE_EXPECTED_IMAGES=1 in the environment the actual
// picture replaces the expected file instead (to make or refresh one, then inspect it).
#pragma once

#include "platform/coregraphics/CGImage.h"

#include <string>
#include <string_view>

namespace cg {

struct ImageTolerance final {
    // The largest difference of one premultiplied 8-bit channel that still counts as equal.
    int maxChannelDifference { 8 };
    // The share of pixels (0 to 1) allowed to differ by more.
    double maxDifferingFraction { 0.005 };
};

struct ImageComparison final {
    bool matched { false };
    size_t differingPixels { 0 };
    int largestDifference { 0 };
    // What went wrong and where the actual picture went; empty when matched.
    std::string message;
};

// Compares two bitmaps pixel by pixel (sizes must agree).
ImageComparison compareImages(const CGImage& actual, const CGImage& expected, ImageTolerance tolerance);
// Compares `actual` with the PNG at `expectedPath`; a mismatch (or a missing or unreadable
// expected file) writes "<name>.actual.png" and "<name>.diff.png" to the output folder, where
// <name> is the expected file's name without its extension.
ImageComparison compareWithExpectedPNG(
    const CGImage& actual, std::string_view expectedPath, ImageTolerance tolerance = {});

} // namespace cg
