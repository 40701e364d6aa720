#include "platform/avfoundation/AVAssetTrack.h"

#include "platform/avfoundation/AVURLAsset.h"

rt::Ref<AVAssetTrackSegment> AVAssetTrackSegment::segmentWithTimeMapping(CMTimeMapping mapping)
{
    auto segment = rt::make<AVAssetTrackSegment>();
    segment->m_mapping = mapping;
    return segment;
}

RT_IMPLEMENT(AVAssetTrackSegment)
{
    cls.method<&AVAssetTrackSegment::timeMapping>("timeMapping");
    cls.method<&AVAssetTrackSegment::isEmpty>("isEmpty");
}

rt::Ref<AVAssetTrack> AVAssetTrack::trackWithDescription(Description description, AVAsset* asset)
{
    auto track = rt::make<AVAssetTrack>();
    track->m_description = std::move(description);
    track->m_asset = rt::Weak<AVAsset>(asset);
    if (auto file = dynamic_cast<AVURLAsset*>(asset))
        track->m_mediaURL = file->URL();
    return track;
}

rt::Ref<NSArray> AVAssetTrack::segments() const
{
    CMTimeRange range = timeRange();
    return NSArray::array({ AVAssetTrackSegment::segmentWithTimeMapping(CMTimeMappingMake(range, range)) });
}

RT_IMPLEMENT(AVAssetTrack)
{
    cls.method<&AVAssetTrack::asset>("asset");
    cls.method<&AVAssetTrack::trackID>("trackID");
    cls.method<&AVAssetTrack::mediaType>("mediaType");
    cls.method<&AVAssetTrack::naturalSize>("naturalSize");
    cls.method<&AVAssetTrack::preferredTransform>("preferredTransform");
    cls.method<&AVAssetTrack::estimatedDataRate>("estimatedDataRate");
    cls.method<&AVAssetTrack::nominalFrameRate>("nominalFrameRate");
    cls.method<&AVAssetTrack::timeRange>("timeRange");
    cls.method<&AVAssetTrack::naturalTimeScale>("naturalTimeScale");
    cls.method<&AVAssetTrack::segments>("segments");
    cls.method<&AVAssetTrack::isPlayable>("isPlayable");
}
