#include "editor/unopened/stickers/JRTitleCollectionViewCell.h"

#include "editor/unopened/stickers/JRCollectionViewTitleModel.h"
#include "editor/unopened/stickers/JRConfigTool.h"
#include "editor/unopened/stickers/UIColorTransformColor.h"

JRTitleCollectionViewCell::JRTitleCollectionViewCell()
{
    auto content = contentView();
    content->setBackgroundColor(UIColor::clearColor());
    auto label = rt::make<UILabel>(CGRectZero);
    label->setNumberOfLines(1);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::whiteColor());
    content->addSubview(label);
    m_label = label;
}

void JRTitleCollectionViewCell::setCellData(const rt::Id& data)
{
    JRBaseCollectionViewCell::setCellData(data);
    auto model = rt::dynamicCast<JRCollectionViewTitleModel>(data);
    auto label = m_label.lock();
    if (!model || !label)
        return;
    label->setTextString(model->title());
    label->setFont(model->font());
}

void JRTitleCollectionViewCell::showAnimationOfProgress(double progress, bool select)
{
    auto config = JRConfigTool::shareInstance();
    auto normal = config->normalTitleColor();
    auto selected = config->selectTitleColor();
    auto color = select ? colorTransformFrom(normal.get(), selected.get(), progress)
                        : colorTransformFrom(selected.get(), normal.get(), progress);
    if (auto label = m_label.lock())
        label->setTextColor(color);
}

void JRTitleCollectionViewCell::prepareForReuse()
{
    JRBaseCollectionViewCell::prepareForReuse();
    if (auto label = m_label.lock())
        label->setText("");
}

void JRTitleCollectionViewCell::layoutSubviews()
{
    JRBaseCollectionViewCell::layoutSubviews();
    if (auto label = m_label.lock())
        label->setFrame(contentView()->bounds());
}

RT_IMPLEMENT(JRTitleCollectionViewCell)
{
    cls.method<&JRTitleCollectionViewCell::setCellData>("setCellData:");
    cls.method<&JRTitleCollectionViewCell::showAnimationOfProgress>("showAnimationOfProgress:select:");
    cls.property<&JRTitleCollectionViewCell::label>("label", rt::Ownership::Weak);
}
