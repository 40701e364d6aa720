// What the picker tells whoever presented it, and what the asset manager asks it about each album
// and asset. Every method is optional and is sent only when the delegate answers it; the picker
// and the manager hold the delegate weakly. All on the main thread.
//
// imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto: (picker, images,
//   assets, full-image flag) and ...isSelectOriginalPhoto:infos: (the same and the info dictionaries),
//   sent one after the other by the grid's done;
// qp_imagePickerControllerDidCancel: (picker);
// qp_imagePickerControllerPickOverMaxCount: (picker), when a selection past the maximum is tried;
// imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto: (picker, cover
//   image, asset, flag);
// imagePickerController:didFinishPickingGifImage:sourceAssets: (picker, animated image, asset);
// isAlbumCanSelect:result: (album title, the album's fetch result) answering a flag;
// isAssetCanSelect: (asset) answering a flag.
#pragma once

#include "platform/runtime/Declare.h"

rt::Protocol* JZQPImagePickerControllerDelegate();
