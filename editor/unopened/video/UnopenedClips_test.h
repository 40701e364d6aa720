// Clips for the unopened tools' tests, made by the ffmpeg command line into one temporary folder
// per test program the first time a test asks for each (avtest::runFFmpegIn).
//
//   "testsrc10.mp4"   testsrc2 at 96 × 64, 10 frames a second, 10 s, with a 440 Hz sine (AAC)
//   "upright.mp4"     testsrc (its numbers and colour bars show which way is up) at 96 × 64, 1 s
//   "display-90.mp4", "display-270.mp4"
//                     its copies with that rotation in the file's display matrix; 90 gives the
//                     preferred transform (0, −1, 1, 0), 270 gives (0, 1, −1, 0)
//   "wide.mp4"        testsrc2 at 2340 × 1080, two frames, no sound: wider than a phone screen
//   "tall.mp4"        testsrc2 at 1000 × 3000, two frames, no sound: taller than a phone screen
//   "noaudio.mp4"     testsrc2 at 64 × 48, 1 s, no sound
//   "tick1.mp4"       testsrc2 at 64 × 48, one frame a second, 10 s, no sound, every frame a key
//                     frame, its track's clock one tick a second
//   "novideo.m4a"     2 s of a 440 Hz sine, no pictures
//   "trim10.4.mp4"    testsrc2 at 96 × 64, 10 frames a second, 10.4 s, with a 440 Hz sine cut as long
//   "square.mp4"      testsrc at 64 × 64, 10 frames a second, 2 s, no sound, every frame a key frame
//                     (so pictures taken at different times differ)
//   "hd1080.mp4"      testsrc2 at 1920 × 1080, two frames, no sound
//   "music3.m4a", "music5.m4a", "music12.m4a"
//                     3, 5 and 12 s of a 660 Hz sine
//   "music-11ms.wav", "music-9ms.wav"
//                     11 and 9 ms of that sine in WAVE files: just within and just beyond what the
//                     player repeats over the 10 s clip
//   "music-empty.wav" a WAVE file whose sound track holds no sample
#pragma once

#include "platform/avfoundation/AVComposition.h"
#include "platform/avfoundation/AVMediaFormat.h"
#include "platform/avfoundation/AVURLAsset.h"
#include "platform/avfoundation/VideoFixtures_test.h"
#include "platform/base/NSURL.h"
#include "platform/base/TemporaryFolder_test.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace unopened_test {

inline std::string unopenedClipRecipe(std::string_view name)
{
    std::string n(name);
    if (n == "testsrc10.mp4")
        return "-f lavfi -i testsrc2=size=96x64:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 "
               "-t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 64k "
            + n;
    if (n == "upright.mp4")
        return "-f lavfi -i testsrc=size=96x64:rate=10 -t 1 -c:v libx264 -qp 0 -pix_fmt yuv444p " + n;
    if (n == "display-90.mp4" || n == "display-270.mp4")
        return "-i upright.mp4 -c copy -metadata:s:v:0 rotate=" + n.substr(8, n.size() - 12) + " " + n;
    if (n == "trim10.4.mp4")
        return "-f lavfi -i testsrc2=size=96x64:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 "
               "-t 10.4 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 64k "
            + n;
    if (n == "square.mp4")
        return "-f lavfi -i testsrc=size=64x64:rate=10 -t 2 -c:v libx264 -g 1 -pix_fmt yuv420p " + n;
    if (n == "hd1080.mp4")
        return "-f lavfi -i testsrc2=size=1920x1080:rate=10 -frames:v 2 -c:v libx264 -preset ultrafast "
               "-pix_fmt yuv420p "
            + n;
    if (n == "wide.mp4")
        return "-f lavfi -i testsrc2=size=2340x1080:rate=10 -frames:v 2 -c:v libx264 -preset ultrafast "
               "-pix_fmt yuv420p "
            + n;
    if (n == "tall.mp4")
        return "-f lavfi -i testsrc2=size=1000x3000:rate=10 -frames:v 2 -c:v libx264 -preset ultrafast "
               "-pix_fmt yuv420p "
            + n;
    if (n == "tick1.mp4")
        return "-f lavfi -i testsrc2=size=64x48:rate=1 -t 10 -c:v libx264 -g 1 -pix_fmt yuv420p "
               "-video_track_timescale 1 "
            + n;
    if (n == "noaudio.mp4")
        return "-f lavfi -i testsrc2=size=64x48:rate=10 -t 1 -c:v libx264 -pix_fmt yuv420p " + n;
    if (n == "novideo.m4a")
        return "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:a aac " + n;
    if (n == "music3.m4a" || n == "music5.m4a" || n == "music12.m4a")
        return "-f lavfi -i sine=frequency=660:sample_rate=44100 -t " + n.substr(5, n.size() - 9)
            + " -c:a aac " + n;
    if (n == "music-11ms.wav" || n == "music-9ms.wav")
        return std::string("-f lavfi -i sine=frequency=660:sample_rate=44100 -t ")
            + (n == "music-9ms.wav" ? "0.009" : "0.011") + " -c:a pcm_s16le " + n;
    if (n == "music-empty.wav")
        return "-f lavfi -i sine=frequency=660:sample_rate=44100 -t 0 -c:a pcm_s16le " + n;
    return {};
}

// The rotated copies are made from the upright clip, which must be there first.
inline std::string unopenedClipSource(std::string_view name)
{
    return name.starts_with("display-") ? "upright.mp4" : std::string();
}

// The path of a clip, made on first use; empty when the tools are missing or it could not be made.
inline std::string unopenedClip(std::string_view name)
{
    static avtest::MadeClips clips(unopenedClipRecipe, unopenedClipSource);
    return clips.path(name);
}

// "tick1.mp4" as an edit of its first `seconds` seconds, whose length is then kept on the track's
// clock of one tick a second as an editor may hand it over; nothing when the clip cannot be made.
inline rt::Ref<AVMutableComposition> editOfOneTickASecond(int64_t seconds)
{
    std::string path = unopenedClip("tick1.mp4");
    if (path.empty())
        return nullptr;
    auto clip = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
    auto tracks = clip->tracksWithMediaType(AVMediaTypeVideo);
    auto source = tracks ? rt::dynamicCast<AVAssetTrack>(tracks->objectAtIndexOrNil(0)) : nullptr;
    auto composition = AVMutableComposition::composition();
    auto track = source ? composition->addMutableTrackWithMediaType(AVMediaTypeVideo, 0) : nullptr;
    if (!track
        || !track->insertTimeRange(
            CMTimeRangeMake(CMTimeMake(0, 1), CMTimeMake(seconds, 1)), source, CMTimeMake(0, 1)))
        return nullptr;
    return composition;
}

} // namespace unopened_test
