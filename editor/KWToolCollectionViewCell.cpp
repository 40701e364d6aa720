#include "editor/KWToolCollectionViewCell.h"

#include "platform/runtime/Message.h"
#include "platform/uikit/UITextInput.h"

rt::Protocol* KWToolCollectionViewCellDelegate()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("KWToolCollectionViewCellDelegate");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("kw_edit_toolBar_buttonClick:"), "v@:@", true, true });
        return made;
    }();
    return protocol;
}

KWToolCollectionViewCell::KWToolCollectionViewCell()
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->addTarget(rt::Id(this), rt::sel("kw_buttonClick:"), UIControlEventTouchUpInside);
    contentView()->addSubview(button);
    m_button = button;
}

std::string KWToolCollectionViewCell::identifier()
{
    return std::string(kRuntimeName);
}

void KWToolCollectionViewCell::setItem(const rt::Ref<KWToolCollectionItem>& item)
{
    m_item = item;
    auto button = kw_button();
    if (!button || !item)
        return;
    button->setTag(item->tag());
    button->setSelected(item->isSelected());
}

void KWToolCollectionViewCell::kw_buttonClick(const rt::Id&)
{
    rt::Ref<KWToolCollectionViewCell> self(this);
    ui::tellDelegate(delegate(), "kw_edit_toolBar_buttonClick:", self);
    // The delegate toggles the button; a reused cell shows the item's state again.
    if (auto button = kw_button(); button && m_item)
        m_item->setSelected(button->isSelected());
}

void KWToolCollectionViewCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    if (auto button = kw_button())
        button->setFrame(contentView()->bounds());
}

RT_IMPLEMENT(KWToolCollectionItem)
{
    cls.property<&KWToolCollectionItem::isSelected, &KWToolCollectionItem::setSelected>("selected");
    cls.property<&KWToolCollectionItem::index, &KWToolCollectionItem::setIndex>("index");
    cls.property<&KWToolCollectionItem::tag, &KWToolCollectionItem::setTag>("tag");
}

RT_IMPLEMENT(KWToolCollectionViewCell)
{
    KWToolCollectionViewCellDelegate();
    cls.classMethod<&KWToolCollectionViewCell::identifier>("identifier");
    cls.property<&KWToolCollectionViewCell::item, &KWToolCollectionViewCell::setItem>(
        "item", rt::Ownership::Strong);
    cls.method<&KWToolCollectionViewCell::kw_button>("kw_button");
    cls.property<&KWToolCollectionViewCell::delegate, &KWToolCollectionViewCell::setDelegate>(
        "delegate", rt::Ownership::Weak);
    cls.method<&KWToolCollectionViewCell::kw_buttonClick>("kw_buttonClick:");
}
