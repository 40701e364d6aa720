#include "platform/kivbase/PTDeviceInfo.h"

#include "platform/base/NSUUID.h"
#include "platform/uikit/UIDevice.h"

#include <atomic>

namespace {

std::atomic<bool> g_deviceRooted { false };
std::mutex g_deviceInfoLock;
rt::Ref<PTDeviceInfo> g_deviceInfo;

rt::Ref<PTDeviceInfo> freshDeviceInfo()
{
    auto info = rt::make<PTDeviceInfo>();
    info->setJZID(NSUUID::UUID()->UUIDString()->utf8());
    info->setModel(UIDevice::currentDevice()->model()->utf8());
    return info;
}

} // namespace

rt::Ref<PTDeviceInfo> PTDeviceInfo::deviceInfo()
{
    std::lock_guard guard(g_deviceInfoLock);
    if (!g_deviceInfo)
        g_deviceInfo = freshDeviceInfo();
    return g_deviceInfo;
}

bool PTDeviceInfo::isRoot()
{
    return g_deviceRooted.load();
}

void PTDeviceInfo::setIsRoot(bool rooted)
{
    g_deviceRooted = rooted;
}

rt::Ref<NSString> PTDeviceInfo::JZID() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_jzid);
}

rt::Ref<NSString> PTDeviceInfo::model() const
{
    std::lock_guard guard(m_lock);
    return nsstr(m_model);
}

void PTDeviceInfo::setJZID(std::string id)
{
    std::lock_guard guard(m_lock);
    m_jzid = std::move(id);
}

void PTDeviceInfo::setModel(std::string model)
{
    std::lock_guard guard(m_lock);
    m_model = std::move(model);
}

void PTDeviceInfo::resetForTests()
{
    g_deviceRooted = false;
    auto info = freshDeviceInfo();
    std::lock_guard guard(g_deviceInfoLock);
    g_deviceInfo = std::move(info);
}

RT_IMPLEMENT(PTDeviceInfo)
{
    cls.classMethod<&PTDeviceInfo::deviceInfo>("deviceInfo");
    cls.classMethod<&PTDeviceInfo::isRoot>("__isRoot");
    cls.method<&PTDeviceInfo::JZID>("JZID");
    cls.method<&PTDeviceInfo::model>("model");
}
