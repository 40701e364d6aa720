#include "platform/uikit/UIButton.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <gtest/gtest.h>

namespace {

// Receives actions by selector, as a controller does.
class ActionTarget final : public rt::Object {
    RT_CLASS_NAMED(ActionTarget, "ViewsTestActionTarget", rt::Object)
public:
    std::vector<std::string> log;
    void tapped(UIButton* sender) { log.push_back(sender ? "tapped:" : "tapped:nil"); }
    void pressed() { log.push_back("pressed"); }
};

} // namespace

RT_IMPLEMENT(ActionTarget)
{
    cls.method<&ActionTarget::tapped>("tapped:");
    cls.method<&ActionTarget::pressed>("pressed");
}

namespace {

rt::Ref<UIImage> solidImage(size_t width, size_t height)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, { 0, 0, 255, 255 }));
}

TEST(UIButton, PicksContentByStateFallingBackToNormal)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Go", UIControlStateNormal);
    button->setTitle("Going", UIControlStateHighlighted);
    button->setTitleColor(UIColor::redColor(), UIControlStateSelected);
    auto image = solidImage(4, 4);
    button->setImage(image, UIControlStateDisabled);

    struct Case {
        bool enabled, highlighted, selected;
        const char* title;
        bool red;
        bool hasImage;
    };
    const Case cases[] = {
        { true, false, false, "Go", false, false },
        { true, true, false, "Going", false, false },
        { true, false, true, "Go", true, false },
        // A combined state without its own values takes those of its single states.
        { true, true, true, "Going", true, false },
        { false, false, false, "Go", false, true },
        { false, false, true, "Go", true, true },
    };
    for (const auto& c : cases) {
        button->setEnabled(c.enabled);
        button->setHighlighted(c.highlighted);
        button->setSelected(c.selected);
        SCOPED_TRACE(button->state());
        EXPECT_EQ(button->currentTitle()->utf8(), c.title);
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->currentTitleColor()->isEqual(UIColor::redColor().get()), c.red);
        EXPECT_EQ(button->currentImage().get(), c.hasImage ? image.get() : nullptr);
        EXPECT_EQ(button->imageView()->isHidden(), !c.hasImage);
    }
    EXPECT_FALSE(button->titleForState(UIControlStateSelected) == nullptr); // falls back to normal
    EXPECT_TRUE(UIColor::whiteColor()->isEqual(
        UIButton::buttonWithType(UIButtonTypeCustom)->titleColorForState(0).get()));
}

TEST(UIButton, TargetActionThroughTheRuntime)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 200, 200));
    auto button = rt::make<UIButton>(CGRectMake(20, 20, 100, 44));
    button->setTitle("OK", UIControlStateNormal);
    root->addSubview(button);
    auto target = rt::make<ActionTarget>();
    rt::send<void>(button, rt::sel("addTarget:action:forControlEvents:"), target, rt::sel("tapped:"),
        UIControlEventTouchUpInside);
    button->addTarget(target, rt::sel("pressed"), UIControlEventTouchDown);

    // The tap lands on the title label, which lets it through to the button.
    EXPECT_EQ(ui::tap(*root, CGPointMake(70, 42)).get(), button.get());
    EXPECT_EQ(target->log, (std::vector<std::string> { "pressed", "tapped:" }));
    EXPECT_FALSE(button->isHighlighted());

    target->log.clear();
    EXPECT_EQ(ui::tap(*root, CGPointMake(150, 150)).get(), root.get());
    button->setEnabled(false);
    ui::tap(*root, CGPointMake(70, 42));
    button->setEnabled(true);
    auto cover = rt::make<UIView>(CGRectMake(0, 0, 200, 30)); // covers the button's top
    root->addSubview(cover);
    EXPECT_EQ(ui::tap(*root, CGPointMake(70, 25)).get(), cover.get());
    EXPECT_TRUE(target->log.empty());

    button->touchDown(CGPointMake(5, 5));
    button->touchUp(CGPointMake(500, 5)); // released outside
    EXPECT_EQ(target->log, (std::vector<std::string> { "pressed" }));

    target->log.clear();
    button->removeTarget(target, rt::sel("pressed"), UIControlEventAllEvents);
    rt::send<void>(button, rt::sel("sendActionsForControlEvents:"), UIControlEventAllTouchEvents);
    EXPECT_EQ(target->log, (std::vector<std::string> { "tapped:" }));

    // Targets are held weakly: a target that is gone is skipped.
    rt::Weak<ActionTarget> weak(target);
    target = nullptr;
    EXPECT_FALSE(weak.lock());
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

TEST(UIButton, ActionsWithoutTargetGoUpTheResponderChain)
{
    auto owner = rt::make<ActionTarget>();
    auto root = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    root->setOwningResponder(owner);
    auto button = rt::make<UIButton>(CGRectMake(0, 0, 50, 50));
    root->addSubview(button);
    button->addTarget(nullptr, rt::sel("pressed"), UIControlEventTouchUpInside);
    ui::tap(*root, CGPointMake(10, 10));
    EXPECT_EQ(owner->log, (std::vector<std::string> { "pressed" }));
    EXPECT_FALSE(button->sendAction(rt::sel("nobodyAnswers"), nullptr));
}

TEST(UIButton, SizesToItsImageAndTitle)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setImage(solidImage(20, 10), UIControlStateNormal);
    button->setTitle("Hello", UIControlStateNormal);
    CGSize title = button->titleLabel()->sizeThatFits({});
    EXPECT_EQ(button->sizeThatFits({}), CGSizeMake(20 + title.width, std::max(10.0, title.height)));
    button->sizeToFit();
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().origin.x, 0);
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 20);
}

} // namespace
