#include "platform/coregraphics/ImageComparison.h"

#include "platform/base/NSData.h"
#include "platform/coregraphics/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace cg {

namespace {

std::string outputFolder()
{
    const char* folder = std::getenv("ZYL_TEST_OUTPUT_DIR");
    if (folder && *folder)
        return folder;
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

// A picture of where the two differ: red for pixels beyond the tolerance, a faint copy of the
// expected picture elsewhere.
rt::Ref<CGImage> differenceMap(const CGImage& actual, const CGImage& expected, int tolerance)
{
    std::vector<uint8_t> pixels(actual.width() * actual.height() * 4);
    for (size_t y = 0; y < actual.height(); ++y) {
        for (size_t x = 0; x < actual.width(); ++x) {
            uint32_t a = actual.wordAt(x, y);
            uint32_t e = expected.wordAt(x, y);
            int largest = 0;
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest,
                    std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF)));
            uint8_t* p = &pixels[(y * actual.width() + x) * 4];
            if (largest > tolerance) {
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
            } else {
                auto grey = static_cast<uint8_t>(192 + (((e >> 8) & 0xFF) >> 2));
                p[0] = p[1] = p[2] = grey;
            }
            p[3] = 255;
        }
    }
    return CGImage::create(actual.width(), actual.height(), std::move(pixels), ImageOpacity::Opaque);
}

std::string saveActual(
    const CGImage& actual, const CGImage* expected, std::string_view expectedPath, int tolerance)
{
    std::string name = std::filesystem::path(std::string(expectedPath)).stem().string();
    std::string folder = outputFolder();
    std::string actualPath = folder + "/" + name + ".actual.png";
    std::string text;
    if (auto written = writePNG(actual, actualPath))
        text = " (actual picture: " + actualPath;
    else
        text = " (could not keep the actual picture: " + written.error().message;
    if (expected && expected->width() == actual.width() && expected->height() == actual.height()) {
        std::string diffPath = folder + "/" + name + ".diff.png";
        if (auto map = differenceMap(actual, *expected, tolerance); map && writePNG(*map, diffPath).ok())
            text += ", differences: " + diffPath;
    }
    return text + ")";
}

ErrorOr<DecodedImage> readImage(std::string_view path)
{
    std::vector<uint8_t> bytes;
    if (int failure = fileio::readFile(path, bytes))
        return Error { std::string("cannot read ") + std::string(path) + ": " + std::strerror(failure) };
    return decodeImage(bytes);
}

} // namespace

ImageComparison compareImages(const CGImage& actual, const CGImage& expected, ImageTolerance tolerance)
{
    ImageComparison result;
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        result.message = "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height())
            + " instead of " + std::to_string(expected.width()) + " x " + std::to_string(expected.height());
        return result;
    }
    auto a = actual.bytes();
    auto e = expected.bytes();
    for (size_t i = 0; i < a.size(); i += 4) {
        int largest = 0;
        for (size_t c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(static_cast<int>(a[i + c]) - static_cast<int>(e[i + c])));
        result.largestDifference = std::max(result.largestDifference, largest);
        if (largest > tolerance.maxChannelDifference)
            ++result.differingPixels;
    }
    size_t total = actual.width() * actual.height();
    double fraction = total ? static_cast<double>(result.differingPixels) / static_cast<double>(total) : 0;
    result.matched = fraction <= tolerance.maxDifferingFraction;
    if (!result.matched) {
        result.message = std::to_string(result.differingPixels) + " of " + std::to_string(total)
            + " pixels differ by more than " + std::to_string(tolerance.maxChannelDifference)
            + " (largest difference " + std::to_string(result.largestDifference) + ")";
    }
    return result;
}

ImageComparison compareWithExpectedPNG(
    const CGImage& actual, std::string_view expectedPath, ImageTolerance tolerance)
{
    const char* update = std::getenv("ZYL_UPDATE_EXPECTED_IMAGES");
    if (update && std::strcmp(update, "1") == 0) {
        ImageComparison result;
        auto written = writePNG(actual, expectedPath);
        result.matched = written.ok();
        if (!result.matched)
            result.message = "could not write the expected picture: " + written.error().message;
        return result;
    }
    auto expected = readImage(expectedPath);
    if (!expected) {
        ImageComparison result;
        result.message = expected.error().message
            + saveActual(actual, nullptr, expectedPath, tolerance.maxChannelDifference);
        return result;
    }
    // An expected PNG without alpha reads back opaque; compare pixels, not the flag.
    ImageComparison result = compareImages(actual, *expected->bitmap, tolerance);
    if (!result.matched)
        result.message
            += saveActual(actual, expected->bitmap.get(), expectedPath, tolerance.maxChannelDifference);
    return result;
}

} // namespace cg
