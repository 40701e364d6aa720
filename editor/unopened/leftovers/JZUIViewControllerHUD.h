// A controller that can lay the "Processing..." overlay (picker/JZQPProcessingOverlay.h) over the
// key window and takes it away by itself 15 seconds after the latest showing: each showing
// replaces the hide an earlier one scheduled, so an old timer never hides a newer showing early.
// The scheduled hide holds the controller weakly. Main thread only.
#pragma once

#include "editor/KWMEDelayedCall.h"
#include "picker/JZQPProcessingOverlay.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIViewController.h"

class JZUIViewControllerHUD : public UIViewController {
    RT_CLASS(JZUIViewControllerHUD, UIViewController)
public:
    static constexpr double kHideDelaySeconds = 15;

    JZUIViewControllerHUD() = default;
    ~JZUIViewControllerHUD() override;

    // Makes the parts on the first call; every call starts the indicator, puts the overlay on the
    // key window and schedules its hide.
    void showProgressHUD();
    // Nothing before the first showing.
    void hideProgressHUD();
    void viewDidLayoutSubviews() override;

    // The parts (nothing before the first showing).
    const rt::Ref<UIButton>& progressHUD() const { return m_overlay.button(); }
    const rt::Ref<UIView>& HUDContainer() const { return m_overlay.container(); }
    const rt::Ref<UIActivityIndicatorView>& HUDIndicatorView() const { return m_overlay.indicator(); }
    const rt::Ref<UILabel>& HUDLabel() const { return m_overlay.label(); }

private:
    JZQPProcessingOverlay m_overlay;
    KWMEDelayedHandle m_pendingHide;
};
