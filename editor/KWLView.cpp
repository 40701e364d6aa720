#include "editor/KWLView.h"

#include "editor/KWLTiledLayer.h"
#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <cmath>

KWLView::KWLView()
    : m_context(rt::make<KWLViewContext>())
{
}

KWLView::KWLView(CGRect frame)
    : UIView(frame)
    , m_context(rt::make<KWLViewContext>())
{
}

rt::Ref<KWLView> KWLView::viewWithImage(const rt::Ref<UIImage>& image)
{
    auto view = rt::make<KWLView>();
    view->setImage(image);
    return view;
}

rt::Class* KWLView::layerClass() const
{
    return KWLTiledLayer::staticClass();
}

void KWLView::setImage(const rt::Ref<UIImage>& image)
{
    m_image = image;
    configurationImage();
}

void KWLView::setTileSize(CGSize size)
{
    m_context->setTileSize(size);
    configurationImage();
}

void KWLView::configurationImage()
{
    if (!m_image)
        return;
    // The old tiles must not be drawn into the new geometry while the new ones are cut.
    layer()->setDelegate(nullptr);
    rt::Weak<KWLView> weak { rt::Ref<KWLView>(this) };
    m_context->configurationcontextWithImage(m_image, [weak] {
        auto view = weak.lock();
        if (!view)
            return;
        auto tiled = rt::dynamicCast<CATiledLayer>(view->layer());
        const auto& context = view->m_context;
        CGRect imageBounds = context->imageBounds();
        if (tiled) {
            tiled->setContentsScale(1);
            tiled->setTileSize(context->tileSize());
        }
        CGRect frame = view->frame();
        double s = std::min(
            { frame.size.width / imageBounds.size.width, frame.size.height / imageBounds.size.height, 1.0 });
        // A view or an image without size has no scale to show it at: the geometry stays.
        if (std::isfinite(s) && s > 0) {
            view->setTransform(CGAffineTransformIdentity);
            view->setBounds(imageBounds);
            view->setTransform(CGAffineTransformMakeScale(s, s));
        }
        view->layer()->setDelegate(context);
        view->layer()->setNeedsDisplay();
    });
}

RT_IMPLEMENT(KWLView)
{
    cls.property<&KWLView::image, &KWLView::setImage>("image", rt::Ownership::Strong);
    cls.property<&KWLView::tileSize, &KWLView::setTileSize>("tileSize");
    cls.method<&KWLView::context>("context");
    cls.method<&KWLView::configurationImage>("configurationImage");
}
