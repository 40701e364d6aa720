#include "editor/KWFilter.h"

#include "platform/base/NSString.h"

#include <algorithm>

namespace {

// A filter of class T around a new Core Image filter of that name, named by its display name.
template <typename T> rt::Ref<T> kwFilterMadeWithCIFilterName(std::string_view name)
{
    rt::Ref<::CIFilter> wrapped = ::CIFilter::filterWithName(name);
    if (!wrapped)
        return nullptr;
    wrapped->setDefaults();
    auto filter = rt::make<T>();
    auto attributes = wrapped->attributes();
    auto displayName = attributes
        ? rt::dynamicCast<NSString>(attributes->objectForKey(kCIAttributeFilterDisplayName))
        : nullptr;
    filter->setName(displayName ? displayName->utf8() : std::string(name));
    filter->setCIFilter(std::move(wrapped));
    return filter;
}

} // namespace

rt::Ref<KWFilter> KWFilter::filterWithCIFilterName(std::string_view name)
{
    return kwFilterMadeWithCIFilterName<KWFilter>(name);
}

rt::Ref<::CIImage> KWFilter::applyOwnSteps(rt::Ref<::CIImage> image, double time) const
{
    if (!image)
        return image;
    if (m_overlayImage)
        image = image->imageByCompositingOverImage(m_overlayImage.get());
    if (m_callback) {
        if (auto called = m_callback(image, time))
            image = std::move(called);
    }
    if (m_ciFilter) {
        // A copy takes the input, so the wrapped filter is never changed under another caller.
        auto inputKeys = m_ciFilter->inputKeys();
        if (std::find(inputKeys.begin(), inputKeys.end(), kCIInputImageKey) != inputKeys.end()) {
            rt::Ref<::CIFilter> working = m_ciFilter->copy();
            working->setInputImage(image.get());
            // A filter that gives nothing leaves the picture as it was rather than blank.
            if (auto output = working->outputImage())
                image = std::move(output);
        }
    }
    return image;
}

rt::Ref<::CIImage> KWFilter::imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const
{
    if (!m_enabled)
        return image;
    return applyOwnSteps(image, time);
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithCIFilterName(std::string_view name)
{
    return kwFilterMadeWithCIFilterName<KWMutableFilter>(name);
}

void KWMutableFilter::addSubFilter(rt::Ref<KWFilter> filter)
{
    if (filter && filter.get() != this)
        m_subFilters.push_back(std::move(filter));
}

rt::Ref<::CIImage> KWMutableFilter::imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const
{
    if (!enabled())
        return image;
    rt::Ref<::CIImage> processed = image;
    for (const auto& sub : m_subFilters)
        processed = sub->imageByProcessingImage(processed, time);
    return applyOwnSteps(processed, time);
}

rt::Ref<KWFilter> KWFilterForType(unsigned long)
{
    // The table of effect types comes with the filter tool; until then no type has a filter.
    return nullptr;
}

namespace {
rt::Ref<KWFilter> kwFilterClassFilterWithName(rt::Class* cls, std::string_view name)
{
    if (cls && cls->isSubclassOf(KWMutableFilter::staticClass()))
        return KWMutableFilter::filterWithCIFilterName(name);
    return KWFilter::filterWithCIFilterName(name);
}
rt::Ref<::CIImage> kwFilterProcess(const KWFilter* filter, rt::Ref<::CIImage> image, double time)
{
    return filter->imageByProcessingImage(image, time);
}
} // namespace

RT_IMPLEMENT(KWFilter)
{
    cls.classMethod<&kwFilterClassFilterWithName>("filterWithCIFilterName:");
    cls.property<&KWFilter::enabled, &KWFilter::setEnabled>("enabled", rt::Ownership::Assign, "isEnabled");
    cls.property<&KWFilter::overlayImage, &KWFilter::setOverlayImage>("overlayImage", rt::Ownership::Strong);
    cls.method<&kwFilterProcess>("imageByProcessingImage:atTime:");
}

RT_IMPLEMENT(KWMutableFilter)
{
    cls.method<&KWMutableFilter::addSubFilter>("addSubFilter:");
}
