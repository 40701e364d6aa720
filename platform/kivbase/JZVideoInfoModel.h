// The engine's video compressor, over FFmpeg's libraries: the first video track of a local file
// re-encoded as H.264 (libx264) at a bit rate, frame rate and size, its first audio track as AAC
// (at most two channels, 128 kbit/s, the source's sample rate), the source's rotation kept as the
// track's display matrix, in an MP4 file whose index is at the front (ready to stream).
//
// Sizes: a width or height of 0 (or less) keeps the source's side; a side that comes out odd is
// made one smaller, since 4:2:0 pictures need even sides (never below 2). Frame rate: each decoded
// frame is placed at its own time on the new rate's clock; a frame that falls on a tick already
// taken is dropped (a lower rate drops frames; a higher one repeats none). The output is written
// under a temporary name beside it and renamed when complete, so a failure leaves nothing.
//
// Completion: {"tempFilePath": output path, "size": bytes written} on success; on failure (no such
// file, no video track, a stream that cannot be decoded, an output that cannot be written) a
// dictionary without "tempFilePath". It is called on the compressor's own queue.
//
// It also tells how a recorded video is to be turned for display (getVideoInfoByPath:), from the
// first video track's display matrix as the asset probe reads it (the track's preferred transform).
#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <functional>
#include <string>

// How a video's pictures are turned for display: the quarter turns of its preferred transform
// (angles measured as the platform's transforms measure them, clockwise on screen).
enum JZVideoOrientationType : long {
    JZVideoOrientationNone = 0, // upright
    JZVideoOrientationUpsideDown = 1, // half a turn
    JZVideoOrientationTurnedLeft = 2, // a quarter turn anticlockwise (-pi/2)
    JZVideoOrientationTurnedRight = 3, // a quarter turn clockwise (+pi/2): a phone's portrait video
};

struct JZVideoCompressSettings final {
    int64_t bitRate { 1'500'000 };
    int frameRate { 30 };
    int width { 0 };
    int height { 0 };
};

class JZVideoInfoModel final : public rt::Object {
    RT_CLASS(JZVideoInfoModel, rt::Object)
public:
    using Completion = std::function<void(rt::Ref<NSDictionary>)>;

    JZVideoInfoModel() = default;

    // What the local video at `path` (a path or a file URL's text) says of its first video track;
    // nothing when it is no local file, cannot be read or has no video track. It reads the file:
    // call it off the main thread. A transform that is no whole quarter turn counts as upright.
    static rt::Ref<JZVideoInfoModel> getVideoInfoByPath(const NSString* path);
    static rt::Ref<JZVideoInfoModel> getVideoInfoByPath(std::string_view path);
    long orientationType() const { return m_orientationType; }
    // The encoded picture size, before any turn.
    CGSize naturalSize() const { return m_naturalSize; }

    // compressVideoWithVideoUrl:outputPath:withBiteRate:withFrameRate:withVideoWidth:withVideoHeight:
    // compressComplete: — starts the work on the compressor's queue and returns; the numbers are
    // read as integers (nothing or a value that is not positive: the defaults above, or the source's
    // side for width and height).
    static void compressVideoWithVideoUrl(const rt::Ref<NSURL>& videoUrl, const rt::Ref<NSString>& outputPath,
        const NSNumber* biteRate, const NSNumber* frameRate, const NSNumber* videoWidth,
        const NSNumber* videoHeight, Completion compressComplete);

    // The work itself, on the calling thread: the bytes written, or why nothing was.
    static ErrorOr<uint64_t> compress(const std::string& sourcePath, const std::string& outputPath,
        const JZVideoCompressSettings& settings);

    // The orientation type of a preferred transform.
    static long orientationTypeOf(const CGAffineTransform& transform);

private:
    long m_orientationType { JZVideoOrientationNone };
    CGSize m_naturalSize {};
};
