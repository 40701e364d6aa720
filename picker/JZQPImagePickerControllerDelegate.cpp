#include "picker/JZQPImagePickerControllerDelegate.h"

rt::Protocol* JZQPImagePickerControllerDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("JZQPImagePickerControllerDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod(
            { rt::sel("imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:"),
                "v@:@@@B", false, true });
        made->addMethod(
            { rt::sel(
                  "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:infos:"),
                "v@:@@@B@", false, true });
        made->addMethod({ rt::sel("qp_imagePickerControllerDidCancel:"), "v@:@", false, true });
        made->addMethod({ rt::sel("qp_imagePickerControllerPickOverMaxCount:"), "v@:@", false, true });
        made->addMethod(
            { rt::sel("imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:"),
                "v@:@@@B", false, true });
        made->addMethod({ rt::sel("imagePickerController:didFinishPickingGifImage:sourceAssets:"), "v@:@@@",
            false, true });
        made->addMethod({ rt::sel("isAlbumCanSelect:result:"), "B@:@@", false, true });
        made->addMethod({ rt::sel("isAssetCanSelect:"), "B@:@", false, true });
        return made;
    }();
    return protocol;
}
