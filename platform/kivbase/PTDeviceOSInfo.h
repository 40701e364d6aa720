// The engine's idea of the operating system it runs on: a level (1 old, 2 current, 3 and above
// newer) that plug-ins consult for behaviour that differs between levels, and the device type: the
// types 16 to 30 are phones with a notch (kNotchedPhone is the default phone's, as the default
// screen has a notch). Tests may set both.
#pragma once

#include "platform/runtime/Declare.h"

class PTDeviceOSInfo final : public rt::Object {
    RT_CLASS(PTDeviceOSInfo, rt::Object)
public:
    static long systemVersion();
    static void setSystemVersion(long level);

    static constexpr long kNotchedPhone = 16;
    static constexpr long kPlainPhone = 8;
    static long deviceType();
    static void setDeviceType(long type);
    // Whether a device type is one of the phones with a notch.
    static bool isNotchedType(long type) { return type >= 16 && type <= 30; }
};
