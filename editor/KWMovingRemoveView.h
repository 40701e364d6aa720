// The remove area the item layer shows while an item is dragged: a rounded box with an image and a
// label that turns red when the item is over it. It takes no touches.
#pragma once

#include "platform/coregraphics/UIColor.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class KWMovingRemoveView : public UIView {
    RT_CLASS(KWMovingRemoveView, UIView)
public:
    KWMovingRemoveView();
    explicit KWMovingRemoveView(CGRect frame);

    bool isSelected() const { return m_selected; }
    // Colour, image and text follow; only a change does anything.
    void setSelected(bool selected);

    rt::Ref<UIView> contentView() const { return m_contentView.lock(); }
    rt::Ref<UILabel> label() const { return m_label.lock(); }
    rt::Ref<UIImageView> imageView() const { return m_imageView.lock(); }
    const rt::Ref<UIColor>& normailColor() const { return m_normailColor; }
    void setNormailColor(rt::Ref<UIColor> color) { m_normailColor = std::move(color); }
    const rt::Ref<UIColor>& selectedColor() const { return m_selectedColor; }
    void setSelectedColor(rt::Ref<UIColor> color) { m_selectedColor = std::move(color); }

private:
    void build();
    void show(bool selected);

    bool m_selected { false };
    rt::Weak<UIView> m_contentView;
    rt::Weak<UILabel> m_label;
    rt::Weak<UIImageView> m_imageView;
    rt::Ref<UIColor> m_normailColor;
    rt::Ref<UIColor> m_selectedColor;
};
