// The large-image view: a view backed by a KWLTiledLayer that shows an image cut into tiles, at
// the image's pixel size scaled down (never up) to fit its frame. The tiles are cut off the main
// thread; until they arrive the view shows nothing.
#pragma once

#include "editor/KWLViewContext.h"
#include "platform/uikit/UIView.h"

class KWLView final : public UIView {
    RT_CLASS(KWLView, UIView)
public:
    KWLView();
    explicit KWLView(CGRect frame);
    static rt::Ref<KWLView> viewWithImage(const rt::Ref<UIImage>& image);

    rt::Class* layerClass() const override;

    const rt::Ref<UIImage>& image() const { return m_image; }
    void setImage(const rt::Ref<UIImage>& image);
    const rt::Ref<KWLViewContext>& context() const { return m_context; }
    CGSize tileSize() const { return m_context->tileSize(); }
    void setTileSize(CGSize size);
    // Cuts the image again and, once the tiles arrive, lays the layer out for them.
    void configurationImage();

private:
    rt::Ref<UIImage> m_image;
    rt::Ref<KWLViewContext> m_context;
};
