// A navigation bar a page puts at the top of its window: a drawing view (so a draw list can add to
// it) that paints its own background and title from its options first. Options: "backgroundColor"
// (CSS, default "#F7F7F7"), "titleText", "titleColor" (default "#000000"), "titleSize" (length,
// default 17), "titleAlign" ("center" by default, "left"), and the window layout keys; without a
// "height" the bar is 44 points high, docked at the top.
#pragma once

#include "platform/kivbase/PGNativeView.h"

class PGNativeNavigationbar final : public PGNativeView {
    RT_CLASS(PGNativeNavigationbar, PGNativeView)
public:
    PGNativeNavigationbar() = default;
    // The bar's styles with its defaults filled in (a copy; `styles` may be nothing).
    static rt::Ref<NSDictionary> stylesWithDefaults(const NSDictionary* styles);

protected:
    void drawContent(CGRect bounds) override;
};
