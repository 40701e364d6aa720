// The full photo editor as the picker's preview opens it (operation type 45: draw, text, splash,
// crop). While its view is on screen the navigation controller's own bar is hidden, without
// animation, and the status bar is hidden.
#pragma once

#include "editor/KWPhotoEditingController.h"

class JZPhotoEditingController final : public KWPhotoEditingController {
    RT_CLASS(JZPhotoEditingController, KWPhotoEditingController)
public:
    JZPhotoEditingController() = default;

    // The picker's asset model; nothing in the system sets or reads it.
    const rt::Id& assetModel() const { return m_assetModel; }
    void setAssetModel(const rt::Id& model) { m_assetModel = model; }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() override { return true; }

private:
    rt::Id m_assetModel;
};
