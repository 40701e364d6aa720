#include "platform/uikit/UICollectionViewLayout.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UICollectionView.h"

#include <algorithm>
#include <cmath>
#include <limits>

// MARK: Attributes

rt::Ref<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(const rt::Ref<NSIndexPath>& indexPath)
{
    auto attributes = rt::make<UICollectionViewLayoutAttributes>();
    attributes->m_indexPath = indexPath;
    return attributes;
}

rt::Ref<UICollectionViewLayoutAttributes>
UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const rt::Ref<NSIndexPath>& indexPath)
{
    auto attributes = rt::make<UICollectionViewLayoutAttributes>();
    attributes->m_indexPath = indexPath;
    attributes->m_kind = kind;
    attributes->m_category = UICollectionElementCategorySupplementaryView;
    return attributes;
}

CGPoint UICollectionViewLayoutAttributes::center() const
{
    return { CGRectGetMidX(m_frame), CGRectGetMidY(m_frame) };
}

void UICollectionViewLayoutAttributes::setCenter(CGPoint center)
{
    m_frame.origin = { center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2 };
}

void UICollectionViewLayoutAttributes::setSize(CGSize size)
{
    CGPoint c = center();
    m_frame.size = size;
    setCenter(c);
}

// MARK: The abstract layout

rt::Ref<UICollectionView> UICollectionViewLayout::collectionView() const
{
    return m_collectionView.lock();
}

void UICollectionViewLayout::setCollectionView(UICollectionView* view)
{
    m_collectionView = rt::Weak<UICollectionView>(rt::Ref<UICollectionView>(view));
    invalidateLayout();
}

UICollectionViewAttributesList UICollectionViewLayout::layoutAttributesForElementsInRect(CGRect) const
{
    return {};
}

rt::Ref<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const rt::Ref<NSIndexPath>&) const
{
    return nullptr;
}

rt::Ref<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string&, const rt::Ref<NSIndexPath>&) const
{
    return nullptr;
}

bool UICollectionViewLayout::shouldInvalidateLayoutForBoundsChange(CGRect) const
{
    return false;
}

void UICollectionViewLayout::invalidateLayout()
{
    m_valid = false;
    if (auto view = collectionView())
        view->setNeedsLayout();
}

void UICollectionViewLayout::prepareIfNeeded()
{
    if (m_valid)
        return;
    m_valid = true;
    prepareLayout();
}

// MARK: The flow layout

void UICollectionViewFlowLayout::setScrollDirection(long direction)
{
    m_direction = direction == UICollectionViewScrollDirectionHorizontal
        ? UICollectionViewScrollDirectionHorizontal
        : UICollectionViewScrollDirectionVertical;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setItemSize(CGSize size)
{
    m_itemSize = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(UIEdgeInsets insets)
{
    m_sectionInset = insets;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setHeaderReferenceSize(CGSize size)
{
    m_headerSize = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setFooterReferenceSize(CGSize size)
{
    m_footerSize = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::prepareLayout()
{
    m_sections.clear();
    m_contentSize = {};
    auto view = collectionView();
    if (!view)
        return;
    rt::Id delegate = view->delegate();
    rt::Ref<UICollectionViewFlowLayout> self(this);
    auto ask = [&](const char* selector) {
        rt::SEL sel = rt::sel(selector);
        return delegate && rt::respondsTo(delegate, sel) ? sel : nullptr;
    };
    rt::SEL sizeFor = ask("collectionView:layout:sizeForItemAtIndexPath:");
    rt::SEL insetFor = ask("collectionView:layout:insetForSectionAtIndex:");
    rt::SEL lineFor = ask("collectionView:layout:minimumLineSpacingForSectionAtIndex:");
    rt::SEL itemFor = ask("collectionView:layout:minimumInteritemSpacingForSectionAtIndex:");
    rt::SEL headerFor = ask("collectionView:layout:referenceSizeForHeaderInSection:");
    rt::SEL footerFor = ask("collectionView:layout:referenceSizeForFooterInSection:");

    bool vertical = m_direction == UICollectionViewScrollDirectionVertical;
    UIEdgeInsets viewInsets = view->adjustedContentInset();
    CGSize bounds = view->bounds().size;
    m_laidOutSize = bounds;
    m_laidOutVertical = vertical;
    double across = vertical ? bounds.width - viewInsets.left - viewInsets.right
                             : bounds.height - viewInsets.top - viewInsets.bottom;
    across = std::max(0.0, across);
    // Rectangles from line coordinates: `along` runs with the scrolling, `over` across it.
    auto rect = [&](double along, double over, double alongSize, double overSize) {
        return vertical ? CGRectMake(over, along, overSize, alongSize)
                        : CGRectMake(along, over, alongSize, overSize);
    };
    double along = 0;
    long sections = view->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        Section section;
        UIEdgeInsets inset
            = insetFor ? rt::send<UIEdgeInsets>(delegate, insetFor, view, self, s) : m_sectionInset;
        double lineSpacing = lineFor ? rt::send<double>(delegate, lineFor, view, self, s) : m_lineSpacing;
        double itemSpacing
            = itemFor ? rt::send<double>(delegate, itemFor, view, self, s) : m_interitemSpacing;
        CGSize headerSize = headerFor ? rt::send<CGSize>(delegate, headerFor, view, self, s) : m_headerSize;
        CGSize footerSize = footerFor ? rt::send<CGSize>(delegate, footerFor, view, self, s) : m_footerSize;
        double headerDepth = vertical ? headerSize.height : headerSize.width;
        double footerDepth = vertical ? footerSize.height : footerSize.width;
        if (headerDepth > 0) {
            section.header = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem(0, s));
            section.header->setFrame(rect(along, 0, headerDepth, across));
            along += headerDepth;
        }
        double overStart = vertical ? inset.left : inset.top;
        double overEnd = vertical ? inset.right : inset.bottom;
        along += vertical ? inset.top : inset.left;
        double room = std::max(0.0, across - overStart - overEnd);

        long count = view->numberOfItemsInSection(s);
        std::vector<CGSize> sizes(static_cast<size_t>(std::max(0L, count)));
        for (long i = 0; i < count; ++i)
            sizes[size_t(i)] = sizeFor
                ? rt::send<CGSize>(delegate, sizeFor, view, self, NSIndexPath::indexPathForItem(i, s))
                : m_itemSize;
        auto overOf = [&](CGSize size) { return vertical ? size.width : size.height; };
        auto depthOf = [&](CGSize size) { return vertical ? size.height : size.width; };
        double fullGap = -1;
        long i = 0;
        while (i < count) {
            long j = i + 1;
            double used = overOf(sizes[size_t(i)]);
            while (j < count && used + itemSpacing + overOf(sizes[size_t(j)]) <= room + 1e-9) {
                used += itemSpacing + overOf(sizes[size_t(j)]);
                ++j;
            }
            long n = j - i;
            bool last = j >= count;
            double gap = itemSpacing;
            if (!last && n > 1) {
                gap = itemSpacing + (room - used) / double(n - 1);
                fullGap = gap;
            } else if (last && n > 1 && fullGap >= 0) {
                double itemsOnly = used - itemSpacing * double(n - 1);
                if (itemsOnly + fullGap * double(n - 1) <= room + 1e-9)
                    gap = fullGap;
            }
            double depth = 0;
            for (long k = i; k < j; ++k)
                depth = std::max(depth, depthOf(sizes[size_t(k)]));
            double over = overStart;
            Line line { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                size_t(i), size_t(j) };
            for (long k = i; k < j; ++k) {
                CGSize size = sizes[size_t(k)];
                auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
                    NSIndexPath::indexPathForItem(k, s));
                attributes->setFrame(
                    rect(along + (depth - depthOf(size)) / 2, over, depthOf(size), overOf(size)));
                CGRect frame = attributes->frame();
                double from = vertical ? CGRectGetMinY(frame) : CGRectGetMinX(frame);
                double to = vertical ? CGRectGetMaxY(frame) : CGRectGetMaxX(frame);
                // A NaN reach cannot be ordered: every line is then tried.
                if (std::isnan(from) || std::isnan(to))
                    section.linesOrdered = false;
                line.start = std::min(line.start, from);
                line.end = std::max(line.end, to);
                section.items.push_back(attributes);
                over += overOf(size) + gap;
            }
            if (!section.lines.empty()
                && !(section.lines.back().start <= line.start && section.lines.back().end <= line.end))
                section.linesOrdered = false;
            if (!(line.start <= line.end))
                section.linesOrdered = false;
            section.lines.push_back(line);
            along += depth;
            if (!last)
                along += lineSpacing;
            i = j;
        }
        along += vertical ? inset.bottom : inset.right;
        if (footerDepth > 0) {
            section.footer = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
                UICollectionElementKindSectionFooter, NSIndexPath::indexPathForItem(0, s));
            section.footer->setFrame(rect(along, 0, footerDepth, across));
            along += footerDepth;
        }
        m_sections.push_back(std::move(section));
    }
    m_contentSize = vertical ? CGSizeMake(across, along) : CGSizeMake(along, across);
}

UICollectionViewAttributesList UICollectionViewFlowLayout::layoutAttributesForElementsInRect(
    CGRect rect) const
{
    UICollectionViewAttributesList list;
    bool vertical = m_laidOutVertical;
    CGRect wanted = CGRectStandardize(rect);
    double from = vertical ? wanted.origin.y : wanted.origin.x;
    double to = from + (vertical ? wanted.size.height : wanted.size.width);
    for (const auto& section : m_sections) {
        if (section.header && CGRectIntersectsRect(section.header->frame(), rect))
            list.push_back(section.header);
        // Only lines reaching into the rect along the scrolling can hold an item in it; the test
        // of each item below still decides. A rect that does not compare (NaN) tries every line.
        size_t firstLine = 0;
        size_t lastLine = section.lines.size();
        if (section.linesOrdered && from <= to) {
            firstLine = size_t(std::partition_point(section.lines.begin(), section.lines.end(),
                                   [&](const Line& line) { return line.end < from; })
                - section.lines.begin());
            lastLine = size_t(std::partition_point(section.lines.begin(), section.lines.end(),
                                  [&](const Line& line) { return line.start <= to; })
                - section.lines.begin());
            lastLine = std::max(firstLine, lastLine);
        }
        for (size_t k = firstLine; k < lastLine; ++k) {
            const Line& line = section.lines[k];
            for (size_t i = line.first; i < line.last; ++i) {
                if (CGRectIntersectsRect(section.items[i]->frame(), rect))
                    list.push_back(section.items[i]);
            }
        }
        if (section.footer && CGRectIntersectsRect(section.footer->frame(), rect))
            list.push_back(section.footer);
    }
    return list;
}

rt::Ref<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const rt::Ref<NSIndexPath>& indexPath) const
{
    if (!indexPath)
        return nullptr;
    long s = indexPath->section();
    long i = indexPath->item();
    if (s < 0 || size_t(s) >= m_sections.size() || i < 0 || size_t(i) >= m_sections[size_t(s)].items.size())
        return nullptr;
    return m_sections[size_t(s)].items[size_t(i)];
}

rt::Ref<UICollectionViewLayoutAttributes>
UICollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const std::string& kind, const rt::Ref<NSIndexPath>& indexPath) const
{
    if (!indexPath)
        return nullptr;
    long s = indexPath->section();
    if (s < 0 || size_t(s) >= m_sections.size())
        return nullptr;
    if (kind == UICollectionElementKindSectionHeader)
        return m_sections[size_t(s)].header;
    if (kind == UICollectionElementKindSectionFooter)
        return m_sections[size_t(s)].footer;
    return nullptr;
}

bool UICollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(CGRect newBounds) const
{
    return newBounds.size != m_laidOutSize;
}

RT_IMPLEMENT(UICollectionViewLayoutAttributes)
{
    cls.classMethod<&UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath>(
        "layoutAttributesForCellWithIndexPath:");
    cls.property<&UICollectionViewLayoutAttributes::indexPath,
        &UICollectionViewLayoutAttributes::setIndexPath>("indexPath");
    cls.property<&UICollectionViewLayoutAttributes::frame, &UICollectionViewLayoutAttributes::setFrame>(
        "frame");
    cls.property<&UICollectionViewLayoutAttributes::center, &UICollectionViewLayoutAttributes::setCenter>(
        "center");
    cls.property<&UICollectionViewLayoutAttributes::size, &UICollectionViewLayoutAttributes::setSize>("size");
    cls.property<&UICollectionViewLayoutAttributes::zIndex, &UICollectionViewLayoutAttributes::setZIndex>(
        "zIndex");
    cls.property<&UICollectionViewLayoutAttributes::alpha, &UICollectionViewLayoutAttributes::setAlpha>(
        "alpha");
    cls.method<&UICollectionViewLayoutAttributes::representedElementCategory>("representedElementCategory");
    cls.method<&UICollectionViewLayoutAttributes::representedElementKind>("representedElementKind");
}

RT_IMPLEMENT(UICollectionViewLayout)
{
    cls.method<&UICollectionViewLayout::collectionView>("collectionView");
    cls.method<&UICollectionViewLayout::prepareLayout>("prepareLayout");
    cls.method<&UICollectionViewLayout::collectionViewContentSize>("collectionViewContentSize");
    cls.method<&UICollectionViewLayout::layoutAttributesForItemAtIndexPath>(
        "layoutAttributesForItemAtIndexPath:");
    cls.method<&UICollectionViewLayout::invalidateLayout>("invalidateLayout");
}

RT_IMPLEMENT(UICollectionViewFlowLayout)
{
    cls.property<&UICollectionViewFlowLayout::scrollDirection,
        &UICollectionViewFlowLayout::setScrollDirection>("scrollDirection");
    cls.property<&UICollectionViewFlowLayout::itemSize, &UICollectionViewFlowLayout::setItemSize>("itemSize");
    cls.property<&UICollectionViewFlowLayout::estimatedItemSize,
        &UICollectionViewFlowLayout::setEstimatedItemSize>("estimatedItemSize");
    cls.property<&UICollectionViewFlowLayout::minimumLineSpacing,
        &UICollectionViewFlowLayout::setMinimumLineSpacing>("minimumLineSpacing");
    cls.property<&UICollectionViewFlowLayout::minimumInteritemSpacing,
        &UICollectionViewFlowLayout::setMinimumInteritemSpacing>("minimumInteritemSpacing");
    cls.property<&UICollectionViewFlowLayout::sectionInset, &UICollectionViewFlowLayout::setSectionInset>(
        "sectionInset");
    cls.property<&UICollectionViewFlowLayout::headerReferenceSize,
        &UICollectionViewFlowLayout::setHeaderReferenceSize>("headerReferenceSize");
    cls.property<&UICollectionViewFlowLayout::footerReferenceSize,
        &UICollectionViewFlowLayout::setFooterReferenceSize>("footerReferenceSize");
}
