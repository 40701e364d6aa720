#include "picker/JZQPAlbumPickerController.h"

#include "platform/coregraphics/UIColor.h"

void JZQPAlbumPickerController::configTableView()
{
    ++m_configTableViewCount;
}

void JZQPAlbumPickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
}

RT_IMPLEMENT(JZQPAlbumPickerController)
{
    cls.property<&JZQPAlbumPickerController::isFirstAppear, &JZQPAlbumPickerController::setIsFirstAppear>(
        "isFirstAppear");
    cls.property<&JZQPAlbumPickerController::columnNumber, &JZQPAlbumPickerController::setColumnNumber>(
        "columnNumber");
    cls.method<&JZQPAlbumPickerController::configTableView>("configTableView");
}
