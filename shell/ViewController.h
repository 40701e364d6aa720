// The application's root view controller. Its view is the container the engine lays the
// application's windows in, and it is the controller the engine presents from. It keeps the
// status-bar style and visibility, the full-screen state and the home-indicator state that the
// engine asks for (through the application delegate), answers the toolkit's rotation and status-bar
// questions from the engine settings, and reports rotations (event 11) and memory warnings
// (event 10) to the engine.
#pragma once

#include "platform/uikit/UIViewController.h"

class ViewController final : public UIViewController {
    RT_CLASS(ViewController, UIViewController)
public:
    // Takes the settings' status-bar style (when it differs from the application's) and full-screen flag.
    ViewController();

    // Engine-delegate answers.
    bool getStatusBarHidden();
    // Marks the bar as hidden (or shown) for a reason other than full screen, then applies it.
    void setStatusBarHidden(bool hidden);
    long getStatusBarStyle();
    void setStatusBarStyle(long style);
    void wantsFullScreen(bool fullScreen);
    void setHomeIndicatorAutoHidden(bool autoHidden);

    // Applies status-bar visibility to the application (and on old systems, to the view's frame).
    void jz_setStatusBarHidden(bool hidden);
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);

    void viewDidLoad() override;
    bool shouldAutorotate() override { return true; }
    unsigned long supportedInterfaceOrientations() override;
    bool prefersStatusBarHidden() override;
    UIStatusBarAnimation preferredStatusBarUpdateAnimation() override { return UIStatusBarAnimation::Fade; }
    UIStatusBarStyle preferredStatusBarStyle() override
    {
        return static_cast<UIStatusBarStyle>(m_statusBarStyle);
    }
    bool prefersHomeIndicatorAutoHidden() override { return m_jz_homeIndicatorAutoHidden; }
    void willAnimateRotationToInterfaceOrientation(
        UIInterfaceOrientation orientation, double duration) override;
    void didReceiveMemoryWarning() override;

    bool isFullScreen() const { return m_isFullScreen; }
    long statusBarStyle() const { return m_statusBarStyle; }
    bool showLoadingView() const { return m_showLoadingView; }
    void setShowLoadingView(bool show) { m_showLoadingView = show; }
    bool statusBarHiddenNotBecauseOfFullScreen() const { return m_statusBarHiddenNotBecauseOfFullScreen; }
    void setStatusBarHiddenNotBecauseOfFullScreen(bool hidden)
    {
        m_statusBarHiddenNotBecauseOfFullScreen = hidden;
    }
    bool jz_homeIndicatorAutoHidden() const { return m_jz_homeIndicatorAutoHidden; }
    void setJz_homeIndicatorAutoHidden(bool autoHidden) { m_jz_homeIndicatorAutoHidden = autoHidden; }

private:
    bool m_isFullScreen { false };
    long m_statusBarStyle { 0 };
    bool m_showLoadingView { false };
    bool m_statusBarHiddenNotBecauseOfFullScreen { false };
    bool m_jz_homeIndicatorAutoHidden { false };
};
