// A compiled typed-script module at its smallest: a class of its own whose method reaches into the
// typed-script runtime, so the module cannot load without it.
#include "foundation/core/ZYLCallback.h"

#include "platform/runtime/Declare.h"

namespace {

class ZYLModuleProbe final : public rt::Object {
    RT_CLASS(ZYLModuleProbe, rt::Object)
public:
    long long callbackCount() { return static_cast<long long>(zyl::ZYLCallbackTable::shared().count()); }
};

} // namespace

RT_IMPLEMENT(ZYLModuleProbe)
{
    cls.method<&ZYLModuleProbe::callbackCount>("callbackCount");
}
