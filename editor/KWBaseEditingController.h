// The base of the editors' view controllers (the photo editor derives from it). It runs the editor
// in one interface orientation, hides the status bar on a device with a home indicator, lifts the
// key window above the status bar while the editor is on screen, keeps a page sheet from being
// pulled away while editing, and offers a progress overlay: a clear full-screen button that
// swallows touches, holding a dark rounded box with a spinner, a text and, in its progress form, a
// bar. It also bounds the shared brush cache (20 evictable entries) when made and frees the cache
// when it goes, so that each editor starts without the brush colours and images of the one before.
// The editor must sit in a navigation controller. Main thread only.
#pragma once

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIGestureRecognizerKinds.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

class KWBaseEditingController : public UIViewController {
    RT_CLASS(KWBaseEditingController, UIViewController)
public:
    KWBaseEditingController() = default;
    ~KWBaseEditingController() override;

    // initWithOrientation: with portrait, sent by selector so that a subclass's own initialiser runs.
    rt::Ref<KWBaseEditingController> init();
    // Runs the editor in interface orientation `orientation` (the device is told to take it),
    // sets the default title colours, and hides the status bar when the application delegate's
    // window has a bottom safe-area inset.
    rt::Ref<KWBaseEditingController> initWithOrientation(long orientation);

    // ---- The progress overlay
    // The overlay with the default text in the controller's view, without the bar.
    void showProgressHUD();
    // The same with `text` (nothing: the default text).
    void showProgressHUDText(const rt::Ref<NSString>& text);
    // The overlay with the bar, in the controller's view.
    void showProgressVideoHUD();
    // Takes down any overlay shown, then shows it with `text` (nothing: the localised
    // "_KWME_processHintStr"), on the key window when `isTop` (else in the controller's view),
    // with the bar when `needProcess`. The box keeps the taller form, and its bar, once shown.
    void showProgressHUDText(const rt::Ref<NSString>& text, bool isTop, bool needProcess);
    // Sets the bar, animated; clamped to [0, 1], no number counts as 0. Nothing before the first
    // overlay of the progress form.
    void setProgress(double progress);
    // Removes the overlay, stops the spinner and sets the bar to 0; nothing before the first overlay.
    void hideProgressHUD();

    // ---- Notices: a bar dropping from the key window's top for two seconds.
    void showInfoMessage(const rt::Ref<NSString>& text);
    void showErrorMessage(const rt::Ref<NSString>& text);

    rt::Ref<UIButton> progressHUD() const { return m_progressHUD; }
    rt::Ref<UIView> HUDContainer() const { return m_HUDContainer; }
    rt::Ref<UIActivityIndicatorView> HUDIndicatorView() const { return m_HUDIndicatorView; }
    rt::Ref<UILabel> HUDLabel() const { return m_HUDLabel; }
    rt::Ref<UIProgressView> ProgressView() const { return m_ProgressView; }

    // ---- Settings the editors read
    bool isHiddenStatusBar() const { return m_isHiddenStatusBar; }
    void setIsHiddenStatusBar(bool hidden) { m_isHiddenStatusBar = hidden; }
    // Default red 26, green 173, blue 25 (of 255).
    rt::Ref<UIColor> oKButtonTitleColorNormal() const { return m_oKButtonTitleColorNormal; }
    void setOKButtonTitleColorNormal(const rt::Ref<UIColor>& color) { m_oKButtonTitleColorNormal = color; }
    // Default white 0.8.
    rt::Ref<UIColor> cancelButtonTitleColorNormal() const { return m_cancelButtonTitleColorNormal; }
    void setCancelButtonTitleColorNormal(const rt::Ref<UIColor>& color)
    {
        m_cancelButtonTitleColorNormal = color;
    }
    rt::Ref<NSString> oKButtonTitle() const { return m_oKButtonTitle; }
    void setOKButtonTitle(const rt::Ref<NSString>& title);
    rt::Ref<NSString> cancelButtonTitle() const { return m_cancelButtonTitle; }
    void setCancelButtonTitle(const rt::Ref<NSString>& title);
    // Kept for the editors that set it; the overlay's default text is the localised one.
    rt::Ref<NSString> processHintStr() const { return m_processHintStr; }
    void setProcessHintStr(const rt::Ref<NSString>& text);
    // The interface orientation the editor runs in.
    long orientation() const { return m_orientation; }

    // ---- The controller's answers
    UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyle::Default; }
    bool prefersStatusBarHidden() override { return m_isHiddenStatusBar; }
    bool shouldAutorotate() override { return true; }
    // Landscape (24) for orientations 3 and 4, else portrait (2).
    unsigned long supportedInterfaceOrientations() override;
    // All edges (15): the system's edge gestures wait for a second swipe.
    virtual unsigned long preferredScreenEdgesDeferringSystemGestures() { return 15; }

    // Paints the view black; without a navigation controller the assertion fails first.
    void viewDidLoad() override;
    // Lifts the key window one level above the status bar.
    void viewWillAppear(bool animated) override;
    // On a phone, a navigation controller presented as a page sheet: modal, and no pull-down.
    void viewDidAppear(bool animated) override;
    // The lifted window back to the normal level; the sheet's pull-down enabled again.
    void viewWillDisappear(bool animated) override;

private:
    void makeProgressHUD();

    rt::Ref<UIButton> m_progressHUD;
    rt::Ref<UIView> m_HUDContainer;
    rt::Ref<UIActivityIndicatorView> m_HUDIndicatorView;
    rt::Ref<UILabel> m_HUDLabel;
    rt::Ref<UIProgressView> m_ProgressView;
    bool m_isHiddenStatusBar { false };
    rt::Ref<UIColor> m_oKButtonTitleColorNormal;
    rt::Ref<UIColor> m_cancelButtonTitleColorNormal;
    rt::Ref<NSString> m_oKButtonTitle;
    rt::Ref<NSString> m_cancelButtonTitle;
    rt::Ref<NSString> m_processHintStr;
    long m_orientation { 1 };
    // The window lifted above the status bar, put back at the normal level by the same controller
    // even when another window has become key meanwhile.
    rt::Weak<UIWindow> m_liftedWindow;
    // The sheet's pull-down this controller turned off, and only that one, is turned on again.
    rt::Weak<UIPanGestureRecognizer> m_disabledSheetPan;
};
