// One track of an asset, as far as a probe of the file tells: its media type, its natural size and
// preferred transform (video), its estimated data rate and its nominal frame rate.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

class AVAssetTrack final : public rt::Object {
    RT_CLASS(AVAssetTrack, rt::Object)
public:
    AVAssetTrack() = default;

    struct Description {
        int trackID { 0 };
        std::string mediaType;
        CGSize naturalSize;
        CGAffineTransform preferredTransform;
        double estimatedDataRate { 0 };
        double nominalFrameRate { 0 };
    };
    static rt::Ref<AVAssetTrack> trackWithDescription(Description);

    int trackID() const { return m_description.trackID; }
    // AVMediaTypeVideo, AVMediaTypeAudio, ...
    rt::Ref<NSString> mediaType() const { return nsstr(m_description.mediaType); }
    // The encoded picture size in pixels (zero for tracks without pictures).
    CGSize naturalSize() const { return m_description.naturalSize; }
    // How pictures are to be turned for display; the identity when the file says nothing.
    CGAffineTransform preferredTransform() const { return m_description.preferredTransform; }
    // Bits per second.
    float estimatedDataRate() const { return static_cast<float>(m_description.estimatedDataRate); }
    // Frames per second; 0 when the file gives no rate.
    float nominalFrameRate() const { return static_cast<float>(m_description.nominalFrameRate); }

private:
    Description m_description;
};
