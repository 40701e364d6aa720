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
#include <filesystem>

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
    auto source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(path).get(), nullptr);
    if (source)
        return factsOf(source.get());
    return movieFacts(path);
}

} // namespace photos
