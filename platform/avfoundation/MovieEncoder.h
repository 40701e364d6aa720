// The one movie encoder of the media layer, over FFmpeg's libraries: H.264 through libx264 and AAC
// in an MP4 or QuickTime file. The video compressor, the asset writer and the export session all
// write through it, so every movie this system makes is encoded the same way.
//
// Video: pictures of any size or layout (pixel buffers in the three layouts, or decoded frames of
// any format) are scaled to the track's size as 4:2:0 pictures. The track's sides must be even, so
// an odd side is made one smaller (never below 2). Each picture is placed at its time on the
// track's clock; one that falls on a tick already taken (or earlier) is dropped, so a lower clock
// rate drops pictures and the track's times only ever grow. Rate control is an average bit rate
// or, without one, constant quality (x264's crf).
//
// Audio: interleaved PCM (16-bit or float) or decoded frames of any format, rate and channel count,
// converted to the track's rate and channels and encoded in the encoder's frame size. Sound is
// taken as continuous from the first buffer's time on.
//
// The file is written at `path` as it goes; finish() completes it (with faststart the index is
// moved to the front at that point), abandon() removes it. One thread at a time.
#pragma once

#include "platform/avfoundation/CMTime.h"
#include "platform/base/ErrorOr.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AVFrame;
class CVPixelBuffer;
class NSArray;

namespace av {

enum class MovieContainer : uint8_t { MPEG4, QuickTime };

// How a picture of another shape goes into the track's size.
enum class MovieScaling : uint8_t {
    Stretch, // to the whole size, whatever its shape
    AspectFill, // the whole size, the picture's middle kept and its overhang cut
    AspectFit, // the whole picture, bars of black beside or above it
};

struct MovieVideoSettings {
    int width { 0 };
    int height { 0 };
    // Bits a second on average; 0 for constant quality at `crf`.
    int64_t averageBitRate { 0 };
    double crf { 23 };
    // An x264 profile name ("baseline", "main", "high"); empty for the encoder's choice.
    std::string profile;
    // B-frames (pictures stored out of display order); off makes every picture's decode order its
    // display order.
    bool allowFrameReordering { true };
    // The rate the encoder plans its bits for.
    int expectedFrameRate { 30 };
    MovieScaling scaling { MovieScaling::Stretch };
    // The ticks a second of the track's clock; 0 for 90000 (fine enough for any frame rate).
    int timeScale { 0 };
    // Written as the track's display matrix: the pictures stay as given, players turn them.
    CGAffineTransform transform {};
    // Source pixel aspect, kept on the track (0/0: square).
    int sampleAspectNum { 0 };
    int sampleAspectDen { 0 };
};

struct MovieAudioSettings {
    int sampleRate { 44100 };
    int channels { 2 };
    int64_t bitRate { 128'000 };
};

struct MovieEncoderSettings {
    std::string path;
    MovieContainer container { MovieContainer::MPEG4 };
    // The index in front of the media data, so the file plays while it downloads.
    bool fastStart { false };
    // The file is made anew: nothing may be at `path`, and a link there is not followed. Whoever
    // looked first that nothing is there (the asset writer) is sure this way that the movie goes
    // into a file of its own, whatever appears at the name between the look and the open.
    bool createNew { false };
    std::optional<MovieVideoSettings> video {};
    std::optional<MovieAudioSettings> audio {};
    // Container metadata: FFmpeg's common keys ("title", "artist", "comment", "creation_time", ...).
    std::vector<std::pair<std::string, std::string>> metadata {};
};

// The container metadata a list of metadata items makes, named as FFmpeg's muxers store them:
// by the item's common key where it has one, else by its own key. Items without a text value, and
// keys no muxer can store, are left out.
std::vector<std::pair<std::string, std::string>> movieMetadataOf(const NSArray* items);

enum class PCMFormat : uint8_t { S16, F32 };

// An even side of at least 2, one smaller when odd.
int evenMovieSide(int side);

// A transform as a track's display matrix is stored (16.16 fixed point, a b u / c d v / x y w with
// w in 2.30): the inverse of how the probe reads a track's preferred transform.
void storeDisplayMatrix(const CGAffineTransform& transform, int32_t matrix[9]);

// The tick of a video track's clock (`timeScale` ticks a second; 0 for the default) that a picture
// at `time` from the file's start lands on. The encoder drops a picture whose tick is not past the
// last one's, so a writer that must not lose pictures checks its times by this first.
int64_t movieVideoTick(CMTime time, int timeScale);

class MovieEncoder final {
public:
    // Opens the encoders and the file (created or truncated, or only created with `createNew`);
    // nothing is left behind on failure.
    static ErrorOr<std::unique_ptr<MovieEncoder>> create(const MovieEncoderSettings& settings);
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    const MovieEncoderSettings& settings() const { return m_settings; }
    // The video track's sides (even).
    int width() const;
    int height() const;

    // A picture at `time` from the file's start (a negative time is dropped).
    ErrorOr<void> appendPixelBuffer(const CVPixelBuffer& buffer, CMTime time);
    // A decoded picture at `pts` in units of num/den seconds from the file's start.
    ErrorOr<void> appendVideoFrame(const AVFrame& frame, int64_t pts, int timeBaseNum, int timeBaseDen);
    // `frames` frames of interleaved PCM; `time` places the first buffer (invalid: at 0).
    ErrorOr<void> appendPCM(
        const void* samples, int frames, PCMFormat format, int sampleRate, int channels, CMTime time);
    // A decoded piece of sound, following what came before.
    ErrorOr<void> appendAudioFrame(const AVFrame& frame);

    // Pictures taken so far (dropped ones not counted).
    int64_t videoFrameCount() const;
    // The end of what was taken, in seconds: the last picture's end or the sound's end.
    double writtenSeconds() const;

    // Drains the encoders and completes the file. With a numeric `videoEnd` (from the file's
    // start) past the last picture, that picture lasts until then, so the track ends there.
    ErrorOr<void> finish(CMTime videoEnd = kCMTimeInvalid);
    // Stops and removes the file.
    void abandon();

private:
    struct State;
    explicit MovieEncoder(MovieEncoderSettings settings);
    ErrorOr<void> drainAudio(bool atEnd);
    MovieEncoderSettings m_settings;
    std::unique_ptr<State> m_state;
};

} // namespace av
