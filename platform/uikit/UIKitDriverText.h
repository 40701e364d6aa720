// The driver's actions for text, alerts, popovers and pickers (see UIKitDriver.h): a C++ side for
// tests and the rows of the "UIDriver" feature for packaged test applications. Each waits, with
// the call's limit, until what it acts on is on screen.
//
//   tapAlertAction    {title? | index?, timeout?}     taps an action of the frontmost alert or
//                                                     action sheet → the action's title
//   tapBarItem        {title, timeout?}               taps the control showing a bar item's title
//                                                     → its description line
//   type              {text, target?, timeout?}       taps the target (when given) to make it first,
//                                                     then types the text a cluster at a time ("\n"
//                                                     is the return key) → the responder's text
//   deleteBackward    {count?, target?, timeout?}     the delete key, `count` times (1 by default)
//                                                     → the responder's text
//   setMarkedText     {text, caret?, target?, timeout?}  an input method's composition: `text` is
//                                                     marked, the caret `caret` units into it (its
//                                                     end by default) → the responder's text
//   commitMarkedText  {text?, target?, timeout?}      ends the composition: `text` (a candidate
//                                                     chosen) is typed over it, or without one what
//                                                     was composed stays → the responder's text
//   turnPickerWheel   {target, component, rows, timeout?}  turns a picker's or date picker's wheel
//                                                     → the row it stopped at
//   setDate           {target, seconds, timeout?}     a date picker takes the date (seconds since
//                                                     1970) as a person chose it → the date taken
//   tapOutsidePopover {timeout?}                      taps the window outside the showing popover
#pragma once

#include "platform/uikit/UIKitDriver.h"

#include <optional>
#include <string>
#include <string_view>

class UIAlertController;
class UIView;

namespace uikitdriver {

// The frontmost alert controller presented in the key window, or nothing.
rt::Ref<UIAlertController> shownAlert();
// Taps the action titled `title` (else the one at `index`); the handler runs once the alert has gone.
ErrorOr<std::string, UIKitDriverError> tapAlertAction(std::string_view title, std::optional<size_t> index);
// Each makes `target` first (a tap) when given, then acts on the first responder as its keyboard
// would, and answers its whole text.
ErrorOr<std::string, UIKitDriverError> typeText(UIView* target, std::u16string_view text);
ErrorOr<std::string, UIKitDriverError> deleteBackward(UIView* target, size_t count);
// `caret` is cut to the text's length.
ErrorOr<std::string, UIKitDriverError> setMarkedText(UIView* target, std::u16string_view text, size_t caret);
// An empty `text` keeps what was composed as typed.
ErrorOr<std::string, UIKitDriverError> commitMarkedText(UIView* target, std::u16string_view text);
ErrorOr<long, UIKitDriverError> turnPickerWheel(UIView& picker, long component, long rows);
ErrorOr<double, UIKitDriverError> setPickerDate(UIView& picker, double secondsSince1970);
// Taps the top-left corner of the window, or another corner the popover leaves free.
ErrorOr<void, UIKitDriverError> tapOutsidePopover();

void tapAlertActionAction(const UIKitDriverCall& call);
void tapBarItemAction(const UIKitDriverCall& call);
void typeAction(const UIKitDriverCall& call);
void deleteBackwardAction(const UIKitDriverCall& call);
void setMarkedTextAction(const UIKitDriverCall& call);
void commitMarkedTextAction(const UIKitDriverCall& call);
void turnPickerWheelAction(const UIKitDriverCall& call);
void setDateAction(const UIKitDriverCall& call);
void tapOutsidePopoverAction(const UIKitDriverCall& call);

} // namespace uikitdriver
