// A two-state image button (play/pause, mute, full screen): a touch toggles it before its owner's
// targets hear value-changed, and it shows its on or off image.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

class H5SwitchButton : public UIControl {
    RT_CLASS(H5SwitchButton, UIControl)
public:
    H5SwitchButton();
    explicit H5SwitchButton(CGRect frame);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // After the toggle, on means "play now".
    bool isNeedPlay() const { return m_on; }
    void clickSwitch();
    void setOnImage(const rt::Ref<UIImage>& image);
    void setOffImage(const rt::Ref<UIImage>& image);
    rt::Ref<UIImageView> imageview();
    const rt::Ref<UILabel>& textLabel() const { return m_textLabel; }

private:
    void setUp();
    void showImage();

    bool m_on { false };
    rt::Ref<UIImageView> m_imageview;
    rt::Ref<UILabel> m_textLabel;
    rt::Ref<UIImage> m_onImage;
    rt::Ref<UIImage> m_offImage;
};
