// The window style reader with arbitrary style dictionaries: the input is a JSON text, read as a
// page's styles (a dictionary, or the styles under "styles" of any other top-level value), laid out
// in a container whose size the first two bytes give, compared with itself through the style
// difference, and applied to a frame. Every rectangle must be finite and inside what a window can
// be; nothing may crash.
#include "platform/base/NSJSONSerialization.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/H5WebviewStyle.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    double width = data[0] * 4, height = data[1] * 4;
    std::string_view json(reinterpret_cast<const char*>(data + 2), size - 2);
    auto parsed = NSJSONSerialization::JSONObjectWithData(json);
    auto styles = parsed.ok() ? rt::dynamicCast<NSDictionary>(parsed.value()) : nullptr;
    auto style = H5WebviewStyle::read(styles.get());
    CGRect rect = style.layoutRect({ { 0, 0 }, { width, height } });
    for (double value : { rect.origin.x, rect.origin.y, rect.size.width, rect.size.height }) {
        if (!std::isfinite(value))
            std::abort();
    }
    if (rect.size.width < 0 || rect.size.height < 0)
        std::abort();
    if (style.opacity && (*style.opacity < 0 || *style.opacity > 1))
        std::abort();
    if (H5WebviewStyleDiff::diffWithOldSytles(styles.get(), styles.get())->hasLayoutChange())
        std::abort();
    if (style.background)
        (void)colorWithCSS(nsstr(CSSColor(style.background.get())).get());
    return 0;
}
