// The scrolling-comment switch of the bottom bar: its selected state means comments on; a touch
// toggles it before its owner's targets hear value-changed. It shows a capsule caption (the user
// text for "Barrage", 10-point system font) 20 points wider and 6 points taller than the text,
// green when selected and white when not (platform defaults until the first setSelected).
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UILabel.h"

class H5DanmuSwitchView : public UIControl {
    RT_CLASS(H5DanmuSwitchView, UIControl)
public:
    H5DanmuSwitchView();
    explicit H5DanmuSwitchView(CGRect frame);

    // The selected state, then the caption's text and border colours; sends nothing.
    void setSelected(bool selected) override;
    void clickSwitch();
    const rt::Ref<UILabel>& textLabel() const { return m_textLabel; }
    // The caption's size as fitted to its text when the switch was made.
    CGSize fittedTextSize() const { return m_fitted; }

private:
    void setUp();

    rt::Ref<UILabel> m_textLabel;
    CGSize m_fitted {};
};
