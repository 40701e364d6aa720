#include "editor/JZPhotoSizeEditController.h"

#include "platform/uikit/UINavigationController.h"

void JZPhotoSizeEditController::viewWillAppear(bool animated)
{
    KWPhotoEditingController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void JZPhotoSizeEditController::viewWillDisappear(bool animated)
{
    KWPhotoEditingController::viewWillDisappear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

RT_IMPLEMENT(JZPhotoSizeEditController) { }
