#include "platform/kivbase/UIImageJZScale.h"

rt::Ref<UIImage> UIImageJZScale::scaleToSize(const UIImage*, const UIImage* image, CGSize size)
{
    if (!image)
        return nullptr;
    return image->imageScaledToSize(size, 1.0);
}
