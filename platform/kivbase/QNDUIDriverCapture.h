// Driver actions for the system image picker (rows of the "UIDriver" feature): what a person does on
// its camera and library screens. Each waits, at most the call's timeout, for a picker on screen;
// none in time answers 3.
#pragma once

#include "platform/uikit/UIKitDriver.h"

namespace uikitdriver {
// {orientation?, timeout?} → {width, height} of the photo the camera screen took; `orientation`
// ("up", "down", "left", "right" and their "...Mirrored" forms) is how the device was turned.
void takePictureAction(const UIKitDriverCall& call);
// {timeout?} → null once the camera screen records a movie (switched from photos first when it
// offers both, as takePicture switches to photos).
void startRecordingAction(const UIKitDriverCall& call);
// {timeout?} → {seconds} recorded, once the recording stopped (its movie then reaches the delegate).
void stopRecordingAction(const UIKitDriverCall& call);
// {timeout?} → null: the picker's Cancel.
void cancelImagePickerAction(const UIKitDriverCall& call);
// {path, timeout?} → "public.image" or "public.movie": the library screen's choice of the file at
// `path` (a page path such as "_www/photo.jpg").
void pickFromLibraryAction(const UIKitDriverCall& call);
} // namespace uikitdriver
