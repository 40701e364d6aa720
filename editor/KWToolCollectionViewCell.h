// One tool of the edit tool bar's scrolling row: the item says which tool (its bit as `tag`, its
// picture's place in the bar's picture lists as `index`) and whether it is chosen; the cell shows
// it as one picture button filling the cell. Taps go through the button, never through the
// collection view's selection, so the bar's toggling stays in one place (KWEditToolbar).
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <cstdint>
#include <string>

// KWToolCollectionViewCellDelegate: kw_edit_toolBar_buttonClick: (required), taking the cell.
rt::Protocol* KWToolCollectionViewCellDelegate();

class KWToolCollectionItem final : public rt::Object {
    RT_CLASS(KWToolCollectionItem, rt::Object)
public:
    KWToolCollectionItem() = default;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    // The position of the tool's picture in the bar's two picture lists.
    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    // The tool bit.
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

private:
    bool m_selected { false };
    int32_t m_index { 0 };
    long m_tag { 0 };
};

class KWToolCollectionViewCell final : public UICollectionViewCell {
    RT_CLASS(KWToolCollectionViewCell, UICollectionViewCell)
public:
    KWToolCollectionViewCell();

    // The reuse identifier: the class name.
    static std::string identifier();

    const rt::Ref<KWToolCollectionItem>& item() const { return m_item; }
    // Stores the item and shows its tag and selection on the button.
    void setItem(const rt::Ref<KWToolCollectionItem>& item);
    rt::Ref<UIButton> kw_button() const { return m_button.lock(); }
    rt::Id delegate() const { return m_delegate.lock(); }
    void setDelegate(const rt::Id& delegate) { m_delegate = delegate; }

    // The button's action: tells the delegate, then keeps the button's selection in the item.
    void kw_buttonClick(const rt::Id& sender);

protected:
    void layoutSubviews() override;

private:
    rt::Ref<KWToolCollectionItem> m_item;
    rt::Weak<UIButton> m_button;
    rt::Weak<rt::Object> m_delegate;
};
