// Arbitrary bytes as an archived editor filter (filterWithData:error:): the answer is a filter and
// no error, or nothing with one of the two errors (code 200), never a crash. A filter that comes
// back is rendered into pixels, not only described, so whatever numbers the archive set (scales,
// transforms with NaN or huge entries, matrix vectors) reach the pixel code: an 8 × 8 window of its
// output through a display context of the kind the filters share, cropped first so that a huge or
// infinite extent is never rendered whole; a small output also goes through the UIImage path. It
// must run in bounded time (archives may share one sub-filter between hundreds of nested chains),
// copy, and archive again into bytes that read back as a filter.
#include "QuietLog.h"
#include "editor/KWContext.h"
#include "editor/KWFilter.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/CIContext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// The side of the source picture and of the window rendered from the output.
constexpr size_t kFilterArchiveFuzzSide = 8;
// Outputs up to this many pixels also go through UIImageByProcessingUIImage, which renders the
// whole extent.
constexpr double kFilterArchiveFuzzWholePixels = 64 * 64;

void filterArchiveFuzzCheck(bool holds)
{
    if (!holds)
        std::abort();
}

const CIContext* filterArchiveFuzzContext()
{
    static rt::Ref<KWContext> shared = KWContext::contextWithSoftwareRenderer(false);
    return shared->CIContext().get();
}

// An 8 × 8 picture of differing, partly translucent pixels, so that effects have something to move.
const rt::Ref<CGImage>& filterArchiveFuzzPicture()
{
    static rt::Ref<CGImage> picture = [] {
        std::vector<uint8_t> bytes;
        bytes.reserve(kFilterArchiveFuzzSide * kFilterArchiveFuzzSide * 4);
        for (size_t y = 0; y < kFilterArchiveFuzzSide; ++y) {
            for (size_t x = 0; x < kFilterArchiveFuzzSide; ++x) {
                auto alpha = static_cast<uint8_t>(y < 4 ? 255 : 128 + 16 * x);
                auto channel = [alpha](size_t value) { return static_cast<uint8_t>(value * alpha / 255); };
                // Premultiplied, in memory order blue, green, red, alpha.
                bytes.push_back(channel(32 * y));
                bytes.push_back(channel(255 - 30 * x));
                bytes.push_back(channel(30 * x + 20));
                bytes.push_back(alpha);
            }
        }
        return CGImage::create(
            kFilterArchiveFuzzSide, kFilterArchiveFuzzSide, std::move(bytes), ImageOpacity::Transparent);
    }();
    return picture;
}

// Where to look at the output: its corner when that is a place of finite size, else the origin;
// never more than the small picture, however large the extent.
CGRect filterArchiveFuzzWindow(CGRect extent)
{
    constexpr double side = kFilterArchiveFuzzSide;
    bool finite = std::isfinite(extent.origin.x) && std::isfinite(extent.origin.y)
        && std::isfinite(extent.size.width) && std::isfinite(extent.size.height);
    if (!finite || CGRectIsNull(extent) || CGRectIsInfinite(extent) || CGRectIsEmpty(extent))
        return CGRectMake(0, 0, side, side);
    return CGRectMake(extent.origin.x, extent.origin.y, side, side);
}

void filterArchiveFuzzRender(const KWFilter& filter)
{
    const auto& bitmap = filterArchiveFuzzPicture();
    auto out = filter.imageByProcessingImage(CIImage::imageWithCGImage(bitmap.get()), 1);
    if (!out)
        return;
    CGRect extent = out->extent();
    auto window = out->imageByCroppingToRect(filterArchiveFuzzWindow(extent));
    filterArchiveFuzzCheck(window != nullptr);
    if (auto pixels = filterArchiveFuzzContext()->createCGImage(window.get(), window->extent())) {
        filterArchiveFuzzCheck(pixels->width() <= kFilterArchiveFuzzSide + 1);
        filterArchiveFuzzCheck(pixels->height() <= kFilterArchiveFuzzSide + 1);
    }
    if (std::isfinite(extent.size.width) && std::isfinite(extent.size.height) && !CGRectIsInfinite(extent)
        && extent.size.width * extent.size.height <= kFilterArchiveFuzzWholePixels) {
        (void)filter.UIImageByProcessingUIImage(UIImage::imageWithCGImage(bitmap), 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietLogLastLine();
    auto bytes = NSData::dataWithBytes(std::span<const uint8_t>(data, size));
    rt::Ref<NSError> error;
    auto filter = KWFilter::filterWithData(bytes.get(), &error);
    if (!filter) {
        filterArchiveFuzzCheck(error != nullptr);
        filterArchiveFuzzCheck(error->code() == kKWFilterErrorCode);
        auto domain = error->domain()->utf8();
        filterArchiveFuzzCheck(domain == kKWFilterErrorDomain || domain == kKWFilterUnarchiverErrorDomain);
        return 0;
    }
    filterArchiveFuzzCheck(error == nullptr);
    (void)filter->isEmpty();
    filterArchiveFuzzRender(*filter);
    auto copy = filter->copy();
    filterArchiveFuzzCheck(copy && copy->isEmpty() == filter->isEmpty());
    if (auto again = NSKeyedArchiver::archivedDataWithRootObject(filter.get()))
        filterArchiveFuzzCheck(KWFilter::filterWithData(again.get()) != nullptr);
    return 0;
}
