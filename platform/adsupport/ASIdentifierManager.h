// The platform's advertising-identifier manager. The identifier is fixed for the process (a test
// may set it); from system version 14 on it reads as all zeros unless tracking is authorised, as
// the platform's does.
#pragma once

#include "platform/base/NSUUID.h"
#include "platform/runtime/Declare.h"

class ASIdentifierManager final : public rt::Object {
    RT_CLASS(ASIdentifierManager, rt::Object)
public:
    ASIdentifierManager() = default;
    static rt::Ref<ASIdentifierManager> sharedManager();

    rt::Ref<NSUUID> advertisingIdentifier() const;

    // Test side.
    static void setAdvertisingIdentifier(rt::Ref<NSUUID> identifier);
};
