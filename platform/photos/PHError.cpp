#include "platform/photos/PHError.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/photos/PhotoAssetRecord.h"

namespace photos {

namespace {

std::string_view describeCode(long code)
{
    switch (code) {
    case PHPhotosErrorUserCancelled:
        return "The operation was cancelled.";
    case PHPhotosErrorNetworkAccessRequired:
        return "Network access is required to load this asset.";
    case PHPhotosErrorNetworkError:
        return "The asset could not be downloaded.";
    case PHPhotosErrorIdentifierNotFound:
        return "No asset has this identifier.";
    case PHPhotosErrorChangeNotSupported:
        return "The change is not supported.";
    case PHPhotosErrorInvalidResource:
        return "The resource is not valid media.";
    case PHPhotosErrorMissingResource:
        return "The resource is missing.";
    case PHPhotosErrorAccessRestricted:
        return "Access to the photo library is restricted.";
    case PHPhotosErrorAccessUserDenied:
    case ALAssetsLibraryAccessUserDeniedError:
        return "The user denied access to the photo library.";
    case ALAssetsLibraryWriteInvalidDataError:
        return "The data is not a picture.";
    case ALAssetsLibraryWriteFailedError:
        return "The picture could not be saved.";
    default:
        return "The operation could not be completed.";
    }
}

rt::Ref<NSError> make(std::string_view domain, long code, std::string_view description)
{
    if (description.empty())
        description = describeCode(code);
    return NSError::error(
        domain, code, NSDictionary::dictionary({ { nsstr(NSLocalizedDescriptionKey), nsstr(description) } }));
}

} // namespace

rt::Ref<NSError> error(long code, std::string_view description)
{
    return make(PHPhotosErrorDomain, code, description);
}

rt::Ref<NSError> assetsLibraryError(long code, std::string_view description)
{
    return make(ALAssetsLibraryErrorDomain, code, description);
}

bool AlbumRecord::holdsEverything() const
{
    return type == 2 && subtype == 209;
}

} // namespace photos
