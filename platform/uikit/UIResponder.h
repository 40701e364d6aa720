// The base of objects that take part in the application's event chain: views, view controllers and
// application delegates.
//
// One responder at a time is the first responder: the one that receives typed text. Becoming first
// asks the current one to resign, and fails when it refuses; a view must be in a window to become
// first. A responder that takes typed text (takesKeyboardInput) brings the on-screen keyboard up
// when it becomes first and takes it down when it resigns (see UIKeyboard.h).
#pragma once

#include "platform/runtime/Declare.h"

class UIResponder : public rt::Object {
    RT_CLASS(UIResponder, rt::Object)
public:
    UIResponder() = default;

    // Whether the receiver may become first; no by default.
    virtual bool canBecomeFirstResponder() const { return false; }
    // Whether the receiver lets go when asked; yes by default.
    virtual bool canResignFirstResponder() const { return true; }
    // Makes the receiver first; false when it may not, when the current first responder refuses to
    // resign, or (for a view) when it is not in a window. True at once when it already is.
    virtual bool becomeFirstResponder();
    // Stops the receiver being first; false when it refuses. True when it was not first.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Whether being first brings up the keyboard (text fields and text views).
    virtual bool takesKeyboardInput() const { return false; }

    // The first responder of the application, or nothing.
    static rt::Ref<UIResponder> currentFirstResponder();

protected:
    // Whether the resignation under way was forced (endEditing: with force), so a responder's own
    // refusal (a delegate's "should end") is not asked.
    static bool isResignationForced();
    // Resigns the first responder whatever it answers to canResignFirstResponder.
    static bool forceResignFirstResponder();
    // Called after the receiver became first, and after it stopped being first.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
};
