#include "platform/kivbase/H5WebviewStyle.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/kivbase/PTMeasurement.h"
#include "platform/kivbase/WXConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

rt::Ref<UIColor> colorWithCSS(const rt::Object* value)
{
    return WXConvert::convertUIColor(rt::Id(const_cast<rt::Object*>(value)));
}

std::string CSSColor(const UIColor* color)
{
    if (!color)
        return {};
    double r = 0, g = 0, b = 0, a = 1;
    color->getRed(&r, &g, &b, &a);
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[64];
    if (a >= 1)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    else
        std::snprintf(
            text, sizeof text, "rgba(%d,%d,%d,%g)", byte(r), byte(g), byte(b), std::clamp(a, 0.0, 1.0));
    return text;
}

namespace {

std::string textOf(const rt::Id& value)
{
    auto* s = dynamic_cast<const NSString*>(value.get());
    return s ? s->utf8() : std::string();
}

// A length is kept only when it measures; the container it is measured against comes later.
rt::Id lengthOf(const NSDictionary& styles, const char* key)
{
    auto value = styles.objectForKey(key);
    return value && PT_Parse_GetMeasurement(value.get(), 100) != -1 ? value : nullptr;
}

template <class E, size_t N>
void readWord(
    const NSDictionary& styles, const char* key, const std::pair<const char*, E> (&words)[N], E& out)
{
    auto text = textOf(styles.objectForKey(key));
    for (auto& [word, value] : words) {
        if (text == word)
            out = value;
    }
}

std::optional<double> measure(const rt::Id& value, double reference)
{
    if (!value)
        return std::nullopt;
    double measured = PT_Parse_GetMeasurement(value.get(), reference);
    if (measured == -1 || !std::isfinite(measured))
        return std::nullopt;
    // No window is larger than this; holding lengths here keeps sums of them finite.
    constexpr double kLimit = 1e6;
    return std::clamp(measured, -kLimit, kLimit);
}

// One axis: where the window starts and how long it is, from its start, end and length keys.
std::pair<double, double> placeAxis(
    double extent, std::optional<double> start, std::optional<double> end, std::optional<double> length)
{
    if (length) {
        double origin = start ? *start : end ? extent - *end - *length : 0;
        return { origin, std::max(0.0, *length) };
    }
    double origin = start.value_or(0);
    return { origin, std::max(0.0, extent - origin - end.value_or(0)) };
}

} // namespace

H5WebviewStyle H5WebviewStyle::read(const NSDictionary* styles)
{
    H5WebviewStyle style;
    if (!styles)
        return style;
    style.left = lengthOf(*styles, "left");
    style.top = lengthOf(*styles, "top");
    style.width = lengthOf(*styles, "width");
    style.height = lengthOf(*styles, "height");
    style.right = lengthOf(*styles, "right");
    style.bottom = lengthOf(*styles, "bottom");
    style.margin = lengthOf(*styles, "margin");
    style.background = colorWithCSS(styles->objectForKey("background").get());
    if (auto* opacity = dynamic_cast<const NSNumber*>(styles->objectForKey("opacity").get())) {
        double value = opacity->doubleValue();
        if (!opacity->isBoolean() && value >= 0 && value <= 1)
            style.opacity = value;
    }
    static constexpr std::pair<const char*, H5WebviewPosition> positions[]
        = { { "static", H5WebviewPosition::Static }, { "absolute", H5WebviewPosition::Absolute },
              { "dock", H5WebviewPosition::Dock } };
    readWord(*styles, "position", positions, style.position);
    static constexpr std::pair<const char*, H5WebviewDock> docks[]
        = { { "top", H5WebviewDock::Top }, { "bottom", H5WebviewDock::Bottom },
              { "left", H5WebviewDock::Left }, { "right", H5WebviewDock::Right } };
    readWord(*styles, "dock", docks, style.dock);
    style.mask = colorWithCSS(styles->objectForKey("mask").get());
    static constexpr std::pair<const char*, H5WebviewPopGesture> gestures[]
        = { { "none", H5WebviewPopGesture::None }, { "close", H5WebviewPopGesture::Close },
              { "hide", H5WebviewPopGesture::Hide } };
    readWord(*styles, "popGesture", gestures, style.popGesture);
    static constexpr std::pair<const char*, H5WebviewBounce> bounces[]
        = { { "none", H5WebviewBounce::None }, { "vertical", H5WebviewBounce::Vertical },
              { "horizontal", H5WebviewBounce::Horizontal }, { "all", H5WebviewBounce::All } };
    readWord(*styles, "bounce", bounces, style.bounce);
    style.titleNView = rt::dynamicCast<NSDictionary>(styles->objectForKey("titleNView"));
    style.pullToRefresh = rt::dynamicCast<NSDictionary>(styles->objectForKey("pullToRefresh"));
    return style;
}

CGRect H5WebviewStyle::layoutRect(CGRect container) const
{
    // The margin insets the container on every side, measured against its width.
    if (auto margin = measure(this->margin, container.size.width)) {
        double inset = std::clamp(*margin, 0.0, std::min(container.size.width, container.size.height) / 2);
        container = { { container.origin.x + inset, container.origin.y + inset },
            { container.size.width - 2 * inset, container.size.height - 2 * inset } };
    }
    double w = container.size.width, h = container.size.height;
    if (position == H5WebviewPosition::Dock) {
        // Docked: the window spans the side it docks to; only its depth is its own.
        auto across = [](std::optional<double> length, double extent) {
            return std::clamp(length.value_or(extent), 0.0, extent);
        };
        CGRect rect { container.origin, container.size };
        switch (dock) {
        case H5WebviewDock::Top:
            rect.size.height = across(measure(height, h), h);
            break;
        case H5WebviewDock::Bottom:
            rect.size.height = across(measure(height, h), h);
            rect.origin.y += h - rect.size.height;
            break;
        case H5WebviewDock::Left:
            rect.size.width = across(measure(width, w), w);
            break;
        case H5WebviewDock::Right:
            rect.size.width = across(measure(width, w), w);
            rect.origin.x += w - rect.size.width;
            break;
        }
        return rect;
    }
    auto [x, width] = placeAxis(w, measure(left, w), measure(right, w), measure(this->width, w));
    auto [y, height] = placeAxis(h, measure(top, h), measure(bottom, h), measure(this->height, h));
    return { { container.origin.x + x, container.origin.y + y }, { width, height } };
}

rt::Ref<H5WebviewStyleDiff> H5WebviewStyleDiff::diffWithOldSytles(
    const NSDictionary* newStyles, const NSDictionary* oldStyles)
{
    auto diff = rt::make<H5WebviewStyleDiff>();
    if (!newStyles)
        return diff;
    for (const char* key : kH5WebviewLayoutKeys) {
        auto now = newStyles->objectForKey(key);
        if (!now)
            continue; // a key left out keeps its value
        auto before = oldStyles ? oldStyles->objectForKey(key) : nullptr;
        if (!before || !now->isEqual(before.get())) {
            diff->m_layoutChange = true;
            break;
        }
    }
    return diff;
}

namespace {
rt::Ref<H5WebviewStyleDiff> diffOf(NSDictionary* newStyles, NSDictionary* oldStyles)
{
    return H5WebviewStyleDiff::diffWithOldSytles(newStyles, oldStyles);
}
} // namespace

RT_IMPLEMENT(H5WebviewStyleDiff)
{
    cls.classMethod<&diffOf>("diffWithOldSytles:withNewStyle:");
    cls.method<&H5WebviewStyleDiff::hasLayoutChange>("hasLayoutChange");
}
