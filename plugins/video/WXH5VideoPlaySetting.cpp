#include "plugins/video/WXH5VideoPlaySetting.h"

rt::Ref<WXH5VideoPlaySetting> WXH5VideoPlaySetting::initWithOptions(const rt::Object* options)
{
    auto setting = rt::make<WXH5VideoPlaySetting>();
    auto* dict = dynamic_cast<const NSDictionary*>(options);
    if (dict && dict->count() > 0)
        setting->readOptions(dict, true);
    return setting;
}

RT_IMPLEMENT(WXH5VideoPlaySetting)
{
    cls.classMethod<&WXH5VideoPlaySetting::initWithOptions>("initWithOptions:");
    cls.classMethod<&WXH5VideoPlaySetting::directionFromObject>("directionFromObject:");
}
