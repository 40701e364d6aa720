// One track of an asset, as far as a probe of the file tells: its media type, its natural size and
// preferred transform (video), its estimated data rate, nominal frame rate, time range and time
// scale. A composition's tracks derive from it (AVComposition.h) and answer from their edits.
#pragma once

#include "platform/avfoundation/AVAsset.h"
#include "platform/avfoundation/CMTime.h"
#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/runtime/Declare.h"

// One piece of a track's timeline: which part of the media plays over which part of the track.
class AVAssetTrackSegment : public rt::Object {
    RT_CLASS(AVAssetTrackSegment, rt::Object)
public:
    AVAssetTrackSegment() = default;
    static rt::Ref<AVAssetTrackSegment> segmentWithTimeMapping(CMTimeMapping mapping);

    CMTimeMapping timeMapping() const { return m_mapping; }
    // Nothing plays over its target range.
    bool isEmpty() const { return !CMTIME_IS_VALID(m_mapping.source.start); }

protected:
    CMTimeMapping m_mapping { kCMTimeRangeInvalid, kCMTimeRangeInvalid };
};

class AVAssetTrack : public rt::Object {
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
        // From the stream's start and duration, in its time base.
        CMTimeRange timeRange { kCMTimeRangeZero };
        // The stream's time base denominator (0 when unknown).
        int32_t naturalTimeScale { 0 };
        // Whether a decoder for the stream's codec is present.
        bool decodable { false };
        // Whether the container indexes every sample, so that the time range is what they cover;
        // else it is what the file claims.
        bool lengthFromSamples { false };
    };
    static rt::Ref<AVAssetTrack> trackWithDescription(Description, AVAsset* asset = nullptr);

    // The asset this track belongs to (nothing once it is gone).
    rt::Ref<AVAsset> asset() const { return m_asset.lock(); }
    // The file the track's media is in, also once its asset is gone (nothing for a composition's).
    const rt::Ref<NSURL>& mediaURL() const { return m_mediaURL; }
    int trackID() const { return m_description.trackID; }
    // AVMediaTypeVideo, AVMediaTypeAudio, ...
    rt::Ref<NSString> mediaType() const { return nsstr(m_description.mediaType); }
    const std::string& mediaTypeText() const { return m_description.mediaType; }
    // The encoded picture size in pixels (zero for tracks without pictures).
    virtual CGSize naturalSize() const { return m_description.naturalSize; }
    // How pictures are to be turned for display; the identity when the file says nothing.
    virtual CGAffineTransform preferredTransform() const { return m_description.preferredTransform; }
    // Bits per second.
    float estimatedDataRate() const { return static_cast<float>(m_description.estimatedDataRate); }
    // Frames per second; 0 when the file gives no rate.
    float nominalFrameRate() const { return static_cast<float>(m_description.nominalFrameRate); }
    // The part of the asset's timeline the track covers.
    virtual CMTimeRange timeRange() const { return m_description.timeRange; }
    int32_t naturalTimeScale() const { return m_description.naturalTimeScale; }
    // AVAssetTrackSegment objects in timeline order; a file's track is one segment over its range.
    virtual rt::Ref<NSArray> segments() const;
    // A decoder for the track's codec is present.
    virtual bool isPlayable() const { return m_description.decodable; }
    // The time range is what the file's index of samples covers, not a length its headers claim.
    bool lengthFromSamples() const { return m_description.lengthFromSamples; }

protected:
    Description m_description;
    rt::Weak<AVAsset> m_asset;
    rt::Ref<NSURL> m_mediaURL;
};
