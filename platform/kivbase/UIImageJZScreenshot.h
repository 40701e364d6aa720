// The engine's image category UIImage (JZScreenshot): pictures of views and the whiteness test
// that tells whether a page has painted anything. Also registered as class methods of UIImage
// ("screenshot:clipRect:", "checkImageIsPureWhite:option:", "checkImageIsPureWhite:").
//     screenshot:clipRect:     the view's tree (as UIViewRenderImage draws it, at the main
//                              screen's scale) inside `clip`, a rectangle in the coordinates of
//                              the view's frame (its superview's, where `view.frame` lies), cut to
//                              the view; nothing without a view or when nothing of it is left
//     checkImageIsPureWhite:option:  whether every pixel of a part of the image shows white when
//                              laid over white (transparent pixels do): option 0 the top third of
//                              the rows, 1 the bottom third, 2 the middle third, anything else the
//                              whole image; an image without pixels is pure white
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIView.h"

enum class JZImageRegion : long { Top = 0, Bottom = 1, Center = 2, Whole = 3 };

class UIImageJZScreenshot final {
public:
    static rt::Ref<UIImage> screenshot(UIView* view, CGRect clip);
    static bool checkImageIsPureWhite(const UIImage* image, long option);
    static bool checkImageIsPureWhiteWhole(const UIImage* image)
    {
        return checkImageIsPureWhite(image, static_cast<long>(JZImageRegion::Whole));
    }
};
