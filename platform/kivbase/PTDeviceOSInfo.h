// The engine's idea of the operating system it runs on: a level (1 old, 2 current, 3 and above
// newer) that plug-ins consult for behaviour that differs between levels. Tests may set it.
#pragma once

#include "platform/runtime/Declare.h"

class PTDeviceOSInfo final : public rt::Object {
    RT_CLASS(PTDeviceOSInfo, rt::Object)
public:
    static long systemVersion();
    static void setSystemVersion(long level);
};
