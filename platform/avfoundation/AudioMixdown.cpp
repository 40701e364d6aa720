#include "platform/avfoundation/AudioMixdown.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"

namespace av {

std::unique_ptr<AudioMixdown> AudioMixdown::create(
    const AVAsset&, std::vector<rt::Ref<AVAssetTrack>>, AudioMixdownOptions, rt::Ref<NSError>* error)
{
    setError(error,
        NSError::error(AVFoundationErrorDomain, AVErrorUnknown,
            NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr("Not available yet") } })));
    return nullptr;
}

} // namespace av
