#include "platform/uikit/UIButton.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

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

// Image edge insets move the image within its own room and leave the title where it was: the
// preview's full-image button (left −10) and select button (10 above and below, a 48-point square
// with a larger picture).
TEST(UIButton, ImageEdgeInsetsMoveAndBoundTheImageOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        UIEdgeInsets insets;
        CGSize buttonSize;
        CGSize imageSize;
        bool titled;
        // The image's frame relative to where it lies without insets, and its size.
        CGPoint moved;
        CGSize shown;
    };
    const Case cases[] = {
        { "none", {}, { 120, 40 }, { 20, 10 }, true, { 0, 0 }, { 20, 10 } },
        { "left -10", { 0, -10, 0, 0 }, { 120, 40 }, { 20, 10 }, true, { -5, 0 }, { 20, 10 } },
        { "right 10", { 0, 0, 0, 10 }, { 120, 40 }, { 20, 10 }, true, { -5, 0 }, { 20, 10 } },
        { "top 10", { 10, 0, 0, 0 }, { 120, 40 }, { 20, 10 }, true, { 0, 5 }, { 20, 10 } },
        // Taller than its room: shrunk to 28 points, still centred.
        { "select", { 10, 0, 10, 0 }, { 48, 48 }, { 40, 40 }, false, { 0, 0 }, { 40, 28 } },
        { "no number", { nan, nan, nan, nan }, { 120, 40 }, { 20, 10 }, true, { 0, 0 }, { 20, 10 } },
        // Insets wider than the button leave no room and no image, never a negative size.
        { "past the bounds", { 0, 80, 0, 80 }, { 120, 40 }, { 20, 10 }, true, { 0, 0 }, { 0, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = UIButton::buttonWithType(UIButtonTypeCustom);
        auto inset = UIButton::buttonWithType(UIButtonTypeCustom);
        for (auto& button : { plain, inset }) {
            button->setFrame({ { 0, 0 }, c.buttonSize });
            button->setImage(
                solidImage(size_t(c.imageSize.width), size_t(c.imageSize.height)), UIControlStateNormal);
            if (c.titled)
                button->setTitle("Full", UIControlStateNormal);
        }
        inset->setImageEdgeInsets(c.insets);
        plain->layoutIfNeeded();
        inset->layoutIfNeeded();
        CGRect before = plain->imageView()->frame();
        CGRect after = inset->imageView()->frame();
        EXPECT_EQ(after.size, c.shown);
        double centreShift
            = (after.origin.y + after.size.height / 2) - (before.origin.y + before.size.height / 2);
        EXPECT_DOUBLE_EQ(centreShift, c.moved.y);
        // An image that keeps its width keeps the title in place.
        if (c.shown.width == c.imageSize.width) {
            EXPECT_DOUBLE_EQ(after.origin.x - before.origin.x, c.moved.x);
            EXPECT_EQ(inset->titleLabel()->frame(), plain->titleLabel()->frame());
        }
    }
}

TEST(UIButton, ImageEdgeInsetsThroughTheRuntime)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    rt::send<void>(rt::Id(button), rt::sel("setImageEdgeInsets:"), UIEdgeInsetsMake(10, 0, 10, 0));
    EXPECT_EQ(
        rt::send<UIEdgeInsets>(rt::Id(button), rt::sel("imageEdgeInsets")), UIEdgeInsetsMake(10, 0, 10, 0));
}

} // namespace

// A button announces itself as one until told otherwise; a plain view or a label announces
// nothing; traits set by hand win, also through the runtime, and leave the label alone.
TEST(UIButton, AccessibilityTraitsDefaultToButtonAndFollowWhatIsSet)
{
    struct Case {
        const char* name;
        rt::Ref<UIView> view;
        std::optional<UIAccessibilityTraits> set;
        UIAccessibilityTraits expected;
    };
    const Case cases[] = {
        { "plain view", rt::make<UIView>(), std::nullopt, UIAccessibilityTraitNone },
        { "label", rt::make<UILabel>(), std::nullopt, UIAccessibilityTraitNone },
        { "button", UIButton::buttonWithType(UIButtonTypeCustom), std::nullopt, UIAccessibilityTraitButton },
        { "button told none", UIButton::buttonWithType(UIButtonTypeSystem), UIAccessibilityTraitNone,
            UIAccessibilityTraitNone },
        { "view told button", rt::make<UIView>(), UIAccessibilityTraitButton, UIAccessibilityTraitButton },
        { "button told selected", UIButton::buttonWithType(UIButtonTypeCustom),
            UIAccessibilityTraitButton | UIAccessibilityTraitSelected,
            UIAccessibilityTraitButton | UIAccessibilityTraitSelected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.view->setAccessibilityLabel("Close");
        if (c.set)
            rt::send<void>(c.view, rt::sel("setAccessibilityTraits:"), *c.set);
        EXPECT_EQ(c.view->accessibilityTraits(), c.expected);
        EXPECT_EQ(rt::send<UIAccessibilityTraits>(c.view, rt::sel("accessibilityTraits")), c.expected);
        EXPECT_EQ(c.view->accessibilityLabel(), "Close");
    }
}
