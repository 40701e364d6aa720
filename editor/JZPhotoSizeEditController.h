// The crop-only photo editor (operation type 32) as the picker and the camera open it, with
// capture options that ask for a fixed crop size. While its view is on screen the navigation
// controller's own bar is hidden, without animation, and the status bar is hidden.
#pragma once

#include "editor/KWPhotoEditingController.h"

class JZPhotoSizeEditController final : public KWPhotoEditingController {
    RT_CLASS(JZPhotoSizeEditController, KWPhotoEditingController)
public:
    JZPhotoSizeEditController() = default;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() override { return true; }
};
