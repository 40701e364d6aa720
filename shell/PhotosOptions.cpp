#include "shell/PhotosOptions.h"

#include "platform/photos/PHPhotoLibrary.h"
#include "platform/photos/PhotoFolder.h"

namespace {

void applyPhotosPermission(CommandLine::PhotosPermission permission)
{
    using P = CommandLine::PhotosPermission;
    switch (permission) {
    case P::Authorized:
        photos::setAuthorizationStatus(PHAuthorizationStatusAuthorized);
        return;
    case P::Limited:
        photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
        return;
    case P::Denied:
        photos::setAuthorizationStatus(PHAuthorizationStatusDenied);
        return;
    case P::Restricted:
        photos::setAuthorizationStatus(PHAuthorizationStatusRestricted);
        return;
    case P::AskGrants:
    case P::AskLimits:
    case P::AskDenies:
    case P::Ask:
        break;
    }
    photos::setAuthorizationStatus(PHAuthorizationStatusNotDetermined);
    photos::setPromptAnswer(permission == P::AskGrants ? photos::PromptAnswer::Grant
            : permission == P::AskLimits               ? photos::PromptAnswer::Limited
            : permission == P::AskDenies               ? photos::PromptAnswer::Deny
                                                       : photos::PromptAnswer::Ask);
}

} // namespace

std::string applyPhotosOptions(const CommandLine& line)
{
    if (!line.photosFolder.empty()) {
        if (auto problem = photos::loadPhotoFolder(line.photosFolder); !problem.empty())
            return problem;
    }
    applyPhotosPermission(line.photosPermission.value_or(CommandLine::PhotosPermission::AskGrants));
    return {};
}
