// Driver actions for permission prompts and the photo library (rows of the "UIDriver" feature).
#pragma once

#include "platform/uikit/UIKitDriver.h"

#include <string>

namespace uikitdriver {
// {service, answer, ids?, timeout?} → what the service's permission says once its pending prompt
// was answered as a person answers it. Each service that asks has a row of its own in the table of
// QNDUIDriverPhotos.cpp; an unknown service fails with 2, a prompt that is not pending in time
// with 3.
void answerPermissionPromptAction(const UIKitDriverCall& call);

// One service's prompt answer; `answer` is the call's "answer" text, not yet checked.
using PermissionPromptAnswerer = void (*)(const UIKitDriverCall& call, const std::string& answer);
// The photo library's: grant, limited (`ids` become the allowed assets) or deny → the read-write
// status (3 authorized, 4 limited, 2 denied).
void answerPhotosPermissionPrompt(const UIKitDriverCall& call, const std::string& answer);

// {ids, cancel?, timeout?} → the allowed asset ids, once the shown limited-library picker was
// answered: the cells whose check differs from `ids` are tapped, then Done (Cancel for cancel true).
// 3 when no picker shows in time; 2 for an id the picker does not show.
void chooseLimitedPhotosAction(const UIKitDriverCall& call);
// {} → [{id, filename, mediaType, pixelWidth, pixelHeight, creationDate, duration}], every asset in
// the library's order whatever the access.
void photoLibraryAction(const UIKitDriverCall& call);
// {ids} → how many of the assets were removed from the library.
void deletePhotoAssetsAction(const UIKitDriverCall& call);
} // namespace uikitdriver
