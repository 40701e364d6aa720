#include "platform/uikit/UILabel.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/runtime/Message.h"

#include <gtest/gtest.h>

namespace {

TEST(UILabel, SizesItsTextWithTheFixedFonts)
{
    auto label = rt::make<UILabel>();
    EXPECT_EQ(label->sizeThatFits({ 100, 100 }), CGSizeZero);
    EXPECT_FALSE(rt::send<rt::Ref<NSString>>(label, rt::sel("text")));

    // The system font at 17 points: "Hello" is 43.091 wide and a line 19.789 high; labels round up.
    label->setText("Hello");
    EXPECT_EQ(label->sizeThatFits({ 0, 0 }), CGSizeMake(44, 20));
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeMake(44, 20));
    // One line ignores the width offered.
    EXPECT_EQ(label->sizeThatFits({ 10, 10 }), CGSizeMake(44, 20));

    label->setText("Hello Hello Hello");
    label->setNumberOfLines(0);
    CGSize wrapped = label->sizeThatFits({ 60, 1000 });
    EXPECT_LE(wrapped.width, 60);
    EXPECT_EQ(wrapped.height, 60); // three lines of 19.789, rounded up
    label->setNumberOfLines(2);
    EXPECT_EQ(label->sizeThatFits({ 60, 1000 }).height, 40);

    rt::send<void>(label, rt::sel("setText:"), NSString::string("Hi"));
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, label->sizeThatFits({}));
    EXPECT_GT(label->frame().size.height, 30);
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

} // namespace
