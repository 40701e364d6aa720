#include "editor/KWDrawView.h"

KWDrawView::KWDrawView() = default;

KWDrawView::KWDrawView(CGRect frame)
    : UIView(frame)
{
}

RT_IMPLEMENT(KWDrawView)
{
    cls.method<&KWDrawView::count>("count");
    cls.property<&KWDrawView::data, &KWDrawView::setData>("data", rt::Ownership::Strong);
    cls.method<&KWDrawView::isDrawing>("isDrawing");
    cls.method<&KWDrawView::canUndo>("canUndo");
    cls.method<&KWDrawView::undo>("undo");
    cls.property<&KWDrawView::drawBegan, &KWDrawView::setDrawBegan>("drawBegan", rt::Ownership::Copy);
    cls.property<&KWDrawView::drawEnded, &KWDrawView::setDrawEnded>("drawEnded", rt::Ownership::Copy);
}
