// The picker's view category UIView (JZLayout): frame shorthands its screens place views with, and
// the short scale bounce that acknowledges a selection. Every view also answers the shorthands
// through the runtime ("jzqp_left", "setJzqp_left:", ...; "jzqp_width" and "jzqp_height" as floats,
// which the photo editor's bar reads), and the view class answers
// "showOscillatoryAnimationWithLayer:type:".
#pragma once

#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIView.h"

class UIViewJZLayout final : public rt::Object {
    RT_CLASS(UIViewJZLayout, rt::Object)
public:
    // Readers answer 0 (a zero point or size) for no view; writers do nothing to no view. Each
    // writer changes one quantity of the frame (or centre) and keeps the others.
    static double jzqp_left(const UIView* view);
    static void setJzqp_left(UIView* view, double x);
    static double jzqp_top(const UIView* view);
    static void setJzqp_top(UIView* view, double y);
    // x + width; the writer moves the view and keeps its width.
    static double jzqp_right(const UIView* view);
    static void setJzqp_right(UIView* view, double right);
    static double jzqp_bottom(const UIView* view);
    static void setJzqp_bottom(UIView* view, double bottom);
    static double jzqp_width(const UIView* view);
    static void setJzqp_width(UIView* view, double width);
    static double jzqp_height(const UIView* view);
    static void setJzqp_height(UIView* view, double height);
    static double jzqp_centerX(const UIView* view);
    static void setJzqp_centerX(UIView* view, double x);
    static double jzqp_centerY(const UIView* view);
    static void setJzqp_centerY(UIView* view, double y);
    static CGPoint jzqp_origin(const UIView* view);
    static void setJzqp_origin(UIView* view, CGPoint origin);
    static CGSize jzqp_size(const UIView* view);
    static void setJzqp_size(UIView* view, CGSize size);

    // Three chained view animations of the layer's "transform.scale", each beginning from the
    // current state: 1.15, 0.92, 1.0 for type 0 (grow first), 0.5, 1.15, 1.0 for any other type
    // (shrink first), over 0.15, 0.15 and 0.1 s. Nothing for no layer. The layer is held weakly,
    // so a mark that goes away ends the bounce.
    static void showOscillatoryAnimationWithLayer(CALayer* layer, long type);
};
