// The input control of a drawing view: a text field (`slaveView`) placed where the page drew it,
// styled from the page's input styles, whose focus and text the page reads and sets by draw id.
//
// Styles: "type" ("text" by default, "password", "number", "email", "tel", "url"), "placeholder",
// "fontSize" (length, default 16), "color", "borderColor", "borderWidth" (length),
// "borderRadius" (length), "textAlign" ("left", "center", "right"), and "wid", the page whose
// script drew the control.
#pragma once

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

class PGNVInputControl final : public UIView {
    RT_CLASS(PGNVInputControl, UIView)
public:
    PGNVInputControl();
    // Takes the styles; answers itself.
    rt::Ref<PGNVInputControl> initWithStyle(const NSDictionary* style);

    const rt::Ref<UITextField>& slaveView() const { return m_field; }
    rt::Ref<NSString> text() const { return m_field->textString(); }
    bool isFocus() const { return m_field->isFirstResponder(); }
    // Focus brings the keyboard up (when the control is in a window); false takes it away.
    void setFocus(bool focus);
    // The page id the styles named under "wid".
    rt::Ref<NSString> pageID() const { return m_pageID; }

protected:
    void layoutSubviews() override;

private:
    rt::Ref<UITextField> m_field;
    rt::Ref<NSString> m_pageID;
};
