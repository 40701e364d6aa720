// The instance registry: every native object a script constructs gets a numeric id (the decimal
// text of a process-wide counter, never reused) under which later calls find it. The monitor of the
// ZYLBridge class object guards the counter and the table.
#pragma once

#include "platform/runtime/Declare.h"

#include <string>

namespace zyl {

class ZYLBridge final : public rt::Object {
    RT_CLASS(ZYLBridge, rt::Object)
public:
    // The next id; nothing is stored.
    static long long getInstanceId();
    // Stores the object under a new id and answers the id.
    static long long storeInstance(rt::Id obj);
    // The id the object is stored under (the first entry holding that very object), or a new one.
    static long long registerJavaScriptClassInstance(rt::Id obj);
    // The object stored under exactly this id text ("01" is not "1"), or nothing.
    static rt::Id getInstanceById(const std::string& id);
    // Removes the first entry whose object, or whose reflected "__instance" member, is `obj`.
    static void destroyInstance(const rt::Id& obj);
    // The number of stored objects (tests).
    static size_t instanceCount();
};

} // namespace zyl
