// The seventeen colour matrices of the filter tools, by colour-matrix type 1 to 17; every other
// type (0 included) leaves the picture as it is.
#pragma once

#include "editor/unopened/filters/KWImageUtil.h"

inline constexpr long kKWColorMatrixFirstType = 1;
inline constexpr long kKWColorMatrixLastType = 17;

// The matrix of the type (see KWImageUtil.h for the layout); none outside 1 to 17.
const KWColorMatrix* KWColorMatrixForType(long cmType);
// The image through the type's matrix; the very image given for a type without one.
rt::Ref<UIImage> KWColorMatrixImageForType(const rt::Ref<UIImage>& image, long cmType);
