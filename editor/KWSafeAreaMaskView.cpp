#include "editor/KWSafeAreaMaskView.h"

#include "platform/coregraphics/UIColor.h"

KWSafeAreaMaskView::KWSafeAreaMaskView()
    : KWSafeAreaMaskView(CGRect {})
{
}

KWSafeAreaMaskView::KWSafeAreaMaskView(CGRect frame)
    : UIView(frame)
{
    setUp();
}

rt::Ref<KWSafeAreaMaskView> KWSafeAreaMaskView::initWithFrame(CGRect frame)
{
    setFrame(frame);
    if (auto mask = gridMaskLayer())
        mask->setFrame(bounds());
    return rt::Ref<KWSafeAreaMaskView>(this);
}

void KWSafeAreaMaskView::setUp()
{
    auto mask = KWGridMaskLayer::layer();
    mask->setFrame(bounds());
    mask->setMaskColor(UIColor::colorWithWhite(0, 0.5)->CGColor());
    layer()->addSublayer(mask);
    m_gridMaskLayer = mask;
}

void KWSafeAreaMaskView::setMaskRect(CGRect rect)
{
    m_maskRect = rect;
    if (m_showMaskLayer) {
        if (auto mask = gridMaskLayer())
            mask->setMaskRect(rect, true);
    }
}

void KWSafeAreaMaskView::setShowMaskLayer(bool show)
{
    if (show == m_showMaskLayer)
        return;
    m_showMaskLayer = show;
    auto mask = gridMaskLayer();
    if (!mask)
        return;
    if (show)
        mask->setMaskRect(m_maskRect, true);
    else
        mask->clearMaskWithAnimated(true);
}

RT_IMPLEMENT(KWSafeAreaMaskView)
{
    cls.method<&KWSafeAreaMaskView::initWithFrame>("initWithFrame:");
    cls.property<&KWSafeAreaMaskView::showMaskLayer, &KWSafeAreaMaskView::setShowMaskLayer>("showMaskLayer");
    cls.property<&KWSafeAreaMaskView::gridMaskLayer>("gridMaskLayer", rt::Ownership::Weak);
    cls.property<&KWSafeAreaMaskView::maskRect, &KWSafeAreaMaskView::setMaskRect>("maskRect");
}
