// A row of a table view, and the header and footer views of its sections. A cell holds a content
// view that fills it (less the accessory's 38 points on the right), and, made when first asked
// for, a text label, an image view and (in the styles other than default) a detail label, laid
// out as the platform's standard styles do: the image 16 points in from the left, the texts after
// it, the detail under the text (subtitle) or at the right (value 1). A selected or highlighted
// cell shows its selected background view, or a light grey, unless its selection style is none.
// A separator line runs along its bottom, from the separator inset.
#pragma once

#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <optional>
#include <string>

enum UITableViewCellStyle : long {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellSelectionStyle : long {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellAccessoryType : long {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
    UITableViewCellAccessoryDetailButton = 4,
};

enum UITableViewCellEditingStyle : long {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

class UITableViewCell : public UIView {
    RT_CLASS(UITableViewCell, UIView)
public:
    UITableViewCell();
    ~UITableViewCell() override;
    // The platform's initialiser; answers the receiver.
    rt::Ref<UITableViewCell> initWithStyle(long style, std::optional<std::string> reuseIdentifier);

    UITableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }

    rt::Ref<UIView> contentView() const { return m_contentView; }
    rt::Ref<UILabel> textLabel();
    // Nothing in the default style.
    rt::Ref<UILabel> detailTextLabel();
    rt::Ref<UIImageView> imageView();
    rt::Ref<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(const rt::Ref<UIView>& view);
    rt::Ref<UIView> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(const rt::Ref<UIView>& view);
    rt::Ref<UIView> multipleSelectionBackgroundView() const { return m_multipleSelectionBackgroundView; }
    void setMultipleSelectionBackgroundView(const rt::Ref<UIView>& view)
    {
        m_multipleSelectionBackgroundView = view;
    }

    UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(long type);
    rt::Ref<UIView> accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const rt::Ref<UIView>& view);
    // The colour of the checkmark accessory; the platform's blue while none is set. Views carry no
    // tint here, so the cell keeps its own.
    rt::Ref<UIColor> tintColor() const { return m_tintColor; }
    void setTintColor(rt::Ref<UIColor> color) { m_tintColor = std::move(color); }
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(long style)
    {
        m_selectionStyle = static_cast<UITableViewCellSelectionStyle>(style);
    }
    // The table's separator inset until the cell is given one of its own.
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(UIEdgeInsets insets)
    {
        m_separatorInset = insets;
        m_ownSeparatorInset = true;
    }
    // The table's side of the above, when it shows the cell.
    void takeTableSeparatorInset(UIEdgeInsets insets)
    {
        if (!m_ownSeparatorInset)
            m_separatorInset = insets;
    }
    bool showsSeparator() const { return m_showsSeparator; }
    void setShowsSeparator(bool shows) { m_showsSeparator = shows; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { setSelectedAnimated(selected, false); }
    virtual void setSelectedAnimated(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { setHighlightedAnimated(highlighted, false); }
    virtual void setHighlightedAnimated(bool highlighted, bool animated);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { m_editing = editing; }

    // The delete button a swipe shows at the right; nothing when it is not shown.
    bool showingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    rt::Ref<UIButton> deleteConfirmationButton() const { return m_deleteButton; }
    void showDeleteConfirmation(const rt::Id& target, rt::SEL action);
    void hideDeleteConfirmation();

    // Called before the cell is handed out again; subclasses clear what they set.
    virtual void prepareForReuse();

protected:
    void layoutSubviews() override;
    void drawContent(CGRect bounds) override;

private:
    void setUp(UITableViewCellStyle style);
    UITableViewCellStyle m_style { UITableViewCellStyleDefault };
    std::string m_reuseIdentifier;
    rt::Ref<UIView> m_contentView;
    rt::Ref<UILabel> m_textLabel;
    rt::Ref<UILabel> m_detailTextLabel;
    rt::Ref<UIImageView> m_imageView;
    rt::Ref<UIView> m_backgroundView;
    rt::Ref<UIView> m_selectedBackgroundView;
    rt::Ref<UIView> m_multipleSelectionBackgroundView;
    rt::Ref<UIView> m_accessoryView;
    rt::Ref<UIButton> m_deleteButton;
    rt::Ref<UIColor> m_tintColor;
    UITableViewCellAccessoryType m_accessoryType { UITableViewCellAccessoryNone };
    UITableViewCellSelectionStyle m_selectionStyle { UITableViewCellSelectionStyleDefault };
    UIEdgeInsets m_separatorInset { 0, 16, 0, 0 };
    bool m_ownSeparatorInset { false };
    bool m_showsSeparator { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
};

// A section's header or footer: a text label over a light grey background, in a content view.
class UITableViewHeaderFooterView : public UIView {
    RT_CLASS(UITableViewHeaderFooterView, UIView)
public:
    UITableViewHeaderFooterView();
    rt::Ref<UITableViewHeaderFooterView> initWithReuseIdentifier(std::optional<std::string> identifier);
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    rt::Ref<UIView> contentView() const { return m_contentView; }
    rt::Ref<UILabel> textLabel() const { return m_textLabel; }
    virtual void prepareForReuse() { }

protected:
    void layoutSubviews() override;

private:
    std::string m_reuseIdentifier;
    rt::Ref<UIView> m_contentView;
    rt::Ref<UILabel> m_textLabel;
};
