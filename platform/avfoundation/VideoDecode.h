// The one decoder of video frames (FFmpeg's libavformat, libavcodec and libswscale). A source reads
// one video track in its asset's timeline: a file's track, or a composition's track as the pieces of
// source files it is made of. Times inside a piece map linearly onto the asset's timeline (a scaled
// piece stretches or squeezes its frames' times); an empty piece has no frames.
//
// Frames come out exact: a request for time t seeks to the key frame before it and decodes forward
// to the frame shown at t (the last one that starts at or before it). A frame's time is its start in
// the asset's timeline, cut to the start of its piece; its duration lasts until the next frame or the
// piece's end.
//
// Pictures come as pixel buffers in 'BGRA' (opaque), '420v' or '420f', converted with the source's
// colour range and matrix, optionally turned by the track's preferred transform (quarter turns and
// flips: the picture upright, its sides swapped for a quarter turn) and fitted inside a maximum size.
//
// Only self-contained local containers open (the probe's rule). Sides past the bitmap limits,
// absurd time bases and truncated or hostile data are errors in AVFoundationErrorDomain, never a
// crash, a hang or an allocation the picture's size does not justify. A source is used by one
// thread at a time.
#pragma once

#include "platform/avfoundation/CMTime.h"
#include "platform/avfoundation/MediaProbe.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/coregraphics/CVPixelBuffer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AVAssetTrack;

namespace av {

struct VideoFrame {
    rt::Ref<CVPixelBuffer> pixels;
    CMTime time { kCMTimeInvalid };
    CMTime duration { kCMTimeInvalid };
};

struct VideoDecodeOptions {
    // '420f', '420v' or 'BGRA'.
    OSType pixelFormat { kCVPixelFormatType_32BGRA };
    // Zero: the encoded (or, with the transform, the displayed) size. Otherwise the picture fits
    // inside, aspect kept; a side given as zero does not limit. Never enlarged unless `enlarge`.
    CGSize maximumSize {};
    bool enlarge { false };
    bool applyPreferredTransform { false };
    // For a file: whether one cut short is refused (every asset's reader) or read up to the cut,
    // where its frames end (a camera showing the recording).
    avprobe::CutShort cutShort { avprobe::CutShort::Refuse };
};

// One piece of a track's timeline as the decoder reads it: `sourceDuration` of the file's track
// from `sourceStart` shown over `targetDuration` from `targetStart`. No path: an empty piece.
struct VideoPiece {
    std::string path;
    int trackID { 0 };
    CMTime sourceStart { kCMTimeZero };
    CMTime sourceDuration { kCMTimeZero };
    CMTime targetStart { kCMTimeZero };
    CMTime targetDuration { kCMTimeZero };
};

class VideoFrameSource {
public:
    // The frames of a video track of an asset (a file's, or a composition's through its source
    // files); nothing, with the reason through `error`, when it cannot be read.
    static std::unique_ptr<VideoFrameSource> create(
        const AVAssetTrack& track, VideoDecodeOptions options, rt::Ref<NSError>* error);
    // The frames of the track `trackID` of a local media file (0: its first video track), in its
    // own timeline (which starts where its first picture does: late in a transport stream).
    static std::unique_ptr<VideoFrameSource> createForFile(
        const NSURL* url, int trackID, VideoDecodeOptions options, rt::Ref<NSError>* error);
    // The frames of pieces in target order (they must not overlap); `preferredTransform` is the
    // track's, applied when the options ask.
    static std::unique_ptr<VideoFrameSource> createForPieces(std::vector<VideoPiece> pieces,
        CGAffineTransform preferredTransform, VideoDecodeOptions options, rt::Ref<NSError>* error);

    ~VideoFrameSource();
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    // The size of the pictures handed out (after the transform and the fit).
    CGSize outputSize() const;
    // The end of the last piece.
    CMTime duration() const;

    // The frame shown at `time`. A time past the end answers the last frame, one before a file's
    // first picture the first; a negative or invalid time, or one inside an empty piece, answers
    // nothing with AVErrorNoImageAtTime.
    std::optional<VideoFrame> frameAtTime(CMTime time, rt::Ref<NSError>* error);
    // A frame shown within [time − toleranceBefore, time + toleranceAfter], found with as little
    // decoding as the tolerances allow (a key frame inside them is taken as it comes); its duration
    // is the nominal frame duration when the next frame was not decoded.
    std::optional<VideoFrame> frameNearTime(
        CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, rt::Ref<NSError>* error);
    // Frames in order from the one shown at `time` (from the start before any seek).
    void seek(CMTime time);
    // The next frame; nothing at the end (no error) or on failure (with the error).
    std::optional<VideoFrame> nextFrame(rt::Ref<NSError>* error);

private:
    struct State;
    explicit VideoFrameSource(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

} // namespace av
