#include "picker/DZQPPhotoTitleView.h"

#include "picker/UIImageMyBundle.h"
#include "picker/UIViewJZLayout.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/uikit/UIScreen.h"

DZQPPhotoTitleView::DZQPPhotoTitleView(CGRect frame)
    : UIView(frame)
{
    addTitleViewSubViews();
    setBackgroundColor(UIColor::colorWithRed(65 / 255.0, 65 / 255.0, 65 / 255.0, 1));
    layer()->setCornerRadius(15);
    layer()->setMasksToBounds(true);
    auto tap = rt::make<UITapGestureRecognizer>();
    tap->initWithTarget(rt::Id(this), rt::sel("tapTitleView"));
    addGestureRecognizer(tap);
}

rt::Ref<UILabel> DZQPPhotoTitleView::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = rt::make<UILabel>();
        m_titleLabel->setTextColor(UIColor::whiteColor());
        m_titleLabel->setFont(UIFont::systemFontOfSize(16));
        m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    }
    return m_titleLabel;
}

rt::Ref<UIImageView> DZQPPhotoTitleView::imageView()
{
    if (!m_imageView)
        m_imageView = rt::make<UIImageView>(UIImageMyBundle::imageNamedFromMyBundle("photo_arrow_down"));
    return m_imageView;
}

void DZQPPhotoTitleView::addTitleViewSubViews()
{
    addSubview(titleLabel());
    addSubview(imageView());
}

void DZQPPhotoTitleView::updateTitleView(const std::string& title, int64_t style)
{
    m_style = style;
    auto label = titleLabel();
    auto arrow = imageView();
    label->setText(title);
    double room = UIScreen::mainScreen()->bounds().size.width - 100;
    auto attributes = NSDictionary::dictionary({ { nsstr(NSFontAttributeName), label->font() } });
    auto text = NSAttributedString::attributedString(title, attributes);
    double width
        = cg::boundingRect(*text, CGSizeMake(room, 20), NSStringDrawingUsesLineFragmentOrigin).size.width;

    label->setFrame(CGRectMake(10, 0, width, 30));
    arrow->setFrame(CGRectMake(UIViewJZLayout::jzqp_right(label.get()) + 10, 0, 24, 24));
    UIViewJZLayout::setJzqp_centerY(arrow.get(), UIViewJZLayout::jzqp_centerY(label.get()));
    setFrame(CGRectMake(0, 0, UIViewJZLayout::jzqp_left(arrow.get()) + arrow->frame().size.width + 10, 30));
    // The bar centres its title view when it lays out; a new size must reach it.
    if (auto bar = superview())
        bar->setNeedsLayout();

    if (style == 0)
        arrow->setImage(UIImageMyBundle::imageNamedFromMyBundle("photo_arrow_down"));
    else if (style == 1)
        arrow->setImage(UIImageMyBundle::imageNamedFromMyBundle("photo_arrow_up"));
}

void DZQPPhotoTitleView::tapTitleView()
{
    if (m_tapCallback)
        m_tapCallback->call(m_style);
}

RT_IMPLEMENT(DZQPPhotoTitleView)
{
    cls.property<&DZQPPhotoTitleView::title, &DZQPPhotoTitleView::setTitle>("title", rt::Ownership::Copy);
    cls.property<&DZQPPhotoTitleView::style, &DZQPPhotoTitleView::setStyle>("style");
    cls.method<&DZQPPhotoTitleView::titleLabel>("titleLabel");
    cls.method<&DZQPPhotoTitleView::imageView>("imageView");
    cls.property<&DZQPPhotoTitleView::tapCallback, &DZQPPhotoTitleView::setTapCallback>(
        "tapCallback", rt::Ownership::Copy);
    cls.method<&DZQPPhotoTitleView::updateTitleView>("updateTitleView:style:");
    cls.method<&DZQPPhotoTitleView::tapTitleView>("tapTitleView");
    cls.method<&DZQPPhotoTitleView::addTitleViewSubViews>("addTitleViewSubViews");
}
