#include "editor/JZPhotoEditingController.h"

#include "platform/uikit/UINavigationController.h"

void JZPhotoEditingController::viewWillAppear(bool animated)
{
    KWPhotoEditingController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void JZPhotoEditingController::viewWillDisappear(bool animated)
{
    KWPhotoEditingController::viewWillDisappear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

RT_IMPLEMENT(JZPhotoEditingController)
{
    cls.property<&JZPhotoEditingController::assetModel, &JZPhotoEditingController::setAssetModel>(
        "assetModel", rt::Ownership::Strong);
}
