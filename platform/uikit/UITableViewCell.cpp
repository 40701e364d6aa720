#include "platform/uikit/UITableViewCell.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"

#include <algorithm>

namespace {

constexpr double kMargin = 16;
constexpr double kAccessoryWidth = 38;
constexpr double kDeleteWidth = 80;

} // namespace

UITableViewCell::UITableViewCell()
{
    setUp(UITableViewCellStyleDefault);
}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setUp(UITableViewCellStyle style)
{
    m_style = style;
    setBackgroundColor(UIColor::whiteColor());
    if (!m_contentView) {
        m_contentView = rt::make<UIView>(bounds());
        m_contentView->setOpaque(false);
        addSubview(m_contentView);
    }
}

rt::Ref<UITableViewCell> UITableViewCell::initWithStyle(
    long style, std::optional<std::string> reuseIdentifier)
{
    setUp(static_cast<UITableViewCellStyle>(std::clamp(style, 0L, 3L)));
    m_reuseIdentifier = reuseIdentifier.value_or("");
    setFrame(CGRectMake(0, 0, 320, 44));
    return rt::Ref<UITableViewCell>(this);
}

rt::Ref<UILabel> UITableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = rt::make<UILabel>();
        m_textLabel->setFont(UIFont::systemFontOfSize(17));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

rt::Ref<UILabel> UITableViewCell::detailTextLabel()
{
    if (m_style == UITableViewCellStyleDefault)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = rt::make<UILabel>();
        bool subtitle = m_style == UITableViewCellStyleSubtitle;
        m_detailTextLabel->setFont(UIFont::systemFontOfSize(subtitle ? 12 : 17));
        m_detailTextLabel->setTextColor(subtitle ? UIColor::blackColor() : UIColor::grayColor());
        if (m_style == UITableViewCellStyleValue1)
            m_detailTextLabel->setTextAlignment(NSTextAlignmentRight);
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

rt::Ref<UIImageView> UITableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = rt::make<UIImageView>();
        m_contentView->insertSubviewAtIndex(m_imageView, 0);
        setNeedsLayout();
    }
    return m_imageView;
}

void UITableViewCell::setBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

void UITableViewCell::setSelectedBackgroundView(const rt::Ref<UIView>& view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = view;
    setSelectedAnimated(m_selected, false);
}

void UITableViewCell::setAccessoryType(long type)
{
    m_accessoryType = static_cast<UITableViewCellAccessoryType>(type);
    setNeedsLayout();
}

void UITableViewCell::setAccessoryView(const rt::Ref<UIView>& view)
{
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void UITableViewCell::setSelectedAnimated(bool selected, bool)
{
    m_selected = selected;
    bool shows = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (m_selectedBackgroundView) {
        if (shows && !m_selectedBackgroundView->superview()) {
            insertSubviewBelowSubview(m_selectedBackgroundView, m_contentView);
            setNeedsLayout();
        } else if (!shows) {
            m_selectedBackgroundView->removeFromSuperview();
        }
    }
}

void UITableViewCell::setHighlightedAnimated(bool highlighted, bool animated)
{
    m_highlighted = highlighted;
    setSelectedAnimated(m_selected, animated);
}

void UITableViewCell::showDeleteConfirmation(const rt::Id& target, rt::SEL action)
{
    if (!m_deleteButton) {
        m_deleteButton = UIButton::buttonWithType(0);
        m_deleteButton->setBackgroundColor(UIColor::colorWithRed(1, 0.23, 0.19, 1));
        m_deleteButton->setTitle("Delete", UIControlStateNormal);
        m_deleteButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        addSubview(m_deleteButton);
    }
    m_deleteButton->removeTarget(nullptr, nullptr, UIControlEventAllEvents);
    m_deleteButton->addTarget(target, action, UIControlEventTouchUpInside);
    setNeedsLayout();
    layoutIfNeeded();
}

void UITableViewCell::hideDeleteConfirmation()
{
    if (!m_deleteButton)
        return;
    m_deleteButton->removeFromSuperview();
    m_deleteButton = nullptr;
    setNeedsLayout();
}

void UITableViewCell::prepareForReuse()
{
    hideDeleteConfirmation();
    m_highlighted = false;
    setSelectedAnimated(false, false);
    m_editing = false;
}

void UITableViewCell::layoutSubviews()
{
    CGRect b = bounds();
    double right = b.size.width;
    if (m_deleteButton) {
        right -= kDeleteWidth;
        m_deleteButton->setFrame(CGRectMake(right, 0, kDeleteWidth, b.size.height));
    }
    double accessory
        = (m_accessoryView || m_accessoryType != UITableViewCellAccessoryNone) ? kAccessoryWidth : 0;
    if (m_accessoryView) {
        CGSize size = m_accessoryView->bounds().size;
        m_accessoryView->setFrame(CGRectMake(
            right - kMargin - size.width, (b.size.height - size.height) / 2, size.width, size.height));
        accessory = size.width + kMargin;
    }
    m_contentView->setFrame(CGRectMake(0, 0, std::max(0.0, right - accessory), b.size.height));
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);

    CGRect content = m_contentView->bounds();
    double x = kMargin;
    if (m_imageView && m_imageView->image()) {
        CGSize size = m_imageView->image()->size();
        size.height = std::min(size.height, content.size.height);
        m_imageView->setFrame(
            CGRectMake(kMargin, (content.size.height - size.height) / 2, size.width, size.height));
        x += size.width + kMargin;
    } else if (m_imageView) {
        m_imageView->setFrame(CGRectZero);
    }
    double width = std::max(0.0, content.size.width - x - kMargin);
    double height = content.size.height;
    switch (m_style) {
    case UITableViewCellStyleSubtitle:
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, height / 2 - 20, width, 20));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(CGRectMake(x, height / 2, width, 16));
        break;
    case UITableViewCellStyleValue1:
    case UITableViewCellStyleValue2:
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, 0, width / 2, height));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(CGRectMake(x + width / 2, 0, width / 2, height));
        break;
    default:
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, 0, width, height));
        break;
    }
}

void UITableViewCell::drawContent(CGRect b)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    bool shows = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (shows && !m_selectedBackgroundView) {
        CGContextSetGrayFillColor(context, 0.85, 1);
        CGContextFillRect(context, b);
    }
    CGContextSetGrayStrokeColor(context, 0.78, 1);
    CGContextSetLineWidth(context, 1);
    if (m_showsSeparator) {
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, m_separatorInset.left, CGRectGetMaxY(b) - 0.5);
        CGContextAddLineToPoint(context, CGRectGetMaxX(b) - m_separatorInset.right, CGRectGetMaxY(b) - 0.5);
        CGContextStrokePath(context);
    }
    if (m_accessoryView || m_accessoryType == UITableViewCellAccessoryNone || m_deleteButton)
        return;
    double cx = CGRectGetMaxX(b) - kMargin - 6;
    double cy = CGRectGetMidY(b);
    CGContextSetLineWidth(context, 2);
    CGContextBeginPath(context);
    if (m_accessoryType == UITableViewCellAccessoryCheckmark) {
        if (m_tintColor)
            CGContextSetStrokeColorWithColor(context, m_tintColor->CGColor());
        else
            CGContextSetRGBStrokeColor(context, 0, 0.48, 1, 1);
        CGContextMoveToPoint(context, cx - 8, cy);
        CGContextAddLineToPoint(context, cx - 3, cy + 5);
        CGContextAddLineToPoint(context, cx + 6, cy - 6);
    } else {
        // A chevron for the disclosure kinds.
        CGContextSetGrayStrokeColor(context, 0.7, 1);
        CGContextMoveToPoint(context, cx - 2, cy - 6);
        CGContextAddLineToPoint(context, cx + 4, cy);
        CGContextAddLineToPoint(context, cx - 2, cy + 6);
    }
    CGContextStrokePath(context);
}

UITableViewHeaderFooterView::UITableViewHeaderFooterView()
{
    m_contentView = rt::make<UIView>();
    m_contentView->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    addSubview(m_contentView);
    m_textLabel = rt::make<UILabel>();
    m_textLabel->setFont(UIFont::systemFontOfSize(13));
    m_textLabel->setTextColor(UIColor::grayColor());
    m_contentView->addSubview(m_textLabel);
}

rt::Ref<UITableViewHeaderFooterView> UITableViewHeaderFooterView::initWithReuseIdentifier(
    std::optional<std::string> identifier)
{
    m_reuseIdentifier = identifier.value_or("");
    return rt::Ref<UITableViewHeaderFooterView>(this);
}

void UITableViewHeaderFooterView::layoutSubviews()
{
    m_contentView->setFrame(bounds());
    CGRect b = bounds();
    m_textLabel->setFrame(CGRectMake(16, 0, std::max(0.0, b.size.width - 32), b.size.height));
}

namespace {
rt::Ref<UITableViewCell> initCellWithFrame(UITableViewCell* self, CGRect frame)
{
    self->setFrame(frame);
    return rt::Ref<UITableViewCell>(self);
}
} // namespace

RT_IMPLEMENT(UITableViewCell)
{
    cls.method<&UITableViewCell::initWithStyle>("initWithStyle:reuseIdentifier:");
    cls.method<&initCellWithFrame>("initWithFrame:");
    cls.method<&UITableViewCell::style>("style");
    cls.method<&UITableViewCell::reuseIdentifier>("reuseIdentifier");
    cls.method<&UITableViewCell::contentView>("contentView");
    cls.method<&UITableViewCell::textLabel>("textLabel");
    cls.method<&UITableViewCell::detailTextLabel>("detailTextLabel");
    cls.method<&UITableViewCell::imageView>("imageView");
    cls.property<&UITableViewCell::backgroundView, &UITableViewCell::setBackgroundView>("backgroundView");
    cls.property<&UITableViewCell::selectedBackgroundView, &UITableViewCell::setSelectedBackgroundView>(
        "selectedBackgroundView");
    cls.property<&UITableViewCell::multipleSelectionBackgroundView,
        &UITableViewCell::setMultipleSelectionBackgroundView>("multipleSelectionBackgroundView");
    cls.property<&UITableViewCell::accessoryType, &UITableViewCell::setAccessoryType>("accessoryType");
    cls.property<&UITableViewCell::accessoryView, &UITableViewCell::setAccessoryView>("accessoryView");
    cls.property<&UITableViewCell::selectionStyle, &UITableViewCell::setSelectionStyle>("selectionStyle");
    cls.property<&UITableViewCell::tintColor, &UITableViewCell::setTintColor>(
        "tintColor", rt::Ownership::Strong);
    cls.property<&UITableViewCell::separatorInset, &UITableViewCell::setSeparatorInset>("separatorInset");
    cls.property<&UITableViewCell::isSelected, &UITableViewCell::setSelected>(
        "selected", rt::Ownership::Assign, "isSelected");
    cls.method<&UITableViewCell::setSelectedAnimated>("setSelected:animated:");
    cls.property<&UITableViewCell::isHighlighted, &UITableViewCell::setHighlighted>(
        "highlighted", rt::Ownership::Assign, "isHighlighted");
    cls.method<&UITableViewCell::setHighlightedAnimated>("setHighlighted:animated:");
    cls.method<&UITableViewCell::showingDeleteConfirmation>("showingDeleteConfirmation");
    cls.method<&UITableViewCell::prepareForReuse>("prepareForReuse");
}

RT_IMPLEMENT(UITableViewHeaderFooterView)
{
    cls.method<&UITableViewHeaderFooterView::initWithReuseIdentifier>("initWithReuseIdentifier:");
    cls.method<&UITableViewHeaderFooterView::reuseIdentifier>("reuseIdentifier");
    cls.method<&UITableViewHeaderFooterView::contentView>("contentView");
    cls.method<&UITableViewHeaderFooterView::textLabel>("textLabel");
    cls.method<&UITableViewHeaderFooterView::prepareForReuse>("prepareForReuse");
}
