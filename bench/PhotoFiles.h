// Camera-sized JPEG photos for the image benchmarks, made once per folder with the ffmpeg program.
#pragma once

#include "bench/ToolRun.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bench {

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
