// Driver actions for the system sounds and the camera's permission prompt (rows of the "UIDriver"
// feature).
#pragma once

#include "platform/uikit/UIKitDriver.h"

namespace uikitdriver {
// {} → [{id, file, time}] for every system sound played, oldest first: `file` is the sound's file,
// or "vibrate" for the vibration; `time` is when, in seconds since 1970 on the dispatch clock's
// calendar.
void systemSoundsAction(const UIKitDriverCall& call);
// {service: "camera", answer: "grant" or "deny", timeout?} → the camera's authorization status
// (3 authorized, 2 denied) once the camera prompt that waits for the user has been answered so;
// 3 when no prompt waits within the time. The permission prompt action calls it for "camera".
void answerCameraPermissionPrompt(const UIKitDriverCall& call);
} // namespace uikitdriver
