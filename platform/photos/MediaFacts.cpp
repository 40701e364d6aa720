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

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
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

long number(const NSDictionary* dictionary, std::string_view key)
{
    auto value = rt::dynamicCast<NSNumber>(dictionary ? dictionary->objectForKey(key) : rt::Id());
    return value ? value->longValue() : 0;
}

std::optional<MediaFacts> factsOf(CGImageSource* source)
{
    if (!source || CGImageSourceGetCount(source) == 0)
        return std::nullopt;
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    if (!properties)
        return std::nullopt;
    MediaFacts facts;
    facts.mediaType = PHAssetMediaTypeImage;
    if (auto type = CGImageSourceGetType(source))
        facts.uniformTypeIdentifier = type->utf8();
    facts.extension = imageExtension(facts.uniformTypeIdentifier);
    long width = number(properties.get(), kCGImagePropertyPixelWidth);
    long height = number(properties.get(), kCGImagePropertyPixelHeight);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (properties->objectForKey(kCGImagePropertyOrientation))
        facts.orientation = static_cast<int>(number(properties.get(), kCGImagePropertyOrientation));
    // Orientations 5 to 8 turn the picture a quarter: its displayed width is the stored height.
    bool quarter = facts.orientation && *facts.orientation >= 5 && *facts.orientation <= 8;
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

// The first bytes read in turn while a picture's header is looked for; past the last, the whole file.
constexpr uint64_t kHeadSteps[] = { 64u << 10, 1u << 20, 16u << 20 };

// The first `count` bytes of the open file (fewer when it is shorter or cannot be read).
std::vector<uint8_t> headOf(int fd, uint64_t count)
{
    std::vector<uint8_t> bytes(count);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

std::optional<MediaFacts> imageFacts(std::span<const uint8_t> bytes)
{
    auto source = CGImageSourceCreateWithData(NSData::dataWithBytes(bytes), nullptr);
    return factsOf(source.get());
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
    // The library is built at launch from every file of the folder: a file is read only as far as
    // its header, so a folder of long videos and large pictures opens at once (a 900 MiB video was
    // read whole, in 14.5 s and 1 GB, only to find it was no picture).
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<MediaFacts> facts;
    bool picture = false;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto size = static_cast<uint64_t>(info.st_size);
        auto head = headOf(fd, std::min<uint64_t>(size, kHeadSteps[0]));
        picture = cg::sniffImageFormat(head) != cg::ImageFormat::Unknown;
        // A picture's header is near its start, except where a format lets it follow the pixels
        // (a TIFF's directory): more is read only when what was read does not hold it.
        for (size_t step = 0; picture && !facts; ++step) {
            uint64_t wanted = step < std::size(kHeadSteps) ? kHeadSteps[step] : size;
            if (wanted > size)
                wanted = size;
            if (wanted > cg::kMaximumSourceFileBytes)
                break;
            auto bytes = headOf(fd, wanted);
            bool all = wanted == size || bytes.size() < wanted;
            if (auto source = CGImageSourceCreateWithData(rt::make<NSData>(std::move(bytes)), nullptr))
                facts = factsOf(source.get());
            if (all)
                break;
        }
    }
    ::close(fd);
    if (facts)
        return facts;
    // No picture's header: a video or sound, whose probe reads its headers only.
    return movieFacts(path);
}

} // namespace photos
