// CSS colour texts as pages and window styles write them: "#rgb", "#rrggbb", "#rrggbbaa",
// "rgb(r,g,b)" and "rgba(r,g,b,a)" (channels 0-255, alpha 0-1, values outside clamped),
// "transparent" and a few basic names (black, white, red, green, blue, yellow, gray/grey, orange,
// purple). Case and surrounding white space do not matter; anything else is no colour.
#pragma once

#include "platform/coregraphics/CGColor.h"

#include <optional>
#include <string_view>

namespace cg {

std::optional<CGColor> colorFromCSS(std::string_view text);

} // namespace cg
