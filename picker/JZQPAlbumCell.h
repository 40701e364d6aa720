// A row of the album drop-down and of the album list: the album's poster at the left, its name
// followed by the light grey count, and a thin line along the bottom. The picker's album-cell
// hooks see the cell, the poster and the title label after the model is set and after each layout.
//
// The poster arrives from the library's queue; it is put in the row on the main queue, and only
// while the row still shows the album it was asked for (a reused row may show another by then).
#pragma once

#include "picker/JZQPAlbumModel.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableViewCell.h"

#include <optional>
#include <string>

class JZQPImagePickerController;

class JZQPAlbumCell final : public UITableViewCell {
    RT_CLASS(JZQPAlbumCell, UITableViewCell)
public:
    JZQPAlbumCell();
    rt::Ref<UITableViewCell> initWithStyle(long style, std::optional<std::string> reuseIdentifier);

    rt::Ref<UIImageView> posterImageView() const { return m_posterImageView; }
    rt::Ref<UILabel> titleLabel() const { return m_titleLabel; }
    rt::Ref<UIView> bottomView() const { return m_bottomView; }
    const rt::Ref<JZQPAlbumModel>& model() const { return m_model; }
    void setModel(rt::Ref<JZQPAlbumModel> model);
    // Never shown: the pages only colour it.
    rt::Ref<UIButton> selectedCountButton() const { return m_selectedCountButton; }
    const rt::Ref<rt::Block>& albumCellDidSetModelBlock() const { return m_albumCellDidSetModelBlock; }
    void setAlbumCellDidSetModelBlock(rt::Ref<rt::Block> block)
    {
        m_albumCellDidSetModelBlock = std::move(block);
    }
    const rt::Ref<rt::Block>& albumCellDidLayoutSubviewsBlock() const
    {
        return m_albumCellDidLayoutSubviewsBlock;
    }
    void setAlbumCellDidLayoutSubviewsBlock(rt::Ref<rt::Block> block)
    {
        m_albumCellDidLayoutSubviewsBlock = std::move(block);
    }

    // What a page gives each row of the picker's: its album-cell hooks and the badge's theme colour.
    void takePickerSettings(const JZQPImagePickerController& picker);

    void layoutSubviews() override;

private:
    void build();
    void callHook(const rt::Ref<rt::Block>& hook);

    rt::Ref<UIImageView> m_posterImageView;
    rt::Ref<UILabel> m_titleLabel;
    rt::Ref<UIView> m_bottomView;
    rt::Ref<JZQPAlbumModel> m_model;
    rt::Ref<UIButton> m_selectedCountButton;
    rt::Ref<rt::Block> m_albumCellDidSetModelBlock;
    rt::Ref<rt::Block> m_albumCellDidLayoutSubviewsBlock;
};
