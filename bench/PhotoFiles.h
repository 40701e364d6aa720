// Camera-sized JPEG photos for the image benchmarks, made once per folder with the ffmpeg program.
#pragma once

#include "bench/ToolRun.h"
#include "platform/coregraphics/ImageCodec.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips.h>

namespace bench {

// A JPEG of gradients under noise at `path`, so that it compresses like a picture rather than a flat
// field; stored with the EXIF orientation given (1 is upright). Made once: an existing file is kept.
inline bool noisyPhotoJPEG(const std::string& path, int width, int height, int quality, int orientation = 1)
{
    if (std::filesystem::exists(path))
        return true;
    cg::startVips();
    VipsImage *xy = nullptr, *scaled = nullptr, *noise = nullptr, *sum = nullptr, *third = nullptr,
              *rgb = nullptr, *bytes = nullptr;
    bool made = !vips_xyz(&xy, width, height, nullptr)
        && !vips_linear1(xy, &scaled, 255.0 / width, 0, nullptr)
        && !vips_gaussnoise(&noise, width, height, "sigma", 24.0, "mean", 64.0, nullptr)
        && !vips_add(scaled, noise, &sum, nullptr) && !vips_extract_band(sum, &third, 0, nullptr)
        && !vips_bandjoin2(sum, third, &rgb, nullptr) && !vips_cast(rgb, &bytes, VIPS_FORMAT_UCHAR, nullptr);
    if (made) {
        if (orientation != 1)
            vips_image_set_int(bytes, "orientation", orientation);
        made = !vips_jpegsave(bytes, path.c_str(), "Q", quality, nullptr);
    }
    for (VipsImage* image : { xy, scaled, noise, sum, third, rgb, bytes }) {
        if (image)
            g_object_unref(image);
    }
    if (!made)
        vips_error_clear();
    return made;
}

// `count` photos of 4032 × 3024 in `folder` (one picture copied, so each is read from the page
// cache alike); nothing when ffmpeg cannot make the first.
inline std::optional<std::vector<std::string>> cameraPhotos(const std::string& folder, int count)
{
    namespace fs = std::filesystem;
    std::string first = folder + "/photo0.jpg";
    if (!fs::exists(first)
        && !runTool({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=4032x3024", "-frames:v",
                        "1", "-q:v", "3", "-y", first })
                .ok)
        return std::nullopt;
    std::vector<std::string> paths { first };
    for (int i = 1; i < count; ++i) {
        std::string path = folder + "/photo" + std::to_string(i) + ".jpg";
        if (!fs::exists(path))
            fs::copy_file(first, path);
        paths.push_back(path);
    }
    return paths;
}

} // namespace bench
