// The "processing" overlay laid over the key window by the picker and by the stand-alone progress
// screen: a clear custom button that keeps a zero-size frame (it neither covers the screen nor
// takes touches) holding a 120 × 90 box with corners of 8, dark grey at alpha 0.7, a white
// activity indicator and a centred white label of 15 points. The parts are made once and reused.
// Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <string_view>

class JZQPProcessingOverlay final {
public:
    bool isBuilt() const { return static_cast<bool>(m_button); }
    // Makes the parts with the label's text; nothing once they are made.
    void build(std::string_view text);
    // Starts the indicator and puts the button on the key window.
    void show();
    // Stops the indicator and takes the button off its window.
    void hide();
    bool isShown() const { return m_button && m_button->superview(); }
    // The box centred in `size` (a controller's view's measures), the indicator and the label in it.
    void layout(CGSize size);

    const rt::Ref<UIButton>& button() const { return m_button; }
    const rt::Ref<UIView>& container() const { return m_container; }
    const rt::Ref<UIActivityIndicatorView>& indicator() const { return m_indicator; }
    const rt::Ref<UILabel>& label() const { return m_label; }

private:
    rt::Ref<UIButton> m_button;
    rt::Ref<UIView> m_container;
    rt::Ref<UIActivityIndicatorView> m_indicator;
    rt::Ref<UILabel> m_label;
};
