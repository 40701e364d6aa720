#include "editor/unopened/filters/KWFilterView.h"

#include "editor/KWFilterTypeData.h"
#include "editor/unopened/filters/KWColorMatrixImageForType.h"
#include "platform/coregraphics/UIColor.h"

KWFilterView::KWFilterView()
{
    commonInit();
}

KWFilterView::KWFilterView(CGRect frame)
    : UIView(frame)
{
    commonInit();
}

void KWFilterView::commonInit()
{
    setBackgroundColor(UIColor::clearColor());
    setContentMode(UIViewContentModeScaleAspectFit);
    auto imageView = rt::make<UIImageView>(bounds());
    imageView->setBackgroundColor(UIColor::clearColor());
    imageView->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(imageView);
    m_imageView = imageView;
}

void KWFilterView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (auto imageView = m_imageView.lock())
        imageView->setFrame(bounds());
}

void KWFilterView::setImage(const rt::Ref<UIImage>& image)
{
    m_defaultImage = image;
    if (auto imageView = m_imageView.lock())
        imageView->setImage(image);
    setCmType(m_cmType);
}

void KWFilterView::setCmType(unsigned long cmType)
{
    m_cmType = cmType;
    // Types beyond a long's range wrap to negative ones, which name no matrix either.
    if (auto imageView = m_imageView.lock())
        imageView->setImage(KWColorMatrixImageForType(m_defaultImage, static_cast<long>(cmType)));
}

rt::Ref<UIImage> KWFilterView::filterImage() const
{
    auto imageView = m_imageView.lock();
    return imageView ? imageView->image() : nullptr;
}

rt::Ref<NSDictionary> KWFilterView::data() const
{
    return KWFilterTypeData(kKWFilterViewDataKey, m_cmType);
}

void KWFilterView::setData(const rt::Ref<NSDictionary>& data)
{
    setCmType(KWFilterTypeFromData(data.get(), kKWFilterViewDataKey));
}

RT_IMPLEMENT(KWFilterView)
{
    cls.property<&KWFilterView::cmType, &KWFilterView::setCmType>("cmType");
    cls.method<&KWFilterView::imageView>("imageView");
    cls.property<&KWFilterView::image, &KWFilterView::setImage>("image", rt::Ownership::Strong);
    cls.method<&KWFilterView::filterImage>("filterImage");
    cls.property<&KWFilterView::data, &KWFilterView::setData>("data", rt::Ownership::Strong);
}
