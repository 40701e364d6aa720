// The headless view: a rectangle in a tree of views with the platform's geometry model. A view
// stores its centre (in the superview's coordinates), its bounds and a transform about its centre;
// the frame is derived from them, as on the phone. Its layer (CALayer) carries opacity, clipping,
// corner radius and border. Views lay out in passes (setNeedsLayout / layoutIfNeeded /
// layoutSubviews, with autoresizing masks applied when a superview's bounds change), answer hit
// tests and coordinate conversions through their transforms, record animations (see
// UIViewAnimationRecorder.h) and render through cairo (see UIViewRendering.h).
//
// The view knows its window only by class name: the root of its tree is its window when that root
// is kind of "UIWindow", so this file depends on no window header.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class NSArray;

enum UIViewAutoresizing : unsigned long {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode : long {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
    UIViewContentModeTopLeft = 9,
    UIViewContentModeTopRight = 10,
    UIViewContentModeBottomLeft = 11,
    UIViewContentModeBottomRight = 12,
};

enum UIUserInterfaceStyle : long {
    UIUserInterfaceStyleUnspecified = 0,
    UIUserInterfaceStyleLight = 1,
    UIUserInterfaceStyleDark = 2,
};

// Bits of what kind of element a view is to assistive technology.
using UIAccessibilityTraits = uint64_t;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitNone = 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitButton = 1 << 0;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitImage = 1 << 2;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitSelected = 1 << 3;
inline constexpr UIAccessibilityTraits UIAccessibilityTraitStaticText = 1 << 6;

// The platform's animation option bits (a plain number: callers or them together).
using UIViewAnimationOptions = unsigned long;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionLayoutSubviews = 1 << 0;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1 << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionBeginFromCurrentState = 1 << 2;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionRepeat = 1 << 3;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAutoreverse = 1 << 4;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3 << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionShowHideTransitionViews = 1 << 8;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionNone = 0 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromRight = 2 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlUp = 3 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCurlDown = 4 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromTop = 6 << 20;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionFlipFromBottom = 7 << 20;

// A size component that a view does not ask for.
inline constexpr double UIViewNoIntrinsicMetric = -1;

// Where content of `contentSize` lands inside `bounds` for a content mode (Redraw scales to fill).
CGRect UIViewContentModeRect(UIViewContentMode mode, CGSize contentSize, CGRect bounds);

class UIView : public UIResponder {
    RT_CLASS(UIView, UIResponder)
public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;

    // The platform's designated initialiser: sets the frame and answers the receiver.
    rt::Ref<UIView> initWithFrame(CGRect frame);

    // Geometry. The frame is the bounds' size placed at the centre and mapped by the transform.
    CGRect frame() const;
    // Centre from the rectangle's middle; the bounds take its size (divided by the transform's
    // scale when the transform is a plain scale; a rotated view keeps its bounds size). The bounds
    // origin stays.
    void setFrame(CGRect frame);
    CGRect bounds() const { return m_bounds; }
    // Keeps the centre: the frame grows or shrinks around it.
    void setBounds(CGRect bounds);
    CGPoint center() const { return m_center; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return m_transform; }
    // Applied about the centre; the frame follows, the bounds do not.
    void setTransform(CGAffineTransform transform);

    // The layer that carries opacity, clipping, corner radius and border: an instance of
    // layerClass(), made when first asked for (after the view's constructors, so a subclass's
    // answer counts as long as no base constructor reaches for the layer).
    rt::Ref<CALayer> layer() const;
    // The class of the view's layer: CALayer, or a subclass of it that a view subclass names to be
    // backed by another kind (a CATiledLayer, say). A class that makes no CALayer counts as CALayer.
    virtual rt::Class* layerClass() const;

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // The layer's opacity, clamped to [0, 1].
    double alpha() const;
    void setAlpha(double alpha);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    rt::Ref<UIColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const rt::Ref<UIColor>& color);
    // The layer's masksToBounds.
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode mode);

    // The tree.
    rt::Ref<UIView> superview() const { return m_superview.lock(); }
    const std::vector<rt::Ref<UIView>>& subviews() const { return m_subviews; }
    // Moves `view` to the front of the receiver's subviews, taking it from its old superview;
    // raises NSInvalidArgumentException for the receiver itself or one of its ancestors.
    void addSubview(const rt::Ref<UIView>& view);
    // An index beyond the end appends; the same checks as addSubview.
    void insertSubviewAtIndex(const rt::Ref<UIView>& view, long index);
    // A sibling that is not a subview of the receiver puts the view at the front (above) or the
    // back (below).
    void insertSubviewAboveSubview(const rt::Ref<UIView>& view, const rt::Ref<UIView>& sibling);
    void insertSubviewBelowSubview(const rt::Ref<UIView>& view, const rt::Ref<UIView>& sibling);
    // Do nothing for a view that is not a subview of the receiver.
    void bringSubviewToFront(const rt::Ref<UIView>& view);
    void sendSubviewToBack(const rt::Ref<UIView>& view);
    void removeFromSuperview();
    // Whether `view` is the receiver or lies below it.
    bool isDescendantOfView(const UIView* view) const;
    // The receiver or the first descendant (depth first, back to front) with the tag.
    rt::Ref<UIView> viewWithTag(long tag) const;
    // The root of the tree when it is kind of "UIWindow" (the receiver itself when it is one).
    rt::Ref<UIView> window() const;
    // The next object in the responder chain: the owner set below (a view controller for its root
    // view), else the superview.
    rt::Id nextResponder() const;
    // Set by a view controller on its root view; held weakly.
    void setOwningResponder(const rt::Id& owner) { m_owningResponder = owner; }
    // Set by a view controller on its root view (held weakly): it hears viewWillLayoutSubviews and
    // viewDidLayoutSubviews, by selector, around each layoutSubviews of the view.
    void setLayoutObserver(const rt::Id& observer) { m_layoutObserver = observer; }
    rt::Id layoutObserver() const { return m_layoutObserver.lock(); }

    // Makes the first responder resign when it is the receiver or below it; with `force` it resigns
    // even where it would refuse. Answers whether no responder of the tree remains first.
    bool endEditing(bool force);

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out the receiver (when it needs it) and then its subviews, depth first. Each view of a
    // window whose safe-area insets differ from those of its previous pass hears
    // safeAreaInsetsDidChange first, before its own layout.
    void layoutIfNeeded();
    UIViewAutoresizing autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned long mask)
    {
        m_autoresizingMask = static_cast<UIViewAutoresizing>(mask);
    }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }
    // The size the view would like within `size`; a plain view answers its current size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Keeps the frame origin and takes sizeThatFits of the current size.
    void sizeToFit();
    // The size content asks for; UIViewNoIntrinsicMetric in a component it leaves free.
    virtual CGSize intrinsicContentSize() const;

    // Coordinates. A view of nothing means the window (the root of the receiver's tree); views of
    // different trees meet in one screen space with each root at its own frame.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;

    // Hit testing. The event is unused here and may be nothing.
    virtual bool pointInside(CGPoint point, const rt::Id& event) const;
    // The deepest visible, interactive view under the point (front to back), or nothing; views
    // that are hidden, nearly transparent (alpha < 0.01) or not interactive are skipped whole.
    virtual rt::Ref<UIView> hitTest(CGPoint point, const rt::Id& event);

    // Touches (see UITouch.h). By default each passes the touches on to the next responder: the
    // superview, or the owner (a controller) when it answers the selector.
    virtual void touchesBegan(const UITouchList& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchList& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchList& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchList& touches, UIEvent* event);
    // An exclusive view takes no finger while another view has one, and no other view takes one
    // while it has a finger.
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    // Off (the default): the view sees only the first of several fingers.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    // Gesture recognizers (see UIGestureRecognizer.h); a recognizer belongs to one view at a time.
    void addGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const rt::Ref<UIGestureRecognizer>& recognizer);
    const std::vector<rt::Ref<UIGestureRecognizer>>& gestureRecognizers() const
    {
        return m_gestureRecognizers;
    }
    // Asked before one of the view's recognizers leaves the possible state, and before a
    // recognizer of an ancestor does for touches that began in the view or its subviews; YES by
    // default. Answering NO for others' recognizers keeps a gesture for the touch handlers.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer);

    // Traits: the first explicit style from the receiver up through its superviews, else the
    // system's.
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return m_overrideUserInterfaceStyle; }
    void setOverrideUserInterfaceStyle(long style);
    UIUserInterfaceStyle userInterfaceStyle() const;
    // The style of the device (light unless a test or the app shell says otherwise).
    static UIUserInterfaceStyle systemUserInterfaceStyle();
    static void setSystemUserInterfaceStyle(UIUserInterfaceStyle style);

    // Zero for a view outside a window; inside one, the part of the window's insets that the
    // view's rectangle overlaps. A window answers its own insets by overriding this.
    virtual UIEdgeInsets safeAreaInsets() const;
    // Sent by the layout pass, once per change, to a view in a window whose insets changed since
    // its previous pass (a view entering a window with insets hears it; one leaving forgets
    // them). A view that places things by its insets changes its constraints or calls
    // setNeedsLayout here: it is laid out in the same pass. Nothing by default.
    virtual void safeAreaInsetsDidChange() { }

    // Draws the view's own content in its bounds' coordinates into the current context
    // (UIGraphicsGetCurrentContext); nothing by default.
    virtual void drawRect(CGRect rect);
    // Draws the receiver's tree, scaled from its bounds into `rect` of the current context; false
    // without a current context. Pending layout runs first either way.
    bool drawViewHierarchyInRect(CGRect rect, bool afterScreenUpdates);

    // Animations (see UIViewAnimationRecorder.h). The model takes the final values at once; the
    // completion runs on the main loop once delay + duration have passed on the clock, with true,
    // or earlier with false when the layers involved lose their animations. Without an animated
    // change it runs on the next turn.
    static void animateWithDuration(double duration, const std::function<void()>& animations);
    static void animateWithDuration(
        double duration, const std::function<void()>& animations, std::function<void(bool)> completion);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool)> completion);
    static void animateWithDurationSpring(double duration, double delay, double damping, double velocity,
        UIViewAnimationOptions options, const std::function<void()>& animations,
        std::function<void(bool)> completion);
    // Runs the changes without recording them in any enclosing animation.
    static void performWithoutAnimation(const std::function<void()>& actions);
    static bool areAnimationsEnabled();
    // View transitions, recorded like animations (UIViewTransitions.cpp): the record lists the
    // container (or both views) with the key "transition" and the options carry the transition.
    static void transitionWithView(UIView* view, double duration, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool)> completion);
    // Puts `toView` in `fromView`'s place in its superview and removes `fromView`; with
    // UIViewAnimationOptionShowHideTransitionViews, hides `fromView` and shows `toView` instead.
    static void transitionFromView(UIView* fromView, UIView* toView, double duration,
        UIViewAnimationOptions options, std::function<void(bool)> completion);

    // Accessibility: what assistive technology reads, and what the test driver finds views by.
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string_view identifier) { m_accessibilityIdentifier = identifier; }
    // The label set, else what the view shows in words (a label's text, a button's title); empty
    // for a plain view.
    virtual std::string accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string_view label) { m_accessibilityLabel = label; }
    // The value set, else the view's current value in words (a slider's, a field's text).
    virtual std::string accessibilityValue() const { return m_accessibilityValue; }
    void setAccessibilityValue(std::string_view value) { m_accessibilityValue = value; }
    // What kind of element assistive technology announces: the traits set, else the view's own
    // (a button's UIAccessibilityTraitButton, none for a plain view).
    UIAccessibilityTraits accessibilityTraits() const
    {
        return m_accessibilityTraits.value_or(defaultAccessibilityTraits());
    }
    void setAccessibilityTraits(UIAccessibilityTraits traits) { m_accessibilityTraits = traits; }

protected:
    // Called after the frame or bounds changed, for views that size their own subviews.
    virtual void boundsDidChange() { }
    // The traits of a view whose traits were never set.
    virtual UIAccessibilityTraits defaultAccessibilityTraits() const { return UIAccessibilityTraitNone; }
    // The layout pass of this view: places subviews. Nothing by default.
    virtual void layoutSubviews() { }
    virtual void didAddSubview(UIView*) { }
    virtual void willRemoveSubview(UIView*) { }
    virtual void willMoveToSuperview(UIView*) { }
    virtual void didMoveToSuperview() { }
    // `window` is the window the view is about to be in, or nothing.
    virtual void willMoveToWindow(UIView*) { }
    virtual void didMoveToWindow() { }
    // Paints what the view shows inside its bounds, under its subviews; the renderer calls it
    // with the current context set. By default it calls drawRect.
    virtual void drawContent(CGRect bounds);
    friend class UIViewRenderer;
    friend class CALayer;

private:
    void geometryChanged(CGSize oldSize, const char* key);
    void resizeSubviews(CGSize oldSize);
    void applyAutoresizing(CGSize oldSuperSize, CGSize newSuperSize);
    void moveSubview(rt::Ref<UIView> view, size_t index);
    // The transform from the receiver's bounds coordinates to its superview's.
    CGAffineTransform transformToSuperview() const;
    // The transform from the receiver's bounds coordinates to its root's superview space.
    CGAffineTransform transformToScreen() const;
    // The transform into `view`'s bounds coordinates (nothing: the root's).
    CGAffineTransform transformToView(const UIView* view) const;
    rt::Ref<UIView> root() const;
    void scheduleLayoutPass();
    // layoutIfNeeded with the window and its insets found once for the tree: in a window without
    // insets (the common case) no view is measured.
    void layoutPass(const UIView* window, UIEdgeInsets windowInsets);
    static void notifyWindowChange(UIView& view, UIView* window, bool did);

    CGPoint m_center {};
    CGRect m_bounds {};
    CGAffineTransform m_transform {};
    mutable rt::Ref<CALayer> m_layer;
    rt::Weak<UIView> m_superview;
    rt::Weak<rt::Object> m_owningResponder;
    rt::Weak<rt::Object> m_layoutObserver;
    std::vector<rt::Ref<UIView>> m_subviews;
    rt::Ref<UIColor> m_backgroundColor;
    bool m_hidden { false };
    bool m_opaque { true };
    bool m_userInteractionEnabled { true };
    bool m_needsLayout { true };
    bool m_autoresizesSubviews { true };
    long m_tag { 0 };
    UIViewContentMode m_contentMode { UIViewContentModeScaleToFill };
    UIViewAutoresizing m_autoresizingMask { UIViewAutoresizingNone };
    UIUserInterfaceStyle m_overrideUserInterfaceStyle { UIUserInterfaceStyleUnspecified };
    std::vector<rt::Ref<UIGestureRecognizer>> m_gestureRecognizers;
    // The safe-area insets of the view's previous layout pass in its window (none outside one).
    UIEdgeInsets m_passSafeAreaInsets {};
    bool m_exclusiveTouch { false };
    bool m_multipleTouchEnabled { false };
    std::string m_accessibilityIdentifier;
    std::string m_accessibilityLabel;
    std::string m_accessibilityValue;
    std::optional<UIAccessibilityTraits> m_accessibilityTraits;
};
