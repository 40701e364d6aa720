// The picker's view category UIView (JZLayout): frame shorthands its screens place views with,
// also answered by every view through the runtime.
#pragma once

#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

class UIViewJZLayout final : public rt::Object {
    RT_CLASS(UIViewJZLayout, rt::Object)
public:
    static float jzqp_width(const UIView* view)
    {
        return view ? static_cast<float>(view->frame().size.width) : 0;
    }
    static float jzqp_height(const UIView* view)
    {
        return view ? static_cast<float>(view->frame().size.height) : 0;
    }
};
