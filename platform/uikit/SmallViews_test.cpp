#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/uikit/TestData_test.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UISlider.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIViewRendering.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ValueListener final : public rt::Object {
    RT_CLASS(ValueListener, rt::Object)
public:
    void changed(UIControl*) { ++count; }
    int count { 0 };
};

RT_IMPLEMENT(ValueListener)
{
    cls.method<&ValueListener::changed>("changed:");
}

TEST(SmallViews, SliderAndPageControlClampAndReportUserChanges)
{
    auto listener = rt::make<ValueListener>();
    auto slider = rt::make<UISlider>(CGRectMake(0, 0, 228, 31));
    slider->addTarget(listener, rt::sel("changed:"), UIControlEventValueChanged);
    slider->setMaximumValue(10);
    slider->setValue(25);
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(listener->count, 0); // set from code: nothing sent
    slider->setValueFromUser(5);
    slider->setValueFromUser(5);
    EXPECT_EQ(listener->count, 1);
    EXPECT_EQ(slider->accessibilityValue(), "50%");
    EXPECT_EQ(slider->thumbRect(), CGRectMake(100, 1.5, 28, 28));
    slider->setMinimumValue(20); // the limits stay ordered and the value follows
    EXPECT_EQ(slider->maximumValue(), 20);
    EXPECT_EQ(slider->value(), 20);

    auto pages = rt::make<UIPageControl>();
    pages->addTarget(listener, rt::sel("changed:"), UIControlEventValueChanged);
    pages->setNumberOfPages(5);
    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 4);
    pages->stepFromUser(true); // already the last
    pages->stepFromUser(false);
    EXPECT_EQ(pages->currentPage(), 3);
    EXPECT_EQ(listener->count, 2);
    EXPECT_EQ(pages->accessibilityValue(), "page 4 of 5");
    EXPECT_EQ(pages->sizeForNumberOfPages(5), CGSizeMake(71, 37));
    pages->setNumberOfPages(2);
    EXPECT_EQ(pages->currentPage(), 1);

    auto spinner = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleLarge);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->accessibilityValue(), "in progress");
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->bounds().size, CGSizeMake(37, 37));

    auto progress = rt::make<UIProgressView>(CGRectMake(0, 0, 100, 4));
    progress->setProgress(0.375f);
    EXPECT_EQ(progress->accessibilityValue(), "38%");
    progress->setProgress(-1);
    EXPECT_EQ(progress->progress(), 0);
}

TEST(SmallViews, EveryKindDrawsItself)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 240, 200));
    root->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 1));

    auto toolbar = rt::make<UIToolbar>(CGRectMake(0, 156, 240, 44));
    toolbar->setItems({ UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemCancel, nullptr, nullptr),
        UIBarButtonItem::flexibleSpace(),
        UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemDone, nullptr, nullptr) });
    root->addSubview(toolbar);

    auto slider = rt::make<UISlider>(CGRectMake(10, 10, 220, 31));
    slider->setValue(0.3f);
    root->addSubview(slider);

    auto progress = rt::make<UIProgressView>(CGRectMake(10, 50, 220, 4));
    progress->setProgress(0.6f);
    root->addSubview(progress);

    auto pages = rt::make<UIPageControl>(CGRectMake(10, 60, 220, 37));
    pages->setNumberOfPages(4);
    pages->setCurrentPage(1);
    root->addSubview(pages);

    auto spinner = rt::make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleLarge);
    spinner->setColor(UIColor::whiteColor());
    spinner->setCenter(CGPointMake(40, 125));
    spinner->startAnimating();
    root->addSubview(spinner);

    auto veil = rt::make<UIVisualEffectView>(UIBlurEffectStyleLight);
    veil->setFrame(CGRectMake(120, 100, 110, 50));
    auto onVeil = rt::make<UIView>(CGRectMake(10, 10, 20, 20));
    onVeil->setBackgroundColor(UIColor::redColor());
    veil->contentView()->addSubview(onVeil);
    root->addSubview(veil);

    auto image = UIViewRenderImage(*root, 2);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("small-views.png"));
    EXPECT_TRUE(result.matched) << result.message;
    // The veil lightens what lies under it; its content lies on top.
    auto veiled = image->CGImage()->pixelAt(2 * 200, 2 * 140);
    EXPECT_GT(veiled.r, 150);
    EXPECT_EQ(image->CGImage()->pixelAt(2 * 140, 2 * 120), (cg::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_NE(UIKitDriver::describe(root.get()).find("UIButton"), std::string::npos);
}

} // namespace
