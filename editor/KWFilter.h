// The editing component's filter objects. A filter lays an optional overlay over the image, runs an
// optional handle block, then an optional Core Image filter; it can be switched off, archived,
// copied and applied to Core Image images, UIImages and animated UIImages. A mutable filter is a
// chain: it first runs its sub-filters in order, then its own steps, so its own Core Image filter
// comes last.
//
// Archive keys: "CoreImageFilter" (a copy of the Core Image filter, absent without one), "Enabled",
// "VectorsData" (one array per vector input: the key, then the components as doubles), "Name"
// (absent without one); a chain writes "Enabled" again and "SubFilters". The overlay image and the
// handle block are not archived.
//
// Threads: a filter may be applied from any thread, and one filter object from several at once:
// processing sets the input image on a copy of the Core Image filter, never on the filter held
// here, so concurrent frames of one export do not trample each other's input. Configuring a
// filter (setters, sub-filters) is for one thread at a time.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSError.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class NSCoder;
class NSData;
class NSURL;

// The error domains and code of filterWithData:error:.
inline constexpr std::string_view kKWFilterUnarchiverErrorDomain = "KWFilterUnarchiver";
inline constexpr std::string_view kKWFilterErrorDomain = "KWFilterDomain";
inline constexpr long kKWFilterErrorCode = 200;

class KWFilter : public rt::Object {
    RT_CLASS(KWFilter, rt::Object)
public:
    // Takes the current image and answers the image to continue with (nothing ends the chain
    // with nothing).
    using FilterHandle = std::function<rt::Ref<::CIImage>(const rt::Ref<::CIImage>& image)>;

    // Enabled, everything else nothing.
    KWFilter() = default;
    // initWithCIFilter: keeps the filter; the name is its display name (none without a filter).
    explicit KWFilter(rt::Ref<::CIFilter> filter);
    ~KWFilter() override;

    // A filter that passes images through.
    static rt::Ref<KWFilter> emptyFilter();
    static rt::Ref<KWFilter> filterWithCIFilter(rt::Ref<::CIFilter> filter);
    // A filter around a new Core Image filter of that name at its defaults; none for a name Core
    // Image does not make.
    static rt::Ref<KWFilter> filterWithCIFilterName(std::string_view name);
    // "CIAffineTransform" with the transform as its "inputTransform".
    static rt::Ref<KWFilter> filterWithAffineTransform(CGAffineTransform transform);
    // An empty filter laying the image over whatever it processes.
    static rt::Ref<KWFilter> filterWithCIImage(rt::Ref<::CIImage> image);
    static rt::Ref<KWFilter> filterWithBlock(FilterHandle handle);
    // The filter archived in the data; none with an error (when `error` is given) for bytes that
    // are no keyed archive ("KWFilterUnarchiver" 200) or whose root is no filter ("KWFilterDomain"
    // 200 "Invalid serialized class type").
    static rt::Ref<KWFilter> filterWithData(const NSData* data, rt::Ref<NSError>* error = nullptr);
    // The URL's data through filterWithData; none when it cannot be read.
    static rt::Ref<KWFilter> filterWithContentsOfURL(const NSURL* url);
    static bool supportsSecureCoding() { return true; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Empty for no name.
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const rt::Ref<::CIImage>& overlayImage() const { return m_overlayImage; }
    void setOverlayImage(rt::Ref<::CIImage> image) { m_overlayImage = std::move(image); }
    const FilterHandle& filterHandle() const { return m_filterHandle; }
    void setFilterHandle(FilterHandle handle) { m_filterHandle = std::move(handle); }
    const rt::Ref<::CIFilter>& CIFilter() const { return m_ciFilter; }

    // Neither a Core Image filter nor an overlay (the handle and the switch do not count); a
    // chain also needs every sub-filter empty.
    virtual bool isEmpty() const;
    // The Core Image filter's inputs back to their defaults; a chain resets its sub-filters too.
    virtual void resetToDefaults();

    // The image through the filter's steps; the input itself while disabled. The time reaches the
    // sub-filters of a chain, not the handle block.
    rt::Ref<::CIImage> imageByProcessingImage(const rt::Ref<::CIImage>& image) const
    {
        return imageByProcessingImage(image, 0);
    }
    virtual rt::Ref<::CIImage> imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const;
    // The UIImage's bitmap through the filter, rendered with the shared filter context, at the
    // source's scale and orientation; none for no image or a result without finite pixels.
    rt::Ref<UIImage> UIImageByProcessingUIImage(const rt::Ref<UIImage>& image, double time = 0) const;
    // Each frame i of an animated image at time i: an animation of the same duration when every
    // frame gave a picture, else the first frame filtered as a still image.
    rt::Ref<UIImage> UIImageByProcessingAnimatedUIImage(const rt::Ref<UIImage>& image) const;

    // Archives the filter and writes the bytes atomically to the file URL; false with the write's
    // error when that fails.
    bool writeToFile(const NSURL* url, rt::Ref<NSError>* error = nullptr) const;
    virtual void encodeWithCoder(NSCoder* coder) const;
    virtual rt::Id initWithCoder(NSCoder* coder);
    // A new filter of the same class: name, a copy of the Core Image filter, the switch and the
    // handle copied; the overlay shared. A chain's copy holds the same sub-filter objects.
    virtual rt::Ref<KWFilter> copy() const;

protected:
    // Steps 2 to 4 (overlay, handle, Core Image filter) on an image.
    rt::Ref<::CIImage> applyOwnSteps(rt::Ref<::CIImage> image) const;
    void copyFieldsInto(KWFilter& target) const;
    void setCIFilter(rt::Ref<::CIFilter> filter) { m_ciFilter = std::move(filter); }

private:
    bool m_enabled { true };
    rt::Ref<::CIFilter> m_ciFilter;
    std::string m_name;
    rt::Ref<::CIImage> m_overlayImage;
    FilterHandle m_filterHandle;
};

class KWMutableFilter final : public KWFilter {
    RT_CLASS(KWMutableFilter, KWFilter)
public:
    // An archived chain that would run more filter steps than this (a sub-filter counted each
    // time it is listed, however deep) is refused as no filter: sharing one object in every
    // level would otherwise make a few hundred bytes run for ever.
    static constexpr size_t kMaximumArchivedSteps = 10'000;

    KWMutableFilter() = default;
    explicit KWMutableFilter(rt::Ref<::CIFilter> filter);

    // The constructors of KWFilter, giving chains.
    static rt::Ref<KWMutableFilter> emptyFilter();
    static rt::Ref<KWMutableFilter> filterWithCIFilter(rt::Ref<::CIFilter> filter);
    static rt::Ref<KWMutableFilter> filterWithCIFilterName(std::string_view name);
    static rt::Ref<KWMutableFilter> filterWithAffineTransform(CGAffineTransform transform);
    static rt::Ref<KWMutableFilter> filterWithCIImage(rt::Ref<::CIImage> image);
    static rt::Ref<KWMutableFilter> filterWithBlock(FilterHandle handle);
    // An empty chain holding the filters in order.
    static rt::Ref<KWMutableFilter> filterWithFilters(const std::vector<rt::Ref<KWFilter>>& filters);

    // A copy of the list.
    std::vector<rt::Ref<KWFilter>> subFilters() const { return m_subFilters; }
    // Nothing, or a filter that holds this chain (itself included), is refused: the chain would run
    // forever and never be freed.
    void addSubFilter(rt::Ref<KWFilter> filter);
    // Every occurrence of the object.
    void removeSubFilter(const KWFilter* filter);
    // Raise NSRangeException for an index past the list.
    void insertSubFilter(rt::Ref<KWFilter> filter, size_t index);
    void removeSubFilterAtIndex(size_t index);

    bool isEmpty() const override;
    void resetToDefaults() override;
    using KWFilter::imageByProcessingImage;
    rt::Ref<::CIImage> imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const override;
    void encodeWithCoder(NSCoder* coder) const override;
    rt::Id initWithCoder(NSCoder* coder) override;
    rt::Ref<KWFilter> copy() const override;

    // Whether the filter is this chain or lies anywhere below it.
    bool holds(const KWFilter* filter) const;

private:
    std::vector<rt::Ref<KWFilter>> m_subFilters;
    // The filter steps one run of this chain takes (itself, and each sub-filter every time it is
    // listed), as counted when it was read from an archive; a chain built in code never needs it.
    size_t m_archivedSteps { 1 };
};
