#include "editor/unopened/filters/KWFilterView.h"

#include "editor/unopened/filters/KWColorMatrixImageForType.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"

#include <limits>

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
    // A type beyond a long's range names no matrix, as every type outside 1 to 17 does.
    long type = cmType <= static_cast<unsigned long>(std::numeric_limits<long>::max())
        ? static_cast<long>(cmType)
        : 0;
    if (auto imageView = m_imageView.lock())
        imageView->setImage(KWColorMatrixImageForType(m_defaultImage, type));
}

rt::Ref<UIImage> KWFilterView::filterImage() const
{
    auto imageView = m_imageView.lock();
    return imageView ? imageView->image() : nullptr;
}

rt::Ref<NSDictionary> KWFilterView::data() const
{
    if (m_cmType == 0)
        return nullptr;
    return NSDictionary::dictionary(
        { { nsstr(kKWFilterViewDataKey), NSNumber::numberWithUnsignedLongLong(m_cmType) } });
}

void KWFilterView::setData(const rt::Ref<NSDictionary>& data)
{
    auto number = data ? rt::dynamicCast<NSNumber>(data->objectForKey(kKWFilterViewDataKey)) : nullptr;
    setCmType(number ? number->unsignedLongValue() : 0);
}

RT_IMPLEMENT(KWFilterView)
{
    cls.property<&KWFilterView::cmType, &KWFilterView::setCmType>("cmType");
    cls.method<&KWFilterView::imageView>("imageView");
    cls.property<&KWFilterView::image, &KWFilterView::setImage>("image", rt::Ownership::Strong);
    cls.method<&KWFilterView::filterImage>("filterImage");
    cls.property<&KWFilterView::data, &KWFilterView::setData>("data", rt::Ownership::Strong);
}
