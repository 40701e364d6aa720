// Picked photos, a single picked video and the system image picker's result to files.
#include "plugins/capture/PGGallery.h"

#include "platform/uikit/ProgressHUD.h"

void PGGallery::imagePickerControllerDidFinishPickingPhotos(
    JZQPImagePickerController*, rt::Id, rt::Id, bool, rt::Id)
{
}

void PGGallery::imagePickerControllerDidFinishPickingVideo(JZQPImagePickerController*, rt::Id, rt::Id, bool)
{
}

void PGGallery::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController*, NSDictionary*) {
}

void PGGallery::scheduleDownLoadAssets(rt::Id, long) { }

void PGGallery::downloadImage(rt::Id, long) { }

void PGGallery::downloadVideo(rt::Id, long) { }

rt::Ref<NSString> PGGallery::saveImageAsset(NSData*, PHAsset*, bool)
{
    return nullptr;
}

void PGGallery::postNotification(NSDictionary*) { }

void PGGallery::alertViewDidDismissWithButtonIndex(UIAlertView*, long) { }

rt::Ref<ProgressHUD> PGGallery::showWaiting()
{
    return nullptr;
}
