// Any bytes as a sticker picture: the first frame decoded to a size by dataDecodedImageWithSize:,
// and the same bytes played by the animated item view for some screen refreshes on the virtual
// clock. Never a crash or a hang (frame delays of zero or less play as 0.1 s), every frame time a
// positive number, the frame index in range, and no display link once the content is gone.
//
// Input: a byte of target width, a byte of target height (0 to 255 pixels), a byte of content mode
// (0 to 2) and ticks (screen refreshes to run, the byte × 2), then the image bytes.
#include "PictureLimits.h"
#include "QuietLog.h"
#include "editor/unopened/stickers/KWMEGifView.h"
#include "editor/unopened/stickers/NSDataCompressDecodedImage.h"
#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/MainLoop.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

// The canvas one run may decode, so that each stays short in the instrumented tree.
constexpr double kStickerFuzzPixels = 1'000'000;
constexpr size_t kStickerFuzzHeader = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietVipsWarnings();
    quietLogLastLine();
    if (size < kStickerFuzzHeader)
        return 0;
    std::span<const uint8_t> bytes(data + kStickerFuzzHeader, size - kStickerFuzzHeader);
    if (largestPicturePixels(bytes) > kStickerFuzzPixels)
        return 0;

    dsp::VirtualClockScope clock;
    auto payload = NSData::dataWithBytes(bytes);
    CGSize target { double(data[0]), double(data[1]) };
    long mode = long(data[2] % 3);
    auto image = dataDecodedImageWithSize(payload.get(), target, mode);
    if (image && target.width > 0 && target.height > 0) {
        auto bitmap = image->CGImage();
        fuzzCheck(bitmap && bitmap->width() <= 4 * size_t(target.width) + 1
            && bitmap->height() <= 4 * size_t(target.height) + 1);
    }
    {
        auto view = rt::make<KWMEGifView>(CGRectMake(0, 0, 16, 16));
        view->setContentMode(UIViewContentMode(mode));
        view->setData(payload);
        size_t frames = CGImageSourceGetCount(CGImageSourceCreateWithData(payload, nullptr).get());
        fuzzCheck(view->frameCount() == long(frames));
        fuzzCheck(bool(view->displayLink()) == (frames > 1));
        for (long i = 0; i < view->frameCount(); ++i) {
            float length = view->frameDurationAtIndex((unsigned long)i);
            fuzzCheck(std::isfinite(length) && length > 0);
        }
        dsp::advance(std::chrono::microseconds(static_cast<long long>(data[3] * 2 * 1e6 / 60)));
        fuzzCheck(view->index() >= 0 && (view->frameCount() == 0 || view->index() < view->frameCount()));
        view->image();
        view->serialQueue().sync([] {});
        dsp::runUntilIdle();
        view->setData(nullptr);
        fuzzCheck(!view->displayLink());
    }
    dsp::runUntilIdle();
    return 0;
}
