#include "editor/unopened/video/KWResizeImageControl.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"

namespace {
constexpr double kGripWidth = 1.5;
constexpr double kGripHeight = 15;
} // namespace

KWResizeImageControl::KWResizeImageControl()
    : KWResizeImageControl(CGRect { {}, { 30, 30 } })
{
}

KWResizeImageControl::KWResizeImageControl(CGRect frame)
    : KWResizeControl(frame)
    , m_imageRect { bounds() }
{
}

void KWResizeImageControl::setImage(const rt::Ref<UIImage>& image)
{
    m_image = image;
}

void KWResizeImageControl::setColor(const rt::Ref<UIColor>& color)
{
    m_color = color;
}

void KWResizeImageControl::setImageRect(CGRect rect)
{
    m_imageRect = rect;
}

void KWResizeImageControl::drawRect(CGRect)
{
    if (m_image) {
        m_image->drawInRect(m_imageRect);
        return;
    }
    auto* context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    const CGRect r = m_imageRect;
    if (m_color) {
        context->setFillColor(m_color->CGColor());
        context->addRoundedRect(r, 3, 3);
        context->fillPath();
    }
    context->setFillColor(UIColor::colorWithWhite(0.5, 1.0)->CGColor());
    const double y = (r.size.height - kGripHeight) * 0.5;
    const double first = r.origin.x + r.size.width / 3 - kGripWidth / 2;
    for (double x : { first, first + r.size.width / 3 }) {
        context->addRoundedRect({ { x, y }, { kGripWidth, kGripHeight } }, 1, 1);
        context->fillPath();
    }
}

RT_IMPLEMENT(KWResizeImageControl)
{
    cls.property<&KWResizeImageControl::image, &KWResizeImageControl::setImage>(
        "image", rt::Ownership::Strong);
    cls.property<&KWResizeImageControl::color, &KWResizeImageControl::setColor>(
        "color", rt::Ownership::Strong);
    cls.property<&KWResizeImageControl::imageRect, &KWResizeImageControl::setImageRect>("imageRect");
}
