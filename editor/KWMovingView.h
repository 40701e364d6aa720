// One movable item over the canvas: the item's display view inside a content view (border and
// gestures), with a delete button on the content's top-left corner and a scale-and-rotate handle on
// its bottom-right corner. Dragging moves it, pinching scales it, two fingers or the handle turn it;
// all three combine. Scale stays within minScale…maxScale; the border and the controls keep their
// size on screen whatever the item's scale and the layer's display scale (screenScale).
//
// One item is active in the whole process at a time (setActiveEmoticonView); the active item shows
// its border and controls and deactivates by itself deactivatedDelay seconds after the last gesture
// ended, through a delayed perform on the main loop that each gesture cancels and schedules again.
// Callbacks are blocks; a moving view holds them, so they must not hold the view strongly.
// Main thread only.
#pragma once

#include "editor/KWMovingContentView.h"
#include "platform/base/Geometry.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <cmath>
#include <limits>

class KWStickerItem;

class KWMovingView : public UIView {
    RT_CLASS(KWMovingView, UIView)
public:
    // Passed as the rotation of setScale(scale, rotation) to keep the current rotation.
    static constexpr double kKeepRotation = std::numeric_limits<float>::max();

    KWMovingView();
    // Nothing when the item has no display view (see make).
    rt::Ref<KWMovingView> initWithItem(const rt::Ref<KWStickerItem>& item);
    // A moving view for the item, or nothing when the item has no display view.
    static rt::Ref<KWMovingView> make(const rt::Ref<KWStickerItem>& item);
    ~KWMovingView() override;

    const rt::Ref<KWMovingContentView>& contentView() const { return m_contentView; }
    const rt::Ref<UIButton>& deleteButton() const { return m_deleteButton; }
    const rt::Ref<UIImageView>& circleView() const { return m_circleView; }
    const rt::Ref<UIView>& view() const { return m_view; }
    const rt::Ref<KWStickerItem>& item() const { return m_item; }
    // A new item and its display view; an item without one takes the moving view off its layer.
    void setItem(const rt::Ref<KWStickerItem>& item);

    double scale() const { return m_scale; }
    double rotation() const { return m_arg; }
    // Clamped to minScale…maxScale; keeps the rotation.
    void setScale(double scale);
    // kKeepRotation keeps the current rotation.
    void setScale(double scale, double rotation);
    // Scale limits beyond kLargestScaleLimit are no scale an item is shown at; they, and limits that
    // are no number or not positive, would only make geometry that overflows: they are ignored.
    static constexpr double kLargestScaleLimit = 1000;
    static bool isUsableScaleLimit(double scale)
    {
        return std::isfinite(scale) && scale > 0 && scale <= kLargestScaleLimit;
    }
    double minScale() const { return m_minScale; }
    // An unusable limit (see isUsableScaleLimit) is ignored.
    void setMinScale(double scale);
    double maxScale() const { return m_maxScale; }
    void setMaxScale(double scale);
    double screenScale() const { return m_screenScale; }
    // The controls are scaled by 1 / scale so that they keep their size on screen.
    void setScreenScale(double scale);
    // A delay that is no finite number or negative is ignored; one beyond kLongestDeactivatedDelay is cut
    // to it, so that the delayed perform's deadline stays within the clock's range.
    static constexpr double kLongestDeactivatedDelay = 24 * 60 * 60;
    double deactivatedDelay() const { return m_deactivatedDelay; }
    void setDeactivatedDelay(double seconds);
    CGPoint initialPoint() const { return m_initialPoint; }
    double initialArg() const { return m_initialArg; }
    double initialScale() const { return m_initialScale; }
    // Re-derives the view and its content from a display view of this size; keeps the centre, the
    // scale and the rotation.
    void updateFrameWithViewSize(CGSize size);

    bool isActive() const { return m_active; }
    // Border, controls and touches on the display view; tells movingActived on a change.
    void setActive(bool active);

    // The one active item of the process: deactivates the previous one, activates and raises this
    // one, and schedules its deactivation. Nothing deactivates the active item and leaves none.
    static void setActiveEmoticonView(const rt::Ref<KWMovingView>& view);
    static rt::Ref<KWMovingView> activeEmoticonView();
    // What the delayed deactivation sends ("setActiveEmoticonView:" of the instance).
    void instanceSetActiveEmoticonView(const rt::Id& view);
    void cancelDeactivated();
    void autoDeactivated();
    // Takes the view off its layer: no pending deactivation, and no longer the active item.
    void removeFromLayer();

    // Callbacks: tapEnded "v@?@B" (the view, whether it was active before the tap); movingBegan,
    // movingEnded and movingActived "v@?@" (the view); movingChanged "v@?@{CGPoint=dd}" (the view,
    // the touch in the superview); moveCenter "B@?{CGRect=dddd}" (the content's rectangle in the
    // superview when a drag ends; YES sends the item back to the centre of the screen).
    const rt::Ref<rt::Block>& tapEnded() const { return m_tapEnded; }
    void setTapEnded(rt::Ref<rt::Block> block) { m_tapEnded = std::move(block); }
    const rt::Ref<rt::Block>& movingBegan() const { return m_movingBegan; }
    void setMovingBegan(rt::Ref<rt::Block> block) { m_movingBegan = std::move(block); }
    const rt::Ref<rt::Block>& movingEnded() const { return m_movingEnded; }
    void setMovingEnded(rt::Ref<rt::Block> block) { m_movingEnded = std::move(block); }
    const rt::Ref<rt::Block>& movingChanged() const { return m_movingChanged; }
    void setMovingChanged(rt::Ref<rt::Block> block) { m_movingChanged = std::move(block); }
    const rt::Ref<rt::Block>& movingActived() const { return m_movingActived; }
    void setMovingActived(rt::Ref<rt::Block> block) { m_movingActived = std::move(block); }
    const rt::Ref<rt::Block>& moveCenter() const { return m_moveCenter; }
    void setMoveCenter(rt::Ref<rt::Block> block) { m_moveCenter = std::move(block); }

    // Gesture targets.
    void viewDidTap(UITapGestureRecognizer* recognizer);
    void viewDidPan(UIPanGestureRecognizer* recognizer);
    void viewDidPinch(UIPinchGestureRecognizer* recognizer);
    void viewDidRotation(UIRotationGestureRecognizer* recognizer);
    void circleViewDidPan(UIPanGestureRecognizer* recognizer);
    void pushedDeleteBtn(const rt::Id& sender);

    // A touch on the view itself or beside it deactivates the active item and passes on.
    rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event) override;

private:
    void build();
    void initGestures();
    void placeControls();
    void applyBorder();
    // A pinch or turn makes the item active and holds its deactivation while it lasts; YES as it
    // begins, when the gesture's starting value is taken.
    bool followTwoFingerGesture(UIGestureRecognizerState state);

    rt::Ref<KWMovingContentView> m_contentView;
    rt::Ref<UIButton> m_deleteButton;
    rt::Ref<UIImageView> m_circleView;
    rt::Ref<UIView> m_view;
    rt::Ref<KWStickerItem> m_item;
    double m_scale { 1 };
    double m_arg { 0 };
    double m_minScale { 0.2 };
    double m_maxScale { 3.0 };
    double m_screenScale { 1 };
    double m_deactivatedDelay { 4 };
    CGPoint m_initialPoint {};
    double m_initialArg { 0 };
    double m_initialScale { 1 };
    // The handle drag's start: distance and angle of the handle from the centre.
    double m_initialDistance { 0 };
    double m_initialAngle { 0 };
    bool m_active { false };
    rt::Ref<rt::Block> m_tapEnded;
    rt::Ref<rt::Block> m_movingBegan;
    rt::Ref<rt::Block> m_movingEnded;
    rt::Ref<rt::Block> m_movingChanged;
    rt::Ref<rt::Block> m_movingActived;
    rt::Ref<rt::Block> m_moveCenter;
};
