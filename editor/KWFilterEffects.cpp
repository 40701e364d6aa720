#include "editor/KWFilterEffects.h"

#include <array>

namespace {

struct KWFilterEffect {
    std::string_view name;
    std::string_view coreImageName;
};

// Indexed by effect type − 1.
constexpr std::array<KWFilterEffect, 12> kKWFilterEffects { {
    { "Curve", "CILinearToSRGBToneCurve" },
    { "Chrome", "CIPhotoEffectChrome" },
    { "Fade", "CIPhotoEffectFade" },
    { "Instant", "CIPhotoEffectInstant" },
    { "Mono", "CIPhotoEffectMono" },
    { "Noir", "CIPhotoEffectNoir" },
    { "Process", "CIPhotoEffectProcess" },
    { "Tonal", "CIPhotoEffectTonal" },
    { "Transfer", "CIPhotoEffectTransfer" },
    { "Linear", "CISRGBToneCurveToLinear" },
    { "Invert", "CIColorInvert" },
    { "Monochrome", "CIColorMonochrome" },
} };

const KWFilterEffect* kwFilterEffectForType(long type)
{
    if (type < kKWFilterFirstEffectType || type > kKWFilterLastEffectType)
        return nullptr;
    return &kKWFilterEffects[static_cast<size_t>(type - kKWFilterFirstEffectType)];
}

} // namespace

std::string_view KWFilterNameForType(long type)
{
    const auto* effect = kwFilterEffectForType(type);
    return effect ? effect->name : std::string_view("Original");
}

std::optional<std::string_view> KWFilterCINameForType(long type)
{
    const auto* effect = kwFilterEffectForType(type);
    if (!effect)
        return std::nullopt;
    return effect->coreImageName;
}

rt::Ref<KWFilter> KWFilterForCINameEntry(std::string_view entry)
{
    if (entry.find('|') == std::string_view::npos)
        return KWFilter::filterWithCIFilterName(entry);
    // A chain: the first name Core Image makes heads it (and, its own filter running after the
    // sub-filters, is applied last); every later name is a sub-filter in order. Names Core Image
    // does not make are left out rather than failing the whole effect.
    rt::Ref<KWMutableFilter> chain;
    std::string_view rest = entry;
    while (true) {
        size_t bar = rest.find('|');
        std::string_view component = rest.substr(0, bar);
        if (!chain)
            chain = KWMutableFilter::filterWithCIFilterName(component);
        else if (auto sub = KWFilter::filterWithCIFilterName(component))
            chain->addSubFilter(std::move(sub));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    return chain;
}

rt::Ref<KWFilter> KWFilterForType(long type)
{
    auto entry = KWFilterCINameForType(type);
    return entry ? KWFilterForCINameEntry(*entry) : nullptr;
}

rt::Ref<UIImage> KWFilterImageForType(const rt::Ref<UIImage>& image, long type)
{
    auto filter = KWFilterForType(type);
    if (!filter)
        return image;
    return filter->UIImageByProcessingUIImage(image);
}
