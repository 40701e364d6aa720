// The older assets library: its authorisation status (the photo library's) and writing pictures
// into the saved photos album, which adds an asset to the photo library. Completions run on main
// with the asset's URL ("assets-library://asset/asset.JPG?id=…&ext=JPG") or an error
// (ALAssetsLibraryErrorDomain: -3311 without access, -3302 for bytes that are no picture).
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSError.h"
#include "platform/base/NSURL.h"
#include "platform/photos/PhotoAssetRecord.h"
#include "platform/runtime/Declare.h"

#include <functional>

class CGImage;
class NSData;

enum ALAuthorizationStatus : long {
    ALAuthorizationStatusNotDetermined = 0,
    ALAuthorizationStatusRestricted = 1,
    ALAuthorizationStatusDenied = 2,
    ALAuthorizationStatusAuthorized = 3,
};

// The orientations of writeImageToSavedPhotosAlbum:orientation:completionBlock: (EXIF order less one).
enum ALAssetOrientation : long {
    ALAssetOrientationUp = 0,
    ALAssetOrientationDown = 1,
    ALAssetOrientationLeft = 2,
    ALAssetOrientationRight = 3,
    ALAssetOrientationUpMirrored = 4,
    ALAssetOrientationDownMirrored = 5,
    ALAssetOrientationLeftMirrored = 6,
    ALAssetOrientationRightMirrored = 7,
};

class ALAssetsLibrary final : public rt::Object {
    RT_CLASS(ALAssetsLibrary, rt::Object)
public:
    ALAssetsLibrary() = default;
    using Completion = std::function<void(NSURL* assetURL, NSError* error)>;

    // The photo library's status, limited access reading as authorized.
    static ALAuthorizationStatus authorizationStatus();

    // Encodes the picture as JPEG (the metadata's "Orientation" kept) and saves it.
    void writeImageToSavedPhotosAlbum(
        const CGImage* image, const NSDictionary* metadata, Completion completion);
    void writeImageToSavedPhotosAlbumOrientation(
        const CGImage* image, ALAssetOrientation orientation, Completion completion);
    // Saves the bytes as they are (they must be a picture this system reads).
    void writeImageDataToSavedPhotosAlbum(
        const NSData* data, const NSDictionary* metadata, Completion completion);
};

namespace photos {

// The assets-library URL of an asset: "assets-library://asset/asset.EXT?id=ID&ext=EXT", EXT from
// the asset's file name ("JPG" for a JPEG without one).
std::string assetsLibraryURL(const AssetRecord& record);

} // namespace photos
