// The on-screen keyboard as the application sees it: it comes up when a responder that takes typed
// text becomes first and goes down when the last one resigns, announcing each move with the
// platform's notifications on the default centre:
//   "UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification" (or Hide) at once,
//   "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidShowNotification" (or Hide) once the
//   animation's duration has passed on the dispatch clock.
// Each carries "UIKeyboardFrameBeginUserInfoKey" and "UIKeyboardFrameEndUserInfoKey" (CGRect values
// in screen coordinates), "UIKeyboardAnimationDurationUserInfoKey" (0.25),
// "UIKeyboardAnimationCurveUserInfoKey" (7) and "UIKeyboardIsLocalUserInfoKey" (yes). A responder
// becoming first while the keyboard is up announces a show again without a frame change, as the
// platform does.
//
// The keyboard's height is the screen's bottom inset plus 260 points (216 for the keys and 44 for
// the suggestions); tests may set another. The current input mode's primary language ("en-US" by
// default) is settable too.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <string>

class UIKeyboard final {
public:
    static UIKeyboard& shared();

    static constexpr double kAnimationDuration = 0.25;
    static constexpr long kAnimationCurve = 7;

    bool isVisible() const { return m_visible; }
    // Where the keyboard is (shown) or would be (hidden: just below the screen), in screen points.
    CGRect frame() const;
    CGRect shownFrame() const;

    // Called by UIResponder when the first responder changed; `wantsKeyboard` tells whether the new
    // one takes typed text (false when none is first any more).
    void firstResponderChanged(bool wantsKeyboard);

    // Test side.
    void setHeight(double height) { m_height = height; }
    double height() const;
    void setPrimaryLanguage(std::string language) { m_primaryLanguage = std::move(language); }
    const std::string& primaryLanguage() const { return m_primaryLanguage; }
    // Hidden, default height and language, without notifications.
    void resetForTests();

private:
    void announce(bool show, CGRect begin, CGRect end, bool frameChanges);

    bool m_visible { false };
    double m_height { 0 };
    std::string m_primaryLanguage { "en-US" };
    // Bumped by every move, so a late "did" of an earlier move is dropped.
    unsigned long m_generation { 0 };
};

// The input mode of the keyboard: its primary language.
class UITextInputMode final : public rt::Object {
    RT_CLASS(UITextInputMode, rt::Object)
public:
    static rt::Ref<UITextInputMode> currentInputMode();
    rt::Ref<NSString> primaryLanguage() const;
};
