// A drag handle of the trimmer's range that shows itself: `image` drawn into `imageRect` when one
// is set, otherwise a rounded bar in `color` with two grey grip lines.
#pragma once

#include "editor/KWResizeControl.h"
#include "platform/base/Geometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"

class KWResizeImageControl : public KWResizeControl {
    RT_CLASS(KWResizeImageControl, KWResizeControl)
public:
    KWResizeImageControl();
    // `imageRect` starts as the control's bounds.
    explicit KWResizeImageControl(CGRect frame);

    rt::Ref<UIImage> image() const { return m_image; }
    void setImage(const rt::Ref<UIImage>& image);
    rt::Ref<UIColor> color() const { return m_color; }
    void setColor(const rt::Ref<UIColor>& color);
    CGRect imageRect() const { return m_imageRect; }
    void setImageRect(CGRect rect);

    void drawRect(CGRect rect) override;

private:
    rt::Ref<UIImage> m_image;
    rt::Ref<UIColor> m_color;
    CGRect m_imageRect {};
};
