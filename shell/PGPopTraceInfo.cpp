#include "shell/PGPopTraceInfo.h"

rt::Ref<PGPopTraceInfo> PGPopTraceInfo::infoWithType(int64_t type, const rt::Ref<NSString>& callbackId)
{
    auto info = rt::make<PGPopTraceInfo>();
    info->type = type;
    info->JSCbID = callbackId ? NSString::stringWithUTF16(callbackId->utf16()) : nullptr;
    return info;
}

rt::Ref<NSString> PGPopTraceInfo::getObjectKey(const rt::Object* object)
{
    return NSString::string(rt::addressText(object));
}

RT_IMPLEMENT(PGPopTraceInfo)
{
    cls.classMethod<&PGPopTraceInfo::infoWithType>("infoWithType:cb:");
    cls.classMethod<&PGPopTraceInfo::getObjectKey>("getObjectKey:");
    cls.field<&PGPopTraceInfo::type>("type");
    cls.field<&PGPopTraceInfo::JSCbID>("JSCbID", rt::Ownership::Strong);
    cls.field<&PGPopTraceInfo::alertView>("alertView", rt::Ownership::Strong);
    cls.field<&PGPopTraceInfo::actionSheet>("actionSheet", rt::Ownership::Strong);
    cls.field<&PGPopTraceInfo::buttonIndexs>("buttonIndexs", rt::Ownership::Strong);
}
