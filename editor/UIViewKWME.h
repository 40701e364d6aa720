// The editor's view category UIView (KWME): frame shorthands, snapshots, colour at a point, corner
// radius and shadow paths. Main thread, as interface code.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIView.h"

class UIViewKWME final {
public:
    // Each shorthand reads or replaces one part of the frame (x, y, width, height, size, origin) or
    // of the centre, keeping the rest.
    static double kwme_x(const UIView& view) { return view.frame().origin.x; }
    static double kwme_y(const UIView& view) { return view.frame().origin.y; }
    static double kwme_width(const UIView& view) { return view.frame().size.width; }
    static double kwme_height(const UIView& view) { return view.frame().size.height; }
    static double kwme_centerX(const UIView& view) { return view.center().x; }
    static double kwme_centerY(const UIView& view) { return view.center().y; }
    static CGSize kwme_size(const UIView& view) { return view.frame().size; }
    static CGPoint kwme_origin(const UIView& view) { return view.frame().origin; }
    static void setKwme_x(UIView& view, double x);
    static void setKwme_y(UIView& view, double y);
    static void setKwme_width(UIView& view, double width);
    static void setKwme_height(UIView& view, double height);
    static void setKwme_centerX(UIView& view, double centerX);
    static void setKwme_centerY(UIView& view, double centerY);
    static void setKwme_size(UIView& view, CGSize size);
    static void setKwme_origin(UIView& view, CGPoint origin);

    // The view's hierarchy as shown (its bounds' size), at the main screen's scale.
    static rt::Ref<UIImage> KWME_captureImage(UIView& view);
    // The part `frame` of what the view shows (measured from its top-left corner), at the main
    // screen's scale; the zero rectangle means the whole view. Nothing for a rectangle that no
    // bitmap can hold.
    static rt::Ref<UIImage> KWME_captureImageAtFrame(UIView& view, CGRect frame);
    // The colour the view's layer shows at `point` of the view's coordinates (clear outside what it
    // draws); nothing for a point that is not finite.
    static rt::Ref<UIColor> KWME_colorOfPoint(UIView& view, CGPoint point);

    // r > 0: the layer clips to its bounds with corner radius r, rasterised at the screen's scale;
    // otherwise it stops clipping, rounding and rasterising. The second form leaves clipping alone.
    static void KWME_setCornerRadius(UIView& view, double radius);
    static void KWME_setCornerRadiusWithoutMasks(UIView& view, double radius);
    // Shadow paths from the layer's shadow radius r: along the four edges only (square), or around
    // a round view (circle). A radius of 0 removes the shadow path.
    static void KWME_updateSquareShadow(UIView& view);
    static void KWME_updateCircleShadow(UIView& view);
};
