// The editing component's filter objects, thin: a filter lays an optional overlay over the image,
// runs an optional callback, then an optional Core Image filter. A mutable filter first runs its
// sub-filters in order. Effect types have no filters yet: KWFilterForType answers none for every
// type until the table of effect types arrives with the filter tool.
#pragma once

#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <vector>

class KWFilter : public rt::Object {
    RT_CLASS(KWFilter, rt::Object)
public:
    using Callback = std::function<rt::Ref<::CIImage>(const rt::Ref<::CIImage>& image, double time)>;

    KWFilter() = default;
    // A filter around a new Core Image filter of that name at its defaults, named by its display
    // name; none for a name Core Image does not make.
    static rt::Ref<KWFilter> filterWithCIFilterName(std::string_view name);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const rt::Ref<::CIImage>& overlayImage() const { return m_overlayImage; }
    void setOverlayImage(rt::Ref<::CIImage> image) { m_overlayImage = std::move(image); }
    const Callback& callback() const { return m_callback; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    const rt::Ref<::CIFilter>& CIFilter() const { return m_ciFilter; }
    void setCIFilter(rt::Ref<::CIFilter> filter) { m_ciFilter = std::move(filter); }

    // The image through the filter's steps; unchanged while disabled. The time is passed to the
    // callback and the sub-filters only.
    virtual rt::Ref<::CIImage> imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const;

protected:
    rt::Ref<::CIImage> applyOwnSteps(rt::Ref<::CIImage> image, double time) const;

private:
    bool m_enabled { true };
    std::string m_name;
    rt::Ref<::CIImage> m_overlayImage;
    Callback m_callback;
    rt::Ref<::CIFilter> m_ciFilter;
};

class KWMutableFilter final : public KWFilter {
    RT_CLASS(KWMutableFilter, KWFilter)
public:
    KWMutableFilter() = default;
    static rt::Ref<KWMutableFilter> filterWithCIFilterName(std::string_view name);

    const std::vector<rt::Ref<KWFilter>>& subFilters() const { return m_subFilters; }
    void addSubFilter(rt::Ref<KWFilter> filter);

    rt::Ref<::CIImage> imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const override;

private:
    std::vector<rt::Ref<KWFilter>> m_subFilters;
};

// The filter of an effect type, or none. No type has one yet (0 is no filter by definition).
rt::Ref<KWFilter> KWFilterForType(unsigned long type);
