#include "platform/coregraphics/ImageCodec.h"

#include "platform/base/NSData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vips/vips.h>

namespace cg {

namespace {

// Owns one libvips image reference.
class VipsRef final {
public:
    VipsRef() = default;
    explicit VipsRef(VipsImage* image)
        : m_image { image }
    {
    }
    ~VipsRef() { reset(); }
    VipsRef(const VipsRef&) = delete;
    VipsRef& operator=(const VipsRef&) = delete;
    VipsImage* get() const { return m_image; }
    VipsImage** out()
    {
        reset();
        return &m_image;
    }
    void reset()
    {
        if (m_image)
            g_object_unref(m_image);
        m_image = nullptr;
    }

private:
    VipsImage* m_image { nullptr };
};

// libvips keeps its error texts in one process-wide buffer; take it and empty it.
std::string takeVipsError(std::string_view context)
{
    std::string text(context);
    const char* buffer = vips_error_buffer();
    if (buffer && *buffer) {
        text += ": ";
        text += buffer;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
    }
    vips_error_clear();
    return text;
}

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix, size_t at = 0)
{
    return bytes.size() >= at + prefix.size()
        && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

} // namespace

void startVips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("shellapp") != 0)
            vips_error_clear();
        vips_cache_set_max(0);
    });
}

ImageFormat sniffImageFormat(std::span<const uint8_t> bytes)
{
    if (startsWith(bytes, "\xFF\xD8\xFF"))
        return ImageFormat::JPEG;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n"))
        return ImageFormat::PNG;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return ImageFormat::GIF;
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8))
        return ImageFormat::WebP;
    if (startsWith(bytes, std::string_view("II*\0", 4)) || startsWith(bytes, std::string_view("MM\0*", 4)))
        return ImageFormat::TIFF;
    if (startsWith(bytes, "ftyp", 4)) {
        for (std::string_view brand :
            { "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis" }) {
            if (startsWith(bytes, brand, 8))
                return ImageFormat::HEIF;
        }
    }
    return ImageFormat::Unknown;
}

ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes)
{
    startVips();
    ImageFormat format = sniffImageFormat(bytes);
    if (format == ImageFormat::Unknown)
        return Error { "not an image format this system reads" };
    // The loaders only read the buffer; they want it without const.
    void* data = const_cast<uint8_t*>(bytes.data());
    size_t length = bytes.size();
    VipsRef loaded;
    int failed = -1;
    switch (format) {
    case ImageFormat::JPEG:
        failed = vips_jpegload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::PNG:
        failed = vips_pngload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::GIF:
        failed = vips_gifload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::WebP:
        failed = vips_webpload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::HEIF:
        failed = vips_heifload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::TIFF:
        failed = vips_tiffload_buffer(data, length, loaded.out(), nullptr);
        break;
    case ImageFormat::Unknown:
        break;
    }
    if (failed || !loaded.get())
        return Error { takeVipsError("cannot read the image") };

    // Only the header has been read so far: the size is checked before any pixel is decoded.
    int width = vips_image_get_width(loaded.get());
    int height = vips_image_get_height(loaded.get());
    if (width <= 0 || height <= 0
        || !bitmapByteCount(static_cast<size_t>(width), static_cast<size_t>(height))) {
        return Error { "image of " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels is beyond the limits" };
    }

    DecodedImage result;
    result.format = format;
    result.frameCount = static_cast<size_t>(std::max(1, vips_image_get_n_pages(loaded.get())));
    int orientation = 1;
    if (vips_image_get_typeof(loaded.get(), VIPS_META_ORIENTATION)
        && vips_image_get_int(loaded.get(), VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1
        && orientation <= 8)
        result.exifOrientation = orientation;
    vips_error_clear();

    VipsRef rgb;
    if (vips_colourspace(loaded.get(), rgb.out(), VIPS_INTERPRETATION_sRGB, nullptr))
        return Error { takeVipsError("cannot convert the image to sRGB") };
    VipsRef eight;
    if (vips_image_get_format(rgb.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(rgb.get(), eight.out(), nullptr))
            return Error { takeVipsError("cannot convert the image to 8 bits") };
    } else {
        g_object_ref(rgb.get());
        *eight.out() = rgb.get();
    }
    int bands = vips_image_get_bands(eight.get());
    VipsRef rgba;
    if (bands == 3) {
        if (vips_bandjoin_const1(eight.get(), rgba.out(), 255, nullptr))
            return Error { takeVipsError("cannot add alpha") };
    } else if (bands == 4) {
        g_object_ref(eight.get());
        *rgba.out() = eight.get();
    } else {
        return Error { "image with " + std::to_string(bands) + " bands after conversion" };
    }

    size_t size = 0;
    auto* pixels = static_cast<uint8_t*>(vips_image_write_to_memory(rgba.get(), &size));
    size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!pixels || size != expected) {
        g_free(pixels);
        return Error { takeVipsError("cannot decode the pixels") };
    }
    std::vector<uint8_t> argb(expected);
    for (size_t i = 0; i < expected; i += 4) {
        uint8_t a = pixels[i + 3];
        argb[i] = premultiply(pixels[i + 2], a);
        argb[i + 1] = premultiply(pixels[i + 1], a);
        argb[i + 2] = premultiply(pixels[i], a);
        argb[i + 3] = a;
    }
    g_free(pixels);
    // Files without alpha decode as opaque bitmaps, as the phone's decoders make them.
    result.bitmap = CGImage::create(static_cast<size_t>(width), static_cast<size_t>(height), std::move(argb),
        bands == 4 ? ImageOpacity::Transparent : ImageOpacity::Opaque);
    if (!result.bitmap)
        return Error { "cannot hold the decoded pixels" };
    return result;
}

namespace {

// The bitmap's pixels as straight RGBA (or RGB) bytes for an encoder. `overBlack` keeps the
// premultiplied colour values, which is the picture laid over black.
std::vector<uint8_t> straightPixels(const CGImage& bitmap, int bands, bool overBlack)
{
    auto source = bitmap.bytes();
    size_t count = bitmap.width() * bitmap.height();
    std::vector<uint8_t> out(count * static_cast<size_t>(bands));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &source[i * 4];
        uint8_t a = p[3];
        uint8_t* q = &out[i * static_cast<size_t>(bands)];
        if (overBlack) {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        } else {
            q[0] = unpremultiply(p[2], a);
            q[1] = unpremultiply(p[1], a);
            q[2] = unpremultiply(p[0], a);
        }
        if (bands == 4)
            q[3] = a;
    }
    return out;
}

ErrorOr<std::vector<uint8_t>> save(const CGImage& bitmap, int bands, bool overBlack, const auto& saver)
{
    startVips();
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return Error { "empty bitmap" };
    std::vector<uint8_t> pixels = straightPixels(bitmap, bands, overBlack);
    VipsRef wrapped(vips_image_new_from_memory(pixels.data(), pixels.size(), static_cast<int>(bitmap.width()),
        static_cast<int>(bitmap.height()), bands, VIPS_FORMAT_UCHAR));
    VipsRef image;
    if (!wrapped.get()
        || vips_copy(wrapped.get(), image.out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr))
        return Error { takeVipsError("cannot wrap the pixels") };
    void* buffer = nullptr;
    size_t length = 0;
    if (saver(image.get(), &buffer, &length) || !buffer) {
        g_free(buffer);
        return Error { takeVipsError("cannot encode the image") };
    }
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    return out;
}

} // namespace

ErrorOr<std::vector<uint8_t>> encodePNG(const CGImage& bitmap)
{
    int bands = bitmap.opacity() == ImageOpacity::Opaque ? 3 : 4;
    return save(bitmap, bands, false, [](VipsImage* image, void** buffer, size_t* length) {
        return vips_pngsave_buffer(image, buffer, length, "compression", 6, "strip", TRUE, nullptr);
    });
}

ErrorOr<std::vector<uint8_t>> encodeJPEG(const CGImage& bitmap, double quality, int exifOrientation)
{
    double q = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
    int level = std::max(1, static_cast<int>(std::lround(q * 100)));
    int orientation = exifOrientation >= 1 && exifOrientation <= 8 ? exifOrientation : 1;
    return save(bitmap, 3, true, [&](VipsImage* image, void** buffer, size_t* length) {
        if (orientation != 1)
            vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
        return vips_jpegsave_buffer(image, buffer, length, "Q", level, nullptr);
    });
}

ErrorOr<void> writePNG(const CGImage& bitmap, std::string_view path)
{
    std::vector<uint8_t> bytes = TRY(encodePNG(bitmap));
    if (int failure = fileio::writeFile(path, bytes, WriteMode::Atomically))
        return Error { std::string("cannot write ") + std::string(path) + ": " + std::strerror(failure) };
    return {};
}

} // namespace cg
