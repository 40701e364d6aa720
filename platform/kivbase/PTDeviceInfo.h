// Facts about the device that the engine hands to plug-ins and typed-script code: whether the
// device is rooted, and the shared device record with its identifier (JZID, made once per process
// unless set) and model (the device's, "iPhone" or "iPad"). Tests set every fact. Thread-safe.
#pragma once

#include "platform/base/NSString.h"
#include "platform/runtime/Declare.h"

#include <mutex>
#include <string>

class PTDeviceInfo final : public rt::Object {
    RT_CLASS(PTDeviceInfo, rt::Object)
public:
    PTDeviceInfo() = default;

    // The process's device record.
    static rt::Ref<PTDeviceInfo> deviceInfo();
    // __isRoot: whether the device is rooted (never, unless a test says so).
    static bool isRoot();

    rt::Ref<NSString> JZID() const;
    rt::Ref<NSString> model() const;

    // Test side.
    static void setIsRoot(bool rooted);
    void setJZID(std::string id);
    void setModel(std::string model);
    // A fresh record (a new identifier, the device's model) and a device that is not rooted.
    static void resetForTests();

private:
    mutable std::mutex m_lock;
    std::string m_jzid;
    std::string m_model;
};
