// The picker's image category UIImage (QPGif): animated GIFs for the preview. Long GIFs are
// sampled down to about the shared configuration's gifPreviewMaxImagesCount frames (200 when it
// has none), the kept frames' delays stretched by the step (at most 3 times) so that the
// animation keeps roughly its length.
//
// Decoded frames are bounded: at most cg::kMaximumCachedFrameBytes of kept frames, so a small file
// that claims a large canvas and many frames cannot make the preview hold gigabytes; frames past
// the budget are left out as frames that cannot be decoded are.
//
// The runtime's UIImage class answers both methods by their selectors, as class methods:
// "sd_qp_animatedGIFWithData:" and "sd_frameDurationAtIndex:source:".
#pragma once

#include "platform/base/NSData.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

#include <cstddef>
#include <cstdint>

class UIImageQPGif final : public rt::Object {
    RT_CLASS(UIImageQPGif, rt::Object)
public:
    // Nothing for no data or data that is no image; the platform's still image for one frame (or
    // a file of no frames this system reads); an animated image of the sampled frames otherwise.
    static rt::Ref<UIImage> sd_qp_animatedGIFWithData(const rt::Ref<NSData>& data);
    // The frame's delay in seconds: the unclamped delay, else the delay, else 0.1; below 0.011 it
    // is 0.1.
    static float sd_frameDurationAtIndex(size_t index, CGImageSource* source);

    // The frames a GIF of `frames` keeps when at most `maxFrames` are wanted: every step-th.
    static size_t samplingStep(size_t frames, int64_t maxFrames);
};
