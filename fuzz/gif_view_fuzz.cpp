// GIF bytes through the editor's image layer: the data goes to setGifData:, the display link ticks
// on the virtual clock, and the animation renders back with renderedAnimatedUIImage, with or
// without a filter. Data of any shape must end in the log line or a still or animated picture of
// the file's frames: never a crash, a hang on frame times of zero, or a frame index out of range,
// and an animation whose decoded frames pass the view's budget (a few bytes a frame on a large
// canvas) must answer its first frame alone rather than every frame decoded.
//
// Input: a byte of flags (bits 0-1: loop count; bit 2: autoplay off; bit 3: a filter), a byte of
// ticks (screen refreshes to run), then the bytes handed over as GIF data.
#include "PictureLimits.h"
#include "QuietLog.h"
#include "editor/KWDataFilterImageView.h"
#include "editor/KWFilter.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/ImageInfo.h"
#include "platform/dispatch/MainLoop.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The canvas one run may decode, so that each stays short in the instrumented tree: a tick decodes
// and renders one canvas. Frames are not limited here (the image source refuses more than 2000):
// from 68 frames of this canvas on, the view's decoding budget is what bounds a run.
constexpr double kGifViewFuzzPixels = 1'000'000;
constexpr size_t kGifViewFuzzHeader = 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    quietLogLastLine();
    if (size < kGifViewFuzzHeader)
        return 0;
    std::span<const uint8_t> bytes(data + kGifViewFuzzHeader, size - kGifViewFuzzHeader);
    if (auto info = ImageInfo::ofData(bytes); info && double(info->width) * info->height > kGifViewFuzzPixels)
        return 0;
    // A GIF's frames all decode to its canvas; other files' pages may differ in size.
    double gifCanvasPixels = 0;
    if (auto gif = cg::readGIFStructure(bytes)) {
        gifCanvasPixels = double(gif->canvasWidth) * double(gif->canvasHeight);
        if (gifCanvasPixels > kGifViewFuzzPixels)
            return 0;
    }

    dsp::VirtualClockScope clock;
    auto payload = NSData::dataWithBytes(bytes);
    size_t expectedFrames = CGImageSourceGetCount(CGImageSourceCreateWithData(payload, nullptr).get());
    {
        auto view = rt::make<KWDataFilterImageView>(CGRectMake(0, 0, 16, 16));
        view->setLoopCount(data[0] & 3);
        view->setAutoPlay(!(data[0] & 4));
        if (data[0] & 8)
            view->setFilter(KWFilter::filterWithCIFilterName("CIColorInvert"));
        view->setGifData(payload);

        fuzzCheck(view->frameCount() == long(expectedFrames));
        fuzzCheck(bool(view->displayLink()) == (expectedFrames > 1));
        for (long i = 0; i < view->frameCount(); ++i) {
            float length = view->frameDurationAtIndex(i);
            fuzzCheck(std::isfinite(length) && length > 0);
        }
        dsp::advance(std::chrono::microseconds(static_cast<long long>(data[1] * 1e6 / 60)));
        fuzzCheck(view->index() >= 0 && (view->frameCount() == 0 || view->index() < view->frameCount()));
        fuzzCheck(std::isfinite(view->timestamp()) && view->timestamp() >= 0);

        auto animated = view->renderedAnimatedUIImage();
        if (expectedFrames == 0)
            fuzzCheck(!animated);
        if (animated && !animated->images().empty()) {
            fuzzCheck(animated->images().size() == expectedFrames);
            fuzzCheck(double(expectedFrames) * gifCanvasPixels * 4
                <= double(KWFilterGifView::kDecodedFramesBudget));
        }
        view->setGifData(nullptr);
        fuzzCheck(!view->displayLink());
    }
    dsp::runUntilIdle();
    return 0;
}
