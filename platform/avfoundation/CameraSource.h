// The device's cameras: what each one sees is a file. The back camera shows shellapp's --camera
// FILE, the front one --front-camera FILE; without a file the device has no such camera.
//
// A video is read through AVAssetReader as BGRA pictures, turned by its track's orientation, and
// played again from the start when it ends. A video damaged midway plays up to the damage and then
// starts over, and so does a recording cut short whose index names pictures past the cut (no
// asset reads it; its pictures are read straight from the file); a file whose first picture cannot
// be read is refused when it is configured, so a camera never stalls and never spins over a file
// that gives nothing. An image (anything
// CGImageSource reads; its first frame) is turned by its EXIF orientation and shown at 30 frames a
// second.
//
// Frames are made only while someone subscribes (a running capture session, a camera screen),
// one at a time on the camera's own serial queue, and handed to every subscriber there as BGRA
// sample buffers whose presentation times count the frames at the camera's rate. How they are
// paced is the process's choice:
//   - Clock (the default): at the file's frame rate on the dispatch clock, so a test on the
//     virtual clock gets exactly the frames of the time it advances (and no consumer drops them
//     as late, pacedByVirtualClock);
//   - Unpaced: one after the other as fast as they are made (the benchmark, quick tests);
//   - Push: only when a test calls pushFrame or pushPicture.
#pragma once

#include "platform/avfoundation/CMSampleBuffer.h"
#include "platform/base/ErrorOr.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CVPixelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace av {

// The values are those of AVCaptureDevicePosition.
enum class CameraPosition : long { Back = 1, Front = 2 };

enum class CameraPacing { Clock, Unpaced, Push };

struct CameraState;

class CameraSource final {
public:
    // Whether `path` would make a camera: nothing, or the reason it would not ("no such file",
    // "neither a video nor an image this system reads", "the video's first picture cannot be
    // read"), worded to follow "shellapp: --camera: ".
    static ErrorOr<void> validate(const std::string& path);
    // Gives the device the camera at `position` showing `path` ("" takes the camera away). A file
    // refused by validate leaves the camera as it was. Sessions already running on a camera that
    // is replaced or taken away get no more frames from it.
    static ErrorOr<void> configure(CameraPosition position, const std::string& path);
    // The camera at `position`, or nothing when the device has none.
    static std::shared_ptr<CameraSource> camera(CameraPosition position);

    static void setPacing(CameraPacing pacing);
    static CameraPacing pacing();
    // Whether frames follow the virtual clock (clock pacing under it). There a consumer's work takes
    // no time, so none of these frames is ever late for it: one still queued only shows how the
    // threads ran, and dropping it would make a test's frames a matter of chance.
    static bool pacedByVirtualClock();
    // Takes both cameras away and returns to clock pacing.
    static void resetForTests();

    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    CameraPosition position() const;
    const std::string& path() const;
    bool isVideo() const;
    // The size of its pictures (turned as shown).
    size_t width() const;
    size_t height() const;
    // Frames a second: the video's own rate (30 when it states none), 30 for an image.
    double frameRate() const;

    // Called with each frame on the camera's queue, until unsubscribed. Frames are made from the
    // first subscription on and stop when the last one goes. Tokens are never 0.
    using FrameHandler = std::function<void(const rt::Ref<CMSampleBuffer>&)>;
    uint64_t subscribe(FrameHandler handler);
    // Once it returns, the handler is not called again and no call of it is running, except the
    // one that unsubscribes from inside itself.
    void unsubscribe(uint64_t token);

    // The last frame made; the camera's first picture before any frame was.
    rt::Ref<CMSampleBuffer> currentFrame() const;
    // The same as a bitmap (what a photo takes).
    rt::Ref<CGImage> currentImage() const;

    // Test side. Makes the camera's next frame now and hands it to the subscribers on the calling
    // thread (in any pacing); false when nobody subscribes.
    bool pushFrame();
    // Hands `picture` to the subscribers as the next frame instead of the file's.
    bool pushPicture(const rt::Ref<CGImage>& picture);
    // Frames made since the camera was configured, and times the file was started over.
    uint64_t framesMade() const;
    uint64_t restarts() const;

private:
    explicit CameraSource(std::shared_ptr<CameraState> state);
    std::shared_ptr<CameraState> m_state;
};

// BGRA helpers shared by the capture classes. Quarter turns (0 to 3, clockwise) of a BGRA buffer.
rt::Ref<CVPixelBuffer> turnPixelBuffer(const CVPixelBuffer& buffer, int quarterTurns);
// `buffer` scaled to width × height.
rt::Ref<CVPixelBuffer> scalePixelBuffer(const CVPixelBuffer& buffer, size_t width, size_t height);
// A BGRA buffer's picture as a bitmap, and back.
rt::Ref<CGImage> imageOfPixelBuffer(const CVPixelBuffer& buffer);
rt::Ref<CVPixelBuffer> pixelBufferOfImage(const CGImage& image);

} // namespace av
