#include "plugins/capture/options/PGGalleryOption.h"

#include "platform/base/NSDictionary.h"
#include "platform/kivbase/Constants.h"
#include "platform/kivbase/PTPathUtil.h"
#include "plugins/capture/options/PGOptionValues.h"

#include <strings.h>

namespace {

// Who the lines about ignored values name.
constexpr std::string_view kPGGalleryOptionWho = "Gallery.pick";

// A multiple pick takes up to this many items unless the page gives a number.
constexpr int64_t kPGGalleryOptionDefaultMaximum = 9;

bool pgGalleryOptionEqualsIgnoringCase(const std::string& text, const char* word)
{
    return ::strcasecmp(text.c_str(), word) == 0 && text.find('\0') == std::string::npos;
}

// The folder a file path lies in, with a trailing "/". A bare name lies in the page's own folder
// ("./"), not at the top of the file system.
std::string pgGalleryOptionParentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

} // namespace

rt::Ref<PGGalleryOption> PGGalleryOption::optionWithJSON(const rt::Object* options, CGRect staffRect)
{
    auto option = rt::make<PGGalleryOption>();
    option->parse(options, staffRect);
    return option;
}

void PGGalleryOption::parse(const rt::Object* options, CGRect staffRect)
{
    auto* dictionary = dynamic_cast<const NSDictionary*>(options);
    if (!dictionary)
        return;
    PGBaseOption::parse(options, staffRect);
    auto value = [dictionary](std::string_view key) { return dictionary->objectForKey(key); };

    m_permissionAlert = pgoption::boolValue(value("permissionAlert").get()).value_or(false);
    if (auto* text = pgoption::textOf(value("confirmText").get()))
        m_confirmText = text->copy();
    if (auto crop = rt::dynamicCast<NSDictionary>(value("crop")))
        parseCrop(crop);
    if (auto editable = pgoption::boolValue(value("editable").get()))
        m_editable = *editable;
    if (auto compress = pgoption::boolValue(value("videoCompress").get()))
        m_videoCompress = *compress;
    if (auto animation = pgoption::boolValue(value(g_qnd_string_animation).get()))
        m_animation = *animation;
    auto* multiple = pgoption::numberOf(value("multiple").get());
    m_multiple = multiple && multiple->boolValue();
    if (!multiple)
        pgoption::noteIgnoredValue(kPGGalleryOptionWho, "multiple", value("multiple").get(), "true or false");
    parseSizeType(value("sizeType").get());
    if (m_multiple && m_savePath) {
        std::string path = m_savePath->utf8();
        if (PTPathUtil::isFile(path, nullptr))
            m_savePath = nsstr(pgGalleryOptionParentFolder(path));
    }
    m_maximum = kPGGalleryOptionDefaultMaximum;
    if (auto maximum = pgoption::numberOf(value("maximum").get()))
        m_maximum = pgoption::integerValue(maximum).value_or(kPGGalleryOptionDefaultMaximum);
    else
        pgoption::noteIgnoredValue(kPGGalleryOptionWho, "maximum", value("maximum").get(), "a number");
    if (auto* selected = dynamic_cast<const NSArray*>(value("selected").get())) {
        auto paths = NSMutableArray::array();
        for (const rt::Id& item : *selected) {
            if (auto* path = pgoption::textOf(item.get()))
                paths->addObject(path->copy());
        }
        m_selected = paths->copy();
    }
    auto* filter = pgoption::textOf(value(g_qnd_string_filter).get());
    std::string kind = filter ? filter->utf8() : std::string();
    if (filter && pgGalleryOptionEqualsIgnoringCase(kind, g_qnd_string_none))
        m_filters = 0;
    else if (filter && pgGalleryOptionEqualsIgnoringCase(kind, g_qnd_string_video))
        m_filters = 2;
    else if (!filter || !pgGalleryOptionEqualsIgnoringCase(kind, "image"))
        pgoption::noteIgnoredValue(kPGGalleryOptionWho, g_qnd_string_filter, value(g_qnd_string_filter).get(),
            "\"image\", \"video\" or \"none\"");
}

RT_IMPLEMENT(PGGalleryOption)
{
    cls.property<&PGGalleryOption::filters, &PGGalleryOption::setFilters>("filters");
    cls.property<&PGGalleryOption::multiple, &PGGalleryOption::setMultiple>("multiple");
    cls.property<&PGGalleryOption::maximum, &PGGalleryOption::setMaximum>("maximum");
    cls.property<&PGGalleryOption::onmaxedCBId, &PGGalleryOption::setOnmaxedCBId>(
        "onmaxedCBId", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::selected, &PGGalleryOption::setSelected>("selected", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::permissionAlert, &PGGalleryOption::setPermissionAlert>("permissionAlert");
    cls.property<&PGGalleryOption::confirmText, &PGGalleryOption::setConfirmText>(
        "confirmText", rt::Ownership::Copy);
    cls.property<&PGGalleryOption::editable, &PGGalleryOption::setEditable>("editable");
}
