#include "picker/UIViewJZLayout.h"

namespace {

float selWidth(UIView* self)
{
    return UIViewJZLayout::jzqp_width(self);
}

float selHeight(UIView* self)
{
    return UIViewJZLayout::jzqp_height(self);
}

} // namespace

RT_IMPLEMENT(UIViewJZLayout)
{
    rt::addFunction<&selWidth>(UIView::staticClass(), "jzqp_width");
    rt::addFunction<&selHeight>(UIView::staticClass(), "jzqp_height");
}
