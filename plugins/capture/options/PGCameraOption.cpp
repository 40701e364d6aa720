#include "plugins/capture/options/PGCameraOption.h"

#include "platform/base/NSDictionary.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "plugins/capture/options/PGOptionValues.h"

#include <cfloat>
#include <cmath>
#include <string_view>

namespace {

struct PGCameraOptionResolutionName final {
    std::string_view name;
    int64_t resolution;
};

// The page's names of the picker's video qualities (case matters).
constexpr PGCameraOptionResolutionName kPGCameraOptionResolutions[] = {
    { "640*480", 3 },
    { "1280*720", 4 },
    { "960*540", 5 },
    { "high", 0 },
    { "medium", 1 },
    { "low", 2 },
};

// Who the lines about ignored values name.
constexpr std::string_view kPGCameraOptionWho = "Camera";

// A duration the picker can hold: a negative, NaN or infinite one is no limit, a huge one stops at
// the largest float.
float pgCameraOptionDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return seconds >= FLT_MAX ? FLT_MAX : static_cast<float>(seconds);
}

} // namespace

rt::Ref<PGCameraOption> PGCameraOption::optionWithJSON(const rt::Object* options)
{
    auto option = rt::make<PGCameraOption>();
    auto* dictionary = dynamic_cast<const NSDictionary*>(options);
    if (!dictionary)
        return option;
    auto value = [dictionary](std::string_view key) { return dictionary->objectForKey(key); };

    bool resolutionTaken = false;
    if (auto* resolution = pgoption::textOf(value("resolution").get())) {
        std::string name = resolution->utf8();
        for (const auto& entry : kPGCameraOptionResolutions) {
            if (name == entry.name) {
                option->m_resolution = entry.resolution;
                resolutionTaken = true;
            }
        }
    }
    if (!resolutionTaken)
        pgoption::noteIgnoredValue(kPGCameraOptionWho, "resolution", value("resolution").get(),
            "\"1280*720\", \"960*540\", \"640*480\", \"high\", \"medium\" or \"low\"");
    if (auto crop = rt::dynamicCast<NSDictionary>(value("crop")))
        option->parseCrop(crop);
    if (auto compress = pgoption::boolValue(value("videoCompress").get()))
        option->m_videoCompress = *compress;
    option->parseSizeType(value("sizeType").get());
    auto* format = pgoption::textOf(value("format").get());
    if (format)
        option->m_encodingType = format->utf8() == g_qnd_string_png ? 0 : 1;
    if (!format || (format->utf8() != g_qnd_string_png && format->utf8() != "jpg"))
        pgoption::noteIgnoredValue(kPGCameraOptionWho, "format", value("format").get(), "\"png\" or \"jpg\"");
    if (auto* fileName = pgoption::textOf(value(g_qnd_string_filename).get()))
        option->m_savePath = fileName->copy();
    if (auto index = pgoption::integerValue(value("index").get()); index && *index == 2)
        option->m_cameraDevice = 1;
    option->m_videoMaximumDuration = pgCameraOptionDuration(
        PGPluginParamHelper::getFloatValueInDict(dictionary, "videoMaximumDuration", 0));

    if (auto popover = rt::dynamicCast<NSDictionary>(value(g_qnd_string_popover))) {
        // Each side must be a number; a missing one counts 0 and makes the rectangle unusable.
        bool valid = true;
        auto coordinate = [&](const char* key) -> double {
            auto* number = pgoption::numberOf(popover->objectForKey(key).get());
            if (!number) {
                valid = false;
                return 0;
            }
            return pgoption::int32Value(number).value_or(0);
        };
        double x = coordinate(g_qnd_string_left);
        double y = coordinate(g_qnd_string_top);
        double width = coordinate(g_qnd_string_width);
        double height = coordinate(g_qnd_string_height);
        option->m_rect = CGRect { { x, y }, { width, height } };
        option->m_rectValid = valid;
    }
    return option;
}

RT_IMPLEMENT(PGCameraOption)
{
    cls.property<&PGCameraOption::resolution, &PGCameraOption::setResolution>("resolution");
    cls.property<&PGCameraOption::cameraDevice, &PGCameraOption::setCameraDevice>("cameraDevice");
    cls.property<&PGCameraOption::captureMode, &PGCameraOption::setCaptureMode>("captureMode");
    cls.property<&PGCameraOption::encodingType, &PGCameraOption::setEncodingType>("encodingType");
    cls.property<&PGCameraOption::videoMaximumDuration, &PGCameraOption::setVideoMaximumDuration>(
        "videoMaximumDuration");
}
