// What a page's `start` options choose for a scan view, the same for the web plug-in and the weex
// component: where a kept frame is written and which sound a result plays.
#pragma once

#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/kivbase/QNDCoreAppContext.h"

#include <optional>
#include <string>
#include <string_view>

// The file a start that keeps its decoded frame writes to: a folder gets a new "barcode_NUMBER.jpg",
// a file name is used as it is. Nothing, said on stderr after `caller`, when it is no place
// scripts may write.
rt::Ref<NSString> scanFrameFilePath(
    const NSString& filename, const QNDCoreAppContext* app, std::string_view caller);

// The sound file a start's "sound" option names: the beep for "default" (also for no text),
// nothing for "none", else the page path resolved against `base`, when pages may read it.
std::optional<std::string> scanSoundPath(
    const rt::Object* sound, const NSURL* base, const QNDCoreAppContext* app);
