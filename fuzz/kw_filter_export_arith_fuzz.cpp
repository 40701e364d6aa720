// The filtered export's composition from arbitrary lengths: a range of the source (two times), a
// rate (a 32-bit float, NaN, infinities and zero included) and up to three music lengths (times of
// any value, timescale and kind, 13 bytes each as FuzzTimeBytes reads them), laid over source
// tracks that cover what they claim, so every insert the export asks for is one a file could give.
// Every answer must come at once. The scaled length is the range's value over the rate in single
// precision, truncated, or nothing; with one, every track of the composition tiles from zero, each
// music track and the video track end exactly at the scaled length, and each music track fades from
// 1.0 at zero to 0.3 at that end; music of no finite positive length gets no track.
#include "FuzzTimes.h"
#include "editor/unopened/filters/KWFilterVideoExportSession.h"
#include "editor/unopened/video/KWVideoPlayer.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void filterExportFail(const char* what)
{
    std::fprintf(stderr, "kw_filter_export_arith_fuzz: %s\n", what);
    __builtin_trap();
}

// A file that is never read: the composition only needs its tracks' ranges.
rt::Ref<AVAssetTrack> filterExportSourceTrack(
    AVAsset* file, std::string_view mediaType, int trackID, CMTimeRange covered)
{
    AVAssetTrack::Description description;
    description.trackID = trackID;
    description.mediaType = std::string(mediaType);
    description.timeRange = covered;
    description.naturalTimeScale = 44100;
    description.naturalSize = CGSizeMake(96, 64);
    return AVAssetTrack::trackWithDescription(description, file);
}

CMTime filterExportTrackEnd(const AVCompositionTrack& track)
{
    CMTime cursor = kCMTimeZero;
    for (const auto& segment : track.sourceSegmentList()) {
        if (CMTimeCompare(segment.target.start, cursor) != 0)
            filterExportFail("a segment does not start where the previous one ends");
        if (!CMTIME_IS_NUMERIC(segment.target.duration)
            || CMTimeCompare(segment.target.duration, kCMTimeZero) <= 0)
            filterExportFail("a segment lasts no positive numeric time");
        cursor = CMTimeRangeGetEnd(segment.target);
    }
    return cursor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Ordinary lengths: up to minutes in the timescales files use.
    FuzzTimeBytes bytes(data, size, 200'000, 48'000);
    CMTimeRange range = bytes.range();
    float rate = bytes.number<float>();
    std::vector<CMTime> lengths;
    for (int i = 0, count = bytes.byte() % 4; i < count; ++i)
        lengths.push_back(bytes.time());

    auto scaled = KWFilterVideoExportSession::scaledDuration(range.duration, rate);
    bool numeric
        = CMTIME_IS_NUMERIC(range.duration) && range.duration.timescale > 0 && range.duration.value > 0;
    if (numeric && rate > 0 && std::isfinite(rate)) {
        float quotient = static_cast<float>(range.duration.value) / rate;
        bool fits = std::isfinite(quotient) && quotient < 0x1p63f && static_cast<int64_t>(quotient) > 0;
        if (fits != scaled.has_value())
            filterExportFail("the scaled length is missing or made up");
        if (scaled
            && (scaled->value != static_cast<int64_t>(quotient)
                || scaled->timescale != range.duration.timescale))
            filterExportFail("the scaled length is not the truncated single-precision quotient");
    } else if (scaled) {
        filterExportFail("a scaled length without a positive length and rate");
    }
    if (!scaled)
        return 0;

    // Sources that cover the range (from zero, as a file's tracks do) and each music length.
    CMTimeRange covered = CMTimeRangeMake(kCMTimeZero, CMTimeRangeGetEnd(range));
    auto file = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nonexistent/filter-export-fuzz.mp4"));
    auto video = filterExportSourceTrack(file.get(), AVMediaTypeVideo, 1, covered);
    auto audio = filterExportSourceTrack(file.get(), AVMediaTypeAudio, 2, covered);
    std::vector<KWFilterVideoExportSession::MusicSource> music;
    for (size_t i = 0; i < lengths.size(); ++i) {
        CMTimeRange whole = CMTimeRangeMake(kCMTimeZero, lengths[i]);
        music.push_back(
            { filterExportSourceTrack(file.get(), AVMediaTypeAudio, int(3 + i), whole), lengths[i] });
    }
    auto built = KWFilterVideoExportSession::compositionForRange(range, *scaled, video, audio, music);
    if (!built.composition)
        filterExportFail("no composition");

    // The source's tracks give the range when its end is a time held exactly (timescales whose
    // common multiple is past what a time holds round it, and then the sources end short).
    CMTime rangeEnd = CMTimeRangeGetEnd(range);
    bool insertable = CMTIME_IS_NUMERIC(range.start) && CMTimeCompare(range.start, kCMTimeZero) >= 0
        && CMTIME_IS_NUMERIC(rangeEnd) && !CMTIME_HAS_BEEN_ROUNDED(rangeEnd);
    auto tracks = built.composition->tracks();
    size_t musicTracks = 0;
    for (auto& item : *tracks) {
        auto track = rt::dynamicCast<AVCompositionTrack>(item);
        CMTime end = filterExportTrackEnd(*track);
        bool isMusic = track->trackID() > 2;
        if (isMusic)
            ++musicTracks;
        // A scaled length that the track's own timescale cannot hold in 64 bits (some 10^5 years
        // at mismatched timescales) makes the platform refuse the scaling; that track is not held
        // to it.
        CMTime held = CMTimeConvertScale(*scaled, end.timescale, kCMTimeRoundingMethod_Default);
        // Past a year of result (centuries in the fuzzer's raw times) the platform's 64-bit edits
        // may round or refuse a step; there only the absence of hangs and crashes is asked.
        bool holdable = CMTIME_IS_NUMERIC(held) && !CMTIME_HAS_BEEN_ROUNDED(held)
            && CMTimeGetSeconds(*scaled) < 365.0 * 24 * 3600;
        if ((isMusic || insertable) && holdable && CMTimeCompare(end, *scaled) != 0)
            filterExportFail("a track does not end exactly at the scaled length");
        if (!isMusic)
            continue;
        auto fade = built.audioMix ? built.audioMix->parametersForTrackID(track->trackID()) : nullptr;
        if (!fade)
            filterExportFail("a music track without its fade");
        if (fade->volumeAtSeconds(0) != 1.0f
            || std::fabs(fade->volumeAtSeconds(CMTimeGetSeconds(*scaled)) - 0.3f) > 1e-6f)
            filterExportFail("the fade does not go from 1.0 to 0.3 over the result");
    }
    size_t playable = 0;
    for (CMTime length : lengths)
        playable += KWVideoPlayer::musicPieces(range.duration, length).empty() ? 0 : 1;
    if (musicTracks != playable)
        filterExportFail("a music track for a sound of no length, or one missing");
    if ((musicTracks == 0) != !built.audioMix)
        filterExportFail("an audio mix without music, or music without one");
    return 0;
}
