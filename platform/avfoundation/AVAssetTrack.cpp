#include "platform/avfoundation/AVAssetTrack.h"

rt::Ref<AVAssetTrack> AVAssetTrack::trackWithDescription(Description description)
{
    auto track = rt::make<AVAssetTrack>();
    track->m_description = std::move(description);
    return track;
}

RT_IMPLEMENT(AVAssetTrack)
{
    cls.method<&AVAssetTrack::trackID>("trackID");
    cls.method<&AVAssetTrack::mediaType>("mediaType");
    cls.method<&AVAssetTrack::naturalSize>("naturalSize");
    cls.method<&AVAssetTrack::preferredTransform>("preferredTransform");
    cls.method<&AVAssetTrack::estimatedDataRate>("estimatedDataRate");
    cls.method<&AVAssetTrack::nominalFrameRate>("nominalFrameRate");
}
