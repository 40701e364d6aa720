#include "picker/JZQPPhotoPickerController.h"

#include "platform/coregraphics/UIColor.h"

void JZQPPhotoPickerController::setModel(rt::Ref<JZQPAlbumModel> model)
{
    m_model = std::move(model);
    if (m_model)
        setTitle(m_model->name()->utf8());
}

void JZQPPhotoPickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
}

RT_IMPLEMENT(JZQPPhotoPickerController)
{
    cls.property<&JZQPPhotoPickerController::isFirstAppear, &JZQPPhotoPickerController::setIsFirstAppear>(
        "isFirstAppear");
    cls.property<&JZQPPhotoPickerController::columnNumber, &JZQPPhotoPickerController::setColumnNumber>(
        "columnNumber");
    cls.property<&JZQPPhotoPickerController::model, &JZQPPhotoPickerController::setModel>(
        "model", rt::Ownership::Strong);
}
