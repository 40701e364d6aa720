#include "editor/KWStickerItem.h"

KWStickerItem::KWStickerItem() = default;
KWStickerItem::~KWStickerItem() = default;

rt::Ref<KWStickerItem> KWStickerItem::init()
{
    return rt::Ref<KWStickerItem>(this);
}

rt::Ref<KWStickerItem> KWStickerItem::initMain()
{
    m_main = true;
    return rt::Ref<KWStickerItem>(this);
}

rt::Ref<KWStickerItem> KWStickerItem::mainWithImage(rt::Ref<UIImage> image)
{
    auto item = rt::make<KWStickerItem>();
    item->initMain();
    item->setImage(std::move(image));
    return item;
}

rt::Ref<KWStickerItem> KWStickerItem::mainWithVideo(rt::Ref<AVAsset> asset)
{
    auto item = rt::make<KWStickerItem>();
    item->initMain();
    item->setAsset(std::move(asset));
    return item;
}

void KWStickerItem::setImage(rt::Ref<UIImage> image)
{
    m_image = std::move(image);
}

void KWStickerItem::setText(rt::Ref<KWText> text)
{
    m_text = std::move(text);
    m_textCacheDisplayImage = nullptr;
}

void KWStickerItem::setAsset(rt::Ref<AVAsset> asset)
{
    m_asset = std::move(asset);
    m_generator = nullptr;
}

rt::Ref<AVAssetImageGenerator> KWStickerItem::generator()
{
    return m_generator;
}

rt::Ref<UIImage> KWStickerItem::displayImage()
{
    return m_image;
}

rt::Ref<UIView> KWStickerItem::displayView()
{
    return nullptr;
}

rt::Ref<UIImage> KWStickerItem::displayImageAtTime(double)
{
    return displayImage();
}

rt::Ref<UIImage> KWStickerItem::renderText()
{
    return nullptr;
}

void KWStickerItem::encodeWithCoder(NSCoder*) const { }

rt::Id KWStickerItem::initWithCoder(NSCoder*)
{
    return nullptr;
}

RT_IMPLEMENT(KWStickerItem)
{
    cls.method<&KWStickerItem::encodeWithCoder>("encodeWithCoder:")
        .method<&KWStickerItem::initWithCoder>("initWithCoder:");
}
