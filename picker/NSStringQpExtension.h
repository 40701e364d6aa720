// The text category QpExtension: how much room a text takes.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"

#include <string_view>

class NSStringQpExtension final {
public:
    // The size of the text's bounding rectangle within `maxSize` (line fragments, font leading),
    // with `attributes` (font, paragraph style...); zero for an empty text. A maximum that is not
    // finite or not positive counts as unbounded on that side.
    static CGSize qp_calculateSizeWithAttributes(
        std::string_view text, const NSDictionary* attributes, CGSize maxSize);
};
