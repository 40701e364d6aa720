// The scrolling-comment switch of the bottom bar: its selected state means comments on; a touch
// toggles it before its owner's targets hear value-changed.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UILabel.h"

class H5DanmuSwitchView final : public UIControl {
    RT_CLASS(H5DanmuSwitchView, UIControl)
public:
    H5DanmuSwitchView();
    explicit H5DanmuSwitchView(CGRect frame);

    void clickSwitch();
    const rt::Ref<UILabel>& textLabel() const { return m_textLabel; }

private:
    void setUp();

    rt::Ref<UILabel> m_textLabel;
};
