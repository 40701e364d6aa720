#include "platform/coregraphics/ImageInfo.h"

#include "platform/base/ASCII.h"
#include "platform/coregraphics/ImageCodec.h"

#include <mutex>
#include <vips/vips.h>

namespace {

bool startVips()
{
    if (!cg::startVips())
        return false;
    static const bool quiet = [] {
        // Warnings about damaged files are answers of ours (nothing), not lines on standard error.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
            nullptr);
        return true;
    }();
    return quiet;
}

std::string formatOfLoader(std::string_view loader)
{
    // "jpegload", "pngload_source", "heifload_buffer" ...: the format is the part before "load".
    return ascii::lowered(loader.substr(0, loader.find("load")));
}

std::optional<ImageInfo> infoOf(VipsImage* image)
{
    if (!image)
        return std::nullopt;
    ImageInfo info;
    info.width = vips_image_get_width(image);
    info.height = vips_image_get_height(image);
    const char* loader = nullptr;
    if (vips_image_get_typeof(image, VIPS_META_LOADER)
        && vips_image_get_string(image, VIPS_META_LOADER, &loader) == 0 && loader)
        info.format = formatOfLoader(loader);
    int orientation = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION)
        && vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1
        && orientation <= 8)
        info.orientation = orientation;
    g_object_unref(image);
    if (info.width <= 0 || info.height <= 0)
        return std::nullopt;
    return info;
}

// Reads the header through the loader that recognises the source. The loader is built directly
// rather than through libvips's operation cache: a cached answer would describe a file as it was
// before a rewrite, or a buffer that has since been freed and whose address came back.
std::optional<ImageInfo> infoOfSource(VipsSource* source)
{
    if (!source) {
        vips_error_clear();
        return std::nullopt;
    }
    std::optional<ImageInfo> info;
    if (const char* loader = vips_foreign_find_load_source(source)) {
        VipsOperation* operation = vips_operation_new(loader);
        if (operation) {
            g_object_set(operation, "source", source, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            if (vips_object_build(VIPS_OBJECT(operation)) == 0) {
                VipsImage* image = nullptr;
                g_object_get(operation, "out", &image, nullptr);
                info = infoOf(image);
            }
            vips_object_unref_outputs(VIPS_OBJECT(operation));
            g_object_unref(operation);
        }
    }
    g_object_unref(source);
    vips_error_clear();
    return info;
}

} // namespace

std::optional<ImageInfo> ImageInfo::ofFile(std::string_view path)
{
    if (path.empty() || !startVips())
        return std::nullopt;
    std::string name(path);
    return infoOfSource(vips_source_new_from_file(name.c_str()));
}

std::optional<ImageInfo> ImageInfo::ofData(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || !startVips())
        return std::nullopt;
    return infoOfSource(vips_source_new_from_memory(bytes.data(), bytes.size()));
}
