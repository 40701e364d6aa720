#include "picker/JZQPAlbumCell.h"

#include "picker/JZQPImageManager.h"
#include "picker/JZQPImagePickerController.h"
#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <cstdio>

namespace {

rt::Ref<UIColor> jzqpAlbumRowColor(double red, double green, double blue)
{
    return UIColor::colorWithRed(red / 255, green / 255, blue / 255, 1);
}

} // namespace

JZQPAlbumCell::JZQPAlbumCell()
{
    build();
}

rt::Ref<UITableViewCell> JZQPAlbumCell::initWithStyle(long style, std::optional<std::string> reuseIdentifier)
{
    // The platform's initialiser resets the look and the frame: build on top of it again.
    UITableViewCell::initWithStyle(style, std::move(reuseIdentifier));
    build();
    return rt::Ref<UITableViewCell>(this);
}

void JZQPAlbumCell::build()
{
    auto dark = jzqpAlbumRowColor(41, 41, 41);
    contentView()->setBackgroundColor(dark);
    setBackgroundColor(dark);
    CGRect frame = this->frame();
    frame.size.width = UIScreen::mainScreen()->bounds().size.width;
    setFrame(frame);
    setTintColor(jzqpAlbumRowColor(7, 175, 86));
    setAccessoryType(UITableViewCellAccessoryNone);
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (m_posterImageView)
        return;

    m_posterImageView = rt::make<UIImageView>();
    m_posterImageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_posterImageView->setClipsToBounds(true);
    contentView()->addSubview(m_posterImageView);

    m_titleLabel = rt::make<UILabel>();
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentLeft);
    contentView()->addSubview(m_titleLabel);

    m_bottomView = rt::make<UIView>();
    m_bottomView->setBackgroundColor(UIColor::grayColor());
    contentView()->addSubview(m_bottomView);

    m_selectedCountButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_selectedCountButton->layer()->setCornerRadius(12);
    m_selectedCountButton->setClipsToBounds(true);
    m_selectedCountButton->setBackgroundColor(UIColor::redColor());
    m_selectedCountButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    m_selectedCountButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
}

void JZQPAlbumCell::setModel(rt::Ref<JZQPAlbumModel> model)
{
    // A reused row must not keep the poster of the album it showed before: the new album may answer none.
    if (model != m_model && m_posterImageView)
        m_posterImageView->setImage(nullptr);
    m_model = std::move(model);
    if (!m_model)
        return;
    auto font = UIFont::systemFontOfSize(16);
    auto text = NSAttributedString::attributedString(m_model->name()->utf8(),
        NSDictionary::dictionary({ { nsstr(NSFontAttributeName), font },
            { nsstr(NSForegroundColorAttributeName), jzqpAlbumRowColor(217, 217, 217) } }))
                    ->mutableCopy();
    char count[48];
    std::snprintf(count, sizeof count, "  (%lld)", static_cast<long long>(m_model->count()));
    text->appendAttributedString(NSAttributedString::attributedString(count,
        NSDictionary::dictionary({ { nsstr(NSFontAttributeName), font },
            { nsstr(NSForegroundColorAttributeName), UIColor::lightGrayColor() } })));
    m_titleLabel->setAttributedText(text);

    rt::Weak<JZQPAlbumCell> weak(this);
    rt::Ref<JZQPAlbumModel> asked = m_model;
    JZQPImageManager::manager()->getPostImageWithAlbumModel(asked.get(), [weak, asked](UIImage* image) {
        rt::Ref<UIImage> poster(image);
        dsp::Queue::main().async([weak, asked, poster] {
            auto self = weak.lock();
            // A reused row shows another album by now: this poster is not its own.
            if (!self || self->m_model != asked)
                return;
            self->m_posterImageView->setImage(poster);
        });
    });
    callHook(m_albumCellDidSetModelBlock);
}

void JZQPAlbumCell::takePickerSettings(const JZQPImagePickerController& picker)
{
    setAlbumCellDidLayoutSubviewsBlock(picker.albumCellDidLayoutSubviewsBlock());
    setAlbumCellDidSetModelBlock(picker.albumCellDidSetModelBlock());
    m_selectedCountButton->setBackgroundColor(picker.iconThemeColor());
}

void JZQPAlbumCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    CGSize size = bounds().size;
    auto font = m_titleLabel->font();
    double height = std::ceil(font ? font->lineHeight() : 0);
    m_titleLabel->setFrame(CGRectMake(60, (size.height - height) / 2, size.width - 130, height));
    m_posterImageView->setFrame(CGRectMake(0, 0, 50, 50));
    m_bottomView->setFrame(CGRectMake(0, size.height - 0.5, size.width, 0.5));
    callHook(m_albumCellDidLayoutSubviewsBlock);
}

void JZQPAlbumCell::callHook(const rt::Ref<rt::Block>& hook)
{
    if (hook)
        hook->call(rt::Id(this), rt::Id(m_posterImageView), rt::Id(m_titleLabel));
}

RT_IMPLEMENT(JZQPAlbumCell)
{
    cls.method<&JZQPAlbumCell::initWithStyle>("initWithStyle:reuseIdentifier:");
    cls.method<&JZQPAlbumCell::posterImageView>("posterImageView");
    cls.method<&JZQPAlbumCell::titleLabel>("titleLabel");
    cls.method<&JZQPAlbumCell::bottomView>("bottomView");
    cls.property<&JZQPAlbumCell::model, &JZQPAlbumCell::setModel>("model", rt::Ownership::Strong);
    cls.method<&JZQPAlbumCell::selectedCountButton>("selectedCountButton");
    cls.property<&JZQPAlbumCell::albumCellDidSetModelBlock, &JZQPAlbumCell::setAlbumCellDidSetModelBlock>(
        "albumCellDidSetModelBlock", rt::Ownership::Copy);
    cls.property<&JZQPAlbumCell::albumCellDidLayoutSubviewsBlock,
        &JZQPAlbumCell::setAlbumCellDidLayoutSubviewsBlock>(
        "albumCellDidLayoutSubviewsBlock", rt::Ownership::Copy);
}
