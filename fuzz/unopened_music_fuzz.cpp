// The editor player's music arithmetic from arbitrary lengths: a video and a music time of any
// value, timescale and kind (13 bytes each: a 64-bit value, a 32-bit timescale and a kind byte that
// can make it invalid, an infinity or indefinite), pairs of them until the input ends. Every answer
// must come at once and be bounded by the player's piece limit; when there are pieces they start at
// zero of the sound, follow one another from the video's start, each a positive time no longer than
// the music, and end exactly at the video's end.
#include "FuzzTimes.h"
#include "editor/unopened/video/KWVideoPlayer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void unopenedMusicFail(const char* what)
{
    std::fprintf(stderr, "unopened_music_fuzz: %s\n", what);
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Ordinary lengths: seconds to minutes in the timescales files use.
    FuzzTimeBytes bytes(data, size, 100'000, 48'000);
    do {
        CMTime video = bytes.time();
        CMTime music = bytes.time();
        auto pieces = KWVideoPlayer::musicPieces(video, music);
        if (pieces.size() > KWVideoPlayer::kMaximumMusicPieces)
            unopenedMusicFail("more pieces than the player lays out");
        if (pieces.empty())
            continue;
        CMTime at = kCMTimeZero;
        for (const auto& piece : pieces) {
            if (CMTimeCompare(piece.at, at) != 0)
                unopenedMusicFail("a piece does not follow the one before");
            if (CMTimeCompare(piece.source.start, kCMTimeZero) != 0)
                unopenedMusicFail("a piece does not start at the sound's start");
            if (!CMTIME_IS_NUMERIC(piece.source.duration)
                || CMTimeCompare(piece.source.duration, kCMTimeZero) <= 0)
                unopenedMusicFail("a piece of no length");
            if (CMTimeCompare(piece.source.duration, music) > 0)
                unopenedMusicFail("a piece longer than the music");
            at = CMTimeAdd(at, piece.source.duration);
        }
        if (CMTimeCompare(at, video) != 0)
            unopenedMusicFail("the pieces do not end at the video's end");
    } while (!bytes.empty());
    return 0;
}
