// Dims the screen around the canvas while the crop tool bar is shown: a KWGridMaskLayer over the
// view's bounds with its hole at `maskRect` (the canvas's frame), shown and hidden with a fade.
#pragma once

#include "editor/KWGridMaskLayer.h"
#include "platform/base/Geometry.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIView.h"

class KWSafeAreaMaskView : public UIView {
    RT_CLASS(KWSafeAreaMaskView, UIView)
public:
    KWSafeAreaMaskView();
    explicit KWSafeAreaMaskView(CGRect frame);
    // The platform's initialiser: the frame, which the mask layer follows.
    rt::Ref<KWSafeAreaMaskView> initWithFrame(CGRect frame);

    bool showMaskLayer() const { return m_showMaskLayer; }
    // Only on a change: YES cuts the hole at `maskRect`, NO clears the mask; both animated.
    void setShowMaskLayer(bool show);
    rt::Ref<KWGridMaskLayer> gridMaskLayer() const { return m_gridMaskLayer.lock(); }
    CGRect maskRect() const { return m_maskRect; }
    // Stores the rectangle and, while the mask is shown, moves the hole there (animated).
    void setMaskRect(CGRect rect);

private:
    void setUp();

    bool m_showMaskLayer { false };
    rt::Weak<KWGridMaskLayer> m_gridMaskLayer;
    CGRect m_maskRect {};
};
