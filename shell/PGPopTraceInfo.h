// One open dialog of the native dialogs plug-in whose answer comes through a delegate message: its
// kind, the callback id it answers, the dialog and, for the legacy action sheet, which script
// buttons are destructive.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <cstdint>

class PGPopTraceInfo final : public rt::Object {
    RT_CLASS(PGPopTraceInfo, rt::Object)
public:
    // The kinds in use.
    static constexpr int64_t kCustomAlert = 3;
    static constexpr int64_t kLegacyPrompt = 4;
    static constexpr int64_t kLegacyActionSheet = 5;
    static constexpr int64_t kActionSheet = 6;

    static rt::Ref<PGPopTraceInfo> infoWithType(int64_t type, const rt::Ref<NSString>& callbackId);
    // The key of a dialog object in the trace table: its address as "%p" writes it.
    static rt::Ref<NSString> getObjectKey(const rt::Object* object);

    int64_t type { 0 };
    rt::Ref<NSString> JSCbID;
    rt::Id alertView;
    rt::Id actionSheet;
    // One number per script button, in script order: 1 for a destructive button, 0 otherwise.
    rt::Ref<NSArray> buttonIndexs;
};
