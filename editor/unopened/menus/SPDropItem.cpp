#include "editor/unopened/menus/SPDropItem.h"

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kSPDropItemPadding = 8;
// Without an icon the title wraps at 100 − 2 × 8 points.
constexpr double kSPDropItemPlainTextLimit = 84;
// The icon's side given to the title's limit: 8 before it, 8 after it and 8 at the row's end.
constexpr double kSPDropItemIconAllowance = 24;
constexpr double kSPDropItemVerticalPadding = 16;
constexpr double kSPDropItemFontSize = 17;

// A size fit for a frame: an icon whose picture reports a side that is not a number or below 0
// counts as having none on that side.
double spDropItemSide(double side)
{
    return std::isfinite(side) && side > 0 ? side : 0;
}

} // namespace

rt::Protocol* SPDropItemProtocol()
{
    static rt::Protocol* protocol = [] {
        auto* made = rt::Protocol::named("SPDropItemProtocol");
        made->addProtocol(rt::Protocol::named("NSObject"));
        made->addMethod({ rt::sel("displayView"), "@@:", true, true });
        made->addMethod({ rt::sel("isSelected"), "B@:", true, true });
        made->addMethod({ rt::sel("setSelected:"), "v@:B", true, true });
        const std::pair<const char*, const char*> handlers[] = { { "tapHandler", "setTapHandler:" },
            { "doubleTapHandler", "setDoubleTapHandler:" }, { "longPressHandler", "setLongPressHandler:" } };
        for (const auto& [getter, setter] : handlers) {
            made->addMethod({ rt::sel(getter), "@?@:", true, true });
            made->addMethod({ rt::sel(setter), "v@:@?", true, true });
        }
        return made;
    }();
    return protocol;
}

void SPDropItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    unsigned long state = selected ? 1 : 0;
    if (auto color = colorForState(state)) {
        if (auto label = m_textLabel.lock())
            label->setTextColor(color);
    }
    if (auto image = imageForState(state)) {
        if (auto icon = m_imageView.lock())
            icon->setImage(image);
    }
}

void SPDropItem::setTitleColor(const rt::Ref<UIColor>& color, unsigned long state)
{
    if (color)
        m_titleColorDict[state] = color;
    else
        m_titleColorDict.erase(state);
}

void SPDropItem::setImage(const rt::Ref<UIImage>& image, unsigned long state)
{
    if (image)
        m_imageDict[state] = image;
    else
        m_imageDict.erase(state);
}

rt::Ref<UIColor> SPDropItem::colorForState(unsigned long state) const
{
    auto found = m_titleColorDict.find(state);
    return found == m_titleColorDict.end() ? nullptr : found->second;
}

rt::Ref<UIImage> SPDropItem::imageForState(unsigned long state) const
{
    auto found = m_imageDict.find(state);
    return found == m_imageDict.end() ? nullptr : found->second;
}

rt::Ref<UIView> SPDropItem::displayView()
{
    if (!m_displayView)
        m_displayView = makeDisplayView();
    return m_displayView;
}

rt::Ref<UIView> SPDropItem::makeDisplayView()
{
    auto icon = imageForState(0);
    if (!icon)
        icon = imageForState(1);
    CGSize iconSize {};
    if (icon)
        iconSize = { spDropItemSide(icon->size().width), spDropItemSide(icon->size().height) };
    // An icon wider than the row leaves the title no room rather than a negative one.
    double limit = icon ? std::max(0.0, kRowWidth - iconSize.width - kSPDropItemIconAllowance)
                        : kSPDropItemPlainTextLimit;

    auto row = rt::make<UIView>(CGRectZero);
    // The 32-bit 0.8 the row's colour was chosen in, widened.
    row->setBackgroundColor(
        UIColor::colorWithRed(39 / 255.0, 35 / 255.0, 35 / 255.0, static_cast<double>(0.8f)));

    // White by the label's colour rather than by an attribute: a colour stored for the row's
    // state replaces it, and an attribute would win over the label's colour.
    auto attributes = NSDictionary::dictionary({
        { nsstr(NSFontAttributeName), UIFont::systemFontOfSize(kSPDropItemFontSize) },
    });
    auto text = NSAttributedString::attributedString(m_title ? m_title->utf8() : std::string(), attributes);
    CGSize suggested = cg::boundingRect(
        *text, { limit, std::numeric_limits<double>::max() }, NSStringDrawingUsesLineFragmentOrigin)
                           .size;
    double labelHeight = suggested.height + 1;
    double rowHeight = std::max(iconSize.height, labelHeight) + kSPDropItemVerticalPadding;

    double x = kSPDropItemPadding;
    unsigned long state = m_selected ? 1 : 0;
    if (icon) {
        auto imageView = rt::make<UIImageView>(
            CGRectMake(x, (rowHeight - iconSize.height) / 2, iconSize.width, iconSize.height));
        imageView->setImage(imageForState(state));
        imageView->setContentMode(UIViewContentModeScaleAspectFit);
        row->addSubview(imageView);
        m_imageView = imageView;
        x = imageView->frame().origin.x + imageView->frame().size.width + kSPDropItemPadding;
    }

    auto label
        = rt::make<UILabel>(CGRectMake(x, (rowHeight - labelHeight) / 2, suggested.width, labelHeight));
    // The height was measured for the title wrapped at word ends: every line of it shows.
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setAttributedText(text);
    auto color = colorForState(state);
    label->setTextColor(color ? color : UIColor::whiteColor());
    row->addSubview(label);
    m_textLabel = label;

    row->setFrame(CGRectMake(0, 0, kRowWidth, rowHeight));
    return row;
}

RT_IMPLEMENT(SPDropItem)
{
    SPDropItemProtocol();
    cls.protocol("SPDropItemProtocol");
    cls.property<&SPDropItem::isSelected, &SPDropItem::setSelected>(
        "selected", rt::Ownership::Assign, "isSelected");
    cls.method<&SPDropItem::displayView>("displayView");
    cls.property<&SPDropItem::tapHandler, &SPDropItem::setTapHandler>("tapHandler", rt::Ownership::Copy);
    cls.property<&SPDropItem::doubleTapHandler, &SPDropItem::setDoubleTapHandler>(
        "doubleTapHandler", rt::Ownership::Copy);
    cls.property<&SPDropItem::longPressHandler, &SPDropItem::setLongPressHandler>(
        "longPressHandler", rt::Ownership::Copy);
    cls.property<&SPDropItem::title, &SPDropItem::setTitle>("title", rt::Ownership::Copy);
    cls.method<&SPDropItem::setTitleColor>("setTitleColor:forState:");
    cls.method<&SPDropItem::setImage>("setImage:forState:");
    cls.method<&SPDropItem::colorForState>("colorForState:");
    cls.method<&SPDropItem::imageForState>("imageForState:");
    cls.method<&SPDropItem::imageView>("imageView");
    cls.method<&SPDropItem::textLabel>("textLabel");
}
