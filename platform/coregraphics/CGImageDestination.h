// Image destinations: a declared number of images written as one file, into data or to a file URL,
// when the destination is finalised. JPEG, PNG and HEIC hold one image; a GIF holds up to
// cg::kMaximumImageFrames frames of one size, each with its delay, and a loop count. GIF frames are
// reduced to 256 colours each (libimagequant, dithered) and written by cgif with a colour table
// per frame; a pixel less than half opaque becomes transparent. Everything else goes through
// libvips.
//
// Orientation (kCGImagePropertyOrientation, 1 to 8) is written as the EXIF tag into JPEG; PNG, GIF
// and HEIC carry none here (the HEIF writer drops the tag, and the HEIF reader would turn the
// pixels itself), so their pixels are stored upright instead. JPEG and HEIC
// quality (kCGImageDestinationLossyCompressionQuality, 0 to 1) is the image's, else the
// destination's, else cg::kDefaultLossyQuality; a quality that is not a number counts as none
// given. A GIF's LoopCount (0: for ever) is rounded and at most 65535, infinity included; one that
// is not a number or is negative is refused (the count set before, if any, stays).
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class NSDictionary;
class NSURL;

inline constexpr std::string_view kCGImageDestinationLossyCompressionQuality
    = "kCGImageDestinationLossyCompressionQuality";

namespace cg {

struct GIFFrame final {
    rt::Ref<CGImage> image;
    // Hundredths of a second, as stored.
    uint16_t delay { 0 };
};
// A GIF of the frames, which must share one size and be at most 65535 pixels a side; with the
// looping extension when `loopCount` is given (0: for ever).
ErrorOr<std::vector<uint8_t>> encodeGIF(std::span<const GIFFrame> frames, std::optional<uint16_t> loopCount);
// The hundredths of a second stored for a delay in seconds (rounded, 0 for what is not a
// non-negative finite number, at most 65535).
uint16_t gifDelayFromSeconds(double seconds);

} // namespace cg

class CGImageDestination final : public rt::Object {
    RT_CLASS(CGImageDestination, rt::Object)
public:
    // Nothing for a type this system does not write, a count of 0, or a count above 1 for a type
    // that holds one image.
    static rt::Ref<CGImageDestination> create(
        std::string_view type, size_t count, const NSDictionary* options);

    void setData(rt::Ref<NSMutableData> data) { m_data = std::move(data); }
    void setPath(std::string path) { m_path = std::move(path); }
    // The destination's own properties: lossy quality, and the {GIF} dictionary's LoopCount.
    void setProperties(const NSDictionary* properties);
    // One more image with its properties; an image past the declared count, or nothing, spoils
    // the destination (finalising it then fails).
    void addImage(rt::Ref<CGImage> image, const NSDictionary* properties);
    // Writes the file; true only when exactly the declared count was added and the whole file was
    // written (a file atomically, data appended). Once only.
    bool finalize();

private:
    struct Added final {
        rt::Ref<CGImage> image;
        std::optional<double> quality;
        int orientation { 1 };
        std::optional<double> delay;
    };
    ErrorOr<std::vector<uint8_t>> encode() const;

    std::mutex m_lock;
    cg::ImageFormat m_format { cg::ImageFormat::Unknown };
    size_t m_count { 0 };
    rt::Ref<NSMutableData> m_data;
    std::string m_path;
    std::optional<double> m_quality;
    std::optional<uint16_t> m_loopCount;
    std::vector<Added> m_images;
    bool m_spoiled { false };
    bool m_finalized { false };
};

// Destinations of type "public.jpeg", "public.png", "com.compuserve.gif" or "public.heic" (also
// "public.heif"); nothing for another type, a count of 0 or a count above 1 for all but GIF.
rt::Ref<CGImageDestination> CGImageDestinationCreateWithData(
    const rt::Ref<NSMutableData>& data, std::string_view type, size_t count, const NSDictionary* options);
// Only file URLs.
rt::Ref<CGImageDestination> CGImageDestinationCreateWithURL(
    const NSURL* url, std::string_view type, size_t count, const NSDictionary* options);
void CGImageDestinationSetProperties(CGImageDestination* destination, const NSDictionary* properties);
void CGImageDestinationAddImage(
    CGImageDestination* destination, CGImage* image, const NSDictionary* properties);
bool CGImageDestinationFinalize(CGImageDestination* destination);
