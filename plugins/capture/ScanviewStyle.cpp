#include "plugins/capture/ScanviewStyle.h"

#include "platform/kivbase/Constants.h"
#include "platform/kivbase/H5WebviewStyle.h"

rt::Ref<ScanviewStyle> ScanviewStyle::styleWithDictionary(const rt::Object* styles)
{
    auto style = ScanviewStyle::style();
    if (auto* dictionary = dynamic_cast<const NSDictionary*>(styles)) {
        style->setFrameColor(colorWithCSS(dictionary->objectForKey("frameColor").get()));
        style->setScanBackground(colorWithCSS(dictionary->objectForKey(g_qnd_string_background).get()));
        style->setScanbarColor(colorWithCSS(dictionary->objectForKey("scanbarColor").get()));
    }
    return style;
}

RT_IMPLEMENT(ScanviewStyle) { }

RT_IMPLEMENT(WXScanviewStyle) { }
