#include "platform/kivbase/PGObject.h"

#include "platform/base/NSUUID.h"

rt::Ref<NSString> PGObject::genUUID(std::string_view prefix)
{
    return nsstr(std::string(prefix) + NSUUID::UUID()->UUIDString()->utf8());
}

RT_IMPLEMENT(PGObject)
{
    cls.classMethod<&PGObject::genUUID>("genUUID:");
}
