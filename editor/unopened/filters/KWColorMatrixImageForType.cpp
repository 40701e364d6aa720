#include "editor/unopened/filters/KWColorMatrixImageForType.h"

namespace {

// Indexed by colour-matrix type − 1; rows red, green, blue, alpha.
constexpr KWColorMatrix kKWColorMatrices[] = {
    { 1.7f, 0.1f, 0.1f, 0, -73.1f, 0, 1.7f, 0.1f, 0, -73.1f, 0, 0.1f, 1.6f, 0, -73.1f, 0, 0, 0, 1, 0 },
    { 0.8f, 1.6f, 0.2f, 0, -163.9f, 0.8f, 1.6f, 0.2f, 0, -163.9f, 0.8f, 1.6f, 0.2f, 0, -163.9f, 0, 0, 0, 1,
        0 },
    { 0.2f, 0.5f, 0.1f, 0, 40.8f, 0.2f, 0.5f, 0.1f, 0, 40.8f, 0.2f, 0.5f, 0.1f, 0, 40.8f, 0, 0, 0, 1, 0 },
    { 1.9f, -0.3f, -0.2f, 0, -87, -0.2f, 1.7f, -0.1f, 0, -87, -0.1f, -0.6f, 2, 0, -87, 0, 0, 0, 1, 0 },
    { 4.8f, -1, -0.1f, 0, -388.4f, -0.5f, 4.4f, -0.1f, 0, -388.4f, -0.5f, -1, 5.2f, 0, -388.4f, 0, 0, 0, 1,
        0 },
    { 0.6f, 0.3f, 0.1f, 0, 73.3f, 0.2f, 0.7f, 0.1f, 0, 73.3f, 0.2f, 0.3f, 0.4f, 0, 73.3f, 0, 0, 0, 1, 0 },
    { 1.2f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0, 0, 0, 1, 0 },
    { 0.9f, 0, 0, 0, 0, 0, 1.1f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 1, 0 },
    { 0.9f, 0, 0, 0, 63, 0, 0.9f, 0, 0, 63, 0, 0, 0.9f, 0, 63, 0, 0, 0, 1, 0 },
    { 0.394f, 0.769f, 0.189f, 0, 0, 0.349f, 0.6856f, 0.168f, 0, 0, 0.272f, 0.534f, 0.131f, 0, 0, 0, 0, 0, 1,
        0 },
    { 2.1f, -1.4f, 0.6f, 0, -31, -0.3f, 2, -0.3f, 0, -31, -1.1f, -0.2f, 2.6f, 0, -31, 0, 0, 0, 1, 0 },
    { 0.8f, 0.3f, 0.1f, 0, 46.5f, 0.1f, 0.9f, 0, 0, 46.5f, 0.1f, 0.3f, 0.7f, 0, 46.5f, 0, 0, 0, 1, 0 },
    { 1, 0, 0, 0, -66.6f, 0, 1.1f, 0, 0, -66.6f, 0, 0, 1, 0, -66.6f, 0, 0, 0, 1, 0 },
    { 0.33f, 0.59f, 0.11f, 0, 0, 0.33f, 0.59f, 0.11f, 0, 0, 0.33f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0 },
    { -1, 0, 0, 1, 1, 0, -1, 0, 1, 1, 0, 0, -1, 1, 1, 0, 0, 0, 1, 0 },
    { 1.438f, -0.122f, -0.016f, 0, -0.03f, -0.062f, 1.378f, -0.016f, 0, 0.05f, -0.062f, -0.122f, 1.483f, 0,
        -0.02f, 0, 0, 0, 1, 0 },
    { 1.5f, 1.5f, 1.5f, 0, -1, 1.5f, 1.5f, 1.5f, 0, -1, 1.5f, 1.5f, 1.5f, 0, -1, 1.5f, 1.5f, 1.5f, 1, 0 },
};
static_assert(std::size(kKWColorMatrices) == kKWColorMatrixLastType - kKWColorMatrixFirstType + 1);

} // namespace

const KWColorMatrix* KWColorMatrixForType(long cmType)
{
    if (cmType < kKWColorMatrixFirstType || cmType > kKWColorMatrixLastType)
        return nullptr;
    return &kKWColorMatrices[cmType - kKWColorMatrixFirstType];
}

rt::Ref<UIImage> KWColorMatrixImageForType(const rt::Ref<UIImage>& image, long cmType)
{
    const KWColorMatrix* matrix = KWColorMatrixForType(cmType);
    if (!matrix)
        return image;
    return KWImageUtil::kw_imageWithImageWithColorMatrix(image.get(), matrix->data());
}
