// The style dictionary of a web-view window as pages write it, read once into plain values, and the
// rectangle its layout keys give inside a container. Every key is optional; a value of the wrong
// type or a malformed text is ignored as if the key were missing, so a page's bad style never moves
// a window somewhere odd. The keys and their forms are listed in docs/design.md ("Window model").
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSDictionary.h"
#include "platform/runtime/Declare.h"

#include <optional>
#include <string>

class UIColor;

// CSS colours as the engine reads them ("#rgb", "#rrggbb", "#rrggbbaa", "rgb()", "rgba()",
// "transparent", basic names); nothing for anything else.
rt::Ref<UIColor> colorWithCSS(const rt::Object* value);
// The CSS text of a colour: "#rrggbb", or "rgba(r,g,b,a)" when it is not opaque.
std::string CSSColor(const UIColor* color);

// Where a window sits among its parent's views.
enum class H5WebviewPosition { Static, Absolute, Dock };
enum class H5WebviewDock { Top, Bottom, Left, Right };
// What a pan from the left edge does.
enum class H5WebviewPopGesture { None, Close, Hide };
// Which directions the page's scroll view bounces in.
enum class H5WebviewBounce { None, Vertical, Horizontal, All };

struct H5WebviewStyle final {
    // The nine layout keys, as the page wrote them (numbers or texts); absent when missing or malformed.
    rt::Id left, top, width, height, right, bottom, margin;
    rt::Ref<UIColor> background;
    std::optional<double> opacity;
    H5WebviewPosition position { H5WebviewPosition::Static };
    H5WebviewDock dock { H5WebviewDock::Top };
    rt::Ref<UIColor> mask;
    H5WebviewPopGesture popGesture { H5WebviewPopGesture::None };
    H5WebviewBounce bounce { H5WebviewBounce::Vertical };
    // The title bar's and the pull-down header's own dictionaries; absent when not dictionaries.
    rt::Ref<NSDictionary> titleNView;
    rt::Ref<NSDictionary> pullToRefresh;

    static H5WebviewStyle read(const NSDictionary* styles);
    // The window's rectangle inside a container of the given bounds (see docs/design.md).
    CGRect layoutRect(CGRect container) const;
};

// Whether new styles would move or resize a window, against the styles it has.
class H5WebviewStyleDiff final : public rt::Object {
    RT_CLASS(H5WebviewStyleDiff, rt::Object)
public:
    H5WebviewStyleDiff() = default;
    static rt::Ref<H5WebviewStyleDiff> diffWithOldSytles(
        const NSDictionary* newStyles, const NSDictionary* oldStyles);
    bool hasLayoutChange() const { return m_layoutChange; }

private:
    bool m_layoutChange { false };
};

// The keys whose values place a window (the nine layout keys, then position and dock).
inline constexpr const char* kH5WebviewLayoutKeys[] = { "background", "bottom", "height", "left", "margin",
    "opacity", "right", "top", "width", "position", "dock" };
