#include "editor/unopened/leftovers/JZUIViewControllerHUD.h"

#include "picker/NSBundleJZQPImagePicker.h"

JZUIViewControllerHUD::~JZUIViewControllerHUD()
{
    KWMECancelDelayedBlock(m_pendingHide);
}

void JZUIViewControllerHUD::showProgressHUD()
{
    if (!m_overlay.isBuilt()) {
        m_overlay.build(NSBundleJZQPImagePicker::localized("Processing..."));
        m_overlay.layout(view()->bounds().size);
    }
    m_overlay.show();
    KWMECancelDelayedBlock(m_pendingHide);
    rt::Weak<JZUIViewControllerHUD> weak(this);
    m_pendingHide = KWMEDispatchAfterCancellable(
        [weak] {
            if (auto self = weak.lock())
                self->hideProgressHUD();
        },
        kHideDelaySeconds);
}

void JZUIViewControllerHUD::hideProgressHUD()
{
    m_overlay.hide();
}

void JZUIViewControllerHUD::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    m_overlay.layout(view()->bounds().size);
}

RT_IMPLEMENT(JZUIViewControllerHUD)
{
    cls.method<&JZUIViewControllerHUD::showProgressHUD>("showProgressHUD");
    cls.method<&JZUIViewControllerHUD::hideProgressHUD>("hideProgressHUD");
    cls.property<&JZUIViewControllerHUD::progressHUD>("progressHUD", rt::Ownership::Strong);
    cls.property<&JZUIViewControllerHUD::HUDContainer>("HUDContainer", rt::Ownership::Strong);
    cls.property<&JZUIViewControllerHUD::HUDIndicatorView>("HUDIndicatorView", rt::Ownership::Strong);
    cls.property<&JZUIViewControllerHUD::HUDLabel>("HUDLabel", rt::Ownership::Strong);
}
