#include "plugins/video/H5VideoLevelIndicator.h"

#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/kivbase/JZLocalizable.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIToolbar.h"

#include <algorithm>
#include <string>

namespace H5VideoLevel {

namespace {
rt::Ref<UIColor> captionColor()
{
    return UIColor::colorWithRed(0.25, 0.22, 0.21, 1);
}
} // namespace

void build(UIView& indicator, Parts& parts, std::string_view iconName, std::string_view titleKey)
{
    CGRect screen = UIScreen::mainScreen()->bounds();
    indicator.setFrame({ { screen.size.width / 2, screen.size.height / 2 }, { kSide, kSide } });
    indicator.layer()->setCornerRadius(10);
    indicator.layer()->setMasksToBounds(true);

    auto background = rt::make<UIToolbar>(indicator.bounds());
    background->setAlpha(0.97);
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    indicator.addSubview(background);

    parts.backImage = rt::make<UIImageView>(CGRect { { 0, 0 }, { 79, 76 } });
    auto icon = UIImage::imageNamed("JZPGVideo.bundle/" + std::string(iconName));
    if (!icon)
        icon = UIImage::imageNamed(iconName);
    parts.backImage->setImage(icon);
    indicator.addSubview(parts.backImage);

    parts.title = rt::make<UILabel>(CGRect { { 0, 5 }, { indicator.bounds().size.width, 30 } });
    parts.title->setFont(UIFont::boldSystemFontOfSize(16));
    parts.title->setTextColor(captionColor());
    parts.title->setTextAlignment(NSTextAlignmentCenter);
    auto caption = JZLocalizable::userLocalizedStringForKey(nsstr(titleKey));
    parts.title->setText(caption ? caption->utf8() : std::string(titleKey));
    indicator.addSubview(parts.title);

    parts.longView = rt::make<UIView>(CGRect { { 13, 132 }, { indicator.bounds().size.width - 26, 7 } });
    parts.longView->setBackgroundColor(captionColor());
    indicator.addSubview(parts.longView);
    layoutIcon(parts);
}

void createTips(Parts& parts)
{
    double width = (parts.longView->bounds().size.width - 17) / kMarks;
    for (size_t i = 0; i < kMarks; ++i) {
        auto mark = rt::make<UIImageView>(CGRect { { 1 + double(i) * (width + 1), 1 }, { width, 5 } });
        mark->setBackgroundColor(UIColor::whiteColor());
        parts.longView->addSubview(mark);
        parts.tipArray.push_back(mark);
    }
}

void showMarks(Parts& parts, long count)
{
    for (size_t i = 0; i < parts.tipArray.size(); ++i)
        parts.tipArray[i]->setHidden(long(i) >= count);
}

void layoutIcon(Parts& parts)
{
    if (parts.backImage)
        parts.backImage->setCenter({ kSide / 2, kSide / 2 });
}

void appear(UIView& indicator)
{
    if (indicator.alpha() != 0)
        return;
    indicator.setAlpha(1);
    disappear(indicator);
}

void disappear(UIView& indicator)
{
    if (indicator.alpha() != 1)
        return;
    rt::Ref<UIView> view(&indicator);
    UIView::animateWithDuration(kFadeDuration, [view] { view->setAlpha(0); });
}

} // namespace H5VideoLevel
