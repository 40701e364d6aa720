// The horizontal colour selector of the text bar and the draw menu: the colours side by side as one
// 10-point bar with round ends, a bubble showing the selected colour, and a magnifier drop that
// follows the finger above the bar. The magnifier lives in `showColorWindow` (the application
// delegate's `window` unless one was set), below the selector's own window content, so it can rise
// above the selector's bounds; it moves there at the first touch and stays there hidden between
// touches.
//
// Every touch that begins or moves selects the colour under it (the point held half a bubble from
// either end) and reports it: `pickColorEndBlock` first, then the delegate's
// JRPickColorView:didSelectColor: when it answers it. Selecting by value or position (`setColor:`,
// `setIndex:`) reports nothing. A touch on the selector never starts a gesture recognizer, its
// ancestors' included (the toolkit asks every view between a touch and a recognizer's view whether
// the recognizer may begin, and the selector answers NO), so a drag across it is all the selector's.
//
// A selector narrower than 10 points per colour is a programming error: it says so in the log and
// builds no bubble (touches then select and report without moving one). Main thread only.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <functional>
#include <string_view>
#include <vector>

// JRPickColorViewDelegate (optional JRPickColorView:didSelectColor:, the view and the colour).
rt::Protocol* JRPickColorViewDelegate();

// Whether two colours are the same colour: the same model and the same components, so white as a
// grey and white as RGB differ (UIColor's jr_isEqualToColor:, also bound on UIColor).
bool jr_isEqualToColor(const UIColor* color, const UIColor* other);

class JRPickColorView final : public UIView {
    RT_CLASS(JRPickColorView, UIView)
public:
    JRPickColorView();
    explicit JRPickColorView(CGRect frame);
    JRPickColorView(CGRect frame, std::vector<rt::Ref<UIColor>> colors);
    ~JRPickColorView() override;

    // The platform's initialisers (the receiver made by alloc).
    rt::Ref<JRPickColorView> initWithFrame(CGRect frame);
    rt::Ref<JRPickColorView> initWithFrameColors(CGRect frame, const rt::Ref<NSArray>& colors);

    const std::vector<rt::Ref<UIColor>>& colors() const { return m_colors; }
    rt::Ref<NSArray> colorsArray() const;
    // The first colour becomes the selected one and the selector is set up again.
    void setColors(std::vector<rt::Ref<UIColor>> colors);
    void setColorsArray(const rt::Ref<NSArray>& colors);

    const rt::Ref<UIColor>& color() const { return m_color; }
    // Selects the first equal colour (jr_isEqualToColor:), else the first colour; reports nothing.
    void setColor(const rt::Ref<UIColor>& color);
    unsigned long index() const { return m_index; }
    // An index beyond the colours selects the first; reports nothing.
    void setIndex(unsigned long index);

    double colorWidth() const { return m_colorWidth; }
    bool showHorizontal() const { return m_showHorizontal; }
    void setShowHorizontal(bool horizontal);
    CGPoint initialPoint() const { return m_initialPoint; }
    bool animation() const { return m_animation; }
    void setAnimation(bool animation) { m_animation = animation; }
    // Held weakly: the selector usually lies inside this very window, which holds it.
    rt::Ref<UIWindow> showColorWindow() const { return m_showColorWindow.lock(); }
    // Held weakly (not kept alive by the selector): the caller must keep the window for as long as
    // the selector shows its magnifier there; once the window is gone the magnifier has no home
    // and a touch only selects.
    void setShowColorWindow(const rt::Ref<UIWindow>& window) { m_showColorWindow = window; }
    rt::Ref<UIView> showColorsContainer() const { return m_showColorsContainer.lock(); }
    rt::Ref<UIView> magnifierView() const { return m_magnifierView.lock(); }
    // With an image the magnifier takes its size and shape; nothing restores the round drop.
    void setMagnifierMaskImage(const rt::Ref<UIImage>& image);

    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }
    const std::function<void(const rt::Ref<UIColor>&)>& pickColorEndBlock() const
    {
        return m_pickColorEndBlock;
    }
    void setPickColorEndBlock(std::function<void(const rt::Ref<UIColor>&)> block)
    {
        m_pickColorEndBlock = std::move(block);
    }

    // Where a touch at `point` lands: the x held half a bubble from either end, and the colour
    // index under it (the touch steps 2 and 3).
    double heldX(double x) const;
    unsigned long indexForX(double x) const;

    // Hides the magnifier and springs the bubble to the middle of the selected segment.
    void startAnimation();

    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;
    void touchesBegan(const UITouchList& touches, UIEvent* event) override;
    void touchesMoved(const UITouchList& touches, UIEvent* event) override;
    void touchesEnded(const UITouchList& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchList& touches, UIEvent* event) override;

protected:
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;

private:
    void commUI();
    void createShowColorsContainer();
    void createMagnifier();
    void pick(CGPoint point);

    std::vector<rt::Ref<UIColor>> m_colors;
    rt::Ref<UIColor> m_color;
    unsigned long m_index { 0 };
    double m_colorWidth { 0 };
    bool m_showHorizontal { false };
    bool m_animation { true };
    CGPoint m_initialPoint { 0, 0 };
    rt::Weak<UIWindow> m_showColorWindow;
    rt::Weak<UIView> m_showColorsContainer;
    rt::Weak<UIView> m_magnifierView;
    // The image view whose picture shapes the magnifier: a mask layer is no sublayer, so nothing
    // else keeps it.
    rt::Ref<UIImageView> m_magnifierMask;
    rt::Weak<rt::Object> m_delegate;
    std::function<void(const rt::Ref<UIColor>&)> m_pickColorEndBlock;
};
