// A controller hears its root view's layout passes: viewWillLayoutSubviews before the view's own
// layoutSubviews, viewDidLayoutSubviews after it and before the subviews lay out; a view handed
// over to another controller (or replaced) reports to the new owner only.
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"

#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& layoutHookLog()
{
    static std::vector<std::string> log;
    return log;
}

class LayoutHookView final : public UIView {
    RT_CLASS_NAMED(LayoutHookView, "ControllerLayoutTestView", UIView)
public:
    using UIView::UIView;
    std::string name;

protected:
    void layoutSubviews() override { layoutHookLog().push_back(name + " layout"); }
};

class LayoutHookController final : public UIViewController {
    RT_CLASS_NAMED(LayoutHookController, "ControllerLayoutTestController", UIViewController)
public:
    std::string name { "controller" };
    void loadView() override
    {
        auto own = rt::make<LayoutHookView>(CGRectMake(0, 0, 100, 100));
        own->name = "root";
        auto child = rt::make<LayoutHookView>(CGRectMake(0, 0, 10, 10));
        child->name = "child";
        own->addSubview(child);
        setView(own);
    }
    void viewWillLayoutSubviews() override { layoutHookLog().push_back(name + " will"); }
    void viewDidLayoutSubviews() override { layoutHookLog().push_back(name + " did"); }
};

class LayoutHookNavigation final : public UINavigationController {
    RT_CLASS_NAMED(LayoutHookNavigation, "ControllerLayoutTestNavigation", UINavigationController)
public:
    void viewDidLayoutSubviews() override { layoutHookLog().push_back("navigation did"); }
};

} // namespace

RT_IMPLEMENT(LayoutHookView) { }
RT_IMPLEMENT(LayoutHookController) { }
RT_IMPLEMENT(LayoutHookNavigation) { }

namespace {

using LayoutHookEntries = std::vector<std::string>;

TEST(UIViewControllerLayout, TheHooksFrameTheRootViewsOwnLayout)
{
    layoutHookLog().clear();
    auto controller = rt::make<LayoutHookController>();
    auto view = controller->view();
    view->layoutIfNeeded();
    EXPECT_EQ(layoutHookLog(),
        (LayoutHookEntries { "controller will", "root layout", "controller did", "child layout" }));

    // A pass in which only a subview needs layout is not the root's: the controller hears nothing.
    layoutHookLog().clear();
    view->subviews().front()->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(layoutHookLog(), (LayoutHookEntries { "child layout" }));

    // Asked by selector too, as the platform's callers do.
    layoutHookLog().clear();
    rt::send<void>(controller, rt::sel("viewDidLayoutSubviews"));
    EXPECT_EQ(layoutHookLog(), (LayoutHookEntries { "controller did" }));
}

TEST(UIViewControllerLayout, AViewReportsOnlyToItsPresentOwner)
{
    layoutHookLog().clear();
    auto first = rt::make<LayoutHookController>();
    first->name = "first";
    auto view = first->view();
    auto second = rt::make<LayoutHookController>();
    second->name = "second";
    second->setView(view);
    // The first controller takes a new view: the shared one keeps reporting to the second.
    first->setView(rt::make<UIView>(CGRectMake(0, 0, 5, 5)));
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(
        layoutHookLog(), (LayoutHookEntries { "second will", "root layout", "second did", "child layout" }));

    layoutHookLog().clear();
    second = nullptr;
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(layoutHookLog(), (LayoutHookEntries { "root layout" }));
}

TEST(UIViewControllerLayout, ANavigationControllersHookIsTheControllersOne)
{
    layoutHookLog().clear();
    auto navigation = rt::make<LayoutHookNavigation>();
    auto view = navigation->view();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(layoutHookLog(), (LayoutHookEntries { "navigation did" }));
}

} // namespace
