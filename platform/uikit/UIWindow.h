// A window: the root of a view tree on the screen. It holds the root view controller (whose view
// fills it), becomes the application's key window, and tells its controllers when they appear.
#pragma once

#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <cmath>

// Window levels: windows of a higher level lie above those of a lower one; among equals the one
// shown later lies above.
using UIWindowLevel = double;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

class UIWindow : public UIView {
    RT_CLASS(UIWindow, UIView)
public:
    // Over the main screen's bounds, hidden until made visible.
    UIWindow();
    explicit UIWindow(CGRect frame);

    rt::Ref<UIViewController> rootViewController() const { return m_rootViewController; }
    // The old root's view leaves and the new one's fills the window; while the window is visible
    // the old root disappears and the new one appears.
    void setRootViewController(const rt::Ref<UIViewController>& controller);

    // Shows the window, makes it the application's key window and lets the root controller appear.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    bool isVisible() const { return m_visible; }
    // Hides or shows the window (and tells the root controller).
    void setWindowHidden(bool hidden);
    UIWindowLevel windowLevel() const { return m_windowLevel; }
    // Non-finite levels count as normal.
    void setWindowLevel(UIWindowLevel level)
    {
        m_windowLevel = std::isfinite(level) ? level : UIWindowLevelNormal;
    }

    // The screen's insets for the current interface orientation (landscape moves the notch to the sides).
    UIEdgeInsets safeAreaInsets() const override;

    // Resizes for an interface orientation: landscape swaps the screen's sides.
    void applyInterfaceOrientation(UIInterfaceOrientation orientation);

private:
    rt::Ref<UIViewController> m_rootViewController;
    bool m_visible { false };
    UIWindowLevel m_windowLevel { UIWindowLevelNormal };
};
