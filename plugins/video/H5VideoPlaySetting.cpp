#include "plugins/video/H5VideoPlaySetting.h"

#include "platform/base/NSNumber.h"
#include "platform/kivbase/PGPluginParamHelper.h"

#include <cctype>
#include <string>

rt::Ref<NSDictionary> H5VideoPlaySetting::objectFitMap()
{
    static const rt::Ref<NSDictionary> map = NSDictionary::dictionary({
        { nsstr("contain"), NSNumber::numberWithInt(0) },
        { nsstr("fill"), NSNumber::numberWithInt(1) },
        { nsstr("cover"), NSNumber::numberWithInt(2) },
    });
    return map;
}

long long H5VideoPlaySetting::directionFromObject(const rt::Object* value)
{
    if (auto* text = dynamic_cast<const NSString*>(value); text && text->length() == 0)
        return 2;
    switch (PGPluginParamHelper::getIntValue(value, -1)) {
    case 0:
        return 0;
    case 90:
        return 1;
    default:
        return 2;
    }
}

namespace {

// "show-fullscreen-btn" as a weex page names it: "showFullscreenBtn".
std::string settingCamelKey(std::string_view key)
{
    std::string out;
    bool upper = false;
    for (char c : key) {
        if (c == '-') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

} // namespace

rt::Ref<H5VideoPlaySetting> H5VideoPlaySetting::initWithOptions(const rt::Object* options)
{
    auto setting = rt::make<H5VideoPlaySetting>();
    auto* dict = dynamic_cast<const NSDictionary*>(options);
    if (dict && dict->count() > 0)
        setting->readOptions(dict, false);
    return setting;
}

void H5VideoPlaySetting::readOptions(const NSDictionary* dict, bool camelCase)
{
    using P = PGPluginParamHelper;
    auto key
        = [camelCase](std::string_view web) { return camelCase ? settingCamelKey(web) : std::string(web); };
    auto& s = *this;
    s.url = P::getStringValueInDict(dict, "src");
    s.initialTime = P::getFloatValueInDict(dict, key("initial-time"), 0);
    s.duration = P::getFloatValueInDict(dict, "duration", 0);

    struct Flag {
        const char* key;
        bool H5VideoPlaySetting::*field;
    };
    static constexpr Flag kFlags[] = {
        { "controls", &H5VideoPlaySetting::isShowControls },
        { "enable-danmu", &H5VideoPlaySetting::enableDanmu },
        { "autoplay", &H5VideoPlaySetting::isAutoplay },
        { "loop", &H5VideoPlaySetting::isLoop },
        { "muted", &H5VideoPlaySetting::isMuted },
        { "page-gesture", &H5VideoPlaySetting::isEnablePageGesture },
        { "show-progress", &H5VideoPlaySetting::isShowProgress },
        { "show-fullscreen-btn", &H5VideoPlaySetting::isShowFullscreenBtn },
        { "show-play-btn", &H5VideoPlaySetting::isShowPlayBtn },
        { "show-mute-btn", &H5VideoPlaySetting::isShowMuteBtn },
        { "show-center-play-btn", &H5VideoPlaySetting::isShowCenterPlayBtn },
        { "enable-progress-gesture", &H5VideoPlaySetting::isEnableProgressGesture },
        { "enable-play-gesture", &H5VideoPlaySetting::enablePlayGesture },
        { "vslide-gesture-in-fullscreen", &H5VideoPlaySetting::vslideGestureInFullscreen },
    };
    for (const Flag& flag : kFlags)
        s.*flag.field = P::getBoolValueInDict(dict, key(flag.key), s.*flag.field);
    s.isShowDanmuBtn = P::getBoolValueInDict(dict, key("danmu-btn"), false);
    s.isShowLoading = P::getBoolValueInDict(dict, key("show-loading"), true);

    s.danmuList = P::getArrayValueInDict(dict, key("danmu-list"));
    s.advanced = P::getArrayValueInDict(dict, "advanced");
    s.headers = P::getJSONValueInDict(dict, "header");

    rt::Id direction = dict->objectForKey("direction");
    s.direction = direction ? directionFromObject(direction.get()) : 2;

    rt::Id fit = camelCase ? nullptr : dict->objectForKey("object-fit");
    if (!fit)
        fit = dict->objectForKey("objectFit");
    if (fit)
        s.objectFit = P::getEnumValue(fit.get(), objectFitMap().get(), 0);

    s.poster = P::getStringValueInDict(dict, "poster");
    if (!camelCase)
        s.position = P::getStringValueInDict(dict, "position");
    s.title = P::getStringValueInDict(dict, "title", nsstr(""));
}

RT_IMPLEMENT(H5VideoPlaySetting)
{
    cls.classMethod<&H5VideoPlaySetting::initWithOptions>("initWithOptions:");
    cls.classMethod<&H5VideoPlaySetting::directionFromObject>("directionFromObject:");
}
