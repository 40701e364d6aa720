#include "editor/unopened/stickers/JRBaseCollectionViewCell.h"

std::string JRBaseCollectionViewCell::identifierOfClass(rt::Class* cls)
{
    return cls ? std::string(cls->name()) : identifier();
}

void JRBaseCollectionViewCell::prepareForReuse()
{
    UICollectionViewCell::prepareForReuse();
    m_cellData = nullptr;
}

KWStickerCollectionViewCell::KWStickerCollectionViewCell()
{
    customInit();
}

void KWStickerCollectionViewCell::customInit()
{
    auto imageView = rt::make<UIImageView>();
    imageView->setContentMode(UIViewContentModeScaleAspectFit);
    contentView()->addSubview(imageView);
    m_imageView = imageView;
}

void KWStickerCollectionViewCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    if (auto imageView = m_imageView.lock()) {
        CGSize size = contentView()->bounds().size;
        imageView->setFrame(CGRectMake(0, 0, size.width, size.height));
    }
}

void KWStickerCollectionViewCell::prepareForReuse()
{
    UICollectionViewCell::prepareForReuse();
    if (auto imageView = m_imageView.lock())
        imageView->setImage(nullptr);
    m_tagStr.clear();
}

RT_IMPLEMENT(JRBaseCollectionViewCell)
{
    cls.method<&JRBaseCollectionViewCell::cellData>("cellData");
    cls.method<&JRBaseCollectionViewCell::setCellData>("setCellData:");
    cls.classMethod<&JRBaseCollectionViewCell::identifierOfClass>("identifier");
}

RT_IMPLEMENT(KWStickerCollectionViewCell)
{
    cls.classMethod<&KWStickerCollectionViewCell::identifier>("identifier");
}
