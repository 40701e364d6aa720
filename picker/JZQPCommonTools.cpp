#include "picker/JZQPCommonTools.h"

#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/PropertyList.h"
#include "platform/kivbase/H5CoreTool.h"
#include "platform/kivbase/JZIconFont.h"
#include "platform/kivbase/PTDeviceOSInfo.h"

bool JZQPCommonTools::qp_isIPhoneX()
{
    return PTDeviceOSInfo::isNotchedType(PTDeviceOSInfo::deviceType());
}

double JZQPCommonTools::qp_statusBarHeight()
{
    return qp_isIPhoneX() ? 44 : 20;
}

rt::Ref<NSDictionary> JZQPCommonTools::qp_getInfoDictionary()
{
    auto bundle = NSBundle::mainBundle();
    // The bundle has no localised info dictionary of its own: the plain one serves both.
    if (auto info = bundle->infoDictionary(); info && info->count() > 0)
        return info;
    if (auto path = bundle->pathForResource("Info", "plist")) {
        auto data = NSData::dataWithContentsOfFile(*path);
        auto list = data ? rt::dynamicCast<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
                        data.get(), NSPropertyListImmutable))
                         : nullptr;
        if (list)
            return list;
    }
    return rt::make<NSDictionary>();
}

rt::Ref<UIFont> JZQPCommonTools::qp_iconFontOfSize(double size)
{
    auto name = H5CoreTool::dynamicLoadFont(JZIconFont::iconFontPath());
    auto font = name ? UIFont::fontWithNameSize(name, size) : nullptr;
    return font ? font : UIFont::systemFontOfSize(size);
}

RT_IMPLEMENT(JZQPCommonTools)
{
    cls.classMethod<&JZQPCommonTools::qp_isIPhoneX>("qp_isIPhoneX");
    cls.classMethod<&JZQPCommonTools::qp_statusBarHeight>("qp_statusBarHeight");
    cls.classMethod<&JZQPCommonTools::qp_getInfoDictionary>("qp_getInfoDictionary");
}
