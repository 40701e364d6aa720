// One row of the drop-down menu: a title with an optional icon, drawn on a dark strip 100 points
// wide. The row's view is made on first request and kept; its height follows the title wrapped at
// 84 points (100 − icon width − 24 with an icon). Colours and icons are kept per state (0 not
// selected, 1 selected) and follow the selection once the view exists. Main thread only.
#pragma once

#include "platform/base/NSString.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <map>

// SPDropItemProtocol: displayView, selected (getter isSelected) and the three handlers tapHandler,
// doubleTapHandler and longPressHandler (copied blocks "v@?@" taking the item), all required.
rt::Protocol* SPDropItemProtocol();

class SPDropItem final : public rt::Object {
    RT_CLASS(SPDropItem, rt::Object)
public:
    SPDropItem() = default;
    static constexpr double kRowWidth = 100;

    bool isSelected() const { return m_selected; }
    // A change also shows the colour and the icon stored for the new state, when there are.
    void setSelected(bool selected);

    // Made on first request: the row's frame size is the row's size in the menu.
    rt::Ref<UIView> displayView();

    rt::Ref<rt::Block> tapHandler() const { return m_tapHandler; }
    void setTapHandler(rt::Ref<rt::Block> handler) { m_tapHandler = std::move(handler); }
    // Kept for callers; nothing in the menu calls these two.
    rt::Ref<rt::Block> doubleTapHandler() const { return m_doubleTapHandler; }
    void setDoubleTapHandler(rt::Ref<rt::Block> handler) { m_doubleTapHandler = std::move(handler); }
    rt::Ref<rt::Block> longPressHandler() const { return m_longPressHandler; }
    void setLongPressHandler(rt::Ref<rt::Block> handler) { m_longPressHandler = std::move(handler); }

    rt::Ref<NSString> title() const { return m_title; }
    void setTitle(const rt::Ref<NSString>& title) { m_title = title ? title->copy() : nullptr; }

    // Stored under the state; nil removes it.
    void setTitleColor(const rt::Ref<UIColor>& color, unsigned long state);
    void setImage(const rt::Ref<UIImage>& image, unsigned long state);
    rt::Ref<UIColor> colorForState(unsigned long state) const;
    rt::Ref<UIImage> imageForState(unsigned long state) const;

    // The icon and the title inside displayView (nothing before it is made, or without an icon).
    rt::Ref<UIImageView> imageView() const { return m_imageView.lock(); }
    rt::Ref<UILabel> textLabel() const { return m_textLabel.lock(); }

private:
    rt::Ref<UIView> makeDisplayView();

    bool m_selected { false };
    rt::Ref<UIView> m_displayView;
    rt::Ref<rt::Block> m_tapHandler;
    rt::Ref<rt::Block> m_doubleTapHandler;
    rt::Ref<rt::Block> m_longPressHandler;
    rt::Ref<NSString> m_title;
    std::map<unsigned long, rt::Ref<UIColor>> m_titleColorDict;
    std::map<unsigned long, rt::Ref<UIImage>> m_imageDict;
    rt::Weak<UIImageView> m_imageView;
    rt::Weak<UILabel> m_textLabel;
};
