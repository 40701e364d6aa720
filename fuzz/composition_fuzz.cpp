// Composition edits from arbitrary times, timescales and durations. The input is a run of steps; a
// step's first byte picks the edit and the bytes after it give its times (a time is 13 bytes:
// a 64-bit value, a 32-bit timescale and a kind byte that can make it invalid, an infinity or
// indefinite). After every step each track's segments must start at zero, follow one another
// exactly, last a numeric, positive time each, and name a numeric source range when they are not
// empty; the composition's duration must be the last end.
#include "FuzzTimes.h"
#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVURLAsset.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "composition_fuzz: %s\n", what);
    __builtin_trap();
}

void check(const AVComposition& composition)
{
    CMTime last = kCMTimeZero;
    auto tracks = composition.tracks();
    for (auto& item : *tracks) {
        auto track = rt::dynamicCast<AVCompositionTrack>(item);
        CMTime cursor = kCMTimeZero;
        for (auto& segment : track->sourceSegmentList()) {
            if (CMTimeCompare(segment.target.start, cursor) != 0)
                fail("a segment does not start where the previous one ends");
            if (!CMTIME_IS_NUMERIC(segment.target.duration)
                || CMTimeCompare(segment.target.duration, kCMTimeZero) <= 0)
                fail("a segment lasts no positive numeric time");
            if (!segment.isEmpty()
                && (!CMTIME_IS_NUMERIC(segment.source.start) || !CMTIME_IS_NUMERIC(segment.source.duration)))
                fail("a segment's source is not numeric");
            cursor = CMTimeRangeGetEnd(segment.target);
            if (!CMTIME_IS_NUMERIC(cursor))
                fail("a segment ends past what a time holds");
        }
        if (CMTimeCompare(CMTimeRangeGetEnd(track->timeRange()), cursor) != 0)
            fail("the track's range is not its segments'");
        last = CMTimeMaximum(last, cursor);
    }
    if (CMTimeCompare(composition.duration(), last) != 0)
        fail("the duration is not the last end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small times in ordinary timescales, where edits mostly succeed.
    FuzzTimeBytes input(data, size, 1000, 1000);
    // Two source files that are never read: edits only need their tracks' ranges.
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath("/nonexistent/composition-fuzz.m4a"));
    std::vector<rt::Ref<AVAssetTrack>> sources;
    for (int i = 0; i < 2; ++i) {
        AVAssetTrack::Description description;
        description.trackID = i + 1;
        description.mediaType = std::string(AVMediaTypeAudio);
        description.timeRange = input.range();
        description.naturalTimeScale = 44100;
        sources.push_back(AVAssetTrack::trackWithDescription(description, asset.get()));
    }
    auto composition = AVMutableComposition::composition();
    std::vector<rt::Ref<AVMutableCompositionTrack>> tracks;
    for (int step = 0; step < 64 && !input.empty(); ++step) {
        uint8_t op = input.byte();
        auto pick = [&]() -> rt::Ref<AVMutableCompositionTrack> {
            uint8_t which = input.byte();
            return tracks.empty() ? nullptr : tracks[which % tracks.size()];
        };
        switch (op % 7) {
        case 0: {
            auto track
                = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, input.number<int32_t>() % 4);
            if (track)
                tracks.push_back(track);
            break;
        }
        case 1: {
            auto track = pick();
            uint8_t which = input.byte();
            // A source file's track, or another (or the same) track of the composition.
            rt::Ref<AVAssetTrack> source = which % 3 < 2 || tracks.empty()
                ? sources[which % 2]
                : rt::Ref<AVAssetTrack>(tracks[which % tracks.size()]);
            CMTimeRange range = input.range();
            CMTime at = input.time();
            rt::Ref<NSError> error;
            if (track && !track->insertTimeRange(range, source, at, &error) && !error)
                fail("a refused insert gave no error");
            break;
        }
        case 2:
            if (auto track = pick())
                track->insertEmptyTimeRange(input.range());
            break;
        case 3:
            if (auto track = pick())
                track->removeTimeRange(input.range());
            break;
        case 4:
            if (auto track = pick()) {
                CMTimeRange range = input.range();
                track->scaleTimeRange(range, input.time());
            }
            break;
        case 5:
            if (auto track = pick()) {
                composition->removeTrack(track);
                std::erase(tracks, track);
            }
            break;
        default: {
            // A frozen copy must hold the same segments.
            auto copy = composition->copy();
            check(*copy);
            break;
        }
        }
        check(*composition);
    }
    return 0;
}
