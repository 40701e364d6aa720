// The photo library's errors: PHPhotosErrorDomain with the codes this library answers, and the
// older assets library's domain.
#pragma once

#include "platform/base/NSError.h"

#include <string_view>

inline constexpr std::string_view PHPhotosErrorDomain = "PHPhotosErrorDomain";
inline constexpr std::string_view ALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";

enum PHPhotosError : long {
    PHPhotosErrorInternalError = -1,
    PHPhotosErrorUserCancelled = 3072,
    PHPhotosErrorNetworkAccessRequired = 3164,
    PHPhotosErrorNetworkError = 3169,
    PHPhotosErrorIdentifierNotFound = 3201,
    PHPhotosErrorChangeNotSupported = 3300,
    PHPhotosErrorInvalidResource = 3302,
    PHPhotosErrorMissingResource = 3303,
    PHPhotosErrorNotEnoughSpace = 3305,
    PHPhotosErrorRequestNotSupportedForAsset = 3306,
    PHPhotosErrorAccessRestricted = 3310,
    PHPhotosErrorAccessUserDenied = 3311,
};

enum ALAssetsLibraryError : long {
    ALAssetsLibraryUnknownError = -1,
    ALAssetsLibraryWriteFailedError = -3300,
    ALAssetsLibraryWriteInvalidDataError = -3302,
    ALAssetsLibraryDataUnavailableError = -3310,
    ALAssetsLibraryAccessUserDeniedError = -3311,
    ALAssetsLibraryAccessGloballyDeniedError = -3312,
};

namespace photos {

// A PHPhotosErrorDomain error with `code` and a description (the code's own when empty).
rt::Ref<NSError> error(long code, std::string_view description = {});
// An ALAssetsLibraryErrorDomain error.
rt::Ref<NSError> assetsLibraryError(long code, std::string_view description = {});

} // namespace photos
