#include "platform/kivbase/PTDeviceOSInfo.h"

#include <atomic>

namespace {
std::atomic<long> g_level { 3 };
} // namespace

long PTDeviceOSInfo::systemVersion()
{
    return g_level.load();
}

void PTDeviceOSInfo::setSystemVersion(long level)
{
    g_level = level;
}

RT_IMPLEMENT(PTDeviceOSInfo)
{
    cls.classMethod<&PTDeviceOSInfo::systemVersion>("systemVersion");
}
