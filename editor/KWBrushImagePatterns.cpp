#include "editor/KWBrushImagePatterns.h"

rt::Ref<UIImage> UIImageKWBB::KWBB_patternGaussianImageWithSize(
    const rt::Ref<UIImage>&, CGSize, unsigned, const KWBBFilterHandler&)
{
    return nullptr;
}
rt::Ref<UIImage> UIImageKWBB::KWBB_patternGaussianImageWithSize(
    const rt::Ref<UIImage>&, CGSize, const KWBBFilterHandler&)
{
    return nullptr;
}
rt::Ref<UIColor> UIImageKWBB::KWBB_patternGaussianColorWithSize(
    const rt::Ref<UIImage>&, CGSize, const KWBBFilterHandler&)
{
    return nullptr;
}
CGAffineTransform UIImageKWBB::KWBB_preferredTransform(const UIImage&)
{
    return {};
}
