#include "plugins/capture/PGImagePickerController.h"

#include "platform/coregraphics/UIColor.h"

RT_IMPLEMENT(PGImagePickerController)
{
    cls.property<&PGImagePickerController::callbackId, &PGImagePickerController::setCallbackId>(
        "callbackId", rt::Ownership::Copy);
    cls.property<&PGImagePickerController::popoverController, &PGImagePickerController::setPopoverController>(
        "popoverController");
    cls.property<&PGImagePickerController::popoverSupported, &PGImagePickerController::setPopoverSupported>(
        "popoverSupported");
    cls.property<&PGImagePickerController::saveFileName, &PGImagePickerController::setSaveFileName>(
        "saveFileName", rt::Ownership::Copy);
    cls.property<&PGImagePickerController::animated, &PGImagePickerController::setAnimated>("animated");
}

RT_IMPLEMENT(PGEmptyBlackViewController)
{
    cls.method<&PGEmptyBlackViewController::addImagePicker>("addImagePicker:");
}

void PGEmptyBlackViewController::addImagePicker(UIImagePickerController* picker)
{
    auto host = view();
    bool shown = isVisible();
    auto previous = m_picker.lock();
    if (previous && previous.get() != picker && shown) {
        previous->beginAppearanceTransition(false, false);
        previous->endAppearanceTransition();
    }
    // Over a copy: each removal shortens the host's own list.
    auto previousViews = host->subviews();
    for (auto& subview : previousViews)
        subview->removeFromSuperview();
    m_picker = rt::Ref<UIImagePickerController>(picker);
    if (!picker)
        return;
    auto content = picker->view();
    content->setFrame(host->bounds());
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    host->addSubview(content);
    if (shown && previous.get() != picker) {
        picker->beginAppearanceTransition(true, false);
        picker->endAppearanceTransition();
    }
}

std::vector<rt::Ref<UIViewController>> PGEmptyBlackViewController::appearanceChildren() const
{
    auto children = UINavigationController::appearanceChildren();
    if (auto picker = m_picker.lock())
        children.push_back(picker);
    return children;
}
