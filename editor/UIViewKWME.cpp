#include "editor/UIViewKWME.h"

#include "platform/coregraphics/UIGraphics.h"

rt::Ref<UIImage> UIViewKWME::KWME_captureImageAtFrame(UIView& view, CGRect frame)
{
    CGRect bounds = view.bounds();
    bool whole = frame == CGRectZero;
    CGSize size = whole ? bounds.size : frame.size;
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 0))
        return nullptr;
    CGRect target = whole ? bounds : CGRect { { -frame.origin.x, -frame.origin.y }, bounds.size };
    view.drawViewHierarchyInRect(target, true);
    rt::Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
