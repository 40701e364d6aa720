// The album grid the picker pushes on the camera roll. This first form carries only what the
// picker sets on it and shows the album's name as its title; the grid comes with the grid page.
#pragma once

#include "picker/JZQPAlbumModel.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

class JZQPPhotoPickerController : public UIViewController {
    RT_CLASS(JZQPPhotoPickerController, UIViewController)
public:
    JZQPPhotoPickerController() = default;

    bool isFirstAppear() const { return m_isFirstAppear; }
    void setIsFirstAppear(bool first) { m_isFirstAppear = first; }
    long columnNumber() const { return m_columnNumber; }
    void setColumnNumber(long columns) { m_columnNumber = columns; }
    const rt::Ref<JZQPAlbumModel>& model() const { return m_model; }
    void setModel(rt::Ref<JZQPAlbumModel> model);

    void viewDidLoad() override;

private:
    bool m_isFirstAppear { false };
    long m_columnNumber { 0 };
    rt::Ref<JZQPAlbumModel> m_model;
};
