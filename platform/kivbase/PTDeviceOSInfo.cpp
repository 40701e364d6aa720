#include "platform/kivbase/PTDeviceOSInfo.h"

#include <atomic>

namespace {
std::atomic<long> g_level { 3 };
std::atomic<long> g_deviceType { PTDeviceOSInfo::kNotchedPhone };
} // namespace

long PTDeviceOSInfo::systemVersion()
{
    return g_level.load();
}

void PTDeviceOSInfo::setSystemVersion(long level)
{
    g_level = level;
}

long PTDeviceOSInfo::deviceType()
{
    return g_deviceType.load();
}

void PTDeviceOSInfo::setDeviceType(long type)
{
    g_deviceType = type;
}

RT_IMPLEMENT(PTDeviceOSInfo)
{
    cls.classMethod<&PTDeviceOSInfo::deviceType>("deviceType");
    cls.classMethod<&PTDeviceOSInfo::systemVersion>("systemVersion");
}
