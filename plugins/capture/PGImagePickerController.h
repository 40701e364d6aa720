// The camera plug-in's picker and the full-screen host a crop capture keeps it in.
//
// PGImagePickerController is the platform camera picker with what the plug-in needs to finish a
// capture on its own: the callback id of the call that opened it, the file it is written to, and
// the popover it is shown in on a pad. It never rotates and ignores layout and memory warnings.
//
// PGEmptyBlackViewController is the host of a crop capture: the picker's view is put into it (the
// picker is no child controller), and the crop editor is pushed onto the picker's own stack, so a
// cancelled crop can show a fresh camera in the same host without presenting anything again.
//
// Main thread only, except the fields the saving reads off it (callback id, file, animated), which
// are set before the picker is shown and not changed after.
#pragma once

#include "platform/avfoundation/UIImagePickerController.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPopoverPresentationController.h"

class PGImagePickerController final : public UIImagePickerController {
    RT_CLASS(PGImagePickerController, UIImagePickerController)
public:
    PGImagePickerController() = default;

    const rt::Ref<NSString>& callbackId() const { return m_callbackId; }
    void setCallbackId(rt::Ref<NSString> callbackId) { m_callbackId = std::move(callbackId); }
    const rt::Ref<UIPopoverController>& popoverController() const { return m_popoverController; }
    void setPopoverController(rt::Ref<UIPopoverController> popover)
    {
        m_popoverController = std::move(popover);
    }
    bool popoverSupported() const { return m_popoverSupported; }
    void setPopoverSupported(bool supported) { m_popoverSupported = supported; }
    // Absolute path of the capture's file.
    const rt::Ref<NSString>& saveFileName() const { return m_saveFileName; }
    void setSaveFileName(rt::Ref<NSString> path) { m_saveFileName = std::move(path); }
    // Dismiss animated.
    bool animated() const { return m_animated; }
    void setAnimated(bool animated) { m_animated = animated; }

    bool shouldAutorotate() override { return false; }
    void didReceiveMemoryWarning() override { }

private:
    rt::Ref<NSString> m_callbackId;
    rt::Ref<UIPopoverController> m_popoverController;
    bool m_popoverSupported { false };
    rt::Ref<NSString> m_saveFileName;
    bool m_animated { true };
};

class PGEmptyBlackViewController final : public UINavigationController {
    RT_CLASS(PGEmptyBlackViewController, UINavigationController)
public:
    PGEmptyBlackViewController() = default;

    // Empties the host's view and shows the picker's view in it, over the host's bounds. The
    // picker is no child controller, but it appears and disappears with the host, and a picker
    // put into a host on screen appears at once (the one it replaces disappears).
    void addImagePicker(UIImagePickerController* picker);
    rt::Ref<UIImagePickerController> imagePicker() const { return m_picker.lock(); }

protected:
    std::vector<rt::Ref<UIViewController>> appearanceChildren() const override;

private:
    rt::Weak<UIImagePickerController> m_picker;
};
