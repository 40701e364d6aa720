// Driver actions for notifications and the share sheet (rows of the "UIDriver" feature).
#pragma once

#include "platform/uikit/UIKitDriver.h"

namespace uikitdriver {
// {userInfo, active?} → nothing: a remote notification reaches the application delegate, with the
// application active (default) or, for active false, inactive (it becomes active again after).
void deliverRemoteNotificationAction(const UIKitDriverCall& call);
// {} → true once the notification shown last was opened as a person opens it; 3 when none was shown.
void openLastNotificationAction(const UIKitDriverCall& call);
// {} → [{identifier, title, subtitle, body, sound, interval, attachments: [file names]}], oldest first.
void pendingNotificationsAction(const UIKitDriverCall& call);
// {completed?, activityType?, timeout?} → the shared items' count once the shown activity sheet was
// answered: an activity completed (default) or, for completed false, dismissed; 3 when no sheet shows.
void answerActivitySheetAction(const UIKitDriverCall& call);
} // namespace uikitdriver
