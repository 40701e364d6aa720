#include "platform/uikit/UIWindow.h"

#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

UIWindow::UIWindow()
    : UIWindow(UIScreen::mainScreen()->bounds())
{
}

UIWindow::UIWindow(CGRect frame)
    : UIView(frame)
{
    setHidden(true);
}

void UIWindow::setRootViewController(const rt::Ref<UIViewController>& controller)
{
    if (controller == m_rootViewController)
        return;
    auto old = std::exchange(m_rootViewController, controller);
    if (old) {
        if (m_visible)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (m_visible)
            old->endAppearanceTransition();
    }
    if (!controller)
        return;
    auto view = controller->view();
    view->setFrame(bounds());
    addSubview(view);
    if (m_visible) {
        controller->beginAppearanceTransition(true, false);
        dsp::Queue::main().async([controller] { controller->endAppearanceTransition(); });
    }
    UIApplication::sharedApplication()->statusBarAppearanceNeedsUpdate(controller.get());
}

void UIWindow::makeKeyAndVisible()
{
    UIApplication::sharedApplication()->addWindow(rt::Ref<UIWindow>(this));
    makeKeyWindow();
    setWindowHidden(false);
}

void UIWindow::makeKeyWindow()
{
    UIApplication::sharedApplication()->setKeyWindow(rt::Ref<UIWindow>(this));
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::setWindowHidden(bool hidden)
{
    setHidden(hidden);
    if (m_visible == !hidden)
        return;
    m_visible = !hidden;
    if (!m_rootViewController)
        return;
    auto root = m_rootViewController;
    root->beginAppearanceTransition(m_visible, false);
    dsp::Queue::main().async([root] { root->endAppearanceTransition(); });
    if (m_visible)
        UIApplication::sharedApplication()->statusBarAppearanceNeedsUpdate(root.get());
}

UIEdgeInsets UIWindow::safeAreaInsets() const
{
    UIEdgeInsets portrait = UIScreen::mainScreen()->safeAreaInsets();
    if (!UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation()))
        return portrait;
    // A notched phone on its side: the notch's depth on both sides, a shorter home indicator.
    double bottom = portrait.bottom > 0 ? 21 : 0;
    return { 0, portrait.top, bottom, portrait.top };
}

void UIWindow::applyInterfaceOrientation(UIInterfaceOrientation orientation)
{
    CGSize size = UIScreen::mainScreen()->bounds().size;
    if (UIInterfaceOrientationIsLandscape(orientation))
        std::swap(size.width, size.height);
    setFrame({ { 0, 0 }, size });
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->setFrame(bounds());
}

RT_IMPLEMENT(UIWindow)
{
    cls.method<&UIWindow::rootViewController>("rootViewController");
    cls.method<&UIWindow::setRootViewController>("setRootViewController:");
    cls.method<&UIWindow::makeKeyAndVisible>("makeKeyAndVisible");
    cls.method<&UIWindow::makeKeyWindow>("makeKeyWindow");
    cls.method<&UIWindow::isKeyWindow>("isKeyWindow");
    cls.property<&UIWindow::windowLevel, &UIWindow::setWindowLevel>("windowLevel");
    cls.method<&UIWindow::safeAreaInsets>("safeAreaInsets");
}
