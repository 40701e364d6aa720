#include "plugins/capture/options/PGBaseOption.h"

#include "platform/base/NSArray.h"
#include "platform/kivbase/Constants.h"
#include "plugins/capture/options/PGOptionValues.h"

#include <algorithm>
#include <cmath>

namespace {

// A crop without a quality, or with 0, is encoded at this.
constexpr int32_t kPGBaseOptionDefaultCropQuality = 80;
// Where gallery results go when the page names no place.
constexpr const char* kPGBaseOptionDefaultSavePath = "_doc/gallery_temp/";

// A crop quality from the page's value: 80 for none or 0 (NaN counts as none); anything else
// truncated and held to 1-100, so a page's 500 or -3 never reaches an encoder.
int32_t pgBaseOptionCropQuality(const rt::Object* value)
{
    auto number = pgoption::doubleValue(value);
    if (!number || *number == 0 || std::isnan(*number))
        return kPGBaseOptionDefaultCropQuality;
    double truncated = std::trunc(std::clamp(*number, 1.0, 100.0));
    return static_cast<int32_t>(truncated);
}

} // namespace

void PGBaseOption::parse(const rt::Object* options, CGRect)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(options);
    auto* fileName
        = dictionary ? pgoption::textOf(dictionary->objectForKey(g_qnd_string_filename).get()) : nullptr;
    m_savePath = fileName && fileName->length() >= 1 ? fileName->copy() : nsstr(kPGBaseOptionDefaultSavePath);
}

void PGBaseOption::parseCrop(const rt::Ref<NSDictionary>& crop)
{
    if (!crop)
        return;
    m_cropWidth = pgoption::int32Value(crop->objectForKey("width").get()).value_or(0);
    m_cropHeight = pgoption::int32Value(crop->objectForKey("height").get()).value_or(0);
    m_quality = pgBaseOptionCropQuality(crop->objectForKey("quality").get());
    if (auto resize = pgoption::boolValue(crop->objectForKey("resize").get()))
        m_resize = *resize;
    if (auto save = pgoption::boolValue(crop->objectForKey("saveToAlbum").get()))
        m_saveToAlbum = *save;
    m_crop = crop;
}

void PGBaseOption::parseSizeType(const rt::Object* sizeType)
{
    auto* kinds = dynamic_cast<const NSArray*>(sizeType);
    if (!kinds)
        return;
    bool original = false;
    bool compressed = false;
    for (const rt::Id& kind : *kinds) {
        auto* text = pgoption::textOf(kind.get());
        if (!text)
            continue;
        std::string word = text->utf8();
        original = original || word == "original";
        compressed = compressed || word == "compressed";
    }
    if (original && !compressed)
        m_compressMode = 1;
    else if (compressed && !original)
        m_compressMode = 0;
}

RT_IMPLEMENT(PGBaseOption)
{
    cls.property<&PGBaseOption::savePath, &PGBaseOption::setSavePath>("savePath", rt::Ownership::Strong);
    cls.property<&PGBaseOption::rect, &PGBaseOption::setRect>("rect");
    cls.property<&PGBaseOption::rectValid, &PGBaseOption::setRectValid>("rectValid");
    cls.property<&PGBaseOption::callbackId, &PGBaseOption::setCallbackId>("callbackId", rt::Ownership::Copy);
    cls.property<&PGBaseOption::animation, &PGBaseOption::setAnimation>("animation");
    cls.property<&PGBaseOption::cropWidth, &PGBaseOption::setCropWidth>("cropWidth");
    cls.property<&PGBaseOption::cropHeight, &PGBaseOption::setCropHeight>("cropHeight");
    cls.property<&PGBaseOption::quality, &PGBaseOption::setQuality>("quality");
    cls.property<&PGBaseOption::resize, &PGBaseOption::setResize>("resize");
    cls.property<&PGBaseOption::saveToAlbum, &PGBaseOption::setSaveToAlbum>("saveToAlbum");
    cls.property<&PGBaseOption::crop, &PGBaseOption::setCrop>("crop", rt::Ownership::Strong);
    cls.property<&PGBaseOption::videoCompress, &PGBaseOption::setVideoCompress>("videoCompress");
    cls.property<&PGBaseOption::compressMode, &PGBaseOption::setCompressMode>("compressMode");
}
