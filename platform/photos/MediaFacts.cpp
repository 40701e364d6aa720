#include "platform/photos/MediaFacts.h"

#include "platform/avfoundation/AVAssetTrack.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/base/ASCII.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CGImageSource.h"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace photos {

namespace {

std::string imageExtension(std::string_view uti)
{
    if (uti == "public.jpeg")
        return "JPG";
    if (uti == "public.png")
        return "PNG";
    if (uti == "com.compuserve.gif")
        return "GIF";
    if (uti == "public.heic")
        return "HEIC";
    if (uti == "public.heif")
        return "HEIF";
    if (uti == "public.tiff")
        return "TIFF";
    if (uti == "org.webmproject.webp")
        return "WEBP";
    if (uti == "public.avif")
        return "AVIF";
    return "IMG";
}

// What an image source would say of the bytes' first frame, read from the headers alone; nothing
// where an image source would refuse them.
std::optional<MediaFacts> pictureFacts(std::span<const uint8_t> bytes)
{
    auto header = cg::readImageHeader(bytes, 0);
    if (!header || header->width == 0 || header->height == 0)
        return std::nullopt;
    // A source counts a GIF's complete frames only, and refuses one without any.
    if (header->format == cg::ImageFormat::GIF && !cg::readGIFStructure(bytes))
        return std::nullopt;
    MediaFacts facts;
    facts.mediaType = PHAssetMediaTypeImage;
    facts.uniformTypeIdentifier = std::string(cg::typeIdentifierOf(header->format, bytes));
    facts.extension = imageExtension(facts.uniformTypeIdentifier);
    facts.orientation = header->exifOrientation;
    // Orientations 5 to 8 turn the picture a quarter: its displayed width is the stored height.
    bool quarter = facts.orientation && *facts.orientation >= 5 && *facts.orientation <= 8;
    auto width = static_cast<long>(header->width), height = static_cast<long>(header->height);
    facts.pixelWidth = quarter ? height : width;
    facts.pixelHeight = quarter ? width : height;
    return facts;
}

std::string lowerExtension(const std::string& path)
{
    auto extension = std::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    for (auto& c : extension)
        c = ascii::toLower(c);
    return extension;
}

} // namespace

std::optional<MediaFacts> imageFacts(std::span<const uint8_t> bytes)
{
    return pictureFacts(bytes);
}

std::optional<MediaFacts> movieFacts(const std::string& path)
{
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    if (!asset)
        return std::nullopt;
    asset->tracks(); // reads the file now
    if (asset->statusOfValueForKey("tracks") != AVKeyValueStatus::Loaded)
        return std::nullopt;
    auto videos = asset->tracksWithMediaType(AVMediaTypeVideo);
    auto sounds = asset->tracksWithMediaType(AVMediaTypeAudio);
    bool hasVideo = videos && videos->count() > 0;
    bool hasSound = sounds && sounds->count() > 0;
    if (!hasVideo && !hasSound)
        return std::nullopt;
    MediaFacts facts;
    auto extension = lowerExtension(path);
    double seconds = CMTimeGetSeconds(asset->duration());
    facts.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    if (hasVideo) {
        facts.mediaType = PHAssetMediaTypeVideo;
        auto track = rt::dynamicCast<AVAssetTrack>(videos->objectAtIndex(0));
        if (track) {
            CGSize size = track->naturalSize();
            CGAffineTransform t = track->preferredTransform();
            facts.pixelWidth = std::lround(std::fabs(t.a * size.width + t.c * size.height));
            facts.pixelHeight = std::lround(std::fabs(t.b * size.width + t.d * size.height));
        }
        if (extension == "mov" || extension == "qt") {
            facts.uniformTypeIdentifier = "com.apple.quicktime-movie";
            facts.extension = "MOV";
        } else if (extension == "m4v") {
            facts.uniformTypeIdentifier = "com.apple.m4v-video";
            facts.extension = "M4V";
        } else {
            facts.uniformTypeIdentifier = "public.mpeg-4";
            facts.extension = "MP4";
        }
    } else {
        facts.mediaType = PHAssetMediaTypeAudio;
        if (extension == "mp3") {
            facts.uniformTypeIdentifier = "public.mp3";
            facts.extension = "MP3";
        } else if (extension == "wav") {
            facts.uniformTypeIdentifier = "com.microsoft.waveform-audio";
            facts.extension = "WAV";
        } else {
            facts.uniformTypeIdentifier = "com.apple.m4a-audio";
            facts.extension = "M4A";
        }
    }
    return facts;
}

std::optional<MediaFacts> fileFacts(const std::string& path)
{
    // The library is built at launch from every file of the folder, so a file is read only as far
    // as its header: a 900 MiB video was read whole, in 14.5 s and 1 GB, only to find it was no
    // picture. A picture is mapped, not read, and its decoder touches only the pages that hold its
    // header, wherever the format keeps it (a TIFF's directory after the pixels); only HEIF's
    // decoder reads its whole file to open it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<MediaFacts> facts;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
        && static_cast<uint64_t>(info.st_size) <= cg::kMaximumSourceFileBytes) {
        auto size = static_cast<size_t>(info.st_size);
        uint8_t head[64];
        ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (got > 0 && cg::sniffImageFormat({ head, static_cast<size_t>(got) }) != cg::ImageFormat::Unknown) {
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                facts = pictureFacts({ static_cast<const uint8_t*>(mapped), size });
                ::munmap(mapped, size);
            }
        }
    }
    ::close(fd);
    if (facts)
        return facts;
    // No picture: a video or sound, whose probe reads its headers only.
    return movieFacts(path);
}

} // namespace photos
