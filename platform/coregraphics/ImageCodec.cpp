#include "platform/coregraphics/ImageCodec.h"

#include "platform/base/LargeBuffer.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vips/vips.h>
// Not part of vips.h: the switch for run-time compiled vector code.
#include <vips/vector.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CG_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(CG_THREAD_SANITIZER)
#define CG_THREAD_SANITIZER 1
#endif
#ifdef CG_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateNewMemory(const char* file, int line, const volatile void* memory, size_t size);
#endif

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

namespace {

// libvips starts on first use, which can be a worker's decode while the program is ending. Its
// modules' libraries would then be loaded while the C library finalizes the loaded ones, which
// runs their constructors a second time (GObject's type system, OpenMP) and aborts. So once exit
// has begun a start not yet made is refused, and one under way is waited for.
std::mutex g_vipsStartLock;
std::atomic<bool> g_vipsStarted { false };
bool g_exiting = false;
[[maybe_unused]] const bool g_exitWatched = [] {
    std::atexit([] {
        std::lock_guard guard(g_vipsStartLock);
        g_exiting = true;
    });
    return true;
}();

Error notStartedAtExit()
{
    return Error { "image work is not started while the program ends" };
}

} // namespace

bool startVips()
{
    if (g_vipsStarted.load(std::memory_order_acquire))
        return true;
    std::lock_guard guard(g_vipsStartLock);
    if (g_vipsStarted.load(std::memory_order_relaxed))
        return true;
    if (g_exiting)
        return false;
    if (VIPS_INIT("shellapp") != 0)
        vips_error_clear();
    vips_cache_set_max(0);
    // No run-time compiled vector code: the code-memory allocator of the vector library this
    // libvips uses frees a program's code without taking the lock its allocation takes, so
    // two threads resizing at once (grid thumbnails decode on several) corrupted its list and
    // then the C heap: crashes in malloc_consolidate and in the allocator itself after
    // minutes of scrolling. With no operation cache every resize compiled its programs anew.
    vips_vector_set_enabled(FALSE);
    // Past four worker threads libvips got no faster here while each thread brought buffers of
    // its own: shrinking a 24-megapixel JPEG to 4096 pixels, scaling and encoding it took
    // 0.5 to 0.8 s either way on a busy eight-core machine, and peaked at 126 MB with four
    // threads, 170 MB with eight. VIPS_CONCURRENCY in the environment still decides when set.
    if (!g_getenv("VIPS_CONCURRENCY"))
        vips_concurrency_set(std::min(4, vips_concurrency_get()));
    g_vipsStarted.store(true, std::memory_order_release);
    return true;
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

namespace {

// Which pages a load covers and how strictly it reads. `pages` -1 takes every page from `page` on,
// stacked top to bottom; formats without pages ignore both. `failOn` says what stops the loader:
// by default nothing (a damaged tail decodes as far as it goes); the image source asks for
// `VIPS_FAIL_ON_ERROR`, so a truncated file or a broken LZW stream gives no picture at all.
struct LoadOptions final {
    VipsAccess access { VIPS_ACCESS_SEQUENTIAL };
    int jpegShrink { 1 };
    int page { 0 };
    int pages { 1 };
    VipsFailOn failOn { VIPS_FAIL_ON_NONE };
};

// Loads the header of `bytes` with the one loader of `format` (pixels come later, on demand).
int loadWith(ImageFormat format, std::span<const uint8_t> bytes, VipsImage** out, const LoadOptions& options)
{
    // The loaders only read the buffer; they want it without const.
    void* data = const_cast<uint8_t*>(bytes.data());
    size_t length = bytes.size();
    VipsAccess access = options.access;
    VipsFailOn failOn = options.failOn;
    switch (format) {
    case ImageFormat::JPEG:
        return vips_jpegload_buffer(
            data, length, out, "access", access, "shrink", options.jpegShrink, "fail_on", failOn, nullptr);
    case ImageFormat::PNG:
        return vips_pngload_buffer(data, length, out, "access", access, "fail_on", failOn, nullptr);
    case ImageFormat::GIF:
        return vips_gifload_buffer(data, length, out, "access", access, "page", options.page, "n",
            options.pages, "fail_on", failOn, nullptr);
    case ImageFormat::WebP:
        return vips_webpload_buffer(data, length, out, "access", access, "page", options.page, "n",
            options.pages, "fail_on", failOn, nullptr);
    case ImageFormat::HEIF:
        return vips_heifload_buffer(data, length, out, "access", access, "page", options.page, "n",
            options.pages, "fail_on", failOn, nullptr);
    case ImageFormat::TIFF:
        return vips_tiffload_buffer(data, length, out, "access", access, "page", options.page, "n",
            options.pages, "fail_on", failOn, nullptr);
    case ImageFormat::Unknown:
        break;
    }
    return -1;
}

// Pixels are composed as 32-bit words whose low byte is blue.
static_assert(std::endian::native == std::endian::little);

// Where the decoded pixels go: premultiplied ARGB32, written by libvips's worker threads as each
// computes its part of the image, so the conversion runs beside the decoder and on every thread.
struct PixelSink final {
    uint8_t* argb { nullptr };
    size_t width { 0 };
    int bands { 0 };
};

// The sink is taken by copy, so that the byte stores cannot be taken to change it.
void convertRegion(VipsRegion* region, VipsRect area, PixelSink sink);

int sinkRegion(VipsRegion* region, void*, void* context, void*, gboolean*)
{
    convertRegion(region, region->valid, *static_cast<const PixelSink*>(context));
    return 0;
}

// Pulls the image through one region, strip by strip from the top, on the calling thread.
bool pullStripsHere(VipsImage* image, const PixelSink& sink)
{
    VipsRegion* region = vips_region_new(image);
    if (!region)
        return false;
    const int width = vips_image_get_width(image);
    const int height = vips_image_get_height(image);
    bool done = true;
    for (int top = 0; top < height && done; top += 64) {
        VipsRect strip { 0, top, width, std::min(64, height - top) };
        done = vips_region_prepare(region, &strip) == 0;
        if (done)
            convertRegion(region, strip, sink);
    }
    g_object_unref(region);
    return done;
}

struct StripPull final {
    VipsImage* image { nullptr };
    const PixelSink* sink { nullptr };
    bool done { false };
};

gpointer pullStripsOfThread(gpointer data)
{
    auto* pull = static_cast<StripPull*>(data);
    pull->done = pullStripsHere(pull->image, *pull->sink);
    return nullptr;
}

// Pulls the image through one region, strip by strip from the top, one strip after the other.
// Slower than the threaded sink for large pictures, but a loader that fails part-way (a truncated
// file, broken codes) fails the call: libvips' threaded sinks here answer success for that and
// leave the part unwritten. The strips are pulled on a thread libvips made, which the caller
// waits for: libvips keeps the buffers a region lets go for its next strip only on its own
// threads. Pulled from any other, every stage of the pipeline allocated (and cleared, and faulted
// in) fresh buffers for every strip, over ten times the picture's bytes for a camera photo, and
// decodes running at once queued on the process's page faults. A picture under a megapixel is
// pulled where it is: its few buffers cost less than a new thread's wait for a core on a busy
// machine.
bool pullStrips(VipsImage* image, const PixelSink& sink)
{
    constexpr size_t kPulledElsewhere = 1 << 20;
    if (sink.width * static_cast<size_t>(std::max(0, vips_image_get_height(image))) < kPulledElsewhere)
        return pullStripsHere(image, sink);
    StripPull pull { image, &sink };
    GThread* thread = vips_g_thread_new("libvips strips", pullStripsOfThread, &pull);
    // The error log is the process's, shared with decodes running at once: left as it is.
    if (!thread)
        return pullStripsHere(image, sink);
    {
        // A dispatch worker waits here while the thread works: the pool may start another meanwhile.
        dsp::detail::BlockingScope blocking;
        g_thread_join(thread);
    }
    return pull.done;
}

void convertRegion(VipsRegion* region, VipsRect area, PixelSink sink)
{
    for (int row = 0; row < area.height; ++row) {
        const auto* in
            = reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region, area.left, area.top + row));
        uint8_t* out = sink.argb
            + (static_cast<size_t>(area.top + row) * sink.width + static_cast<size_t>(area.left)) * 4;
        if (sink.bands == 3) {
            for (int x = 0; x < area.width; ++x, in += 3, out += 4) {
                uint32_t word = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
                std::memcpy(out, &word, 4);
            }
            continue;
        }
        for (int x = 0; x < area.width; ++x, in += 4, out += 4) {
            uint8_t a = in[3];
            if (a == 255) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = premultiply(in[2], a);
                out[1] = premultiply(in[1], a);
                out[2] = premultiply(in[0], a);
            }
            out[3] = a;
        }
    }
}

// The pixels of a loaded image (any size already checked) as a bitmap, with what the file said.
ErrorOr<DecodedImage> finishDecoding(
    VipsImage* loaded, ImageFormat format, int exifOrientation, size_t frameCount, bool strict)
{
    int width = vips_image_get_width(loaded);
    int height = vips_image_get_height(loaded);
    if (width <= 0 || height <= 0
        || !bitmapByteCount(static_cast<size_t>(width), static_cast<size_t>(height))) {
        return Error { "image of " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels is beyond the limits" };
    }
    DecodedImage result;
    result.format = format;
    result.frameCount = frameCount;
    result.exifOrientation = exifOrientation;

    VipsRef rgb;
    if (vips_colourspace(loaded, rgb.out(), VIPS_INTERPRETATION_sRGB, nullptr))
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
    if (bands != 3 && bands != 4)
        return Error { "image with " + std::to_string(bands) + " bands after conversion" };

    // One bitmap only: libvips hands its parts over as it makes them, converted on the way.
    std::vector<uint8_t> argb
        = largebuffer::zeroedBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    PixelSink sink { argb.data(), static_cast<size_t>(width), bands };
    if (strict ? !pullStrips(eight.get(), sink)
               : vips_sink(eight.get(), nullptr, sinkRegion, nullptr, &sink, nullptr))
        return Error { takeVipsError("cannot decode the pixels") };
    // Files without alpha decode as opaque bitmaps, as the phone's decoders make them.
    // (The sink wrote 255 into every alpha byte of three-band pixels.)
    result.bitmap = CGImage::create(static_cast<size_t>(width), static_cast<size_t>(height), std::move(argb),
        bands == 4 ? ImageOpacity::Transparent : ImageOpacity::Opaque, true);
    if (!result.bitmap)
        return Error { "cannot hold the decoded pixels" };
    return result;
}

int orientationOf(VipsImage* image)
{
    int orientation = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION)
        && vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1
        && orientation <= 8)
        return orientation;
    vips_error_clear();
    return 1;
}

size_t frameCountOf(VipsImage* image)
{
    return static_cast<size_t>(std::max(1, vips_image_get_n_pages(image)));
}

} // namespace

// Opens one frame of a file, failing on any damage, and reads no pixel yet: the start that a
// frame's decode and its header share.
static ErrorOr<ImageFormat> openFrameStrictly(std::span<const uint8_t> bytes, size_t frame, VipsRef& loaded)
{
    if (!startVips())
        return notStartedAtExit();
    ImageFormat format = sniffImageFormat(bytes);
    if (format == ImageFormat::Unknown)
        return Error { "not an image format this system reads" };
    if (frame > kMaximumImageFrames)
        return Error { "no frame " + std::to_string(frame) };
    LoadOptions options;
    options.page = static_cast<int>(frame);
    options.failOn = VIPS_FAIL_ON_ERROR;
    if (loadWith(format, bytes, loaded.out(), options) || !loaded.get())
        return Error { takeVipsError("cannot read the image") };
    if (frameCountOf(loaded.get()) > kMaximumImageFrames)
        return Error { "more than " + std::to_string(kMaximumImageFrames) + " frames" };
    return format;
}

ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes)
{
    // As strict as the image source: a first frame that a source would not give is no image either,
    // so a damaged file never becomes a partly blank picture.
    if (sniffImageFormat(bytes) == ImageFormat::GIF) {
        auto gif = readGIFStructure(bytes);
        if (!gif)
            return gif.error();
    }
    return decodeImage(bytes, 0);
}

ErrorOr<DecodedImage> decodeImage(std::span<const uint8_t> bytes, size_t frame)
{
    VipsRef loaded;
    auto opened = openFrameStrictly(bytes, frame, loaded);
    if (!opened.ok())
        return opened.error();
    ImageFormat format = opened.value();
    return finishDecoding(
        loaded.get(), format, orientationOf(loaded.get()), frameCountOf(loaded.get()), true);
}

ErrorOr<ImageHeader> readImageHeader(std::span<const uint8_t> bytes, size_t frame)
{
    VipsRef loaded;
    auto opened = openFrameStrictly(bytes, frame, loaded);
    if (!opened.ok())
        return opened.error();
    ImageFormat format = opened.value();
    ImageHeader header;
    header.format = format;
    header.width = static_cast<size_t>(std::max(0, vips_image_get_width(loaded.get())));
    header.height = static_cast<size_t>(std::max(0, vips_image_get_height(loaded.get())));
    if (header.width == 0 || header.height == 0)
        return Error { "image without pixels" };
    int orientation = orientationOf(loaded.get());
    if (vips_image_get_typeof(loaded.get(), VIPS_META_ORIENTATION))
        header.exifOrientation = orientation;
    header.hasAlpha = vips_image_hasalpha(loaded.get());
    header.frameCount = frameCountOf(loaded.get());
    return header;
}

namespace {

// The size a fitted decode makes: a longest side (the aspect kept, each side as libvips' resize
// rounds it) when `maxSide` is set, else exactly `width` × `height`.
struct FitGoal final {
    size_t maxSide { 0 };
    size_t width { 0 };
    size_t height { 0 };
};

// A fitted decode before its pixels: the loader, shrinking on load, and the resize after it are
// laid out, and nothing is decoded until `fitted` is pulled.
struct FitPlan final {
    VipsRef fitted;
    ImageFormat format { ImageFormat::Unknown };
    int orientation { 1 };
    size_t frames { 1 };
};

ErrorOr<void> planFit(std::span<const uint8_t> bytes, FitGoal goal, const FitOptions& fit, FitPlan& plan)
{
    if (!startVips())
        return notStartedAtExit();
    ImageFormat format = sniffImageFormat(bytes);
    if (format == ImageFormat::Unknown)
        return Error { "not an image format this system reads" };
    if (goal.maxSide == 0 && (goal.width == 0 || goal.height == 0))
        return Error { "no size to fit" };
    if (goal.maxSide == 0 && !bitmapByteCount(goal.width, goal.height))
        return Error { "a size beyond the limits" };
    if (fit.frame > kMaximumImageFrames)
        return Error { "no frame " + std::to_string(fit.frame) };
    LoadOptions options;
    options.page = static_cast<int>(fit.frame);
    if (fit.strict)
        options.failOn = VIPS_FAIL_ON_ERROR;
    VipsRef header;
    if (loadWith(format, bytes, header.out(), options) || !header.get())
        return Error { takeVipsError("cannot read the image") };
    if (fit.strict && frameCountOf(header.get()) > kMaximumImageFrames)
        return Error { "more than " + std::to_string(kMaximumImageFrames) + " frames" };
    auto width = static_cast<size_t>(std::max(0, vips_image_get_width(header.get())));
    auto height = static_cast<size_t>(std::max(0, vips_image_get_height(header.get())));
    if (width == 0 || height == 0 || width > kMaximumSourceSide || height > kMaximumSourceSide
        || width * height > kMaximumSourcePixels) {
        return Error { "image of " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels is beyond the limits" };
    }
    // Only JPEG, PNG and TIFF are read in strips: the GIF, WebP and HEIF loaders hold the whole
    // source (a GIF's canvas, a HEIF's decoded picture), so those must fit the bitmap limits too.
    bool heldWhole = format == ImageFormat::GIF || format == ImageFormat::WebP || format == ImageFormat::HEIF;
    if (heldWhole && !bitmapByteCount(width, height)) {
        return Error { "image of " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels is beyond the limits" };
    }
    plan.format = format;
    plan.orientation = orientationOf(header.get());
    plan.frames = frameCountOf(header.get());
    size_t longSide = std::max(width, height);
    bool asLoaded = goal.maxSide ? longSide <= goal.maxSide : width == goal.width && height == goal.height;
    if (asLoaded) {
        g_object_ref(header.get());
        *plan.fitted.out() = header.get();
        return {};
    }

    // JPEG decodes at 1/2, 1/4 or 1/8 directly; the largest factor that stays above the target.
    auto staysAbove = [&](size_t shrink) {
        if (goal.maxSide)
            return longSide / shrink >= goal.maxSide;
        return width / shrink >= goal.width && height / shrink >= goal.height;
    };
    int shrink = 1;
    if (format == ImageFormat::JPEG) {
        while (shrink < 8 && staysAbove(static_cast<size_t>(shrink * 2)))
            shrink *= 2;
    }
    VipsRef loaded;
    options.jpegShrink = shrink;
    if (shrink == 1) {
        g_object_ref(header.get());
        *loaded.out() = header.get();
    } else if (loadWith(format, bytes, loaded.out(), options) || !loaded.get()) {
        return Error { takeVipsError("cannot read the image") };
    }
    int loadedWidth = vips_image_get_width(loaded.get());
    int loadedHeight = vips_image_get_height(loaded.get());
    double hscale = 1;
    double vscale = 1;
    if (goal.maxSide) {
        hscale = vscale
            = std::min(1.0, static_cast<double>(goal.maxSide) / std::max(loadedWidth, loadedHeight));
    } else {
        hscale = static_cast<double>(goal.width) / loadedWidth;
        vscale = static_cast<double>(goal.height) / loadedHeight;
    }
    VipsKernel kernel = fit.resampling == Resampling::Quick ? VIPS_KERNEL_LINEAR : VIPS_KERNEL_LANCZOS3;
    auto resize = [&](VipsImage* in, VipsImage** out) {
        return goal.maxSide ? vips_resize(in, out, hscale, "kernel", kernel, nullptr)
                            : vips_resize(in, out, hscale, "vscale", vscale, "kernel", kernel, nullptr);
    };
    VipsRef resized;
    if (hscale == 1 && vscale == 1) {
        g_object_ref(loaded.get());
        *resized.out() = loaded.get();
    } else if (vips_image_hasalpha(loaded.get())) {
        // Colours under transparent pixels must not bleed into their neighbours.
        VipsRef premultiplied, scaled;
        if (vips_premultiply(loaded.get(), premultiplied.out(), nullptr)
            || resize(premultiplied.get(), scaled.out())
            || vips_unpremultiply(scaled.get(), resized.out(), nullptr))
            return Error { takeVipsError("cannot shrink the image") };
    } else if (resize(loaded.get(), resized.out())) {
        return Error { takeVipsError("cannot shrink the image") };
    }
    // Rounding inside the resampler may leave a side one pixel off an exact size.
    auto goalWidth = static_cast<int>(goal.width);
    auto goalHeight = static_cast<int>(goal.height);
    if (goal.maxSide == 0
        && (vips_image_get_width(resized.get()) != goalWidth
            || vips_image_get_height(resized.get()) != goalHeight)) {
        if (vips_embed(resized.get(), plan.fitted.out(), 0, 0, goalWidth, goalHeight, "extend",
                VIPS_EXTEND_COPY, nullptr))
            return Error { takeVipsError("cannot shrink the image") };
        return {};
    }
    *plan.fitted.out() = resized.get();
    g_object_ref(resized.get());
    return {};
}

ErrorOr<DecodedImage> decodePlanned(std::span<const uint8_t> bytes, FitGoal goal, const FitOptions& fit)
{
    FitPlan plan;
    auto planned = planFit(bytes, goal, fit, plan);
    if (!planned.ok())
        return planned.error();
    auto decoded = finishDecoding(plan.fitted.get(), plan.format, plan.orientation, plan.frames, fit.strict);
    if (!decoded || !fit.applyOrientation || decoded->exifOrientation == 1)
        return decoded;
    decoded->bitmap = orientedBitmap(decoded->bitmap, decoded->exifOrientation);
    decoded->exifOrientation = 1;
    if (!decoded->bitmap)
        return Error { "cannot hold the turned pixels" };
    return decoded;
}

} // namespace

// A longest side of 0 reads as an exact size of nothing, which planFit refuses.
ErrorOr<DecodedImage> decodeImageFitting(std::span<const uint8_t> bytes, size_t maxSide, FitOptions fit)
{
    return decodePlanned(bytes, { .maxSide = maxSide }, fit);
}

ErrorOr<FittedSize> fittedImageSize(std::span<const uint8_t> bytes, size_t maxSide, FitOptions fit)
{
    FitPlan plan;
    auto planned = planFit(bytes, { .maxSide = maxSide }, fit, plan);
    if (!planned.ok())
        return planned.error();
    FittedSize size;
    size.width = static_cast<size_t>(vips_image_get_width(plan.fitted.get()));
    size.height = static_cast<size_t>(vips_image_get_height(plan.fitted.get()));
    size.exifOrientation = plan.orientation;
    return size;
}

ErrorOr<DecodedImage> decodeImageAtSize(
    std::span<const uint8_t> bytes, size_t width, size_t height, FitOptions fit)
{
    return decodePlanned(bytes, { .width = width, .height = height }, fit);
}

void orientPixels(const uint8_t* source, size_t sourceRow, size_t w, size_t h, int exifOrientation,
    uint8_t* target, size_t targetRow)
{
    const bool swaps = exifOrientation >= 5 && exifOrientation <= 8;
    const size_t outW = swaps ? h : w;
    const size_t outH = swaps ? w : h;
    // For each upright pixel (x, y), the stored pixel that shows there.
    for (size_t y = 0; y < outH; ++y) {
        uint8_t* row = target + y * targetRow;
        for (size_t x = 0; x < outW; ++x) {
            size_t sx = x, sy = y;
            switch (exifOrientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            std::memcpy(row + x * 4, source + sy * sourceRow + sx * 4, 4);
        }
    }
}

rt::Ref<CGImage> orientedBitmap(const rt::Ref<CGImage>& bitmap, int exifOrientation)
{
    if (!bitmap || exifOrientation <= 1 || exifOrientation > 8)
        return bitmap;
    const size_t w = bitmap->width();
    const size_t h = bitmap->height();
    const bool swaps = exifOrientation >= 5;
    const size_t outW = swaps ? h : w;
    const size_t outH = swaps ? w : h;
    std::vector<uint8_t> out = largebuffer::zeroedBytes(outW * outH * 4);
    orientPixels(bitmap->bytes().data(), w * 4, w, h, exifOrientation, out.data(), outW * 4);
    return CGImage::create(outW, outH, std::move(out), bitmap->opacity(), true);
}

FrameSequence::~FrameSequence()
{
    if (m_pages)
        g_object_unref(m_pages);
}

ErrorOr<std::unique_ptr<FrameSequence>> FrameSequence::open(std::span<const uint8_t> bytes, size_t first)
{
    // The first frame's header says how many frames there are and how tall each is.
    VipsRef header;
    auto opened = openFrameStrictly(bytes, first, header);
    if (!opened.ok())
        return opened.error();
    size_t frames = frameCountOf(header.get());
    auto width = static_cast<size_t>(std::max(0, vips_image_get_width(header.get())));
    auto pageHeight = static_cast<size_t>(std::max(0, vips_image_get_height(header.get())));
    if (first >= frames)
        return Error { "no frame " + std::to_string(first) };
    if (pageHeight == 0 || !bitmapByteCount(width, pageHeight))
        return Error { "frames of " + std::to_string(width) + " x " + std::to_string(pageHeight)
            + " pixels beyond the limits" };
    // One loader over the frames from `first` on, as one picture of them stacked, as tall as libvips
    // lets a picture be; frames past it take a sequence of their own. Starting the loader at
    // `first` rather than skipping to it matters: rows skipped in a sequential picture are kept
    // until they are passed, so frame 199 of a 1000 x 1000 GIF held the 198 canvases before it.
    LoadOptions options;
    options.page = static_cast<int>(first);
    options.pages
        = static_cast<int>(std::min(frames - first, std::max<size_t>(1, VIPS_MAX_COORD / pageHeight)));
    options.failOn = VIPS_FAIL_ON_ERROR;
    VipsRef pages;
    if (loadWith(opened.value(), bytes, pages.out(), options) || !pages.get())
        return Error { takeVipsError("cannot read the frames") };
    auto stacked = static_cast<size_t>(std::max(0, vips_image_get_height(pages.get())));
    if (static_cast<size_t>(std::max(0, vips_image_get_width(pages.get()))) != width
        || stacked != pageHeight * static_cast<size_t>(options.pages))
        return Error { "frames of different sizes" };
    std::unique_ptr<FrameSequence> sequence(new FrameSequence);
    sequence->m_format = opened.value();
    sequence->m_frameCount = frames;
    sequence->m_first = first;
    sequence->m_pageCount = static_cast<size_t>(options.pages);
    sequence->m_pageHeight = pageHeight;
    sequence->m_next = first;
    sequence->m_pages = pages.get();
    g_object_ref(pages.get());
    return sequence;
}

ErrorOr<DecodedImage> FrameSequence::next()
{
    if (m_next >= m_first + m_pageCount)
        return Error { "no frame " + std::to_string(m_next) + " in this sequence" };
    int width = vips_image_get_width(m_pages);
    VipsRef page;
    if (vips_extract_area(m_pages, page.out(), 0, static_cast<int>((m_next - m_first) * m_pageHeight), width,
            static_cast<int>(m_pageHeight), nullptr)) {
        // The loader's place is lost; nothing after this can be read from it either.
        m_next = m_frameCount;
        return Error { takeVipsError("cannot read the frame") };
    }
    ++m_next;
    auto decoded = finishDecoding(page.get(), m_format, orientationOf(m_pages), m_frameCount, true);
    if (!decoded)
        m_next = m_frameCount;
    // Past the last frame this loader holds, the next one starts a sequence of its own.
    if (m_next >= m_first + m_pageCount)
        m_next = m_frameCount;
    return decoded;
}

namespace {

// The bitmap as the encoder reads it: straight RGBA (or RGB) made from the premultiplied ARGB32
// pixels part by part as libvips asks for them, on its worker threads, so no converted copy of the
// whole image is ever held. `overBlack` keeps the premultiplied colour values, which is the picture
// laid over black.
struct PixelSource final {
    const uint8_t* argb { nullptr };
    size_t width { 0 };
    int bands { 0 };
    bool overBlack { false };
};

// Under ThreadSanitizer, the hand-overs between the encoding caller and libvips' workers, which pass
// through GLib's locks where the sanitizer cannot see them. Without them every byte the generator
// below reads or writes was a race report matched against the suppressions, and encoding a
// captured photo took minutes.
#ifdef CG_THREAD_SANITIZER
// The caller's pixels (and the source naming them) go to the workers.
void handPixelsOver(PixelSource& source)
{
    __tsan_release(&source);
}
void takePixelsOver(void* source)
{
    __tsan_acquire(source);
}
// libvips hands the generator a buffer to fill whose old contents are dead; it may have been
// allocated or last written on another worker.
void takeBufferOver(void* row, size_t bytes)
{
    AnnotateNewMemory(__FILE__, __LINE__, row, bytes);
}
#else
void handPixelsOver(PixelSource&) { }
void takePixelsOver(void*) { }
void takeBufferOver(void*, size_t) { }
#endif

int generateStraight(VipsRegion* region, void*, void* context, void*, gboolean*)
{
    takePixelsOver(context);
    // Copies, so that the byte stores below cannot be taken to change them.
    const PixelSource source = *static_cast<const PixelSource*>(context);
    const VipsRect area = region->valid;
    auto bands = static_cast<size_t>(source.bands);
    for (int row = 0; row < area.height; ++row) {
        const uint8_t* p = source.argb
            + (static_cast<size_t>(area.top + row) * source.width + static_cast<size_t>(area.left)) * 4;
        auto* q = reinterpret_cast<uint8_t*>(VIPS_REGION_ADDR(region, area.left, area.top + row));
        takeBufferOver(q, static_cast<size_t>(area.width) * bands);
        for (int x = 0; x < area.width; ++x, p += 4, q += bands) {
            uint8_t a = p[3];
            if (source.overBlack || a == 255) {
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
    }
    return 0;
}

ErrorOr<std::vector<uint8_t>> save(const CGImage& bitmap, int bands, bool overBlack, const auto& saver)
{
    if (!startVips())
        return notStartedAtExit();
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return Error { "empty bitmap" };
    PixelSource source { bitmap.bytes().data(), bitmap.width(), bands, overBlack };
    VipsRef image(vips_image_new());
    vips_image_init_fields(image.get(), static_cast<int>(bitmap.width()), static_cast<int>(bitmap.height()),
        bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
    if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr)
        || vips_image_generate(image.get(), nullptr, generateStraight, nullptr, &source, nullptr))
        return Error { takeVipsError("cannot wrap the pixels") };
    void* buffer = nullptr;
    size_t length = 0;
    handPixelsOver(source);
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
    double q = std::isnan(quality) ? kDefaultLossyQuality : std::clamp(quality, 0.0, 1.0);
    int level = std::max(1, static_cast<int>(std::lround(q * 100)));
    int orientation = exifOrientation >= 1 && exifOrientation <= 8 ? exifOrientation : 1;
    return save(bitmap, 3, true, [&](VipsImage* image, void** buffer, size_t* length) {
        if (orientation != 1)
            vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
        return vips_jpegsave_buffer(image, buffer, length, "Q", level, nullptr);
    });
}

ErrorOr<std::vector<uint8_t>> encodeHEIF(const CGImage& bitmap, double quality)
{
    double q = std::isnan(quality) ? kDefaultLossyQuality : std::clamp(quality, 0.0, 1.0);
    int level = std::max(1, static_cast<int>(std::lround(q * 100)));
    int bands = bitmap.opacity() == ImageOpacity::Opaque ? 3 : 4;
    return save(bitmap, bands, false, [&](VipsImage* image, void** buffer, size_t* length) {
        return vips_heifsave_buffer(
            image, buffer, length, "Q", level, "compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC, nullptr);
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
