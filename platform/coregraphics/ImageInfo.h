// A look at an encoded image through libvips without decoding its pixels: the stored size, the
// format of the loader that read it and the EXIF orientation it carries. A file or buffer that no
// loader takes, or whose header is damaged, gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ImageInfo final {
    // The stored picture in pixels, before any orientation is applied.
    int width { 0 };
    int height { 0 };
    // The loader's format in lower case: "jpeg", "png", "gif", "webp", "heif", "tiff", ...
    std::string format;
    // EXIF orientation, 1 to 8; 1 when the image carries none.
    int orientation { 1 };

    // The header of the image file at `path`, read afresh on every call.
    static std::optional<ImageInfo> ofFile(std::string_view path);
    // The header of an image held in memory.
    static std::optional<ImageInfo> ofData(std::span<const uint8_t> bytes);
};
