// Every field of a capture option as one line of text, so a table row compares the whole option at
// once and a failure shows each field that differs.
#pragma once

#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/kivbase/JZStringHelpers.h"
#include "plugins/capture/options/PGCameraOption.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <sstream>
#include <string>
#include <string_view>

inline std::string pgOptionFieldText(const rt::Ref<NSString>& text)
{
    return text ? '"' + text->utf8() + '"' : std::string("none");
}

inline std::string pgOptionFieldsText(const PGBaseOption& option)
{
    std::ostringstream out;
    CGRect rect = option.rect();
    out << "savePath=" << pgOptionFieldText(option.savePath()) << " rect=(" << rect.origin.x << ","
        << rect.origin.y << "," << rect.size.width << "," << rect.size.height << ")"
        << " rectValid=" << option.rectValid() << " animation=" << option.animation()
        << " crop=" << option.cropWidth() << "x" << option.cropHeight() << "/"
        << (option.crop() ? "dict" : "none") << " quality=" << option.quality()
        << " resize=" << option.resize() << " saveToAlbum=" << option.saveToAlbum()
        << " videoCompress=" << option.videoCompress() << " compressMode=" << option.compressMode();
    if (auto* gallery = dynamic_cast<const PGGalleryOption*>(&option)) {
        out << " filters=" << gallery->filters() << " multiple=" << gallery->multiple()
            << " maximum=" << gallery->maximum() << " selected=";
        if (!gallery->selected())
            out << "none";
        for (size_t at = 0; gallery->selected() && at < gallery->selected()->count(); ++at)
            out << (at ? "," : "") << gallery->selected()->objectAtIndex(at)->describe();
        out << " permissionAlert=" << gallery->permissionAlert()
            << " confirmText=" << pgOptionFieldText(gallery->confirmText())
            << " editable=" << gallery->editable();
    }
    if (auto* camera = dynamic_cast<const PGCameraOption*>(&option)) {
        out << " resolution=" << camera->resolution() << " cameraDevice=" << camera->cameraDevice()
            << " captureMode=" << camera->captureMode() << " encodingType=" << camera->encodingType()
            << " videoMaximumDuration=" << camera->videoMaximumDuration();
    }
    return out.str();
}

// The page's options as a page sends them: the JSON text read into dictionaries, arrays, texts
// and numbers.
inline rt::Id pgOptionsFromJSON(std::string_view json)
{
    return JZStringHelpers::jz_JSONValue(json);
}
