#include "platform/photos/ALAssetsLibrary.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/dispatch/Queue.h"
#include "platform/photos/PHAssetChangeRequest.h"
#include "platform/photos/PHError.h"
#include "platform/photos/PhotoLibraryStore.h"

#include <filesystem>

namespace photos {

std::string assetsLibraryURL(const AssetRecord& record)
{
    std::string extension;
    if (record.filename) {
        auto dot = record.filename->rfind('.');
        if (dot != std::string::npos)
            extension = record.filename->substr(dot + 1);
    }
    if (extension.empty())
        extension = record.mediaType == PHAssetMediaTypeVideo ? "MOV" : "JPG";
    for (auto& c : extension)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::string id = record.localIdentifier.substr(0, record.localIdentifier.find('/'));
    return "assets-library://asset/asset." + extension + "?id=" + id + "&ext=" + extension;
}

} // namespace photos

namespace {

// Saves the bytes as a new asset on the library queue and answers on main.
void save(rt::Ref<NSData> data, ALAssetsLibrary::Completion completion)
{
    photos::libraryQueue().async([data = std::move(data), completion = std::move(completion)] {
        rt::Ref<NSURL> url;
        rt::Ref<NSError> error;
        if (!photos::accessError()) {
            rt::Ref<PHObjectPlaceholder> placeholder;
            rt::Ref<NSError> why;
            bool ok = photos::applyChanges(
                [&] {
                    auto request = PHAssetCreationRequest::creationRequestForAsset();
                    request->addResourceWithData(PHAssetResourceTypePhoto, data);
                    placeholder = request->placeholderForCreatedAsset();
                },
                &why);
            if (ok) {
                if (auto record = photos::assetRecord(placeholder->identifier()))
                    url = NSURL::URLWithString(photos::assetsLibraryURL(*record));
            } else if (why) {
                bool invalid = why->code() == PHPhotosErrorInvalidResource;
                error = photos::assetsLibraryError(
                    invalid ? ALAssetsLibraryWriteInvalidDataError : ALAssetsLibraryWriteFailedError);
            }
        } else {
            error = photos::assetsLibraryError(ALAssetsLibraryAccessUserDeniedError);
        }
        dsp::Queue::main().async([completion, url, error] {
            if (completion)
                completion(url.get(), error.get());
        });
    });
}

rt::Ref<NSData> encodeJPEG(const CGImage* image, int orientation)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestination::create("public.jpeg", 1, nullptr);
    if (!image || !destination)
        return nullptr;
    destination->setData(data);
    auto properties = orientation > 1 && orientation <= 8 ? NSDictionary::dictionary(
                          { { nsstr(kCGImagePropertyOrientation), NSNumber::numberWithInt(orientation) } })
                                                          : nullptr;
    destination->addImage(rt::Ref<CGImage>(const_cast<CGImage*>(image)), properties.get());
    if (!destination->finalize())
        return nullptr;
    return data;
}

} // namespace

ALAuthorizationStatus ALAssetsLibrary::authorizationStatus()
{
    return static_cast<ALAuthorizationStatus>(PHPhotoLibrary::authorizationStatus());
}

void ALAssetsLibrary::writeImageToSavedPhotosAlbum(
    const CGImage* image, const NSDictionary* metadata, Completion completion)
{
    int orientation = 1;
    if (metadata) {
        if (auto value = rt::dynamicCast<NSNumber>(metadata->objectForKey(kCGImagePropertyOrientation)))
            orientation = value->intValue();
    }
    // Bytes that are no picture make the creation fail as invalid data.
    auto data = encodeJPEG(image, orientation);
    save(data ? data : NSData::data(), std::move(completion));
}

void ALAssetsLibrary::writeImageToSavedPhotosAlbumOrientation(
    const CGImage* image, ALAssetOrientation orientation, Completion completion)
{
    static constexpr int kExif[] = { 1, 3, 8, 6, 2, 4, 5, 7 };
    int exif = orientation >= 0 && orientation < 8 ? kExif[orientation] : 1;
    auto data = encodeJPEG(image, exif);
    save(data ? data : NSData::data(), std::move(completion));
}

void ALAssetsLibrary::writeImageDataToSavedPhotosAlbum(
    const NSData* data, const NSDictionary*, Completion completion)
{
    save(data ? NSData::dataWithBytes(data->bytes()) : NSData::data(), std::move(completion));
}

RT_IMPLEMENT(ALAssetsLibrary) { }
