#include "editor/KWFilter.h"

#include "editor/KWContext.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSData.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSURL.h"
#include "platform/base/NSValue.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIContext.h"
#include "platform/runtime/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace {

constexpr std::string_view kKWFilterCoreImageFilterKey = "CoreImageFilter";
constexpr std::string_view kKWFilterEnabledKey = "Enabled";
constexpr std::string_view kKWFilterVectorsDataKey = "VectorsData";
constexpr std::string_view kKWFilterNameKey = "Name";
constexpr std::string_view kKWFilterSubFiltersKey = "SubFilters";

std::string kwFilterAttributeText(const ::CIFilter* filter, const char* attribute)
{
    auto attributes = filter ? filter->attributes() : nullptr;
    auto text = attributes ? rt::dynamicCast<NSString>(attributes->objectForKey(attribute)) : nullptr;
    return text ? text->utf8() : std::string();
}

rt::Ref<NSError> kwFilterError(std::string_view domain, std::string_view description)
{
    return NSError::error(domain, kKWFilterErrorCode,
        NSDictionary::dictionary(
            { { NSString::string(NSLocalizedDescriptionKey), NSString::string(description) } }));
}

// The one Core Image context every UIImage filtering of the process renders with.
::CIContext* kwFilterSharedContext()
{
    static rt::Ref<::CIContext> shared = [] {
        auto context = KWContext::contextWithSoftwareRenderer(false);
        return context && context->CIContext() ? context->CIContext()
                                               : ::CIContext::contextWithOptions(nullptr);
    }();
    return shared.get();
}

// The Core Image vector inputs as "VectorsData" stores them: the key, then the components.
rt::Ref<NSArray> kwFilterVectorsData(const ::CIFilter& filter)
{
    std::vector<rt::Id> entries;
    for (const auto& key : filter.inputKeys()) {
        auto vector = rt::dynamicCast<CIVector>(filter.valueForKey(key));
        if (!vector)
            continue;
        std::vector<rt::Id> entry { NSString::string(key) };
        for (size_t i = 0; i < vector->count(); ++i)
            entry.push_back(NSNumber::numberWithDouble(vector->valueAtIndex(i)));
        entries.push_back(rt::make<NSArray>(std::move(entry)));
    }
    return rt::make<NSArray>(std::move(entries));
}

// Sets the stored vectors back. Archive bytes are untrusted: an entry that names no vector input
// of this filter, or holds anything but numbers, is skipped.
void kwFilterRestoreVectors(::CIFilter& filter, const NSArray& entries)
{
    auto keys = filter.inputKeys();
    for (const auto& item : entries) {
        auto entry = rt::dynamicCast<NSArray>(item);
        if (!entry || entry->count() == 0)
            continue;
        auto key = rt::dynamicCast<NSString>(entry->items()[0]);
        if (!key || std::find(keys.begin(), keys.end(), key->utf8()) == keys.end())
            continue;
        if (!rt::dynamicCast<CIVector>(filter.valueForKey(key->utf8())))
            continue;
        std::vector<double> components;
        bool numbers = true;
        for (size_t i = 1; i < entry->count() && numbers; ++i) {
            auto number = rt::dynamicCast<NSNumber>(entry->items()[i]);
            numbers = number != nullptr;
            if (number)
                components.push_back(number->doubleValue());
        }
        if (!numbers)
            continue;
        try {
            filter.setValueForKey(rt::make<CIVector>(std::move(components)), key->utf8());
        } catch (const rt::Exception&) {
            // A filter that refuses the value keeps its own.
        }
    }
}

template <typename T> rt::Ref<T> kwFilterWithCIFilterName(std::string_view name)
{
    rt::Ref<::CIFilter> wrapped = ::CIFilter::filterWithName(name);
    if (!wrapped)
        return nullptr;
    wrapped->setDefaults();
    return rt::make<T>(std::move(wrapped));
}

template <typename T> rt::Ref<T> kwFilterWithAffineTransform(CGAffineTransform transform)
{
    auto filter = kwFilterWithCIFilterName<T>("CIAffineTransform");
    if (filter)
        filter->CIFilter()->setValueForKey(
            NSValue::valueWithCGAffineTransform(transform), kCIInputTransformKey);
    return filter;
}

template <typename T> rt::Ref<T> kwFilterWithCIImage(rt::Ref<::CIImage> image)
{
    auto filter = rt::make<T>();
    filter->setOverlayImage(std::move(image));
    return filter;
}

template <typename T> rt::Ref<T> kwFilterWithBlock(KWFilter::FilterHandle handle)
{
    auto filter = rt::make<T>();
    filter->setFilterHandle(std::move(handle));
    return filter;
}

} // namespace

KWFilter::KWFilter(rt::Ref<::CIFilter> filter)
    : m_ciFilter(std::move(filter))
    , m_name(kwFilterAttributeText(m_ciFilter.get(), kCIAttributeFilterDisplayName))
{
}

KWFilter::~KWFilter() = default;

rt::Ref<KWFilter> KWFilter::emptyFilter()
{
    return rt::make<KWFilter>();
}

rt::Ref<KWFilter> KWFilter::filterWithCIFilter(rt::Ref<::CIFilter> filter)
{
    return rt::make<KWFilter>(std::move(filter));
}

rt::Ref<KWFilter> KWFilter::filterWithCIFilterName(std::string_view name)
{
    return kwFilterWithCIFilterName<KWFilter>(name);
}

rt::Ref<KWFilter> KWFilter::filterWithAffineTransform(CGAffineTransform transform)
{
    return kwFilterWithAffineTransform<KWFilter>(transform);
}

rt::Ref<KWFilter> KWFilter::filterWithCIImage(rt::Ref<::CIImage> image)
{
    return kwFilterWithCIImage<KWFilter>(std::move(image));
}

rt::Ref<KWFilter> KWFilter::filterWithBlock(FilterHandle handle)
{
    return kwFilterWithBlock<KWFilter>(std::move(handle));
}

rt::Ref<KWFilter> KWFilter::filterWithData(const NSData* data, rt::Ref<NSError>* error)
{
    auto reader = data ? NSKeyedUnarchiver::unarchiverForReadingWithData(data) : nullptr;
    if (!reader) {
        if (error)
            *error = kwFilterError(kKWFilterUnarchiverErrorDomain, "The data is not a keyed archive.");
        return nullptr;
    }
    auto filter = rt::dynamicCast<KWFilter>(reader->decodeObject("root"));
    if (!filter && error)
        *error = kwFilterError(kKWFilterErrorDomain, "Invalid serialized class type");
    return filter;
}

rt::Ref<KWFilter> KWFilter::filterWithContentsOfURL(const NSURL* url)
{
    if (!url || !url->isFileURL())
        return nullptr;
    auto data = NSData::dataWithContentsOfFile(url->path());
    return data ? filterWithData(data.get()) : nullptr;
}

bool KWFilter::isEmpty() const
{
    return !m_ciFilter && !m_overlayImage;
}

void KWFilter::resetToDefaults()
{
    if (m_ciFilter)
        m_ciFilter->setDefaults();
}

rt::Ref<::CIImage> KWFilter::applyOwnSteps(rt::Ref<::CIImage> image) const
{
    if (!image)
        return image;
    if (m_overlayImage)
        image = m_overlayImage->imageByCompositingOverImage(image.get());
    if (m_filterHandle)
        image = m_filterHandle(image);
    if (m_ciFilter && image) {
        auto inputKeys = m_ciFilter->inputKeys();
        if (std::find(inputKeys.begin(), inputKeys.end(), kCIInputImageKey) != inputKeys.end()) {
            // The input goes on a copy, so callers on other threads never see each other's image.
            rt::Ref<::CIFilter> working = m_ciFilter->copy();
            working->setInputImage(image.get());
            image = working->outputImage();
        }
    }
    return image;
}

rt::Ref<::CIImage> KWFilter::imageByProcessingImage(const rt::Ref<::CIImage>& image, double) const
{
    if (!m_enabled)
        return image;
    return applyOwnSteps(image);
}

rt::Ref<UIImage> KWFilter::UIImageByProcessingUIImage(const rt::Ref<UIImage>& image, double time) const
{
    ::CIContext* context = kwFilterSharedContext();
    auto bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap)
        return nullptr;
    auto processed = imageByProcessingImage(::CIImage::imageWithCGImage(bitmap.get()), time);
    if (!processed)
        return nullptr;
    auto rendered = context->createCGImage(processed.get(), processed->extent());
    if (!rendered)
        return nullptr;
    return UIImage::imageWithCGImageScaleOrientation(
        std::move(rendered), image->scale(), image->imageOrientation());
}

rt::Ref<UIImage> KWFilter::UIImageByProcessingAnimatedUIImage(const rt::Ref<UIImage>& image) const
{
    if (!image || image->images().empty())
        return UIImageByProcessingUIImage(image);
    const auto& frames = image->images();
    std::vector<rt::Ref<UIImage>> processed;
    processed.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (auto frame = UIImageByProcessingUIImage(frames[i], static_cast<double>(i)))
            processed.push_back(std::move(frame));
    }
    if (processed.size() == frames.size())
        return UIImage::animatedImageWithImages(std::move(processed), image->duration());
    return UIImageByProcessingUIImage(frames.front());
}

bool KWFilter::writeToFile(const NSURL* url, rt::Ref<NSError>* error) const
{
    if (!url || !url->isFileURL()) {
        if (error)
            *error
                = NSError::fileError(EINVAL, FileAccess::Write, url ? url->absoluteString() : std::string());
        return false;
    }
    auto data = NSKeyedArchiver::archivedDataWithRootObject(this);
    if (!data) {
        if (error)
            *error = kwFilterError(kKWFilterErrorDomain, "The filter could not be archived");
        return false;
    }
    return data->writeToFile(url->path(), WriteMode::Atomically, error);
}

void KWFilter::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    if (m_ciFilter)
        archiver->encodeObject(m_ciFilter->copy().get(), kKWFilterCoreImageFilterKey);
    archiver->encodeBool(m_enabled, kKWFilterEnabledKey);
    archiver->encodeObject(
        (m_ciFilter ? kwFilterVectorsData(*m_ciFilter) : rt::make<NSArray>()).get(), kKWFilterVectorsDataKey);
    if (!m_name.empty())
        archiver->encodeObject(NSString::string(m_name).get(), kKWFilterNameKey);
}

rt::Id KWFilter::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    m_ciFilter = rt::dynamicCast<::CIFilter>(
        reader->decodeObjectOfClass(::CIFilter::staticClass(), kKWFilterCoreImageFilterKey));
    m_enabled = reader->decodeBool(kKWFilterEnabledKey);
    auto vectors = rt::dynamicCast<NSArray>(
        reader->decodeObjectOfClass(NSArray::staticClass(), kKWFilterVectorsDataKey));
    if (vectors && m_ciFilter)
        kwFilterRestoreVectors(*m_ciFilter, *vectors);
    auto name
        = rt::dynamicCast<NSString>(reader->decodeObjectOfClass(NSString::staticClass(), kKWFilterNameKey));
    m_name = name ? name->utf8() : kwFilterAttributeText(m_ciFilter.get(), kCIAttributeFilterName);
    return rt::Id(this);
}

void KWFilter::copyFieldsInto(KWFilter& target) const
{
    target.m_name = m_name;
    target.m_ciFilter = m_ciFilter ? m_ciFilter->copy() : nullptr;
    target.m_enabled = m_enabled;
    target.m_filterHandle = m_filterHandle;
    target.m_overlayImage = m_overlayImage;
}

rt::Ref<KWFilter> KWFilter::copy() const
{
    auto made = rt::make<KWFilter>();
    copyFieldsInto(*made);
    return made;
}

KWMutableFilter::KWMutableFilter(rt::Ref<::CIFilter> filter)
    : KWFilter(std::move(filter))
{
}

rt::Ref<KWMutableFilter> KWMutableFilter::emptyFilter()
{
    return rt::make<KWMutableFilter>();
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithCIFilter(rt::Ref<::CIFilter> filter)
{
    return rt::make<KWMutableFilter>(std::move(filter));
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithCIFilterName(std::string_view name)
{
    return kwFilterWithCIFilterName<KWMutableFilter>(name);
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithAffineTransform(CGAffineTransform transform)
{
    return kwFilterWithAffineTransform<KWMutableFilter>(transform);
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithCIImage(rt::Ref<::CIImage> image)
{
    return kwFilterWithCIImage<KWMutableFilter>(std::move(image));
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithBlock(FilterHandle handle)
{
    return kwFilterWithBlock<KWMutableFilter>(std::move(handle));
}

rt::Ref<KWMutableFilter> KWMutableFilter::filterWithFilters(const std::vector<rt::Ref<KWFilter>>& filters)
{
    auto chain = emptyFilter();
    for (const auto& filter : filters)
        chain->addSubFilter(filter);
    return chain;
}

bool KWMutableFilter::holds(const KWFilter* filter) const
{
    // One filter may be listed many times and in many chains; each chain is looked into once, or a
    // filter listed twice at every level would be walked once per path, twice as many per level.
    std::vector<const KWMutableFilter*> pending { this };
    std::unordered_set<const KWMutableFilter*> seen { this };
    while (!pending.empty()) {
        const KWMutableFilter* chain = pending.back();
        pending.pop_back();
        if (chain == filter)
            return true;
        for (const auto& sub : chain->m_subFilters) {
            if (sub.get() == filter)
                return true;
            auto* subChain = dynamic_cast<const KWMutableFilter*>(sub.get());
            if (subChain && seen.insert(subChain).second)
                pending.push_back(subChain);
        }
    }
    return false;
}

namespace {
bool kwFilterRefusedSubFilter(const KWMutableFilter& chain, const KWFilter* filter)
{
    if (!filter)
        return true;
    auto* subChain = dynamic_cast<const KWMutableFilter*>(filter);
    return subChain && subChain->holds(&chain);
}

[[noreturn]] void kwFilterRaiseIndex(size_t index, size_t count)
{
    throw rt::Exception("NSRangeException",
        "KWMutableFilter: index " + std::to_string(index) + " beyond bounds [0 .. " + std::to_string(count)
            + "]");
}
} // namespace

void KWMutableFilter::addSubFilter(rt::Ref<KWFilter> filter)
{
    if (!kwFilterRefusedSubFilter(*this, filter.get()))
        m_subFilters.push_back(std::move(filter));
}

void KWMutableFilter::removeSubFilter(const KWFilter* filter)
{
    std::erase_if(m_subFilters, [filter](const rt::Ref<KWFilter>& sub) { return sub.get() == filter; });
}

void KWMutableFilter::insertSubFilter(rt::Ref<KWFilter> filter, size_t index)
{
    if (index > m_subFilters.size())
        kwFilterRaiseIndex(index, m_subFilters.size());
    if (!kwFilterRefusedSubFilter(*this, filter.get()))
        m_subFilters.insert(m_subFilters.begin() + static_cast<std::ptrdiff_t>(index), std::move(filter));
}

void KWMutableFilter::removeSubFilterAtIndex(size_t index)
{
    if (index >= m_subFilters.size())
        kwFilterRaiseIndex(index, m_subFilters.size());
    m_subFilters.erase(m_subFilters.begin() + static_cast<std::ptrdiff_t>(index));
}

bool KWMutableFilter::isEmpty() const
{
    return KWFilter::isEmpty() && std::all_of(m_subFilters.begin(), m_subFilters.end(), [](const auto& sub) {
        return sub->isEmpty();
    });
}

void KWMutableFilter::resetToDefaults()
{
    KWFilter::resetToDefaults();
    for (const auto& sub : m_subFilters)
        sub->resetToDefaults();
}

rt::Ref<::CIImage> KWMutableFilter::imageByProcessingImage(const rt::Ref<::CIImage>& image, double time) const
{
    if (!enabled())
        return image;
    rt::Ref<::CIImage> processed = image;
    for (const auto& sub : m_subFilters)
        processed = sub->imageByProcessingImage(processed, time);
    return applyOwnSteps(processed);
}

void KWMutableFilter::encodeWithCoder(NSCoder* coder) const
{
    KWFilter::encodeWithCoder(coder);
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeBool(enabled(), kKWFilterEnabledKey);
    std::vector<rt::Id> subs(m_subFilters.begin(), m_subFilters.end());
    archiver->encodeObject(rt::make<NSArray>(std::move(subs)).get(), kKWFilterSubFiltersKey);
}

rt::Id KWMutableFilter::initWithCoder(NSCoder* coder)
{
    if (!KWFilter::initWithCoder(coder))
        return nullptr;
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    setEnabled(reader->decodeBool(kKWFilterEnabledKey));
    if (!reader->containsValueForKey(kKWFilterSubFiltersKey))
        return rt::Id(this);
    auto subs = rt::dynamicCast<NSArray>(
        reader->decodeObjectOfClass(NSArray::staticClass(), kKWFilterSubFiltersKey));
    if (!subs)
        return nullptr;
    std::vector<rt::Ref<KWFilter>> list;
    list.reserve(subs->count());
    for (const auto& item : subs->items()) {
        // A list holding anything but filters is no chain of ours.
        auto filter = rt::dynamicCast<KWFilter>(item);
        if (!filter)
            return nullptr;
        list.push_back(std::move(filter));
    }
    // The sub-filters were read (and counted) before this chain, so its count is one look at each
    // entry: the archive's nesting never multiplies the work, however often an object is shared.
    size_t steps = 1;
    for (const auto& sub : list) {
        auto* chain = dynamic_cast<const KWMutableFilter*>(sub.get());
        steps += chain ? chain->m_archivedSteps : 1;
        if (steps > kMaximumArchivedSteps)
            return nullptr;
    }
    m_subFilters = std::move(list);
    m_archivedSteps = steps;
    return rt::Id(this);
}

rt::Ref<KWFilter> KWMutableFilter::copy() const
{
    auto made = rt::make<KWMutableFilter>();
    copyFieldsInto(*made);
    made->m_subFilters = m_subFilters;
    return made;
}

namespace {
rt::Ref<KWFilter> kwFilterClassFilterWithName(rt::Class* cls, rt::Ref<NSString> name)
{
    if (!name)
        return nullptr;
    if (cls && cls->isSubclassOf(KWMutableFilter::staticClass()))
        return KWMutableFilter::filterWithCIFilterName(name->utf8());
    return KWFilter::filterWithCIFilterName(name->utf8());
}
rt::Ref<::CIImage> kwFilterProcess(const KWFilter* filter, rt::Ref<::CIImage> image, double time)
{
    return filter->imageByProcessingImage(image, time);
}
bool kwFilterSupportsSecureCoding(rt::Class*)
{
    return KWFilter::supportsSecureCoding();
}
void kwFilterAddSubFilter(KWMutableFilter* chain, rt::Ref<KWFilter> filter)
{
    chain->addSubFilter(std::move(filter));
}
} // namespace

RT_IMPLEMENT(KWFilter)
{
    cls.classMethod<&kwFilterClassFilterWithName>("filterWithCIFilterName:");
    cls.classMethod<&kwFilterSupportsSecureCoding>("supportsSecureCoding");
    cls.property<&KWFilter::enabled, &KWFilter::setEnabled>("enabled", rt::Ownership::Assign, "isEnabled");
    cls.property<&KWFilter::overlayImage, &KWFilter::setOverlayImage>("overlayImage", rt::Ownership::Strong);
    cls.method<&KWFilter::isEmpty>("isEmpty");
    cls.method<&KWFilter::resetToDefaults>("resetToDefaults");
    cls.method<&kwFilterProcess>("imageByProcessingImage:atTime:");
    cls.method<&KWFilter::copy>("copy");
    cls.method<&KWFilter::encodeWithCoder>("encodeWithCoder:")
        .method<&KWFilter::initWithCoder>("initWithCoder:");
}

RT_IMPLEMENT(KWMutableFilter)
{
    cls.method<&kwFilterAddSubFilter>("addSubFilter:");
}
