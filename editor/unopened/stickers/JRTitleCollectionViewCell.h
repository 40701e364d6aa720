// A title of the sticker library's title bar: one white, centred line that takes the cell's
// bounds. Its colour moves between the configured normal and selected title colours as the pages
// are swiped (showAnimationOfProgress).
#pragma once

#include "editor/unopened/stickers/JRBaseCollectionViewCell.h"

#include "platform/uikit/UILabel.h"

class JRTitleCollectionViewCell final : public JRBaseCollectionViewCell {
    RT_CLASS(JRTitleCollectionViewCell, JRBaseCollectionViewCell)
public:
    JRTitleCollectionViewCell();
    static std::string identifier() { return std::string(kRuntimeName); }

    // A JRCollectionViewTitleModel sets the label's text and font; anything else is only stored.
    void setCellData(const rt::Id& data) override;
    // Towards the selected colour by `progress` when `select`, towards the normal one otherwise.
    void showAnimationOfProgress(double progress, bool select);
    rt::Ref<UILabel> label() const { return m_label.lock(); }
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    rt::Weak<UILabel> m_label;
};
