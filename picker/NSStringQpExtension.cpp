#include "picker/NSStringQpExtension.h"

#include "platform/base/NSAttributedString.h"
#include "platform/coregraphics/NSStringDrawing.h"

#include <cmath>
#include <limits>

CGSize NSStringQpExtension::qp_calculateSizeWithAttributes(
    std::string_view text, const NSDictionary* attributes, CGSize maxSize)
{
    if (text.empty())
        return {};
    auto bound = [](double side) {
        return std::isfinite(side) && side > 0 ? side : std::numeric_limits<double>::max();
    };
    auto attributed = NSAttributedString::attributedString(
        text, attributes ? rt::Ref<NSDictionary>(const_cast<NSDictionary*>(attributes)) : nullptr);
    CGRect rect = cg::boundingRect(
        *attributed, CGSizeMake(bound(maxSize.width), bound(maxSize.height)), NSStringDrawingUsesFontLeading);
    return rect.size;
}
