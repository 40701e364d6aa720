#include "platform/avfoundation/MediaProbe.h"

#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/base/ASCII.h"
#include "platform/base/NSDictionary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace avprobe {
namespace {

// Containers whose samples all live in the one file. Playlists, concatenation lists and image
// sequences name other files, so they stay out.
constexpr const char* kContainers
    = "mov,mp4,m4a,3gp,3g2,mj2,mp3,wav,aac,caf,amr,flac,ogg,matroska,webm,avi,mpegts,aiff,w64";

// Container tags that describe the container itself, not the content.
bool isContainerTag(std::string_view key)
{
    return key == "major_brand" || key == "minor_version" || key == "compatible_brands";
}

using ascii::lowered;

std::string_view commonKeyOf(std::string_view tag)
{
    struct Entry {
        std::string_view tag;
        std::string_view commonKey;
    };
    // FFmpeg gives most containers' tags generic names; QuickTime metadata keeps its reverse-DNS keys.
    static constexpr Entry kKeys[] = {
        { "title", AVMetadataCommonKeyTitle },
        { "artist", AVMetadataCommonKeyArtist },
        { "album", AVMetadataCommonKeyAlbumName },
        { "composer", AVMetadataCommonKeyCreator },
        { "author", AVMetadataCommonKeyAuthor },
        { "comment", AVMetadataCommonKeyDescription },
        { "description", AVMetadataCommonKeyDescription },
        { "genre", AVMetadataCommonKeyType },
        { "copyright", AVMetadataCommonKeyCopyrights },
        { "date", AVMetadataCommonKeyCreationDate },
        { "creation_time", AVMetadataCommonKeyCreationDate },
        { "encoder", AVMetadataCommonKeySoftware },
        { "publisher", AVMetadataCommonKeyPublisher },
        { "language", AVMetadataCommonKeyLanguage },
        { "location", AVMetadataCommonKeyLocation },
        { "subject", AVMetadataCommonKeySubject },
        { "com.apple.quicktime.title", AVMetadataCommonKeyTitle },
        { "com.apple.quicktime.artist", AVMetadataCommonKeyArtist },
        { "com.apple.quicktime.album", AVMetadataCommonKeyAlbumName },
        { "com.apple.quicktime.author", AVMetadataCommonKeyAuthor },
        { "com.apple.quicktime.comment", AVMetadataCommonKeyDescription },
        { "com.apple.quicktime.description", AVMetadataCommonKeyDescription },
        { "com.apple.quicktime.genre", AVMetadataCommonKeyType },
        { "com.apple.quicktime.copyright", AVMetadataCommonKeyCopyrights },
        { "com.apple.quicktime.creationdate", AVMetadataCommonKeyCreationDate },
        { "com.apple.quicktime.publisher", AVMetadataCommonKeyPublisher },
        { "com.apple.quicktime.location.iso6709", AVMetadataCommonKeyLocation },
        { "com.apple.quicktime.make", AVMetadataCommonKeyMake },
        { "com.apple.quicktime.model", AVMetadataCommonKeyModel },
        { "com.apple.quicktime.software", AVMetadataCommonKeySoftware },
    };
    std::string key = lowered(tag);
    for (auto& entry : kKeys) {
        if (entry.tag == key)
            return entry.commonKey;
    }
    return {};
}

bool isQuickTimeFamily(std::string_view demuxer)
{
    return demuxer.find("mov") != std::string_view::npos || demuxer.find("mp4") != std::string_view::npos;
}

// The metadata format a container tag belongs to.
std::string formatOf(const AVFormatContext& context, std::string_view tag)
{
    std::string_view demuxer = context.iformat->name;
    if (isQuickTimeFamily(demuxer)) {
        if (tag.starts_with("com.apple.quicktime."))
            return std::string(AVMetadataFormatQuickTimeMetadata);
        const AVDictionaryEntry* brand = av_dict_get(context.metadata, "major_brand", nullptr, 0);
        bool quickTime = brand && std::string_view(brand->value).starts_with("qt");
        return std::string(quickTime ? AVMetadataFormatQuickTimeUserData : AVMetadataFormatiTunesMetadata);
    }
    if (demuxer == "mp3" || demuxer == "aac" || demuxer == "aiff")
        return std::string(AVMetadataFormatID3Metadata);
    if (demuxer == "ogg" || demuxer == "flac")
        return std::string(AVMetadataFormatVorbisComment);
    // Containers the platform has no identifier for get one of ours.
    std::string_view first = demuxer.substr(0, demuxer.find(','));
    return "org.ffmpeg." + std::string(first);
}

std::string mediaTypeOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return std::string(AVMediaTypeVideo);
    case AVMEDIA_TYPE_AUDIO:
        return std::string(AVMediaTypeAudio);
    case AVMEDIA_TYPE_SUBTITLE:
        return std::string(AVMediaTypeSubtitle);
    case AVMEDIA_TYPE_DATA:
        return std::string(AVMediaTypeMetadata);
    default:
        return std::string(AVMediaTypeText);
    }
}

double rateOf(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

CMTime durationOf(const AVFormatContext& context)
{
    if (context.duration != AV_NOPTS_VALUE && context.duration >= 0)
        return CMTimeMake(context.duration, AV_TIME_BASE);
    double longest = 0;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longest = std::max(longest, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
    return CMTimeMake(static_cast<int64_t>(std::llround(longest * AV_TIME_BASE)), AV_TIME_BASE);
}

// A count of the stream's time base as a time; nothing for a time base that makes no sense.
std::optional<CMTime> timeOf(int64_t count, AVRational base)
{
    if (count == AV_NOPTS_VALUE || base.num <= 0 || base.den <= 0)
        return std::nullopt;
    CMTime time = CMTimeMultiply(CMTimeMake(count, base.den), base.num);
    return CMTIME_IS_NUMERIC(time) ? std::optional(time) : std::nullopt;
}

// Matroska keeps no stream duration, only a tag with the stream's end ("H:MM:SS.nnnnnnnnn").
std::optional<CMTime> taggedEndOf(const AVStream& stream)
{
    const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
    if (!tag)
        return std::nullopt;
    std::string_view text = tag->value;
    auto number = [&](size_t maxDigits, int64_t& value) {
        size_t digits = 0;
        value = 0;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < maxDigits) {
            value = value * 10 + (text.front() - '0');
            text.remove_prefix(1);
            ++digits;
        }
        return digits > 0;
    };
    int64_t hours = 0, minutes = 0, seconds = 0, fraction = 0;
    // Up to 6 digits of hours keeps the nanoseconds far inside 64 bits.
    if (!number(6, hours) || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!number(2, minutes) || minutes > 59 || text.empty() || text.front() != ':')
        return std::nullopt;
    text.remove_prefix(1);
    if (!number(2, seconds) || seconds > 59)
        return std::nullopt;
    int64_t nanoseconds = 0;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        size_t before = text.size();
        if (!number(9, fraction))
            return std::nullopt;
        nanoseconds = fraction;
        for (size_t digits = before - text.size(); digits < 9; ++digits)
            nanoseconds *= 10;
    }
    if (!text.empty())
        return std::nullopt;
    return CMTimeMake(((hours * 60 + minutes) * 60 + seconds) * 1'000'000'000 + nanoseconds, 1'000'000'000);
}

// Where the samples of a stream end by the container's index of every sample (QuickTime's sample
// tables), in the stream's time base; nothing for containers that keep no such index. Headers can
// claim any length; the samples are what plays. The index holds decoding times, so the decoding
// delay (the first picture shows after the first sample decodes) is added back. The last sample
// lasts as far as the stream's own count says (a single picture may be held for an hour), else as
// long as the one before it.
std::optional<int64_t> indexedEndOf(const AVFormatContext& context, const AVStream& stream)
{
    if (!isQuickTimeFamily(context.iformat->name))
        return std::nullopt;
    auto* indexed = const_cast<AVStream*>(&stream);
    int entries = avformat_index_get_entries_count(indexed);
    if (entries <= 0)
        return std::nullopt;
    int64_t first = avformat_index_get_entry(indexed, 0)->timestamp;
    int64_t last = avformat_index_get_entry(indexed, entries - 1)->timestamp;
    if (first == AV_NOPTS_VALUE || last == AV_NOPTS_VALUE || last < first)
        return std::nullopt;
    int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : first;
    // Bounded so that no sum below leaves 64 bits.
    constexpr int64_t kBound = int64_t(1) << 60;
    if (std::max({ std::abs(first), std::abs(last), std::abs(start) }) > kBound)
        return std::nullopt;
    int64_t delay = std::max<int64_t>(start - first, 0);
    int64_t lastDuration = 0;
    if (stream.duration > 0 && stream.duration < kBound && start + stream.duration - delay > last)
        lastDuration = start + stream.duration - delay - last;
    else if (entries > 1)
        lastDuration = last - avformat_index_get_entry(indexed, entries - 2)->timestamp;
    return last + lastDuration + delay;
}

// The timeline starts at zero: a stream that starts earlier (encoder delay) is counted from zero.
CMTimeRange timeRangeOf(const AVFormatContext& context, const AVStream& stream)
{
    CMTime start = timeOf(stream.start_time, stream.time_base).value_or(kCMTimeZero);
    if (CMTimeCompare(start, kCMTimeZero) < 0)
        start = kCMTimeZero;
    std::optional<CMTime> duration;
    if (stream.duration > 0)
        duration = timeOf(stream.duration, stream.time_base);
    if (!duration) {
        if (auto end = taggedEndOf(stream); end && CMTimeCompare(*end, start) >= 0)
            duration = CMTimeSubtract(*end, start);
    }
    if (!duration) {
        CMTime whole = durationOf(context);
        duration = CMTimeMaximum(CMTimeSubtract(whole, start), kCMTimeZero);
    }
    if (auto end = indexedEndOf(context, stream)) {
        if (auto covered = timeOf(*end, stream.time_base)) {
            CMTime length = CMTimeMaximum(CMTimeSubtract(*covered, start), kCMTimeZero);
            duration = CMTimeMinimum(*duration, length);
        }
    }
    return CMTimeRangeMake(start, *duration);
}

rt::Ref<NSError> errorWith(std::string_view domain, long code, std::string_view description)
{
    return NSError::error(
        domain, code, NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

} // namespace

void CloseFormat::operator()(AVFormatContext* context) const
{
    avformat_close_input(&context);
}

namespace {

// A file cut short keeps an index that names samples past its end. Its demuxer meets the end
// early and answers it as the media's end, so every decoder would take the part that is left for
// the whole; the cut is found here instead, once for every reader.
bool indexPassesEnd(const AVFormatContext& context, int64_t fileSize)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        int entries = avformat_index_get_entries_count(stream);
        for (int k = 0; k < entries; ++k) {
            const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), k);
            if (entry && entry->pos >= 0 && entry->pos + int64_t(entry->size) > fileSize)
                return true;
        }
    }
    return false;
}

} // namespace

FormatContext openLocalFile(const std::string& path, rt::Ref<NSError>* error, CutShort cut)
{
    // A file that is no media is an answer of ours, not a line on the program's standard error.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(error,
            errorWith(NSURLErrorDomain, NSURLErrorFileDoesNotExist,
                "The requested URL was not found on this server."));
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    AVFormatContext* raw = nullptr;
    // The "file:" prefix keeps a name such as "a:b.mp4" from being read as another protocol.
    int opened = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        setError(error, errorWith(AVFoundationErrorDomain, AVErrorFileFormatNotRecognized, "Cannot Open"));
        return nullptr;
    }
    FormatContext context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0
        || (cut == CutShort::Refuse && indexPassesEnd(*context, info.st_size))) {
        setError(error, errorWith(AVFoundationErrorDomain, AVErrorFailedToParse, "Cannot Open"));
        return nullptr;
    }
    return context;
}

int trackIDOfStream(const AVFormatContext& context, unsigned index)
{
    if (index >= context.nb_streams)
        return 0;
    int id = context.streams[index]->id;
    return id > 0 ? id : static_cast<int>(index) + 1;
}

int streamIndexOfTrackID(const AVFormatContext& context, int trackID)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (trackIDOfStream(context, i) == trackID)
            return static_cast<int>(i);
    }
    return -1;
}

// The display matrix is kept as the file keeps it (ISO 14496-12 tkhd: a b u / c d v / x y w, in
// 16.16 fixed point), which is the platform's preferred transform.
CGAffineTransform displayTransformOf(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {};
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    auto fixed = [](int32_t value) { return static_cast<double>(value) / 65536.0; };
    return { fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]), fixed(matrix[4]), fixed(matrix[6]),
        fixed(matrix[7]) };
}

Outcome probeFile(const std::string& path)
{
    rt::Ref<NSError> error;
    FormatContext context = openLocalFile(path, &error);
    if (!context)
        return { std::nullopt, error };

    Probe probe;
    probe.duration = durationOf(*context);
    // Where every track's samples are indexed, the asset lasts as long as its longest track, whatever
    // its header claims: players, readers and exports all run to the asset's end.
    bool indexed = isQuickTimeFamily(context->iformat->name);
    CMTime longest = kCMTimeZero;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        // Cover art is a picture attached to the container, not a track the platform would list.
        if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        AVAssetTrack::Description track;
        track.trackID = trackIDOfStream(*context, i);
        track.timeRange = timeRangeOf(*context, stream);
        track.lengthFromSamples = indexedEndOf(*context, stream).has_value();
        track.naturalTimeScale
            = stream.time_base.num > 0 && stream.time_base.den > 0 ? stream.time_base.den : 0;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO || parameters.codec_type == AVMEDIA_TYPE_AUDIO)
            track.decodable = avcodec_find_decoder(parameters.codec_id) != nullptr;
        track.mediaType = mediaTypeOf(parameters.codec_type);
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
            track.naturalSize
                = { static_cast<double>(parameters.width), static_cast<double>(parameters.height) };
            track.preferredTransform = displayTransformOf(stream);
            track.nominalFrameRate = rateOf(stream.avg_frame_rate);
            if (track.nominalFrameRate == 0)
                track.nominalFrameRate = rateOf(stream.r_frame_rate);
        }
        track.estimatedDataRate = static_cast<double>(parameters.bit_rate);
        if (track.estimatedDataRate <= 0 && context->nb_streams == 1)
            track.estimatedDataRate = static_cast<double>(context->bit_rate);
        indexed = indexed && avformat_index_get_entries_count(&stream) > 0;
        longest = CMTimeMaximum(longest, CMTimeRangeGetEnd(track.timeRange));
        probe.tracks.push_back(std::move(track));
    }
    if (indexed && !probe.tracks.empty())
        probe.duration = CMTimeMinimum(probe.duration, longest);
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(context->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (isContainerTag(tag->key))
            continue;
        std::string format = formatOf(*context, tag->key);
        if (std::find(probe.formats.begin(), probe.formats.end(), format) == probe.formats.end())
            probe.formats.push_back(format);
        probe.metadata.push_back(
            { std::move(format), tag->key, std::string(commonKeyOf(tag->key)), tag->value });
    }
    return { std::move(probe), nullptr };
}

} // namespace avprobe
