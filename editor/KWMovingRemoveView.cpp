#include "editor/KWMovingRemoveView.h"

#include "editor/NSBundleKWME.h"
#include "editor/UIViewKWME.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIFont.h"

KWMovingRemoveView::KWMovingRemoveView()
{
    build();
}

KWMovingRemoveView::KWMovingRemoveView(CGRect frame)
    : UIView(frame)
{
    build();
}

void KWMovingRemoveView::build()
{
    m_normailColor = UIColor::colorWithWhite(0, 0.5);
    m_selectedColor = UIColor::colorWithRed(218 / 255.0, 73 / 255.0, 76 / 255.0, 1);
    setUserInteractionEnabled(false);
    CGSize size = bounds().size;
    auto content = rt::make<UIView>(bounds());
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(content);
    m_contentView = content;

    auto image = rt::make<UIImageView>(CGRect { { 10, 20 }, { size.width - 20, size.height * 0.6 - 30 } });
    image->setContentMode(UIViewContentModeScaleAspectFit);
    content->addSubview(image);
    m_imageView = image;

    auto label = rt::make<UILabel>(
        CGRect { { 10, size.height * 0.6 }, { size.width - 20, size.height * 0.4 - 10 } });
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::whiteColor());
    label->setNumberOfLines(1);
    label->setFont(UIFont::systemFontOfSize(15));
    content->addSubview(label);
    m_label = label;

    UIViewKWME::KWME_setCornerRadius(*this, size.width * 0.1);
    show(false);
}

void KWMovingRemoveView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    show(selected);
}

void KWMovingRemoveView::show(bool selected)
{
    setBackgroundColor(selected ? m_selectedColor : m_normailColor);
    if (auto image = m_imageView.lock())
        image->setImage(NSBundleKWME::KWME_imageNamed(
            selected ? "EditImageStickRemove_HL.png" : "EditImageStickRemove.png"));
    if (auto label = m_label.lock())
        label->setTextString(NSBundleKWME::KWME_localizedStringForKey(
            selected ? "_KWME_sticker_remove_selected" : "_KWME_sticker_remove_normal"));
}

RT_IMPLEMENT(KWMovingRemoveView)
{
    cls.property<&KWMovingRemoveView::isSelected, &KWMovingRemoveView::setSelected>(
        "selected", rt::Ownership::Assign, "isSelected");
    cls.method<&KWMovingRemoveView::contentView>("contentView");
    cls.method<&KWMovingRemoveView::label>("label");
    cls.method<&KWMovingRemoveView::imageView>("imageView");
    cls.property<&KWMovingRemoveView::normailColor, &KWMovingRemoveView::setNormailColor>(
        "normailColor", rt::Ownership::Strong);
    cls.property<&KWMovingRemoveView::selectedColor, &KWMovingRemoveView::setSelectedColor>(
        "selectedColor", rt::Ownership::Strong);
}
